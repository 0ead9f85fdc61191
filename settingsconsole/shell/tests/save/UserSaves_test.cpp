// New and edited users and user groups; users that rules name keep their group.
#include <gtest/gtest.h>

#include <array>

#include "SaveFixture.h"
#include "settingsconsole/shell/UserSaves.h"

using namespace console;
using Steps = std::vector<std::string>;
using Table = std::vector<std::vector<std::string>>;

namespace {

// Saves new users, edited users and user groups through the hub, starting from two groups: sales
// with bob and carol, and ops with dave, all in the domain CORP. A user is held in two places, the
// member rows of a group and the users list, and the tests compare both to see that a save is done
// whole or undone whole. A user named by a rule, directly or through the group, must not change
// group. RuleNames sets up such a rule before the save, and the frame records which users were
// held back.
class UserSaveTest : public SaveHubTest {
 protected:
  void SetUp() override {
    SaveHubTest::SetUp();
    ASSERT_TRUE(store_.SaveUserGroup("sales", "Audit All", "Sales", {"bob", "carol"}, {"User", "User"},
                                     {"CORP", "CORP"}));
    ASSERT_TRUE(store_.SaveUserGroup("ops", "Audit All", "Ops", {"dave"}, {"User"}, {"CORP"}));
  }
  // A rule naming `value` as a user or ("User Group") a group.
  void RuleNames(const std::string& value, const std::string& type) {
    Run("INSERT INTO Settings_Rules_Identity_users VALUES (1, '" + value + "', '" + type + "')");
  }
  // Takes the group name as stored, in lower case. A group that does not exist and a group without
  // members both give an empty table.
  Table Members(const std::string& group) {
    return Rows(peek_,
                "SELECT n.User_Name, n.Domain_Name FROM Settings_UserNames n JOIN Settings_UserGroup g ON "
                "g.Group_ID = n.Group_ID WHERE g.Group_Name = '" + group + "' ORDER BY n.User_Name");
  }
  // Sorted by domain as well, because the same user name can be stored in more than one domain.
  Table UsersList() {
    return Rows(peek_, "SELECT User_Name, Domain_Name, User_Type FROM Settings_UsersList ORDER BY User_Name, Domain_Name");
  }
  // Each row reads user, domain, group, policy, type, as in {"bob", "CORP", "ops", "Audit All",
  // "User"}. It is spread over five parallel arrays, so index i means the same user in all of
  // them.
  static UsersDialogValues Users(std::vector<std::array<std::string, 5>> rows) {
    UsersDialogValues values;
    for (const auto& r : rows) {
      values.users.push_back(r[0]);
      values.domains.push_back(r[1]);
      values.groups.push_back(r[2]);
      values.policies.push_back(r[3]);
      values.types.push_back(r[4]);
    }
    return values;
  }
  static UserGroupDialogValues Group(const std::string& name, StringArray users, StringArray domains) {
    UserGroupDialogValues group;
    group.name = name;
    group.description = "desc";
    group.policy = "Audit All";
    // Must come before `users` is moved from, since its size cannot be relied on afterwards. It
    // gives one type for each user.
    group.userTypes.assign(users.size(), "User");
    group.users = std::move(users);
    group.domains = std::move(domains);
    return group;
  }
};

TEST_F(UserSaveTest, NewUsersAskOnceOnlyForTheSameNameAndDomain) {
  ASSERT_TRUE(store_.SaveUser("erin", "EAST", "", "Audit All", "User"));
  ASSERT_TRUE(store_.SaveUser("erin", "WEST", "", "Audit All", "User"));
  struct Case {
    const char* what;
    UsersDialogValues rows;
    bool asked;
  };
  // bob is stored under CORP, so bob in OTHER is a new user and raises no question. In the last
  // case "BOB" in "corp" matches the stored row whatever its case, and both rows clash, yet a
  // single box covers the whole list.
  const Case cases[] = {
      {"another domain", Users({{"bob", "OTHER", "", "Audit All", "User"}}), false},
      {"second stored domain only", Users({{"erin", "WEST", "", "Audit All", "User"}}), false},
      {"same name and domain, twice", Users({{"BOB", "corp", "", "Audit All", "User"}, {"carol", "CORP", "", "Audit All", "User"}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureDialog dialog(c.rows);
    const Table before = UsersList();
    // The No is at hand in every case. Where no question is expected it stays unused, and the save
    // must give 1.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kNo});
    EXPECT_EQ(Save(okid::kNewUsers, dialog), c.asked ? 0 : 1);
    if (c.asked) {
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text,
                "This list contains users that already exist and will be replaced.Do you want to continue?");
      EXPECT_EQ(boxes.shown()[0].caption, "Add New User");
      EXPECT_EQ(UsersList(), before);
    } else {
      EXPECT_TRUE(boxes.shown().empty());
    }
  }
  // Saving new users leaves no activity row, unlike adding a group.
  EXPECT_TRUE(ActivityRows().empty());
}

TEST_F(UserSaveTest, NewUsersAreSavedAllOrNone) {
  FailInsertsOf("Settings_UsersList", "User_Name", "zed");
  // yves comes first and is inserted before zed fails, so his absence below shows that the
  // finished part was undone.
  FixtureDialog dialog(Users({{"yves", "CORP", "", "Audit All", "User"}, {"zed", "CORP", "", "Audit All", "User"}}));
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kNewUsers, dialog), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_TRUE(Rows(peek_, "SELECT * FROM Settings_UsersList WHERE User_Name = 'yves'").empty());
  EXPECT_TRUE(frame_.steps.empty());

  // Starts with the flag at 1, so the 0 checked below can only have been set by the hub.
  FixtureDialog good(Users({{"yves", "CORP", "", "Audit All", "User"}}), 1);
  EXPECT_EQ(Save(okid::kNewUsers, good), 1);
  EXPECT_EQ(good.ModifyFlag(), 0);
  EXPECT_EQ(frame_.steps, (Steps{RecordingSaveFrame::Refresh(SaveGrid::Users), "notice"}));
}

TEST_F(UserSaveTest, EditedUsersNamedByARuleKeepTheirGroup) {
  RuleNames("ops", "User Group");  // dave through his group
  // The capital differs from the stored "carol", so the rule has to be matched without regard to
  // case.
  RuleNames("Carol", "User");
  struct Case {
    const char* what;
    UsersDialogValues rows;
    bool refused;
  };
  // The cases run in this order on one database. Only the last moves anyone, and carol "stays"
  // because her row names sales, the group she is already in.
  const Case cases[] = {
      {"rule user moved", Users({{"carol", "CORP", "ops", "Audit All", "User"}}), true},
      {"group member moved", Users({{"dave", "CORP", "sales", "Audit All", "User"}}), true},
      {"rule user stays", Users({{"carol", "CORP", "sales", "Audit All", "User"}}), false},
      {"free user moved", Users({{"bob", "CORP", "ops", "Audit All", "User"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame_.steps.clear();
    // Taken anew in each pass, so a refused save is compared with the state just before it.
    const Table sales = Members("sales"), ops = Members("ops");
    FixtureDialog dialog(c.rows);
    ScopedMessageBoxAnswers boxes;
    EXPECT_EQ(Save(okid::kEditUsers, dialog), c.refused ? 0 : 1);
    if (c.refused) {
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text,
                "Cannot modify following user to current selected group as they are running under rule managemnt.");
      // The refusal is shown without an owner, not on top of the dialog being saved.
      EXPECT_EQ(frame_.owners.back(), nullptr);
      EXPECT_EQ(Members("sales"), sales);
      EXPECT_EQ(Members("ops"), ops);
    } else {
      EXPECT_TRUE(boxes.shown().empty());
      EXPECT_EQ(frame_.steps, (Steps{RecordingSaveFrame::Refresh(SaveGrid::UserGroups), "notice"}));
    }
  }
  // bob has moved over, while dave and carol are still where their rules hold them.
  EXPECT_EQ(Members("ops"), (Table{{"bob", "CORP"}, {"dave", "CORP"}}));
  EXPECT_EQ(Members("sales"), (Table{{"carol", "CORP"}}));
}

TEST_F(UserSaveTest, AFailedEditedUserLeavesEveryRowAsItWas) {
  // The second row's user-list insert fails after its move went through.
  FailInsertsOf("Settings_UsersList", "User_Name", "carol");
  const Table sales = Members("sales"), users = UsersList();
  // bob's row is complete before carol's fails, so both his move and his users list entry have to
  // be taken back.
  FixtureDialog dialog(Users({{"bob", "CORP", "ops", "Audit All", "User"}, {"carol", "CORP", "ops", "Audit All", "User"}}));
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kEditUsers, dialog), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(Members("sales"), sales);
  EXPECT_EQ(UsersList(), users);
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(UserSaveTest, NewGroupWithoutMovesIsLoggedAndAnExistingNameRefused) {
  // The group name is trimmed and lower-cased, and the member "Frank" is stored as "frank".
  FixtureDialog dialog(Group(" Audit Team ", {"Frank"}, {"CORP"}));
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kUserGroup, dialog), 1);
  EXPECT_EQ(Members("audit team"), (Table{{"frank", "CORP"}}));
  EXPECT_EQ(frame_.steps,
            (Steps{"log User group added|audit team", RecordingSaveFrame::Refresh(SaveGrid::UserGroups), "notice"}));

  // With no members there is nobody to move, so the one box has to be the refusal of the name.
  FixtureDialog again(Group("AUDIT TEAM", {}, {}));
  EXPECT_EQ(Save(okid::kUserGroup, again), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Group with this name already exists.");
  EXPECT_EQ(Members("audit team"), (Table{{"frank", "CORP"}}));
}

TEST_F(UserSaveTest, NewGroupTakingUsersAsksAndLeavesRuleNamedUsersBehind) {
  // With this rule in place the same group is tried three times: No to the question, Yes but then
  // stopping at the list of blocked users, and Yes to both. Only the third may create it.
  RuleNames("carol", "User");
  {
    FixtureDialog dialog(Group("team", {"bob", "carol"}, {"CORP", "CORP"}));
    ScopedMessageBoxAnswers boxes({MsgAnswer::kNo});
    EXPECT_EQ(Save(okid::kUserGroup, dialog), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Add User Group");
    EXPECT_TRUE(Members("team").empty());
  }
  {
    frame_.goOnWithOthers = false;
    FixtureDialog dialog(Group("team", {"bob", "carol"}, {"CORP", "CORP"}));
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    EXPECT_EQ(Save(okid::kUserGroup, dialog), 0);
    // The step gives the mode, 101 for a new group, then each blocked user with the present group.
    // The steps were not cleared since the first try, so this also shows that answering No
    // recorded nothing.
    EXPECT_EQ(frame_.steps, Steps{"blocked 101 carol@sales"});
    EXPECT_TRUE(Members("team").empty());
  }
  frame_.goOnWithOthers = true;
  frame_.steps.clear();
  FixtureDialog dialog(Group("team", {"bob", "carol"}, {"CORP", "CORP"}));
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  EXPECT_EQ(Save(okid::kUserGroup, dialog), 1);
  // bob was free to move; carol is left out of the new group and stays in sales.
  EXPECT_EQ(Members("team"), (Table{{"bob", "CORP"}}));
  EXPECT_EQ(Members("sales"), (Table{{"carol", "CORP"}}));
  EXPECT_EQ(frame_.steps, (Steps{"blocked 101 carol@sales", RecordingSaveFrame::Refresh(SaveGrid::UserGroups), "notice"}));
  EXPECT_TRUE(ActivityRows().empty());  // a group that took users is not logged
}

TEST_F(UserSaveTest, ModifiedGroupDropsMembersLeftOutAndRollsBackOnFailure) {
  RuleNames("dave", "User");
  // Asks for the move of dave; dave is rule-named in another group and stays.
  FixtureDialog dialog(Group("Sales", {"bob", "dave"}, {"CORP", "CORP"}), 1);
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  EXPECT_EQ(Save(okid::kUserGroup, dialog), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Modify User Group");
  EXPECT_EQ(Members("sales"), (Table{{"bob", "CORP"}}));  // carol left out, dave blocked
  EXPECT_EQ(Members("ops"), (Table{{"dave", "CORP"}}));
  // A member left out loses the users list entry too, not just the place in the group.
  EXPECT_TRUE(Rows(peek_, "SELECT * FROM Settings_UsersList WHERE User_Name = 'carol'").empty());
  EXPECT_EQ(dialog.ModifyFlag(), 0);
  // A modified group is logged even when it asked for users of another group, unlike a new one.
  // The mode is 102 here, and the reload follows only a modify.
  EXPECT_EQ(frame_.steps, (Steps{"blocked 102 dave@ops", "log User group modified|sales",
                                 RecordingSaveFrame::Refresh(SaveGrid::UserGroups), "notice", "reload"}));

  // The group's new header row fails: the removal of bob is undone too.
  FailInsertsOf("Settings_UserGroup", "Group_Name", "sales");
  frame_.steps.clear();
  // An empty member list means that bob has to be removed before the new group row is tried, which
  // gives the rollback something to undo.
  FixtureDialog broken(Group("sales", {}, {}), 1);
  EXPECT_EQ(Save(okid::kUserGroup, broken), 1);
  // The last box is taken because the question of the first save is still in the list.
  EXPECT_EQ(boxes.shown().back().icon, MsgIcon::kError);
  EXPECT_EQ(Members("sales"), (Table{{"bob", "CORP"}}));
  EXPECT_EQ(Rows(peek_, "SELECT User_Name FROM Settings_UsersList WHERE User_Name = 'bob'"), (Table{{"bob"}}));
  EXPECT_TRUE(frame_.steps.empty());
}

}  // namespace
