// The Remove commands on a real settings database: selection and question,
// usage refusals per kind, what goes with each item, failures that leave the
// item whole, and what the rest of the console is told.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/SettingsRemoval.h"
#include "settingsconsole/shell/tests/removal/ChangeFixture.h"

using namespace console;
namespace fs = std::filesystem;

namespace {

// With object list "ol" the arrays 1 to 7 name "ol-m1" to "ol-m7", and 8 to 14 hold "Include".
// These are names only: a test that needs such a list has to save it under that name.
ST_POLICY_INFO Policy(const std::string& name, const std::string& objectList) {
  ST_POLICY_INFO p;
  p.name = name;
  p.description = name + " description";
  p.arrays[ST_POLICY_INFO::kObjectLists].push_back(objectList);
  for (size_t k = 1; k <= 7; ++k) p.arrays[k].push_back(objectList + "-m" + std::to_string(k));
  for (size_t k = 8; k <= 14; ++k) p.arrays[k].push_back("Include");
  return p;
}

ST_RULE_INFO Rule(const std::string& name, const std::string& servers, int usersMode, const Strings& identities) {
  ST_RULE_INFO r;
  r.ruleName = name;
  r.fileServers = servers;
  r.usersMode = usersMode;
  r.identityValues = identities;
  // Keeps one type for each identity, in step with the values. Mode 1 makes them user groups, any
  // other mode users: {"BOB"} with mode 0 gets {"User"}.
  r.identityTypes.assign(identities.size(), usersMode == 1 ? "User Group" : "User");
  r.policyMode = 2;
  r.policyName = "Audit All";
  return r;
}

// Each test saves items, selects a row, answers the boxes and runs one removal. It then compares
// four things: the tables, the frame's call log, the activity log and the alert marker file.
class RemovalTest : public SysRootStoreTest {
 protected:
  void SetUp() override {
    SysRootStoreTest::SetUp();
    ASSERT_TRUE(activity_.OpenDatabase(ActivityDbPath()));
  }
  std::string Count(const std::string& sql) { return Rows(peek_, sql).at(0).at(0); }
  // Opens its own connection on each call, so it reads the log as stored. Entries add up during a
  // test, and later checks have to list the earlier removals too.
  Strings ActivityRows() {
    CDbSQLite db;
    EXPECT_TRUE(db.Open(ActivityDbPath()));
    Strings out;
    for (const auto& row : Rows(db, "SELECT What || ':' || Apply_To FROM ActivityLogs")) out.push_back(row[0]);
    return out;
  }
  // Tells only that the file is there. A test with several removals has to delete it in between to
  // know which one wrote it.
  bool MarkerWritten() { return fs::exists(AlertChangeMarkerPath()); }
  // The refusal holds until the trigger is dropped under the name "fail_" plus the table. It fires
  // per row, so the table needs a matching row for the removal to fail.
  void Fail(const std::string& table, const std::string& when) {
    Run("CREATE TRIGGER fail_" + table + " BEFORE " + when + " ON " + table +
        " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  }

  CActivityDBManagement activity_;
  // Declared before removal_, which takes the frame in its constructor.
  FixtureChangeFrame frame_{store_};
  CSettingsRemoval removal_{frame_};
};

}  // namespace

// Neither a missing selection nor the answer No may change anything. In the first part each
// command shows one box, the request to select something, and asks no question.
TEST_F(RemovalTest, NoSelectionOrNoChangesNothing) {
  ASSERT_TRUE(store_.SaveQuery("q1", "s", "d", "v"));
  ASSERT_TRUE(store_.SaveFileNameList("docs", "", {"*.doc"}));
  struct Case {
    std::function<void()> remove;
    SettingsGrid grid;
    std::string expectedBox;
  };
  const std::vector<Case> cases = {
      {[&] { removal_.RemoveQuery(); }, SettingsGrid::Queries, "Remove Query|Please select a query to remove."},
      {[&] { removal_.RemoveFileNameList(); }, SettingsGrid::FileNameLists,
       "Remove File Name List|Select File Name List to remove."},
      {[&] { removal_.RemoveRule(SettingsGrid::Rules); }, SettingsGrid::Rules,
       "Remove Rule|Please select a rule to remove."},
      {[&] { removal_.RemoveBackup(); }, SettingsGrid::Backups, "Remove Backup|Please select a backup to remove."},
      {[&] { removal_.RemoveFileServer(); }, SettingsGrid::Agents,
       "Remove File Server|Please select a file server to remove."},
  };
  for (const Case& c : cases) {
    frame_.RefillGrid(c.grid);  // rows, none selected
    // RefillGrid has just logged its own call, which would make the empty check below fail.
    frame_.calls.clear();
    ScopedMessageBoxAnswers boxes;
    c.remove();
    EXPECT_EQ(Boxes(boxes), Strings{c.expectedBox});
    EXPECT_TRUE(frame_.calls.empty());
  }
  // Selected, answered No: nothing goes and the view is not told.
  frame_.Select(SettingsGrid::FileNameLists, 1, "*.doc");
  frame_.calls.clear();
  ScopedMessageBoxAnswers no({MsgAnswer::kNo});
  removal_.RemoveFileNameList();
  EXPECT_EQ(Boxes(no), Strings{"Remove File Name List|Are you sure to remove selected list?"});
  EXPECT_TRUE(frame_.calls.empty());
  // The view was not told, and the list is still stored as well.
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'docs'"), "1");
}

// The same file name list is removed twice: refused while the policy "watch" names it, accepted
// once the policy is gone. Between the two, the policy's own part lists have to go with it.
TEST_F(RemovalTest, ListUsedByPolicyIsRefusedUntilThePolicyGoes) {
  ASSERT_TRUE(store_.SavePolicy(Policy("watch", "ol")));
  // Policy with object list "ol" names "ol-m2" among its members, so this list counts as used.
  ASSERT_TRUE(store_.SaveFileNameList("ol-m2", "used", {"*.doc"}));
  // The policy's own part lists, as the wizard names them.
  ASSERT_TRUE(store_.SaveFileNameList("olfilenamelist", "part", {"*.x"}));
  // Part names are the object list's name followed by the kind: "ol" and "drivelist" make
  // "oldrivelist".
  ASSERT_TRUE(store_.SaveDriveList("oldrivelist", "part", {"C:"}));

  frame_.Select(SettingsGrid::FileNameLists, 1, "*.doc");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveFileNameList();
    // The last box is the refusal; the question, answered with Yes, came before it.
    EXPECT_EQ(Boxes(boxes).back(),
              "Remove File Name List|Selected file name list cannot be removed as it is being used in a policy.");
  }
  EXPECT_FALSE(frame_.Called("reload"));
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'ol-m2'"), "1");

