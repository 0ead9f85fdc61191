// The directory side of CTovikADManagement: the pickers through a picker
// double, group members from slapd, and the accounts of a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/directory/DirectoryConnection.h"
#include "platform/directory/DirectoryNames.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/paths/TestSysRoot.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/SshHost.h"
#include "remoteadmin/TovikADManagement.h"

namespace {

using platform::directory::MakeAdsPath;
using platform::directory::testing::SlapdFixture;

// Answers every picker with the rows it was given, and remembers what it
// was asked.
class PickerDouble : public IDirectoryDialogs {
 public:
  // The request is recorded before the answer is looked at, so a cancelled picker can be checked
  // as well. On cancel the result is left untouched.
  bool PickObjects(const DirectoryPickerRequest& request, void* owner, DirectoryPickerResult& result) override {
    requests.push_back(request);
    owners.push_back(owner);
    if (!answer) return false;
    // Copied, not moved, so that one answer serves several picker calls in a test.
    result = *answer;
    return true;
  }
  bool PickContainerUsers(void*, ContainerUsersResult&) override { return false; }

  std::optional<DirectoryPickerResult> answer;  // none: the person cancels
  std::vector<DirectoryPickerRequest> requests;
  std::vector<void*> owners;
};

// The system root and slapd are shared by the suite, and the domains are configured once in that
// root. Only the picker is new for each test, so no answer or recorded request carries over.
class TovikADManagementDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The root has to exist before ConfigureDomains runs and is deleted after slapd, so the
    // settings and the server live inside it for the whole suite.
    root_ = new platform::paths::TestSysRoot();
    slapd_ = new SlapdFixture();
    // A slapd that did not start is passed over here without a failure. SetUp then reports it in
    // each test, together with the error text.
    if (slapd_->ok()) slapd_->ConfigureDomains();
  }
  static void TearDownTestSuite() {
    delete slapd_;
    delete root_;
  }
  void SetUp() override {
    ASSERT_TRUE(slapd_->ok()) << slapd_->error();
    picker_ = std::make_shared<PickerDouble>();
    // The test keeps its own reference to the double, so it can change the answer after the picker
    // has been installed.
    SetDirectoryDialogs(picker_);
  }
  void TearDown() override { SetDirectoryDialogs(nullptr); }

  // Both the rows handed out and the paths expected back are built here, so the comparisons do not
  // depend on how the path text is put together.
  static std::string Path(const std::string& dn) { return MakeAdsPath("127.0.0.2", dn); }
  static DirectoryPickerRow Row(const std::string& name, const std::string& dn, const std::string& objectClass,
                                const std::string& upn = "") {
    // Aggregate initialization: the values must stay in the order in which DirectoryPickerRow
    // declares its fields, three of which are plain strings the compiler cannot tell apart if
    // swapped.
    return DirectoryPickerRow{name, Path(dn), objectClass, upn};
  }
  // The domain tells the code under test whose directory settings to use when it reads a group's
  // members. It matters for group rows, as the SECURE test shows.
  static DirectoryPickerResult Answer(std::vector<DirectoryPickerRow> rows, const std::string& domain = "CORP") {
    DirectoryPickerResult result;
    result.rows = std::move(rows);
    result.domain = domain;
    return result;
  }

  static platform::paths::TestSysRoot* root_;
  static SlapdFixture* slapd_;
  std::shared_ptr<PickerDouble> picker_;
};

platform::paths::TestSysRoot* TovikADManagementDirectoryTest::root_ = nullptr;
SlapdFixture* TovikADManagementDirectoryTest::slapd_ = nullptr;

const std::string kAlice = "cn=Alice Archer,ou=Users,dc=corp,dc=test";
const std::string kFs01 = "cn=FS01,ou=Computers,dc=corp,dc=test";
const std::string kSales = "cn=Sales,ou=Groups,dc=corp,dc=test";

