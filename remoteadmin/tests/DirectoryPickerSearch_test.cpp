// The picker's searches and the container tree against the test slapd.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/directory/DirectoryConnection.h"
#include "remoteadmin/DirectoryPickerSearch.h"
#include "remoteadmin/tests/support/PickerDirectory.h"

namespace {

using platform::directory::DirectoryEntry;
using platform::directory::DirectoryLogin;
using Status = PickerSearchOutcome::Status;

// All tests of the suite share one test directory, created before the first and deleted after the
// last, so a test must not change its entries. SetUp repeats the ok() check for each test, which
// makes a server that did not start show up as a failure with its error text.
class DirectoryPickerSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { directory_ = new pickertest::PickerDirectory(); }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(directory_->ok()) << directory_->error(); }

  // Builds a login for the CORP domain with the account CORP\admin. Tests pass another password to
  // provoke a refused bind; the rest of the login stays valid, so the password is the sole cause.
  static DirectoryLogin Admin(const std::string& password = pickertest::kAdminPassword) {
    return {"CORP", directory_->CorpServer(), QualifiedAccount("CORP", "admin"), password};
  }

  static inline pickertest::PickerDirectory* directory_ = nullptr;
};

// Each class after the second wraps the filter built so far in another OR, so the nesting grows to
// the left. An empty list gives "()", and a single class gets no OR.
TEST(DirectoryPickerTextsTest, ClassFilterNestsEachFurtherClass) {
  EXPECT_EQ(BuildClassFilter({}), "()");
  EXPECT_EQ(BuildClassFilter({"computer"}), "(ObjectClass=computer)");
  EXPECT_EQ(BuildClassFilter({"user", "group"}), "(|(ObjectClass=user)(ObjectClass=group))");
  EXPECT_EQ(BuildClassFilter({"user", "group", "computer"}),
            "(|(|(ObjectClass=user)(ObjectClass=group))(ObjectClass=computer))");
}

TEST(DirectoryPickerTextsTest, AccountsPathsAndErrorTexts) {
  EXPECT_EQ(QualifiedAccount("CORP", "admin"), "CORP\\admin");
  // An account that already names a domain keeps it; the login domain is put in front only when
  // there is none.
  EXPECT_EQ(QualifiedAccount("CORP", "OTHER\\admin"), "OTHER\\admin");
  // Scheme and path are dropped, but the port stays, since the server part is used to connect and
  // to build other paths.
  EXPECT_EQ(AdsPathServer("ldaps://dc1.corp.test:636/dc=corp,dc=test"), "dc1.corp.test:636");
  EXPECT_EQ(AdsPathServer("ldap://dc1"), "dc1");
  EXPECT_EQ(AdsPathServer("dc1"), "dc1");

  EXPECT_EQ(GetAdsErrorName(0x80005000u), "E_ADS_BAD_PATHNAME");
  EXPECT_EQ(GetAdsErrorName(0x80005010u), "E_ADS_COLUMN_NOT_SET");
  EXPECT_EQ(GetAdsErrorName(0x80005014u), "E_ADS_INVALID_FILTER");
  // Lies between known ADSI codes but has no name of its own, so the result is empty.
  EXPECT_EQ(GetAdsErrorName(0x80005011u), "");
  EXPECT_EQ(GetAdsErrorText(kHrLogonFailure, ""), "Logon failure: unknown user name or bad password.");
  // The provider's own message is appended only when there is one; the line above shows the text
  // without it.
  EXPECT_EQ(GetAdsErrorText(kHrLogonFailure, "Invalid credentials"),
            "Logon failure: unknown user name or bad password.  -- Extended Error --- LDAP Provider : "
            "Invalid credentials");
  // A code outside the ADSI and Win32 ranges is shown as plain hex digits, and the extended
  // message is left out.
  EXPECT_EQ(GetAdsErrorText(0x80040154u, "ignored"), "80040154");
  // Codes caught by the ADSI bit test without an ADSI name still say something.
  EXPECT_EQ(GetAdsErrorText(0x80004005u, "ignored"), "80004005");
  // Codes of the form 0x8007xxxx carry a Win32 error in their low 16 bits: 0x1392 is 5010, which
  // has a system text.
  EXPECT_EQ(GetAdsErrorText(0x80071392u, ""), "The object already exists.");
  EXPECT_EQ(GetAdsErrorText(0x80005014u, ""), "E_ADS_INVALID_FILTER");
  // With no text for the Win32 part, the whole code is printed as a signed number, here
  // -2147024797.
  EXPECT_EQ(GetAdsErrorText(0x80070063u, ""), "Error " + std::to_string(static_cast<int32_t>(0x80070063u)));
  EXPECT_EQ(FormatDirectoryError(1355), "Error: 1355 The specified domain either does not exist or could not be contacted.");
}