  frame_.Select(SettingsGrid::Policies, 0, "watch");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemovePolicy();
    // A single box means the question was asked and no refusal or error followed.
    EXPECT_EQ(Boxes(boxes), Strings{"Remove Policy|Are you sure to remove selected policy?"});
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_PolicyManagement WHERE Policy_Name = 'watch'"), "0");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_RuleList WHERE Rule_Name = 'ol'"), "0");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'olfilenamelist'"), "0");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_DriveList WHERE List_Name = 'oldrivelist'"), "0");
  // A policy row without an object list name takes no one's lists along.
  ASSERT_TRUE(store_.SaveDriveList("drivelist", "a user's list", {"D:"}));
  DeleteObjectList(store_, "");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_DriveList WHERE List_Name = 'drivelist'"), "1");

  frame_.calls.clear();
  frame_.Select(SettingsGrid::FileNameLists, 1, "*.doc");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveFileNameList();
    EXPECT_EQ(Boxes(boxes).size(), 1u);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'ol-m2'"), "0");
  // The order matters to the comparison: the row leaves the grid first, then the notice appears,
  // then the view reloads.
  EXPECT_EQ(frame_.calls, (Strings{"remove-row 0", "notice", "reload"}));
  // The refused attempt left no entry, so the log holds one for the policy and one for the list.
  EXPECT_EQ(ActivityRows(), (Strings{"Policy removed:watch", "File name list removed:ol-m2"}));
}