TEST_F(TovikADManagementDirectoryTest, EachPickerAsksForItsObjects) {
  // No answer is set, so every picker counts as cancelled while its request is still recorded.
  CTovikADManagement ad;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  // Only the address matters: it must reach the picker unchanged as the owner.
  int owner = 0;
  ad.BrowseUser(names, paths, &owner);
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  EXPECT_FALSE(ad.BrowseComputers(names, paths, nullptr));
  // Fatal, because the lines below index the requests. Their order is that of the three calls:
  // user, users and groups, computers.
  ASSERT_EQ(picker_->requests.size(), 3u);
  EXPECT_EQ(picker_->owners[0], &owner);

  const DirectoryPickerRequest& user = picker_->requests[0];
  EXPECT_EQ(user.classes, std::vector<std::string>{"user"});
  EXPECT_FALSE(user.multipleSelection);
  // In Active Directory a computer entry also has the class user, so without the negated part
  // computers would show up among the users.
  EXPECT_EQ(user.filter, "(&(objectClass=user)(!(objectClass=computer)))");
  const DirectoryPickerRequest& both = picker_->requests[1];
  EXPECT_EQ(both.classes, (std::vector<std::string>{"user", "group"}));
  EXPECT_TRUE(both.multipleSelection);
  EXPECT_EQ(both.filter, "(|(&(objectClass=user)(!(objectClass=computer)))(objectClass=group))");
  const DirectoryPickerRequest& computers = picker_->requests[2];
  EXPECT_EQ(computers.classes, std::vector<std::string>{"computer"});
  EXPECT_TRUE(computers.multipleSelection);
  EXPECT_EQ(computers.filter, "(objectClass=computer)");
  // Cancelled: nothing added.
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(paths.empty());
}

TEST_F(TovikADManagementDirectoryTest, RowsAddNamesByTheirOwnClass) {
  CTovikADManagement ad;
  // The lists start with one entry each to show that rows are appended. For users and computers
  // the two run in parallel, with names[i] belonging to paths[i].
  std::vector<std::string> names{"existing"};
  std::vector<std::string> paths{"LDAP://x/cn=existing"};
  picker_->answer = Answer({Row("Alice Archer", kAlice, "user", "alice@corp.test"), Row("FS01", kFs01, "computer"),
                            Row("Bob Baker", "cn=Bob Baker,ou=Users,dc=corp,dc=test", "user"),
                            Row("Dave Dole", "cn=Dave Dole,ou=Users,dc=corp,dc=test", "inetOrgPerson")});
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"existing", "alice", "FS01", "Bob Baker", "Dave Dole"}));
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[1], Path(kAlice));
  EXPECT_EQ(paths[2], Path(kFs01));

  // The same computer (any case) in a second run adds nothing.
  picker_->answer = Answer({Row("fs01", kFs01, "computer"), Row("FS02", "cn=FS02,ou=Computers,dc=corp,dc=test",
                                                                "Computer")});
  EXPECT_TRUE(ad.BrowseComputers(names, paths, nullptr));
  // The row fs01 was recognised as the FS01 already listed and skipped, while FS02 was taken
  // although its class is written Computer. Names and paths go from five entries to six.
  EXPECT_EQ(std::count(names.begin(), names.end(), "FS01"), 1);
  EXPECT_EQ(names.back(), "FS02");
  // A skipped row must leave out its path together with its name, or the two lists would no longer
  // match by index.
  EXPECT_EQ(names.size(), paths.size());

  // BrowseUser takes a single user the same way.
  std::vector<std::string> one;
  std::vector<std::string> onePath;
  picker_->answer = Answer({Row("Alice Archer", kAlice, "user", "alice@corp.test")});
  ad.BrowseUser(one, onePath, nullptr);
  EXPECT_EQ(one, std::vector<std::string>{"alice"});
}

TEST_F(TovikADManagementDirectoryTest, GroupsAddTheirUserMembersAndTheirOwnPath) {
  CTovikADManagement ad;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  // Sales: Alice, Bob and Dave (inetOrgPerson), a nested group and a computer.
  picker_->answer = Answer({Row("Sales", kSales, "group")});
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  // The directory sets no order for the members of a group, so they are sorted before the
  // comparison.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"Alice Archer", "Bob Baker", "Dave Dole"}));
  // For a group the lists do not run in parallel: three member names were added, but only one
  // path, that of the group itself.
  EXPECT_EQ(paths, std::vector<std::string>{Path(kSales)});

  // A group whose name is already listed adds nothing at all.
  names = {"sales"};
  paths.clear();
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  // The answer still holds the row Sales, and sales in the list matches it in another case. The
  // check therefore comes before the members are read and also holds back the path.
  EXPECT_EQ(names, std::vector<std::string>{"sales"});
  EXPECT_TRUE(paths.empty());

  // An empty group adds only its path.
  names.clear();
  picker_->answer = Answer({Row("Empty", "cn=Empty,ou=Groups,dc=corp,dc=test", "group")});
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(paths.size(), 1u);
}