TEST(DirectoryPickerTextsTest, KindsComeFromAttributesAndClasses) {
  // One directory entry and what ClassifyPickerEntry should make of it when the classes in checked
  // are ticked. For an entry that is not kept, kind and shown are mere placeholders.
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
    std::vector<std::string> checked;
    bool kept;
    int kind;
    std::string shown;
  };
  const std::vector<std::string> users{"user"};
  const std::vector<std::string> all{"user", "Computer"};
  const std::vector<std::string> person{"top", "person", "organizationalPerson", "user"};
  const std::vector<std::string> computer{"top", "person", "organizationalPerson", "user", "computer"};
  // A computer entry also has the class user, so it matches a search for users; it is dropped
  // unless Computer is ticked, whatever the letter case. The shown class is the last objectClass
  // value, the most specific one. The groupType -2147483646 is 0x80000002, a security group with
  // the global scope bit, whereas 16 has none of the scope bits 2, 4 or 8.
  const Case cases[] = {
      {{{"objectClass", person}, {"userAccountControl", {"512"}}}, users, true, kObjectKindUser, "user"},
      {{{"objectClass", person}}, users, true, kObjectKindUser, "user"},
      {{{"objectClass", computer}, {"userAccountControl", {"4096"}}}, users, false, 0, ""},
      {{{"objectClass", computer}, {"userAccountControl", {"4096"}}}, all, true, kObjectKindComputer, "computer"},
      {{{"objectClass", {"top", "group"}}, {"groupType", {"-2147483646"}}}, users, true, kObjectKindGroup, "group"},
      // A groupType without the scope bits is no group kind.
      {{{"objectClass", {"top", "group"}}, {"groupType", {"16"}}}, users, true, kObjectKindOther, "group"},
      {{{"objectClass", {"top", "person", "organizationalPerson", "contact"}}}, users, true, kObjectKindContact,
       "contact"},
      {{{"objectClass", {"top", "leaf", "printQueue"}}}, users, true, kObjectKindPrintQueue, "printQueue"},
      {{{"objectClass", {"top", "organizationalUnit"}}}, users, true, kObjectKindOther, "organizationalUnit"},
  };
  for (const Case& c : cases) {
    DirectoryEntry entry;
    entry.dn = "cn=x";
    entry.attributes = c.attributes;
    int kind = -1;
    std::string shown;
    SCOPED_TRACE(c.shown + " kind " + std::to_string(c.kind));
    EXPECT_EQ(ClassifyPickerEntry(entry, c.checked, kind, shown), c.kept);
    // A dropped entry promises nothing about the output arguments, so they are compared only for
    // kept ones.
    if (!c.kept) continue;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(shown, c.shown);
  }
}

// Without an account, both a refusal and an empty result lead to kNeedsLogin, because the
// anonymous view may simply hide the objects. Only a search with an account may report
// kNothingFound.
TEST_F(DirectoryPickerSearchTest, RefusedOrEmptyFirstAttemptAsksForAnAccount) {
  // CORP refuses anonymous searches.
  const PickerSearchOutcome refused = RunPickerSearch({"CORP", "", "", ""}, "cn", {"user"});
  EXPECT_EQ(refused.status, Status::kNeedsLogin);
  // OPEN answers anonymously, but a class it has none of finds nothing:
  // that too asks for an account first.
  const PickerSearchOutcome empty = RunPickerSearch({"OPEN", "", "", ""}, "cn", {"contact"});
  EXPECT_EQ(empty.status, Status::kNeedsLogin);
  const PickerSearchOutcome found = RunPickerSearch({"OPEN", "", "", ""}, "cn", {"group"});
  ASSERT_EQ(found.status, Status::kFound);
  EXPECT_EQ(found.rows.front().name, "Empty");
  // With an account, nothing found is final.
  const PickerSearchOutcome none = RunPickerSearch(Admin(), "cn", {"printQueue"});
  EXPECT_EQ(none.status, Status::kNothingFound);
  EXPECT_EQ(none.code, kSAdsNoMoreRows);
}