TEST_F(RemovalTest, BuiltInListIsLookedUpByItsWholeName) {
  // Its label carries no count, so the name is the label itself.
  ASSERT_TRUE(store_.SaveFileNameList("Default File Name List", "all", {"*.*"}));
  // Puts the usage straight into the table that the check reads, without saving a policy.
  Run("INSERT INTO Settings_Rules (File_Name_List) VALUES ('Default File Name List')");
  frame_.Select(SettingsGrid::FileNameLists, 0, "Default File Name List");
  // Without this a label not found would leave no selection, and the test would meet the message
  // for that case instead of the one for a used list.
  ASSERT_GE(frame_.selected[SettingsGrid::FileNameLists], 0);
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  removal_.RemoveFileNameList();
  EXPECT_EQ(Boxes(boxes).back(),
            "Remove File Name List|Selected file name list cannot be removed as it is being used in a policy.");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'Default File Name List'"), "1");
}

// Two failures at different steps: first the usage check cannot read its table, then the check
// passes but the delete is refused. Either way the item has to stay and the error text has to be
// shown.
TEST_F(RemovalTest, UsageCheckThatCannotRunRefusesAndFailedDeleteIsShown) {
  ASSERT_TRUE(store_.SaveFileNameList("docs", "", {"*.doc"}));
  ASSERT_TRUE(store_.SaveQuery("q1", "s", "d", "v"));
  ASSERT_TRUE(store_.SaveEmailRecipient("boss", "", "boss@example.com"));

  // Without the policies' rule rows the list's use is unknown: it stays.
  Run("ALTER TABLE Settings_Rules RENAME TO Settings_Rules_Away");
  frame_.Select(SettingsGrid::FileNameLists, 1, "*.doc");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveFileNameList();
    // The question is box 0 and the error box 1.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].caption, "Remove File Name List");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
    EXPECT_FALSE(boxes.shown()[1].text.isEmpty());
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'docs'"), "1");
  // Put back before the second half, so that the failure there comes from the trigger alone.
  Run("ALTER TABLE Settings_Rules_Away RENAME TO Settings_Rules");

  // A delete the database refuses shows its text; the row and the marker stay.
  Fail("Settings_Query", "DELETE");
  frame_.Select(SettingsGrid::Queries, 0, "q1");
  frame_.calls.clear();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveQuery();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].caption, "Remove Query");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
    EXPECT_FALSE(boxes.shown()[1].text.isEmpty());
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_Query WHERE Query_Name = 'q1'"), "1");
  // A failed delete must not touch the grid: no row removed, no notice, no reload.
  EXPECT_TRUE(frame_.calls.empty());
  // Neither of the two attempts removed anything, so no alert change may be reported.
  EXPECT_FALSE(MarkerWritten());
  EXPECT_TRUE(ActivityRows().empty());
}