TEST_F(TovikADManagementDirectoryTest, GroupMembersAreReadAsThePickerReadTheDirectory) {
  CTovikADManagement ad;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  // This group lies in the SECURE directory, so the answers below name that domain instead of the
  // default CORP.
  const std::string ops = "cn=Ops,ou=Groups,dc=secure,dc=test";
  // SECURE answers nothing anonymously: the group's members cannot be read,
  // its path is still recorded.
  picker_->answer = Answer({Row("Ops", ops, "group")}, "SECURE");
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(paths, std::vector<std::string>{Path(ops)});

  // With the account the picker logged on with, it does.
  picker_->answer->bindAccount = "erin";
  picker_->answer->bindPassword = slapd_->Password();
  // The first run has already recorded the path, so the list is emptied to let the comparison
  // cover the second run alone.
  paths.clear();
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  EXPECT_EQ(names, std::vector<std::string>{"erin"});
  EXPECT_EQ(paths, std::vector<std::string>{Path(ops)});

  // A path that is no directory path, or a domain without an entry, adds
  // nothing.
  std::vector<std::string> memberNames;
  // The last two values of the braces are the account and its password, as the final call of this
  // test uses them. Left empty, they stand for an anonymous read.
  ad.AddGroupMembers("WinNT://CORP/Sales", memberNames, {"CORP", "", "", ""});
  // The path is good here, but no settings exist for NOWHERE, so there is no directory to ask.
  ad.AddGroupMembers(Path(kSales), memberNames, {"NOWHERE", "", "", ""});
  EXPECT_TRUE(memberNames.empty());
  ad.AddGroupMembers(Path(kSales), memberNames, {"CORP", "", "Alice Archer", slapd_->Password()});
  // Alice, Bob and Dave, the same three members the picker test gets for Sales. The nested group
  // and the computer do not count.
  EXPECT_EQ(memberNames.size(), 3u);
}

TEST_F(TovikADManagementDirectoryTest, WithoutAPickerNothingIsAdded) {
  SetDirectoryDialogs(nullptr);
  CTovikADManagement ad;
  std::vector<std::string> names{"a"};
  std::vector<std::string> paths{"p"};
  ad.BrowseUser(names, paths, nullptr);
  ad.BrowseUsersAndGroups(names, paths, nullptr);
  EXPECT_FALSE(ad.BrowseComputers(names, paths, nullptr));
  EXPECT_EQ(names, std::vector<std::string>{"a"});
  EXPECT_EQ(paths, std::vector<std::string>{"p"});
  // 0x80070057 is E_INVALIDARG. The constant does not fit into a signed 32-bit integer, hence the
  // cast to the type of the returned code.
  EXPECT_EQ(ad.ReadPickerSelection(names, nullptr, paths), static_cast<int32_t>(0x80070057u));
}

TEST(TovikADManagementMembersTest, OnlyUsersAndInetOrgPersonsCount) {
  CTovikADManagement ad;
  std::vector<std::string> names{"Alice"};
  // Each pair is an object class and a name. The class is compared exactly here, so User is
  // dropped, although the picker rows above accept Computer for computer.
  ad.CollectMemberNames({{"user", "Alice"},
                         {"inetOrgPerson", "Dave"},
                         {"group", "Interns"},
                         {"computer", "FS01"},
                         {"User", "case matters"},
                         {"contact", "Carl"}},
                        names);
  // No duplicate check here: Alice twice.
  EXPECT_EQ(names, (std::vector<std::string>{"Alice", "Alice", "Dave"}));
}

TEST(TovikADManagementUsersTest, AccountsOfAServer) {
  // This suite has no fixture, so the test makes its own system root. It must outlive the registry
  // entry written for the silent host below.
  platform::paths::TestSysRoot root;
  CTovikADManagement ad;
  std::vector<std::string> users{"kept"};
  ASSERT_EQ(ad.EnumServerUsers("localhost", users), 0) << ad.GetLastErrorText();
  std::vector<std::string> accounts;
  ASSERT_TRUE(OpenRemoteHost("localhost")->EnumUsers(accounts));
  std::vector<std::string> expected{"kept"};
  // The server's accounts go after what was already there, in the order in which the host lists
  // them.
  expected.insert(expected.end(), accounts.begin(), accounts.end());
  EXPECT_EQ(users, expected);

  // A host that does not answer: its number, nothing added.
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\127.0.0.3", "SshPort", 1));
  users = {"kept"};
  EXPECT_EQ(ad.EnumServerUsers("127.0.0.3", users), 53) << ad.GetLastErrorText();
  EXPECT_EQ(users, std::vector<std::string>{"kept"});
  EXPECT_NE(ad.GetLastErrorText(), "");
}

}  // namespace