TEST_F(DirectoryPickerSearchTest, AccountSearchListsKindsSortedWithoutCase) {
  const PickerSearchOutcome out = RunPickerSearch(Admin(), "cn", {"user", "group", "computer", "contact"});
  ASSERT_EQ(out.status, Status::kFound) << out.text;
  std::vector<std::string> names;
  for (const PickerFoundRow& row : out.rows) names.push_back(row.name);
  // Sorting by byte value would put "Frank Ford" before "admin"; this order requires a comparison
  // that ignores case.
  EXPECT_EQ(names, (std::vector<std::string>{"admin", "erin", "Frank Ford", "Gina Gale", "Ops", "SRV1"}));
  // Returns a copy of the row with this name. The name must be present, as the search result is
  // dereferenced without a check.
  auto row = [&](const std::string& name) {
    return *std::find_if(out.rows.begin(), out.rows.end(), [&](const PickerFoundRow& r) { return r.name == name; });
  };
  EXPECT_EQ(row("admin").kind, kObjectKindUser);
  EXPECT_EQ(row("Ops").kind, kObjectKindGroup);
  EXPECT_EQ(row("Ops").objectClass, "group");
  EXPECT_EQ(row("SRV1").kind, kObjectKindComputer);
  EXPECT_EQ(row("Gina Gale").kind, kObjectKindContact);
  EXPECT_EQ(row("Gina Gale").objectClass, "contact");
  EXPECT_EQ(row("Frank Ford").dn, "cn=Frank Ford,ou=Staff,ou=Users,dc=secure,dc=test");

  // By account name: objects without one (the contact) are left out.
  const PickerSearchOutcome byAccount =
      RunPickerSearch(Admin(), "samAccountName", {"user", "group", "computer", "contact"});
  ASSERT_EQ(byAccount.status, Status::kFound) << byAccount.text;
  std::vector<std::string> accounts;
  for (const PickerFoundRow& r : byAccount.rows) accounts.push_back(r.name);
  // A computer's account name ends in "$", so SRV1 is listed as SRV1$ here.
  EXPECT_EQ(accounts, (std::vector<std::string>{"admin", "erin", "Frank Ford", "Ops", "SRV1$"}));

  // Users only: the computer account, filed under user too, stays out.
  const PickerSearchOutcome usersOnly = RunPickerSearch(Admin(), "cn", {"user"});
  ASSERT_EQ(usersOnly.status, Status::kFound);
  for (const PickerFoundRow& r : usersOnly.rows) EXPECT_NE(r.name, "SRV1");
  // The three are admin, erin and Frank Ford.
  EXPECT_EQ(usersOnly.rows.size(), 3u);
}

TEST_F(DirectoryPickerSearchTest, WrongPasswordIsALogonFailure) {
  const PickerSearchOutcome out = RunPickerSearch(Admin("wrong"), "cn", {"user"});
  EXPECT_EQ(out.status, Status::kBindFailed);
  EXPECT_EQ(out.code, kHrLogonFailure);
  // Only the start is compared, because the server's own message may follow the fixed text.
  EXPECT_EQ(out.text.rfind("Logon failure: unknown user name or bad password.", 0), 0u) << out.text;
  // An account with an empty password is no anonymous search in disguise.
  const PickerSearchOutcome empty = RunPickerSearch(Admin(""), "cn", {"user"});
  EXPECT_EQ(empty.status, Status::kBindFailed);
  EXPECT_EQ(empty.code, kHrLogonFailure);
  EXPECT_EQ(LoadContainerTree(Admin("")).code, kHrLogonFailure);

  std::string server;
  // 1355 is the Win32 code for a domain that does not exist or cannot be reached; the server name
  // stays empty then. The lookup of "corp" shows that letter case does not matter.
  EXPECT_EQ(GetDomainControllerName("NOWHERE", server), 1355);
  EXPECT_TRUE(server.empty());
  EXPECT_EQ(GetDomainControllerName("corp", server), 0);
  EXPECT_EQ(server, directory_->CorpServer());
}