// Removes one item of each of five kinds. They share the question and the removed row, but differ
// in whether they write the alert marker and an activity entry.
TEST_F(RemovalTest, FollowUpsPerKind) {
  ASSERT_TRUE(store_.SaveQuery("q1", "s", "d", "v"));
  ASSERT_TRUE(store_.SaveEmailRecipient("boss", "", "boss@example.com"));
  ASSERT_TRUE(store_.SaveSmsAccount("gsm", "", "+1"));
  ASSERT_TRUE(store_.SaveNetworkHostRecipient("desk", "", "pc1"));
  ASSERT_TRUE(store_.SaveEmailServerSettings("smtp.example.com", "25", 0, "", "", "audit@example.com", "Audit"));
  // Build has no case for these three grids, so their rows are set by hand and the loop selects
  // row 0 directly.
  frame_.grids[SettingsGrid::SmsAccounts] = {{"gsm"}};
  frame_.grids[SettingsGrid::NetworkHostRecipients] = {{"desk", "pc1", ""}};
  frame_.grids[SettingsGrid::EmailAccounts] = {{"smtp.example.com"}};
  struct Case {
    std::function<void()> remove;
    SettingsGrid grid;
    std::string name;
    std::string countSql;
    bool marker;
    // The whole activity log expected after the case, not just its own entry.
    Strings log;
  };
  // The order of the cases counts, because the activity log is not cleared between them: the
  // query's case lists the email recipient removed before it.
  const std::vector<Case> cases = {
      {[&] { removal_.RemoveSmsAccount(); }, SettingsGrid::SmsAccounts, "gsm",
       "SELECT count(*) FROM Settings_SMSAccount", false, {}},
      // The mail server the alerts go through.
      {[&] { removal_.RemoveEmailAccount(); }, SettingsGrid::EmailAccounts, "smtp.example.com",
       "SELECT count(*) FROM Settings_EmailsAccount", true, {}},
      {[&] { removal_.RemoveNetworkHostRecipient(); }, SettingsGrid::NetworkHostRecipients, "desk",
       "SELECT count(*) FROM Settings_NetworkHostRecipients WHERE Recipients_Name = 'desk'", true, {}},
      {[&] { removal_.RemoveEmailRecipient(); }, SettingsGrid::EmailRecipients, "boss",
       "SELECT count(*) FROM Settings_EmailRecipients WHERE Recipients_Name = 'boss'", true,
       {"Email recipient removed:boss"}},
      {[&] { removal_.RemoveQuery(); }, SettingsGrid::Queries, "q1",
       "SELECT count(*) FROM Settings_Query WHERE Query_Name = 'q1'", true,
       {"Email recipient removed:boss", "Alert queries removed:q1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker, unlike the log, is cleared for each case, so it tells about this removal only.
    fs::remove(AlertChangeMarkerPath());
    if (c.grid == SettingsGrid::SmsAccounts || c.grid == SettingsGrid::NetworkHostRecipients ||
        c.grid == SettingsGrid::EmailAccounts) {
      frame_.selected[c.grid] = 0;
    } else {
      frame_.Select(c.grid, 0, c.name);
    }
    frame_.calls.clear();
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    c.remove();
    // Just the question; these items are not in use.
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(Count(c.countSql), "0");
    EXPECT_EQ(frame_.calls, Strings{"remove-row 0"});  // no notice, no reload
    EXPECT_EQ(MarkerWritten(), c.marker);
    EXPECT_EQ(ActivityRows(), c.log);
  }
}

// A policy in use is refused first. Once nothing uses it any more, the delete itself fails, and
// the policy has to come back complete with its object list and parts.
TEST_F(RemovalTest, PolicyRefusalsAndAFailedDeleteKeepTheObjectList) {
  ASSERT_TRUE(store_.SavePolicy(Policy("watch", "ol")));
  ASSERT_TRUE(store_.SaveFileNameList("olfilenamelist", "part", {"*.x"}));
  ASSERT_TRUE(store_.SaveUserGroup("sales", "watch", "", {"ann"}, {"User"}, {"dom"}));
  ST_RULE_INFO rule = Rule("r", "fs1", 2, {});
  // Replaces the "Audit All" set by the helper, so the policy is used by this rule as well as by
  // the group.
  rule.policyName = "watch";
  ASSERT_TRUE(store_.AddRule(rule));

  // The group's user and a rule use it: the users' message comes first.
  frame_.Select(SettingsGrid::Policies, 0, "watch");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemovePolicy();
    EXPECT_EQ(Boxes(boxes).back(), "Remove Policy|Selected policy cannot be removed as it is assigned to user.");
  }
  EXPECT_FALSE(frame_.Called("reload"));

  // The removal flow: the members leave the group (and the user list), then the group goes.
  ASSERT_TRUE(store_.RemoveUserFromGroup("ann", "dom", "sales"));
  ASSERT_TRUE(store_.DeleteUserGroup("sales"));
  // The rule was the first one added, so its id is 1. With group and rule gone the usage check
  // lets the removal through to the delete.
  ASSERT_TRUE(store_.DeleteRule("1"));
  // Refuses the delete in a table that holds part of the policy's data, so what was deleted before
  // it has to be restored.
  Fail("Settings_AttributeStatus", "DELETE");
  frame_.Select(SettingsGrid::Policies, 0, "watch");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemovePolicy();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  }
  // The object list and its parts went back with the refused delete.
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_PolicyManagement WHERE Policy_Name = 'watch'"), "1");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_RuleList WHERE Rule_Name = 'ol'"), "1");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'olfilenamelist'"), "1");
  // The first attempt logged no reload, so this one belongs to the failed delete: the view is
  // refreshed even then, but no notice is shown.
  EXPECT_TRUE(frame_.Called("reload"));
  EXPECT_FALSE(frame_.Called("notice"));
  EXPECT_TRUE(ActivityRows().empty());
}

