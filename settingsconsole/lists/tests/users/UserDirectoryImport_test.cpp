// The directory import of the group dialog against the test slapd: account
// names are DOMAIN\sAMAccountName, only users and inetOrgPersons count (no
// computer, no nested group), primary-group members come in, and a group that
// cannot be read adds nothing. The picker is a double behind the hook.
#include <gtest/gtest.h>

#include <memory>

#include "platform/directory/testing/SlapdSuite.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "settingsconsole/lists/UserDirectoryImport.h"

namespace {

using lists::DirectoryImportKind;
using lists::MemberRow;

constexpr const char* kUsers = "ou=Users,dc=corp,dc=test";
constexpr const char* kGroups = "ou=Groups,dc=corp,dc=test";

class PickerDouble : public IDirectoryDialogs {
 public:
  bool PickObjects(const DirectoryPickerRequest& request, void*, DirectoryPickerResult& result) override {
    requests.push_back(request);
    if (!answer) return false;
    result = *answer;
    return true;
  }
  bool PickContainerUsers(void*, ContainerUsersResult&) override { return false; }

  std::vector<DirectoryPickerRequest> requests;
  std::optional<DirectoryPickerResult> answer;
};

DirectoryPickerRow Row(const std::string& cn, const std::string& parent, const std::string& objectClass) {
  return DirectoryPickerRow{cn, "LDAP://127.0.0.2/cn=" + cn + "," + parent, objectClass, ""};
}

std::vector<std::string> Accounts(const std::vector<MemberRow>& rows) {
  std::vector<std::string> out;
  for (const MemberRow& row : rows) out.push_back(row.account);
  return out;
}

class UserDirectoryImportTest : public platform::directory::testing::SlapdSuite {
 protected:
  void SetUp() override {
    SlapdSuite::SetUp();
    picker_ = std::make_shared<PickerDouble>();
    SetDirectoryDialogs(picker_);
  }
  void TearDown() override { SetDirectoryDialogs(nullptr); }

  DirectoryPickerResult Answer(std::vector<DirectoryPickerRow> rows, const std::string& domain = "CORP") {
    DirectoryPickerResult result;
    result.rows = std::move(rows);
    result.domain = domain;
    return result;
  }

  std::shared_ptr<PickerDouble> picker_;
};

TEST_F(UserDirectoryImportTest, AGroupAddsItsUsersAndPrimaryGroupUsersByAccountName) {
  // Field: Alice, Bob, the computer FS02 and the nested group Interns as
  // members; user12 and the computer FS01 have it as their primary group.
  picker_->answer = Answer({Row("Field", kGroups, "group")});
  std::vector<MemberRow> rows;
  lists::DirectoryLogon logon{"old", "old"};
  ASSERT_TRUE(lists::ImportFromDirectory(DirectoryImportKind::kGroups, nullptr, rows, logon));
  EXPECT_EQ(rows, (std::vector<MemberRow>{{"CORP\\alice", "CORP", "Domain User"},
                                          {"CORP\\bob", "CORP", "Domain User"},
                                          {"CORP\\user12", "CORP", "Domain User"}}));
  // The picker was asked for groups, several at once; its (empty) logon replaces the old one.
  ASSERT_EQ(picker_->requests.size(), 1u);
  EXPECT_EQ(picker_->requests[0].classes, std::vector<std::string>{"group"});
  EXPECT_TRUE(picker_->requests[0].multipleSelection);
  EXPECT_TRUE(logon.user.empty());
  EXPECT_TRUE(logon.password.empty());
}

TEST_F(UserDirectoryImportTest, ChosenUsersBecomeTheirAccountNamesAndOnlyUsersCount) {
  // A user's row is its sAMAccountName, not its common name; a computer and
  // an account without a logon name add nothing; a listed account neither.
  picker_->answer = Answer({Row("Alice Archer", kUsers, "user"), Row("FS01", "ou=Computers,dc=corp,dc=test", "computer"),
                            Row("Dave Dole", kUsers, "inetOrgPerson"), Row("Bob Baker", kUsers, "user"),
                            Row("Carol Cole", kUsers, "User")});
  std::vector<MemberRow> rows{{"corp\\BOB", "CORP", "Domain User"}};
  lists::DirectoryLogon logon;
  ASSERT_TRUE(lists::ImportFromDirectory(DirectoryImportKind::kUsers, nullptr, rows, logon));
  EXPECT_EQ(Accounts(rows), (std::vector<std::string>{"CORP\\alice", "corp\\BOB"}));
  EXPECT_EQ(picker_->requests.back().classes, std::vector<std::string>{"user"});

  // Two groups that share members add them once.
  picker_->answer = Answer({Row("Sales", kGroups, "group"), Row("Field", kGroups, "group")});
  rows.clear();
  ASSERT_TRUE(lists::ImportFromDirectory(DirectoryImportKind::kGroups, nullptr, rows, logon));
  EXPECT_EQ(Accounts(rows), (std::vector<std::string>{"CORP\\alice", "CORP\\bob", "CORP\\user12"}));
}

TEST_F(UserDirectoryImportTest, AGroupThatCannotBeReadAddsNothingUnlessThePickersAccountMay) {
  DirectoryPickerResult answer = Answer({Row("Ops", "ou=Groups,dc=secure,dc=test", "group")}, "SECURE");
  std::vector<MemberRow> rows;
  lists::ImportPickedObjects(answer, rows);
  EXPECT_TRUE(rows.empty());

  answer.bindAccount = "erin";
  answer.bindPassword = "wrong";
  lists::ImportPickedObjects(answer, rows);
  EXPECT_TRUE(rows.empty());

  answer.bindPassword = slapd_->Password();
  lists::ImportPickedObjects(answer, rows);
  EXPECT_EQ(rows, (std::vector<MemberRow>{{"SECURE\\erin", "SECURE", "Domain User"}}));

  // A group that is not there, or a domain without a directory entry.
  rows.clear();
  lists::ImportPickedObjects(Answer({Row("Nobody", kGroups, "group")}), rows);
  lists::ImportPickedObjects(Answer({Row("Field", kGroups, "group")}, "NOWHERE"), rows);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(lists::GroupMemberAccounts("CORP", "", std::string("cn=Empty,") + kGroups, {}).empty());
}

TEST_F(UserDirectoryImportTest, WithoutOrCancellingThePickerNothingChanges) {
  std::vector<MemberRow> rows{{"X\\a", "X", "Local User"}};
  lists::DirectoryLogon logon{"kept", "kept"};
  EXPECT_FALSE(lists::ImportFromDirectory(DirectoryImportKind::kUsers, nullptr, rows, logon));  // cancelled
  SetDirectoryDialogs(nullptr);
  EXPECT_FALSE(lists::ImportFromDirectory(DirectoryImportKind::kGroups, nullptr, rows, logon));
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(logon.user, "kept");
}

}  // namespace