// Lists all nodes below the given one as slash-separated paths, leaving out the node itself. A
// Users node with a child Staff gives "Users" and "Users/Staff". The final sort makes the result
// independent of the order the server returns; it goes by byte value, so "branch" comes after
// "Users".
std::vector<std::string> Flatten(const ContainerNode& node, const std::string& prefix = "") {
  std::vector<std::string> out;
  for (const ContainerNode& child : node.children) {
    out.push_back(prefix + child.name);
    for (const std::string& below : Flatten(child, prefix + child.name + "/")) out.push_back(below);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(DirectoryPickerSearchTest, ContainerTreeHoldsContainersOnly) {
  // A refused anonymous load asks for a login, while a wrong password further down is a failure
  // with a code. The caller needs the difference to decide whether to prompt or to show an error.
  EXPECT_EQ(LoadContainerTree({"CORP", "", "", ""}).status, ContainerLoadOutcome::Status::kNeedsLogin);
  const ContainerLoadOutcome wrong = LoadContainerTree(Admin("wrong"));
  EXPECT_EQ(wrong.status, ContainerLoadOutcome::Status::kFailed);
  EXPECT_EQ(wrong.code, kHrLogonFailure);

  const ContainerLoadOutcome out = LoadContainerTree(Admin());
  ASSERT_EQ(out.status, ContainerLoadOutcome::Status::kLoaded) << out.text;
  EXPECT_EQ(out.root.dn, "dc=secure,dc=test");
  // The root's path ends at the server, whereas a child's path also has its DN appended, as
  // checked for Users below.
  EXPECT_EQ(out.root.path, "LDAP://" + AdsPathServer(directory_->CorpServer()));
  // dc=branch has children and so counts as a container; dc=lonely, the
  // contact and the users do not.
  EXPECT_EQ(Flatten(out.root), (std::vector<std::string>{"Computers", "Groups", "Users", "Users/Staff", "branch",
                                                         "branch/Desk"}));
  const ContainerNode& users = *std::find_if(out.root.children.begin(), out.root.children.end(),
                                             [](const ContainerNode& n) { return n.name == "Users"; });
  EXPECT_EQ(users.dn, "ou=Users,dc=secure,dc=test");
  EXPECT_EQ(users.path, "LDAP://" + AdsPathServer(directory_->CorpServer()) + "/ou=Users,dc=secure,dc=test");

  // Anonymous where the directory allows it: the root path names the domain.
  const ContainerLoadOutcome open = LoadContainerTree({"OPEN", "", "", ""});
  ASSERT_EQ(open.status, ContainerLoadOutcome::Status::kLoaded) << open.text;
  // Without an account the path holds the domain name as entered, not the server that was
  // contacted.
  EXPECT_EQ(open.root.path, "LDAP://OPEN");
  EXPECT_EQ(Flatten(open.root), (std::vector<std::string>{"Computers", "Groups", "Many", "Users"}));
}

TEST_F(DirectoryPickerSearchTest, ContainerUsersAreTheDirectUsersByTheirRelativeName) {
  std::vector<std::string> users;
  uint32_t code = 0;
  std::string text;
  // The domain argument becomes the prefix of each name exactly as passed: "corp" gives corp\admin
  // although the login says CORP.
  ASSERT_TRUE(CollectContainerUsers(Admin(), "ou=Users,dc=secure,dc=test", "corp", users, code, text)) << text;
  std::sort(users.begin(), users.end());
  // The contact is no user; Frank Ford is one level further down.
  EXPECT_EQ(users, (std::vector<std::string>{"corp\\admin", "corp\\erin"}));
  ASSERT_TRUE(CollectContainerUsers(Admin(), "ou=Staff,ou=Users,dc=secure,dc=test", "corp", users, code, text));
  // The list still holds the names from the first call, so looking at the last element works
  // whether the call appends or replaces.
  EXPECT_EQ(users.back(), "corp\\Frank Ford");

  std::vector<std::string> none;
  // A refused anonymous search returns false with the logon failure code and adds no names.
  EXPECT_FALSE(CollectContainerUsers({"CORP", "", "", ""}, "ou=Users,dc=secure,dc=test", "CORP", none, code, text));
  EXPECT_EQ(code, kHrLogonFailure);
  EXPECT_TRUE(none.empty());
  // inetOrgPerson counts as a user; computers do not.
  ASSERT_TRUE(CollectContainerUsers({"OPEN", "", "", ""}, "ou=Users,dc=corp,dc=test", "open", none, code, text));
  EXPECT_NE(std::find(none.begin(), none.end(), "open\\Dave Dole"), none.end());
  std::vector<std::string> computers;
  ASSERT_TRUE(
      CollectContainerUsers({"OPEN", "", "", ""}, "ou=Computers,dc=corp,dc=test", "open", computers, code, text));
  // Computer accounts are filed under user as well and must be filtered out. A container without
  // users is still a success, just with an empty list.
  EXPECT_TRUE(computers.empty());
}

}  // namespace