// A group can be blocked by a rule on the group or by a rule on one of its members. Being excluded
// by a rule does not block it.
TEST_F(RemovalTest, UserGroupRefusedByRulesElseRemovedWithItsMembers) {
  ASSERT_TRUE(store_.SaveUserGroup("sales", "Audit All", "", {"ann", "bob"}, {"User", "User"}, {"dom", "dom"}));
  // The grid shows this label in column 0, with the number of members in it. It has to match
  // exactly, or Select finds no row.
  const std::string label = UserGroupLabel("sales", 2, "Audit All");
  struct Case {
    ST_RULE_INFO rule;
    std::string box;  // empty: removed
  };
  // The second rule names "BOB" while the group holds "bob", so the match has to ignore case. Its
  // refusal also has a different caption, "Remove User".
  const std::vector<Case> cases = {
      {Rule("by group", "fs1", 1, {"sales"}),
       "Remove Group|Selected user group cannot be removed as it is being used in a rule."},
      {Rule("by member", "fs1", 0, {"BOB"}),
       "Remove User|Selected user group cannot be removed as some of it\xE2\x80\x99s user(s) are being used in a rule."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule.ruleName);
    ASSERT_TRUE(store_.AddRule(c.rule));
    // The id of the rule just added is one below the next free one: with 2 as next id, the rule is
    // 1.
    const std::string id = std::to_string(store_.GetNextId("Settings_RulesManagement", "Rules_ID") - 1);
    if (c.rule.usersMode == 1) Run("INSERT INTO Settings_Rules_Identity_users VALUES (" + id + ", 'sales', 'User Group')");
    frame_.Select(SettingsGrid::UserGroups, 0, label);
    frame_.calls.clear();
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveUserGroup();
    EXPECT_EQ(Boxes(boxes).back(), c.box);
    // A refusal leaves the view alone, without even a refill.
    EXPECT_TRUE(frame_.calls.empty());
    EXPECT_EQ(Count("SELECT count(*) FROM Settings_UserGroup WHERE Group_Name = 'sales'"), "1");
    // Deleted, so that the next case is refused for its own reason and not because of this rule.
    ASSERT_TRUE(store_.DeleteRule(id));
  }

  // Only excluded by a rule: the group goes; a failure half-way keeps it whole.
  ASSERT_TRUE(store_.AddRule(Rule("excluding", "fs1", 3, {"ann"})));
  // bob's user-list row cannot go: ann's removal from the group goes back too.
  Run("CREATE TRIGGER keep_bob BEFORE DELETE ON Settings_UsersList WHEN OLD.User_Name = 'bob' "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  frame_.Select(SettingsGrid::UserGroups, 0, label);
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveUserGroup();
    // The question and the error. No usage message may appear, although a rule names ann.
    EXPECT_EQ(boxes.shown().size(), 2u);
  }
  StringArray members;
  ASSERT_TRUE(store_.GetGroupUserNames("sales", members));
  // Both names are back, so the removal of the members is undone as a whole and not from the
  // failing one on.
  EXPECT_EQ(members, (Strings{"ann", "bob"}));

  Run("DROP TRIGGER keep_bob");
  frame_.Select(SettingsGrid::UserGroups, 0, label);
  frame_.calls.clear();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveUserGroup();
    EXPECT_EQ(boxes.shown().size(), 1u);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_UserGroup WHERE Group_Name = 'sales'"), "0");
  // Cleared so that names from the earlier read cannot pass for members of the removed group.
  members.clear();
  store_.GetGroupUserNames("sales", members);
  EXPECT_TRUE(members.empty());
  // A group is taken out of the grid by a refill instead of the removal of one row.
  EXPECT_EQ(frame_.calls, (Strings{"refill", "notice", "reload"}));
  EXPECT_EQ(ActivityRows(), Strings{"User group removed:sales"});
}

