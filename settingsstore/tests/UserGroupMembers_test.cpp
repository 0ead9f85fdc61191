// The user-group view's joined reader gives what the per-item readers give,
// in a fixed number of statements.
#include "settingsstore/tests/StoreFixture.h"

namespace {

// The rows as GetUserGroups, GetGroupUserNames and GetUserDetails per member
// give them.
std::vector<ST_USER_GROUP_MEMBERS> PerItem(CSettingDBManagement& store) {
  // Serves as the expected result: one read for the groups, one per group for its members and one
  // per member for the details.
  std::vector<ST_USER_GROUP_MEMBERS> out;
  Strings names, policies, descriptions;
  EXPECT_TRUE(store.GetUserGroups(names, policies, descriptions));
  for (size_t i = 0; i < names.size(); ++i) {
    // The three texts come from parallel arrays at the same index; the four empty lists are filled
    // member by member below.
    ST_USER_GROUP_MEMBERS group{names[i], policies[i], descriptions[i], {}, {}, {}, {}};
    Strings members;
    store.GetGroupUserNames(names[i], members);
    for (const std::string& member : members) {
      // Declared inside the loop so that a member without details gets empty texts and not those
      // of the member before.
      std::string domain, groupName, policy, type;
      // The result is not checked, because a member such as carl, who has no user-list row, is an
      // expected case here.
      store.GetUserDetails(member, domain, groupName, policy, type);
      group.users.push_back(member);
      group.domains.push_back(domain);
      group.userTypes.push_back(type);
      group.userPolicies.push_back(policy);
    }
    out.push_back(group);
  }
  return out;
}

// Turns the groups into plain text rows that can be compared and printed. The "group" row marks
// where each group starts, so a member listed under the wrong group makes a difference. A group
// with two members gives three rows.
std::vector<Strings> Flat(const std::vector<ST_USER_GROUP_MEMBERS>& groups) {
  std::vector<Strings> rows;
  for (const auto& g : groups) {
    rows.push_back({"group", g.name, g.policy, g.description});
    for (size_t i = 0; i < g.users.size(); ++i)
      rows.push_back({g.users[i], g.domains[i], g.userTypes[i], g.userPolicies[i]});
  }
  return rows;
}

}  // namespace

TEST_F(StoreTest, UserGroupMembersMatchThePerItemReads) {
  ASSERT_TRUE(store_.SaveUserGroup("sales", "Audit Shares Only", "Sales", {"ann", "bob"},
                                   {"Domain User", "Local User"}, {"CORP", "FS01"}));
  ASSERT_TRUE(store_.SaveUserGroup("ops", "Audit All", "Ops", {"carl", "ann"}, {"Domain User", "Domain User"},
                                   {"CORP", "OTHER"}));
  // bob has his own policy; carl lost his user-list row; a member whose
  // policy row is gone; a group without members; a group whose id is NULL.
  ASSERT_TRUE(store_.SaveUser("bob", "FS01", "sales", "Audit all but Shares", "Local User"));
  // Only the user-list row goes; carl's member row stays, so he is still listed in ops but with an
  // empty domain.
  Run("DELETE FROM Settings_UsersList WHERE User_Name = 'carl'");
  Run("INSERT INTO Settings_UserNames VALUES ((SELECT Group_ID FROM Settings_UserGroup WHERE Group_Name = 'ops'), "
      "'dan', 'CORP', 'Domain User')");
  Run("INSERT INTO Settings_UsersList VALUES ('dan', 'CORP', 0, 99, 'Domain User')");
  Run("INSERT INTO Settings_UserGroup VALUES ('empty', 1, 'none', 77)");
  Run("INSERT INTO Settings_UserGroup VALUES ('no id', 1, 'null', NULL)");
  // In SQL, NULL = NULL is not true, so an equality join does not put ghost into the group 'no
  // id', though both ids are NULL.
  Run("INSERT INTO Settings_UserNames VALUES (NULL, 'ghost', 'CORP', 'Domain User')");

  std::vector<ST_USER_GROUP_MEMBERS> joined;
  ASSERT_TRUE(store_.GetUserGroupMembers(joined));
  // The order of groups and members must agree too, not only their content.
  EXPECT_EQ(Flat(joined), Flat(PerItem(store_)));
  // ann's details come from her first user-list row, in either group.
  ASSERT_EQ(joined.size(), 5u);
  // Four groups are added above and five are read: index 0 is one the new database already had,
  // sales is 1 and ops is 2.
  EXPECT_EQ(joined[2].users, (Strings{"carl", "ann", "dan"}));
  EXPECT_EQ(joined[2].domains, (Strings{"", "CORP", "CORP"}));
  EXPECT_EQ(joined[1].userPolicies, (Strings{"Audit Shares Only", "Audit all but Shares"}));
}

TEST_F(StoreTest, UserGroupMembersReadInAFixedNumberOfStatements) {
  // Adds the given number of groups and members, then returns how many statements one joined read
  // takes.
  const auto statementsFor = [&](int groups, int members) {
    for (int g = 0; g < groups; ++g) {
      Strings users, types, domains;
      for (int m = 0; m < members; ++m) {
        users.push_back("u" + std::to_string(g) + "_" + std::to_string(m));
        types.push_back("Domain User");
        domains.push_back("CORP");
      }
      // The group count is part of the name, so the second call adds g20_0 and so on beside the
      // g1_0 of the first.
      EXPECT_TRUE(store_.SaveUserGroup("g" + std::to_string(groups) + "_" + std::to_string(g), "Audit All", "",
                                       users, types, domains));
    }
    std::vector<ST_USER_GROUP_MEMBERS> read;
    // Read after the saves, so that only the statements of the joined read are counted.
    const auto before = store_.StatementCount();
    EXPECT_TRUE(store_.GetUserGroupMembers(read));
    return store_.StatementCount() - before;
  };
  const auto small = statementsFor(1, 1);
  // 20 groups of 15 make 300 members; a statement per group or per member would make this count
  // larger than the first.
  const auto large = statementsFor(20, 15);
  EXPECT_EQ(small, large);
  EXPECT_LE(large, 6u);
}

TEST_F(StoreTest, UserGroupMembersFailOnAFailedRead) {
  // Dropped through the second connection while the store is open, so the store's next read meets
  // a missing table.
  Run("DROP TABLE Settings_UserNames");
  std::vector<ST_USER_GROUP_MEMBERS> read;
  EXPECT_FALSE(store_.GetUserGroupMembers(read));
  EXPECT_FALSE(store_.GetErrorText().empty());
}
