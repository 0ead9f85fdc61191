// Policies with their object lists and states; user groups and users.
#include "settingsstore/tests/StoreFixture.h"

namespace {

// A policy with object lists named `lists`, member lists "<kind><i>" and the
// given state for every kind.
ST_POLICY_INFO Policy(const std::string& name, const Strings& lists, const std::string& state = "Include") {
  ST_POLICY_INFO p;
  p.name = name;
  p.description = name + " description";
  for (const std::string& list : lists) {
    p.arrays[ST_POLICY_INFO::kObjectLists].push_back(list);
    for (size_t k = 1; k <= 7; ++k) p.arrays[k].push_back("m" + std::to_string(k) + "-" + list);
    for (size_t k = 8; k <= 14; ++k) p.arrays[k].push_back(state);
  }
  return p;
}

TEST_F(StoreTest, PolicySaveLoadReplaceAndDelete) {
  ST_POLICY_INFO p = Policy("Q1's policy", {"ol1", "ol2"}, "Exclude");
  ASSERT_TRUE(store_.SavePolicy(p));
  EXPECT_EQ(One("SELECT Policy_ID FROM Settings_PolicyManagement WHERE Policy_Name = 'Q1''s policy'"), "4");
  // Priorities after the built-in rows, in record order.
  EXPECT_EQ(Column("SELECT Priority_ID FROM Settings_Rules WHERE Policy_ID = 4 ORDER BY rowid"), (Strings{"4", "5"}));
  // The monitoring-time list is always included.
  EXPECT_EQ(Column("SELECT Status FROM Settings_AttributeStatus WHERE Rule_Name = 'ol1' ORDER BY rowid"),
            (Strings{"Exclude", "Exclude", "Exclude", "Include", "Exclude", "Exclude", "Exclude"}));
  EXPECT_EQ(Column("SELECT List_Type FROM Settings_AttributeStatus WHERE Rule_Name = 'ol1' ORDER BY rowid"),
            (Strings{"4", "3", "5", "0", "1", "2", "6"}));

  ST_POLICY_INFO loaded;
  loaded.name = "Q1's policy";
  ASSERT_TRUE(loaded.LoadRules(store_));
  for (size_t k = 0; k <= 7; ++k) EXPECT_EQ(loaded.arrays[k], p.arrays[k]) << k;
  EXPECT_EQ(loaded.arrays[ST_POLICY_INFO::kMonitoringTimeStatus], (Strings{"Include", "Include"}));
  EXPECT_EQ(loaded.arrays[ST_POLICY_INFO::kDriveStatus], (Strings{"Exclude", "Exclude"}));
  EXPECT_EQ(loaded.arrays[ST_POLICY_INFO::kPriorities], (Strings{"4", "5"}));

  // The object lists join the catalogue.
  Strings names;
  EXPECT_TRUE(store_.GetRuleListNames(names));
  EXPECT_EQ(names, (Strings{"All Objects", "Shared Objects Only", "Exclude Shared Objects", "ol1", "ol2"}));
  const std::string ol1Id = One("SELECT Rule_ID FROM Settings_RuleList WHERE Rule_Name = 'ol1'");

  // Saved again: same Policy_ID, rows rewritten, priorities behind all others,
  // the object list keeps its Rule_ID.
  ST_POLICY_INFO other = Policy("other", {"x"});
  ASSERT_TRUE(store_.SavePolicy(other));
  p.arrays[ST_POLICY_INFO::kDriveLists][0] = "new drives";
  ASSERT_TRUE(store_.SavePolicy(p));
  EXPECT_EQ(Column("SELECT Policy_ID FROM Settings_PolicyManagement WHERE Policy_Name = 'Q1''s policy'"), Strings{"4"});
  EXPECT_EQ(Column("SELECT Priority_ID FROM Settings_Rules WHERE Policy_ID = 4 ORDER BY rowid"), (Strings{"7", "8"}));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_AttributeStatus WHERE Policy_Name = 'Q1''s policy'"), "14");
  EXPECT_EQ(One("SELECT Rule_ID FROM Settings_RuleList WHERE Rule_Name = 'ol1'"), ol1Id);
  EXPECT_EQ(One("SELECT Driver_List FROM Settings_RuleList WHERE Rule_Name = 'ol1'"), "new drives");

  Strings descriptions;
  EXPECT_TRUE(store_.GetPolicies(names, descriptions));
  EXPECT_EQ(names.size(), 5u);

  // A policy without object lists: its catalogue row only, and it loads as FALSE.
  ASSERT_TRUE(store_.SavePolicy(Policy("bare", {})));
  ST_POLICY_INFO bare;
  bare.name = "bare";
  EXPECT_FALSE(bare.LoadRules(store_));
  // A record whose arrays are short is refused before anything is written.
  ST_POLICY_INFO broken = Policy("broken", {"a", "b"});
  broken.arrays[ST_POLICY_INFO::kEventLists].pop_back();
  EXPECT_FALSE(store_.SavePolicy(broken));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_PolicyManagement WHERE Policy_Name = 'broken'"), "0");

  ASSERT_TRUE(store_.DeletePolicy("Q1's policy"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rules WHERE Policy_ID = 4"), "0");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_AttributeStatus WHERE Policy_Name = 'Q1''s policy'"), "0");
  store_.GetRuleListNames(names);
  EXPECT_EQ(names.size(), 6u);  // object lists stay in the catalogue
}

TEST_F(StoreTest, ObjectListCatalogue) {
  ST_OBJECT_LIST_INFO entry{"mine", "ft", "fn", "pr", "mt", "dr", "di", "ev"};
  ASSERT_TRUE(entry.Save(store_));
  EXPECT_EQ(One("SELECT Rule_ID FROM Settings_RuleList WHERE Rule_Name = 'mine'"), "4");
  ST_OBJECT_LIST_INFO other = entry;
  other.name = "other";
  ASSERT_TRUE(other.Save(store_));
  ASSERT_TRUE(entry.Save(store_));  // an id computed anew: above every other
  EXPECT_EQ(One("SELECT Rule_ID FROM Settings_RuleList WHERE Rule_Name = 'mine'"), "6");
  ST_OBJECT_LIST_INFO read;
  read.name = "mine";
  ASSERT_TRUE(store_.GetRuleListEntry(read));
  EXPECT_EQ(read.monitoringTimeList, "mt");
  EXPECT_EQ(read.eventList, "ev");
  ST_OBJECT_LIST_INFO missing;
  missing.name = "none";
  missing.fileTypeList = "keep";
  EXPECT_FALSE(store_.GetRuleListEntry(missing));
  EXPECT_EQ(missing.fileTypeList, "keep");
  EXPECT_TRUE(store_.DeleteRuleListEntry("mine"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_RuleList"), "4");
  EXPECT_EQ(store_.GetMaxRulePriority("Settings_Rules"), 3);
  EXPECT_EQ(store_.GetMaxRulePriority("Settings_RulesManagement"), 0);
  EXPECT_EQ(store_.GetMaxRulePriority("HostsList"), 0);
}

TEST_F(StoreTest, PolicyInUseChecksUsersThenGroupsThenRules) {
  ASSERT_TRUE(store_.SavePolicy(Policy("p", {"ol"})));
  struct Case {
    const char* setup;
    const char* message;
  };
  const Case cases[] = {
      {"INSERT INTO Settings_Rules_Assign_Policy VALUES (1, 4)",
       "Selected policy cannot be removed as it is being used in a rule."},
      {"INSERT INTO Settings_UserGroup VALUES ('g', 4, '', 9)",
       "Selected policy cannot be removed as it is assigned to user group."},
      {"INSERT INTO Settings_UsersList VALUES ('u', 'd', 9, 4, 'Domain User')",
       "Selected policy cannot be removed as it is assigned to user."},
  };
  int inUse = 0;
  EXPECT_TRUE(store_.CanDeletePolicy("p", inUse));
  EXPECT_EQ(inUse, 0);
  for (const Case& c : cases) {  // each added use outranks the ones before
    Run(c.setup);
    inUse = 0;
    EXPECT_TRUE(store_.CanDeletePolicy("p", inUse));
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(store_.GetErrorText(), c.message);
  }
  inUse = 5;
  EXPECT_FALSE(store_.CanDeletePolicy("no such policy", inUse));
  EXPECT_EQ(inUse, 5);
}

TEST_F(StoreTest, UserGroupsSaveMoveAndRemove) {
  ASSERT_TRUE(store_.SavePolicy(Policy("p2", {"ol"})));  // Policy_ID 4
  // Group A with two members; both member tables follow the group's id.
  ASSERT_TRUE(store_.SaveUserGroup("a", "Audit All", "first", {"ann", "bob"}, {"Domain User", "Local User"},
                                   {"dom", "fs1"}));
  EXPECT_EQ(One("SELECT Group_ID FROM Settings_UserGroup WHERE Group_Name = 'a'"), "2");
  EXPECT_EQ(Column("SELECT Group_ID || User_Name FROM Settings_UserNames ORDER BY rowid"), (Strings{"2ann", "2bob"}));
  EXPECT_EQ(Column("SELECT User_Name || Group_ID || Policy_ID FROM Settings_UsersList ORDER BY rowid"),
            (Strings{"ann21", "bob21"}));

  // Saved again with another policy: new id, members move, own policies stay.
  ASSERT_TRUE(store_.SaveUserGroup("a", "p2", "again", {"ann", "bob"}, {"Domain User", "Local User"}, {"dom", "fs1"}));
  EXPECT_EQ(One("SELECT Group_ID FROM Settings_UserGroup WHERE Group_Name = 'a'"), "3");
  EXPECT_EQ(Column("SELECT User_Name || Group_ID || Policy_ID FROM Settings_UsersList ORDER BY rowid"),
            (Strings{"ann31", "bob31"}));

  // Group B takes bob over; A keeps ann. Then B takes ann: A is left empty and removed.
  ASSERT_TRUE(store_.SaveUserGroup("b", "nonexistent", "", {"bob"}, {"Local User"}, {"fs1"}));
  EXPECT_EQ(One("SELECT Policy_ID FROM Settings_UserGroup WHERE Group_Name = 'b'"), "0");
  ASSERT_TRUE(store_.SaveUserGroup("b", "p2", "", {"bob", "ann"}, {"Local User", "Domain User"}, {"fs1", "dom"}));
  EXPECT_EQ(Column("SELECT Group_Name FROM Settings_UserGroup ORDER BY rowid"), (Strings{"Default User Group", "b"}));

  Strings names, policies, descriptions;
  EXPECT_TRUE(store_.GetUserGroups(names, policies, descriptions));
  EXPECT_EQ(policies, (Strings{"Audit All", "p2"}));
  Strings users, types, domains;
  EXPECT_TRUE(store_.GetGroupUsersAndTypes("b", users, types));
  EXPECT_EQ(users, (Strings{"ann", "bob"}));  // in row order
  EXPECT_TRUE(store_.GetGroupUsersWithDomains("b", users, domains, types));
  EXPECT_EQ(domains, (Strings{"dom", "fs1"}));
  EXPECT_FALSE(store_.GetGroupUsersAndTypes("a", users, types));
  EXPECT_TRUE(users.empty());
  EXPECT_TRUE(store_.GetGroupUsers("a", users, types));
  EXPECT_FALSE(store_.GetGroupUserNames("a", users));
  EXPECT_TRUE(store_.GetGroupUserNames("b", users));
  EXPECT_EQ(users.size(), 2u);

  // Removing one member takes its member row and every user-list row of the
  // group; the group save that follows writes the others anew with the
  // group's policy (ann's own policy goes), a user of another group keeps his.
  ASSERT_TRUE(store_.SaveUser("ann", "dom", "b", "Audit Shares Only", "Domain User"));
  ASSERT_TRUE(store_.SaveUser("zed", "dom", "Default User Group", "Audit Shares Only", "Domain User"));
  ASSERT_TRUE(store_.RemoveUserFromGroup("bob", "fs1", "b"));
  EXPECT_EQ(Column("SELECT User_Name FROM Settings_UserNames"), Strings{"ann"});
  EXPECT_EQ(Column("SELECT User_Name FROM Settings_UsersList"), Strings{"zed"});
  ASSERT_TRUE(store_.SaveUserGroup("b", "p2", "", {"ann"}, {"Domain User"}, {"dom"}));
  EXPECT_EQ(Column("SELECT User_Name || ':' || Policy_ID FROM Settings_UsersList ORDER BY rowid"),
            (Strings{"zed:2", "ann:4"}));
  EXPECT_FALSE(store_.RemoveUserFromGroup("ann", "dom", "no group"));

  // Deleting the group removes its row and member rows; the user list is the
  // removal flow's (it calls RemoveUserFromGroup first).
  ASSERT_TRUE(store_.SetGroupPolicy("b", "Audit All"));
  EXPECT_FALSE(store_.SetGroupPolicy("b", "missing policy"));
  std::string policy = "x";
  EXPECT_TRUE(store_.GetGroupPolicyName("b", policy));
  EXPECT_EQ(policy, "Audit All");
  ASSERT_TRUE(store_.DeleteUserGroup("b"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_UserNames"), "0");
  EXPECT_EQ(Column("SELECT User_Name FROM Settings_UsersList ORDER BY rowid"), (Strings{"zed", "ann"}));
  EXPECT_TRUE(store_.GetGroupPolicyName("b", policy));
  EXPECT_EQ(policy, "");

  // The default group survives the empty-group sweep.
  EXPECT_TRUE(store_.DeleteEmptyUserGroups());
  store_.GetUserGroupNames(names);
  EXPECT_EQ(names, Strings{"Default User Group"});
}

TEST_F(StoreTest, UsersSaveDetailsAndMembership) {
  ASSERT_TRUE(store_.SaveUser("ann", "dom", "Default User Group", "Audit All", "Domain User"));
  ASSERT_TRUE(store_.SaveUser("ann", "dom", "Default User Group", "Audit Shares Only", "Domain User"));
  ASSERT_TRUE(store_.SaveUser("ann", "other", "no group", "Audit All", "Local User"));
  EXPECT_EQ(Column("SELECT Domain_Name || Group_ID || Policy_ID FROM Settings_UsersList ORDER BY rowid"),
            (Strings{"dom12", "other01"}));
  Strings users, domains, groups, policies, types;
  ASSERT_TRUE(store_.GetUsersList(users, domains, groups, policies, types));
  EXPECT_EQ(groups, (Strings{"Default User Group", ""}));
  EXPECT_EQ(policies, (Strings{"Audit Shares Only", "Audit All"}));
  std::string domain, group, policy, type;
  EXPECT_TRUE(store_.GetUserDetails("ann", domain, group, policy, type));
  EXPECT_EQ(domain + "|" + group + "|" + policy + "|" + type, "dom|Default User Group|Audit Shares Only|Domain User");
  EXPECT_FALSE(store_.GetUserDetails("nobody", domain, group, policy, type));

  // Membership: added, then moved to another group (one row remains).
  ASSERT_TRUE(store_.SaveUserGroup("g", "Audit All", "", {"zed"}, {"Domain User"}, {"dom"}));
  ASSERT_TRUE(store_.AddUserToGroup("ann", "Default User Group", "dom", "Domain User"));
  ASSERT_TRUE(store_.AddUserToGroup("ann", "g", "dom", "Local User"));
  EXPECT_EQ(Column("SELECT Group_ID || User_Type FROM Settings_UserNames WHERE User_Name = 'ann'"),
            Strings{"2Domain User"});
  EXPECT_FALSE(store_.AddUserToGroup("ann", "no group", "dom", "Domain User"));
  EXPECT_EQ(store_.GetErrorText(), "Database read error:");

  Strings values, identityTypes;
  Run("INSERT INTO Settings_Rules_Identity_users VALUES (1, 'g', 'User Group')");
  store_.GetRuleIdentities(values, identityTypes);
  EXPECT_EQ(values, Strings{"g"});
  EXPECT_EQ(identityTypes, Strings{"User Group"});
}

}  // namespace