// A rule has one status row for each of its servers. Either the rule and all these rows go, or
// none of them.
TEST_F(RemovalTest, RuleGoesWithItsServerRowsOrNotAtAll) {
  ASSERT_TRUE(store_.AddHosts({"fs1", "fs2"}, {"", ""}));
  ST_RULE_INFO rule = Rule("watch docs", "fs1,fs2", 2, {});
  ASSERT_TRUE(store_.AddRule(rule));
  ASSERT_TRUE(store_.AddRuleHostStatus(rule, {"fs1", "fs2"}));
  // Two servers give two rows. The check makes sure there is something to delete, since the
  // trigger would not fire on an empty table.
  ASSERT_EQ(Count("SELECT count(*) FROM Settings_Rule_InfoStatus"), "2");

  Fail("Settings_Rule_InfoStatus", "DELETE");
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "watch docs");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveRule(SettingsGrid::Rules);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].caption, "Remove Rule");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  }
  // The rule row and both status rows are still there after the refusal, so the two deletes stand
  // or fall together.
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_RulesManagement"), "1");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_Rule_InfoStatus"), "2");
  EXPECT_FALSE(MarkerWritten());

  // The name Fail gave its trigger.
  Run("DROP TRIGGER fail_Settings_Rule_InfoStatus");
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "watch docs");
  frame_.calls.clear();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveRule(SettingsGrid::Rules);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_RulesManagement"), "0");
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_Rule_InfoStatus"), "0");
  // Differs from the removal of a list: the notice comes before the row leaves the grid, and
  // everything is refreshed instead of the active view alone.
  EXPECT_EQ(frame_.calls, (Strings{"notice", "remove-row 0", "refresh"}));
  EXPECT_TRUE(MarkerWritten());
  EXPECT_EQ(ActivityRows(), Strings{"Rule removed:watch docs"});
}

