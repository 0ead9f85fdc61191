// The group dialog's merges and checks, and the "Add Manually" and "Local
// User" refusals, without widgets.
#include <gtest/gtest.h>

#include "settingsconsole/lists/UserGroupRules.h"

using lists::MemberRow;

namespace {

// Keeps just the account column, in list order, so the comparisons below cover order and
// duplicates but not domain or type.
std::vector<std::string> Accounts(const std::vector<MemberRow>& rows) {
  std::vector<std::string> out;
  for (const MemberRow& row : rows) out.push_back(row.account);
  return out;
}

}  // namespace

TEST(UserGroupRulesTest, BatchesLandAtTheTopInTheirOrderSkippingListedAccounts) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> batch;
    std::vector<std::string> after;
  } cases[] = {
      {"a batch into an empty list", {}, {"A\\1", "A\\2"}, {"A\\1", "A\\2"}},
      {"the first entry listed: the others become rows 1 and 2",
       {"fs01\\ADMIN"},
       {"FS01\\admin", "FS01\\b", "FS01\\c"},
       {"fs01\\ADMIN", "FS01\\b", "FS01\\c"}},
      {"a manual entry listed in another case adds nothing", {"sales\\JDOE"}, {"SALES\\jdoe"}, {"sales\\JDOE"}},
      {"new rows go above the old ones", {"X\\old"}, {"X\\new1", "X\\new2"}, {"X\\new1", "X\\new2", "X\\old"}},
      // Only rows present before the batch count: a twice-returned account stays twice.
      {"duplicates inside one batch", {}, {"X\\a", "x\\A"}, {"X\\a", "x\\A"}},
  };
  // Both lists are built with the same domain and type, so the account text alone decides what
  // counts as listed. In the second case FS01\admin matches fs01\ADMIN and drops out, and b and c
  // go in below the first old row instead of above it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MemberRow> rows, batch;
    for (const std::string& a : c.before) rows.push_back({a, "D", lists::kLocalUser});
    for (const std::string& a : c.batch) batch.push_back({a, "D", lists::kLocalUser});
    lists::MergeMemberBatch(rows, batch);
    EXPECT_EQ(Accounts(rows), c.after);
  }
}

TEST(UserGroupRulesTest, SingleInsertsCheckTheRowsPresentNow) {
  std::vector<MemberRow> rows;
  // Position 5 lies past the end of an empty list, and the insert must still succeed.
  EXPECT_TRUE(lists::InsertMemberUnlisted(rows, 5, {"CORP\\alice", "CORP", lists::kDomainUser}));
  // Refused because the account differs from the listed one in case alone; the position plays no
  // part in that.
  EXPECT_FALSE(lists::InsertMemberUnlisted(rows, 0, {"corp\\ALICE", "CORP", lists::kDomainUser}));
  EXPECT_TRUE(lists::InsertMemberUnlisted(rows, 0, {"CORP\\bob", "CORP", lists::kDomainUser}));
  EXPECT_EQ(Accounts(rows), (std::vector<std::string>{"CORP\\bob", "CORP\\alice"}));
}

TEST(UserGroupRulesTest, GroupNamesLoseTheElevenCharacters) {
  std::string name = "Sales/East";
  EXPECT_TRUE(lists::RemoveForbiddenNameCharacters(name));
  EXPECT_EQ(name, "SalesEast");
  // The twelve letters a to l are parted by eleven different characters, so this one string covers
  // the whole forbidden set.
  name = "a\\b/c:d*e?f\"g<h>i|j;k'l";
  EXPECT_TRUE(lists::RemoveForbiddenNameCharacters(name));
  EXPECT_EQ(name, "abcdefghijkl");
  name = "Sales (East) & West";
  // The return value tells whether something was removed: blanks, brackets and the ampersand are
  // allowed, so the name stays and the result is false.
  EXPECT_FALSE(lists::RemoveForbiddenNameCharacters(name));
  EXPECT_EQ(lists::ForbiddenNameCharactersMessage(),
            "List name cannot contain following characters:\r\n \\/:*?\"<>|;'");
}

// The first row fails on name, policy and members at once, and the name's message must win. An
// empty refusal means the group may be saved.
TEST(UserGroupRulesTest, GroupOkRefusalsInOrder) {
  struct Case {
    std::string name, policy;
    std::size_t members;
    std::string refusal;
  } cases[] = {
      {"", "", 0, "Please enter group name."},
      {"-select-", "Audit All", 1,
       "Please enter different group name as this name is used as keyword for the software."},
      {"default user group", "Audit All", 1,
       "Please enter different name as you cannot use Default user group as group name. "},
      {"sales", "", 1, "Please select a policy."},
      {"sales", "Audit All", 0, "Please add user or click cancel to exit."},
      {"sales", "Audit All", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lists::CheckGroupOk(c.name, c.policy, c.members), c.refusal) << c.name;
}

TEST(UserGroupRulesTest, ManualAndLocalEntryChecks) {
  // Blanks and tabs around both parts are cut before the account is joined as domain, backslash,
  // user.
  lists::ManualEntry e = lists::CheckManualEntry("  jdoe \t", " SALES  ");
  EXPECT_TRUE(e.refusal.empty());
  EXPECT_EQ(e.account, "SALES\\jdoe");
  EXPECT_EQ(e.domain, "SALES");
  e = lists::CheckManualEntry("jdoe", "   ");
  EXPECT_EQ(e.refusal, "Please enter domain/computer name.");
  EXPECT_EQ(e.caption, "Add Mnaually");
  e = lists::CheckManualEntry(" ", "SALES");
  EXPECT_EQ(e.refusal, "Please enter user name.");
  EXPECT_EQ(e.caption, "Add Manually");
  // A name that already holds a backslash is taken as it is.
  EXPECT_EQ(lists::CheckManualEntry("X\\y", "D").account, "D\\X\\y");

  // The placeholder is recognised in another case than the dialog's "-Select-", and it is refused
  // even with three users ticked.
  EXPECT_EQ(lists::CheckLocalUsersOk("-SELECT-", 3), "Please select domain/workgroup.");
  EXPECT_EQ(lists::CheckLocalUsersOk("WORKGROUP", 0), "Please select user(s) you want to add.");
  EXPECT_EQ(lists::CheckLocalUsersOk("WORKGROUP", 1), "");
}