// After the question the frame is asked to prepare the removal, and a false answer ends it there.
// Otherwise the server leaves the host list and the rules that name it.
TEST_F(RemovalTest, FileServerRemovalAsksPreparesAndCleansRules) {
  ASSERT_TRUE(store_.AddHosts({"fs1", "fs2"}, {"dom", "dom"}));
  ST_RULE_INFO rule = Rule("both", "fs1,fs2", 2, {});
  ASSERT_TRUE(store_.AddRule(rule));
  ASSERT_TRUE(store_.AddRuleHostStatus(rule, {"fs1", "fs2"}));

  // The agent could not be removed and the user kept the server.
  frame_.prepareAnswer = false;
  frame_.Select(SettingsGrid::Agents, 0, "fs1");
  frame_.calls.clear();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveFileServer();
    EXPECT_EQ(Boxes(boxes), Strings{"Remove File Server|Are you sure to remove fs1 file server?"});
  }
  // Preparing is the last thing that happened: no refill or reload follows, and the host stays in
  // the list.
  EXPECT_EQ(frame_.calls, Strings{"prepare fs1"});
  EXPECT_EQ(Count("SELECT count(*) FROM HostsList WHERE Host_Name = 'fs1'"), "1");

  // The grid was not changed by the first attempt, so "fs1" is still selected and needs no new
  // Select.
  frame_.prepareAnswer = true;
  frame_.calls.clear();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveFileServer();
  }
  EXPECT_EQ(frame_.calls, (Strings{"prepare fs1", "refill", "reload"}));
  EXPECT_EQ(Count("SELECT count(*) FROM HostsList WHERE Host_Name = 'fs1'"), "0");
  // The rule goes on with the remaining server: "fs1,fs2" becomes "fs2", and the status row of fs1
  // goes too.
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM Settings_RulesManagement"), (std::vector<Strings>{{"fs2"}}));
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM Settings_Rule_InfoStatus"), (std::vector<Strings>{{"fs2"}}));

  // HostsList refuses: the rule keeps the server too, and the text is shown.
  Fail("HostsList", "DELETE");
  // The refill dropped the selection, so the next server has to be selected anew.
  frame_.Select(SettingsGrid::Agents, 0, "fs2");
  frame_.calls.clear();
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveFileServer();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  }
  // After a failure the view reloads but the grid is not refilled; the preparation had already
  // been done.
  EXPECT_EQ(frame_.calls, (Strings{"prepare fs2", "reload"}));
  EXPECT_EQ(Rows(peek_, "SELECT Host_Name FROM Settings_RulesManagement"), (std::vector<Strings>{{"fs2"}}));
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_Rule_InfoStatus"), "1");
}

// Removing a backup concerns two things, the file on disk and the entry in the settings. A missing
// file must not keep the entry alive.
TEST_F(RemovalTest, BackupFileAndEntryGo) {
  const std::string folder = Root() + "/Backups";
  fs::create_directories(folder);
  const std::string file = folder + "/Monday.zyr";
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // mode is changed.
  std::ofstream(file) << "backup";
  ::chmod(file.c_str(), 0444);  // read-only: still removed
  // This folder ends with a slash and the next one does not, so the two entries cover both ways a
  // path can be stored.
  ASSERT_TRUE(store_.SaveBackupEntry("Monday", folder + "/", "12/01/2026 10:00:00"));
  // No file is created for this entry, which stands for one that has vanished from the disk.
  ASSERT_TRUE(store_.SaveBackupEntry("Gone", folder, "12/02/2026 10:00:00"));

  frame_.Select(SettingsGrid::Backups, 0, "Monday");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveBackup();
    EXPECT_EQ(Boxes(boxes), Strings{"Remove Backup|Are you sure to remove selected backup?"});
  }
  // On POSIX systems deleting a file depends on the rights of its folder, so the read-only mode
  // does not prevent it.
  EXPECT_FALSE(fs::exists(file));

  // Deleted by hand: the message, and the entry still goes.
  frame_.Select(SettingsGrid::Backups, 0, "Gone");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    removal_.RemoveBackup();
    // Comes after the question, and although it reports a problem the removal carries on.
    EXPECT_EQ(Boxes(boxes).back(), "Remove Backup|Backup file does not exist on selected path.");
  }
  // Counts the entries of both backups, the one with a file and the one without.
  EXPECT_EQ(Count("SELECT count(*) FROM Settings_BackupSettings"), "0");
  // The missing file makes no difference to the log either: both removals are entered.
  EXPECT_EQ(ActivityRows(), (Strings{"Backup removed:Monday", "Backup removed:Gone"}));
}
