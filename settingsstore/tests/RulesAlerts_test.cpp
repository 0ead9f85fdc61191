// Rules with their links, the rules' order per file server, alert queries,
// message accounts, recipients and backup records.
#include <functional>

#include "settingsstore/RuleHostList.h"
#include "settingsstore/tests/StoreFixture.h"

namespace {

// Builds a rule with every link kind except network hosts filled in. SetUp saves the recipient
// "boss" but not "gone", so each rule made here carries one email name that resolves to nothing.
ST_RULE_INFO Rule(const std::string& name, const std::string& servers) {
  ST_RULE_INFO r;
  r.ruleName = name;
  r.fileServers = servers;
  // With mode 0 the two identities below are stored and read back, value and type paired by index.
  // Modes 1 and 2 treat them differently, as the update steps further down show.
  r.usersMode = 0;
  r.identityValues = {"ann", "admins"};
  r.identityTypes = {"User", "User Group"};
  r.policyMode = 2;
  r.policyName = "Audit Shares Only";
  r.queryName = "q";
  // AddRule writes recipient links only while this is 1. Tests that need a rule without links set
  // it back to 0 on their copy.
  r.alertStatus = 1;
  r.throughEmail = 1;
  r.emailRecipientNames = {"boss", "gone"};
  r.throughSms = 1;
  r.smsRecipientNames = {"phone"};
  r.throughNetwork = 1;
  r.networkRecipientNames = {"desk"};
  // The two priorities differ so that a swap between email and SMS shows up when the rule is read
  // back.
  r.emailPriority = 3;
  r.smsPriority = 4;
  return r;
}

class RulesTest : public StoreTest {
 protected:
  // The base SetUp has to run first because the saves below go through its store_. Each recipient
  // is the first of its kind, which is why "boss" is later expected under id 1.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.SaveEmailRecipient("boss", "", "boss@example.com"));
    ASSERT_TRUE(store_.SaveSmsRecipient("phone", "", "+100"));
    ASSERT_TRUE(store_.SaveNetworkUserRecipient("desk", "", "dom\\desk", "User Account"));
  }
};

// Takes two rules through add, read, update, reorder and delete in one database. The steps build
// on each other: later ones rely on ids 1 and 2 and on what earlier updates left in the link
// tables.
TEST_F(RulesTest, RuleAddReadUpdateAndDelete) {
  ASSERT_TRUE(store_.AddRule(Rule("r1", "FS1,FS2")));
  ST_RULE_INFO second = Rule("r2", "FS2");
  second.alertStatus = 0;  // recipients are linked only with alerts on
  ASSERT_TRUE(store_.AddRule(second));
  // Each value is the rule id, a slash and the priority. A new rule goes behind the existing ones,
  // so the second rule gets id 2 and priority 2.
  EXPECT_EQ(Column("SELECT Rules_ID || '/' || Priority_ID FROM Settings_RulesManagement"), (Strings{"1/1", "2/2"}));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = 2"), "0");
  // A recipient name without a row links id 0; readers skip it.
  EXPECT_EQ(Column("SELECT EMail_Recip_ID FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = 1"),
            (Strings{"1", "0"}));

  ST_RULE_INFO read;
  ASSERT_TRUE(store_.GetRuleDetails("1", read));
  EXPECT_EQ(read.ruleName, "r1");
  EXPECT_EQ(read.fileServers, "FS1,FS2");
  EXPECT_EQ(read.identityValues, (Strings{"ann", "admins"}));
  EXPECT_EQ(read.identityTypes, (Strings{"User", "User Group"}));
  EXPECT_EQ(read.policyName, "Audit Shares Only");
  // The link with id 0, written for "gone", has no recipient row behind it, so two stored names
  // come back as one.
  EXPECT_EQ(read.emailRecipientNames, Strings{"boss"});
  EXPECT_EQ(read.emailAddresses, Strings{"boss@example.com"});
  EXPECT_EQ(read.smsNumbers, Strings{"+100"});
  EXPECT_EQ(read.networkUserAccounts, Strings{"dom\\desk"});
  EXPECT_EQ(read.emailPriority, 3);
  EXPECT_EQ(read.smsPriority, 4);
  // Filled in beforehand to show that a failed read leaves the caller's object alone instead of
  // clearing it.
  ST_RULE_INFO untouched;
  untouched.ruleName = "keep";
  EXPECT_FALSE(store_.GetRuleDetails("99", untouched));
  EXPECT_EQ(untouched.ruleName, "keep");

  // Update: users mode 2 drops the identities, policy mode 0 keeps the old
  // assigned-policy row (unread), links follow the flags whatever the alert.
  second.usersMode = 2;
  second.policyMode = 0;
  ASSERT_TRUE(store_.UpdateRule(second, "2"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rules_Identity_users WHERE Rules_ID = 2"), "0");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rules_Assign_Policy WHERE Rules_ID = 2"), "1");
  // The rule still has alertStatus 0. AddRule wrote no email link under that value, while
  // UpdateRule writes the SMS link because throughSms is 1.
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = 2"), "1");
  ST_RULE_INFO r2;
  ASSERT_TRUE(store_.GetRuleDetails("2", r2));
  // Mode 2 has no identity rows to read, so the reader supplies this fixed text as the only value
  // and gives no type with it.
  EXPECT_EQ(r2.identityValues, Strings{"Any Live User"});
  EXPECT_TRUE(r2.identityTypes.empty());
  // The assigned-policy row still exists, as counted above. The name comes back empty because the
  // reader goes by the policy mode.
  EXPECT_EQ(r2.policyName, "");
  // Users mode 1 leaves the identity rows as they are.
  ST_RULE_INFO first = Rule("r1", "FS1,FS2");
  first.usersMode = 1;
  // The list is emptied so that an update which rewrote the identities would leave 0 rows instead
  // of the 2 expected below.
  first.identityValues.clear();
  ASSERT_TRUE(store_.UpdateRule(first, "1"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rules_Identity_users WHERE Rules_ID = 1"), "2");

  // Lists, priorities, alert switch.
  Strings names, alerts, statuses, servers, usersModes, policyModes, ids;
  ASSERT_TRUE(store_.GetRulesByPriority(names, alerts, statuses, servers, usersModes, policyModes, ids));
  EXPECT_EQ(names, (Strings{"r1", "r2"}));
  // Priorities and rule ids are paired by index: rule 1 gets priority 2 and rule 2 gets priority
  // 1, which turns the order r1, r2 into r2, r1.
  const int priorities[] = {2, 1};
  const int ruleIds[] = {1, 2};
  // A count of zero is reported as a failure, not accepted as an update with nothing to do.
  EXPECT_FALSE(store_.SetRulePriorities(priorities, 0, ruleIds));
  ASSERT_TRUE(store_.SetRulePriorities(priorities, 2, ruleIds));
  store_.GetRulesByPriority(names, alerts, statuses, servers, usersModes, policyModes, ids);
  EXPECT_EQ(names, (Strings{"r2", "r1"}));
  // Rule 2 was added and updated with alertStatus 0, so the 1 read back can only come from this
  // call.
  ASSERT_TRUE(store_.SetRuleAlertStatus(2, 1));
  EXPECT_EQ(One("SELECT Alert_Status FROM Settings_RulesManagement WHERE Rules_ID = 2"), "1");
  EXPECT_TRUE(store_.GetRuleNames(names));
  EXPECT_EQ(store_.GetRuleNameById("2"), "r2");
  EXPECT_EQ(store_.GetRuleNameById("9"), "");

  // Delete takes the links along; a missing row still clears orphans.
  ASSERT_TRUE(store_.DeleteRule("1"));
  // Every link table that AddRule filled for rule 1 is checked. The table name is printed on
  // failure because the loop shares one expectation.
  for (const char* table : {"Settings_Rules_Identity_users", "Settings_Rules_Assign_Policy",
                            "Settings_Alert_Email_Recipient_account_ID", "Settings_Alert_NW_User_Recipient_ID",
                            "Settings_Alert_SMS_Recip_Account_ID"})
    EXPECT_EQ(One(std::string("SELECT count(*) FROM ") + table + " WHERE Rules_ID = 1"), "0") << table;
  // Rule 7 never had a row of its own. The identity row stands for a leftover that DeleteRule must
  // still clear while returning true.
  Run("INSERT INTO Settings_Rules_Identity_users VALUES (7, 'x', 'User')");
  EXPECT_TRUE(store_.DeleteRule("7"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rules_Identity_users WHERE Rules_ID = 7"), "0");
}

// A rule's servers are kept twice: as comma-separated text in the rule's row and as one status row
// per server. This checks that removing a server updates both.
TEST_F(RulesTest, ServersOfARule) {
  // The list starts empty, so the first AddHostToRule has to write "FS1" without a leading comma.
  ST_RULE_INFO r = Rule("r", "");
  ASSERT_TRUE(store_.AddRule(r));
  ASSERT_TRUE(store_.AddHostToRule("r", "FS1"));
  // "FS1" is a prefix of "FS10". Removing FS1 by plain text replacement would turn "FS1,FS10,FS2"
  // into ",0,FS2", so the match must be on whole names.
  ASSERT_TRUE(store_.AddHostToRule("r", "FS10"));
  ASSERT_TRUE(store_.AddHostToRule("r", "FS2"));
  EXPECT_EQ(One("SELECT Host_Name FROM Settings_RulesManagement"), "FS1,FS10,FS2");
  EXPECT_FALSE(store_.AddHostToRule("no rule", "FS1"));

  // r.fileServers is still empty in this copy. The status rows take their servers from the list
  // argument, not from the rule object.
  ASSERT_TRUE(store_.AddRuleHostStatus(r, {"FS1", "FS10", "FS2"}));
  ASSERT_TRUE(store_.RemoveHostFromRule("r", "FS1"));
  EXPECT_EQ(One("SELECT Host_Name FROM Settings_RulesManagement"), "FS10,FS2");
  EXPECT_EQ(Column("SELECT Host_Name FROM Settings_Rule_InfoStatus ORDER BY rowid"), (Strings{"FS10", "FS2"}));
  // Not in the list: the text stays, the server's row still goes.
  Run("INSERT INTO Settings_Rule_InfoStatus VALUES ('FS9', 1, 1, 1, 1)");
  ASSERT_TRUE(store_.RemoveHostFromRule("r", "FS9"));
  EXPECT_EQ(One("SELECT Host_Name FROM Settings_RulesManagement"), "FS10,FS2");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rule_InfoStatus WHERE Host_Name = 'FS9'"), "0");

  int used = -1;
  // The return value says whether the lookup worked and the answer is in used. Lower-case "fs2"
  // must find FS2, so the comparison ignores case.
  EXPECT_TRUE(store_.IsHostUsedByRules("fs2", used));
  EXPECT_EQ(used, 1);
  // FS1 was removed but FS10 is still listed. A substring search would answer 1 here.
  EXPECT_TRUE(store_.IsHostUsedByRules("FS1", used));
  EXPECT_EQ(used, 0);
  Strings hosts, domains;
  ASSERT_TRUE(store_.GetHostNamesAndDomains(hosts, domains));
  EXPECT_EQ(hosts.size(), 2u);
}

// The order is kept per server in the status table, separately from the rule's own priority. A, B
// and C get ids 1, 2 and 3, and the expected strings below are built from those ids.
TEST_F(RulesTest, RuleOrderPerServer) {
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(store_.AddRule(Rule(name, "S1")));
  ST_RULE_INFO a = Rule("A", "S1"), b = Rule("B", "S1"), c = Rule("C", "S2");
  ASSERT_TRUE(store_.AddRuleHostStatus(a, {"S1"}));
  ASSERT_TRUE(store_.AddRuleHostStatus(b, {"S1", "S2"}));
  ASSERT_TRUE(store_.AddRuleHostStatus(c, {"S2"}));
  // "S11@1" reads as server S1, rule 1, priority 1. The first priority is copied from the rule, so
  // C starts at 3 on S2 although only one rule stands before it there.
  EXPECT_EQ(Column("SELECT Host_Name || Rule_ID || '@' || Priority FROM Settings_Rule_InfoStatus ORDER BY rowid"),
            (Strings{"S11@1", "S12@2", "S22@2", "S23@3"}));
  // Re-saved with one more server: every row keeps the rule's priority.
  ASSERT_TRUE(store_.UpdateRuleHostStatus(a, {"S1", "S3"}));
  EXPECT_EQ(Column("SELECT Host_Name || '@' || Priority FROM Settings_Rule_InfoStatus WHERE Rule_ID = 1"),
            (Strings{"S1@1", "S3@1"}));
  EXPECT_FALSE(store_.AddRuleHostStatus(Rule("missing", "S1"), {"S1"}));

  // Applying C to S1 and S2 replaces only C's rows there, last and enabled.
  ASSERT_TRUE(store_.SetHostRuleStatus("3", "S2", 0));
  // C is disabled on S2 before being applied again, so the enabled status expected below must have
  // been set by ApplyRuleToHosts.
  EXPECT_EQ(store_.GetHostRuleStatus("3", "S2"), 0);
  ASSERT_TRUE(store_.ApplyRuleToHosts("C", "S1,S2"));
  // "S13@411" is server S1, rule 3, priority 4, rule status 1, alert status 1. Priority 4 lies
  // above every other rule's on both servers, which puts C last.
  EXPECT_EQ(Column("SELECT Host_Name || Rule_ID || '@' || Priority || Rule_Status || Alert_Status FROM "
                   "Settings_Rule_InfoStatus WHERE Rule_ID = 3 ORDER BY Host_Name"),
            (Strings{"S13@411", "S23@411"}));
  // A holds S1 and S3, B holds S1 and S2, C holds S1 and S2. A seventh row would mean that C's old
  // row on S2 had been kept beside the new one.
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rule_InfoStatus"), "6");
  EXPECT_FALSE(store_.ApplyRuleToHosts("missing", "S1"));
  // Two commas in a row give no empty entry: the second comma stays at the front of the following
  // name.
  EXPECT_EQ(SplitRuleHostList("S1,,S2"), (Strings{"S1", ",S2"}));

  // S1 holds A@1, B@2, C@4: moving B down swaps it with C on S1 only.
  ASSERT_TRUE(store_.MoveRuleDown("2", "S1"));
  Strings ids, statuses, alerts;
  ASSERT_TRUE(store_.GetHostRules("S1", ids, statuses, alerts));
  EXPECT_EQ(ids, (Strings{"1", "3", "2"}));
  // B also has a row on S2. It must keep priority 2, because a move applies to the named server
  // alone.
  EXPECT_EQ(One("SELECT Priority FROM Settings_Rule_InfoStatus WHERE Host_Name = 'S2' AND Rule_ID = 2"), "2");
  EXPECT_TRUE(store_.MoveRuleDown("2", "S1"));  // already last
  store_.GetHostRules("S1", ids, statuses, alerts);
  EXPECT_EQ(ids, (Strings{"1", "3", "2"}));
  // Moving the last rule succeeds without a change, but a rule that has no row on the server is a
  // failure.
  EXPECT_FALSE(store_.MoveRuleDown("9", "S1"));

  // Only the comparison between priorities matters. 9 leaves a gap above the 4 that B now holds
  // and still puts A last.
  ASSERT_TRUE(store_.SetRulePriority("1", "S1", 9));
  store_.GetHostRules("S1", ids, statuses, alerts);
  EXPECT_EQ(ids.back(), "1");
  ASSERT_TRUE(store_.SetRuleStatusAllHosts("3", 0));
  EXPECT_FALSE(store_.IsRuleEnabledOnAnyHost("3"));
  EXPECT_TRUE(store_.IsRuleEnabledOnAnyHost("2"));
  // Rule 2 had rows on both S1 and S2. The count of zero below covers both, so the call clears the
  // rule from every server and not just the one named.
  ASSERT_TRUE(store_.DeleteRuleHostStatus("2", "S1"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Rule_InfoStatus WHERE Rule_ID = 2"), "0");
  // A missing row reads as status 0, so callers cannot tell it from a rule that is present but
  // disabled.
  EXPECT_EQ(store_.GetHostRuleStatus("2", "S1"), 0);
}

// Makes the database refuse each write that changes a status row and checks that the caller gets
// the engine's own text and that no row changes.
TEST_F(RulesTest, FailedRuleOrderWritesKeepTheEnginesMessage) {
  for (const char* name : {"A", "B"}) {
    ASSERT_TRUE(store_.AddRule(Rule(name, "S1")));
    ASSERT_TRUE(store_.AddRuleHostStatus(Rule(name, "S1"), {"S1"}));
  }
  // The trigger is stored in the database file, so it also applies to the separate connections
  // opened below. It fires on updates only and is created after the rows have been inserted.
  Run("CREATE TRIGGER locked BEFORE UPDATE ON Settings_Rule_InfoStatus BEGIN SELECT RAISE(ABORT, 'rules are "
      "locked'); END");
  const struct {
    const char* what;
    std::function<bool(CSettingDBManagement&)> write;
  } cases[] = {
      {"SetHostRuleStatus", [](CSettingDBManagement& store) { return store.SetHostRuleStatus("1", "S1", 0); }},
      {"SetRulePriority", [](CSettingDBManagement& store) { return store.SetRulePriority("1", "S1", 9); }},
      {"MoveRuleDown", [](CSettingDBManagement& store) { return store.MoveRuleDown("1", "S1"); }},
  };
  for (const auto& c : cases) {
    // A store of its own, so no earlier failure's text stands in.
    CSettingDBManagement store;
    ASSERT_TRUE(store.OpenDatabase(path_));
    EXPECT_FALSE(c.write(store)) << c.what;
    EXPECT_EQ(store.GetErrorText(), "rules are locked") << c.what;
  }
  // "1@11" is rule 1, priority 1, status 1. MoveRuleDown has two rows to change, so this also
  // shows that no half of the swap was kept.
  EXPECT_EQ(Column("SELECT Rule_ID || '@' || Priority || Rule_Status FROM Settings_Rule_InfoStatus ORDER BY Rule_ID"),
            (Strings{"1@11", "2@21"}));
}

TEST_F(RulesTest, QueriesSaveReadAndUse) {
  // The text holds doubled quotes, a backslash and a line break. It must come back character for
  // character, with the doubled quotes not collapsed into one.
  const std::string condition = "Path LIKE 'C:\\it''s'\nAND Op = 'Delete'";
  ASSERT_TRUE(store_.SaveQuery("q", "subject", "it's", condition));
  ASSERT_TRUE(store_.SaveQuery("q", "subject 2", "it's", condition));
  // Saving under an existing name replaces the row and gives it a new id. Rules refer to a query
  // by name, so the changed id breaks no link.
  EXPECT_EQ(Column("SELECT Query_ID FROM Settings_Query"), Strings{"2"});
  std::string subject = "keep", description, value;
  // An unknown name counts as success and leaves the outputs as they were, unlike GetRuleDetails,
  // which returns false. Callers must preset the outputs to notice it.
  EXPECT_TRUE(store_.GetQueryDetails("none", subject, description, value));
  EXPECT_EQ(subject, "keep");
  EXPECT_TRUE(store_.GetQueryDetails("q", subject, description, value));
  EXPECT_EQ(subject, "subject 2");
  EXPECT_EQ(value, condition);
  Strings names, subjects, descriptions, values;
  EXPECT_TRUE(store_.GetQueries(names, subjects, descriptions, values));
  EXPECT_EQ(values, Strings{condition});

  int used = -1;
  EXPECT_TRUE(store_.IsQueryUsed("q", used));
  EXPECT_EQ(used, 0);
  ASSERT_TRUE(store_.AddRule(Rule("r", "FS1")));
  EXPECT_TRUE(store_.IsQueryUsed("q", used));
  EXPECT_EQ(used, 1);
  // Deleting a query leaves the rule naming it.
  ASSERT_TRUE(store_.DeleteQuery("q"));
  EXPECT_EQ(One("SELECT Query_Name FROM Settings_RulesManagement"), "q");
}

TEST_F(RulesTest, EmailServerAccount) {
  ASSERT_TRUE(store_.SaveEmailServerSettings("smtp1", "25", 1, "me", "secret", "me@x", "Me"));
  ASSERT_TRUE(store_.SaveEmailServerSettings("smtp2", "587", 0, "you", "p@ss'w", "you@x", "You"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_EmailsAccount"), "1");
  // The password is not stored as typed, yet the getter below returns the original text, so the
  // stored form has to stay reversible.
  EXPECT_NE(One("SELECT Password FROM Settings_EmailsAccount"), "p@ss'w");
  std::string host, port, user, password, sender, display;
  int auth = -1;
  ASSERT_TRUE(store_.GetEmailServerSettings(host, port, auth, user, password, sender, display));
  // Joining the six texts checks them all at once, including the quote in the password. A value
  // left over from smtp1 or put in the wrong output would change the result.
  EXPECT_EQ(host + port + user + password + sender + display, "smtp2587youp@ss'wyou@xYou");
  EXPECT_EQ(auth, 0);
  // A password that would not read back is refused, the stored one kept.
  EXPECT_FALSE(store_.SaveEmailServerSettings("smtp3", "25", 0, "u", "pässword", "", ""));
  // The refused save must not have removed the old row first. The host is still smtp2 because the
  // password is checked before anything is replaced.
  EXPECT_EQ(One("SELECT HostName FROM Settings_EmailsAccount"), "smtp2");
  int used = 0;
  EXPECT_TRUE(store_.IsEmailAccountUsed("SMTP2", used));
  EXPECT_EQ(used, 0);
  // The sender link is all that changes between the two lookups, so it alone turns the answer from
  // 0 to 1.
  Run("INSERT INTO Settings_Alert_Email_Sender_account_ID VALUES (1, 0)");
  EXPECT_TRUE(store_.IsEmailAccountUsed("SMTP2", used));
  EXPECT_EQ(used, 1);
  ASSERT_TRUE(store_.DeleteEmailAccount("smtp2"));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_EmailsAccount"), "0");
  EXPECT_TRUE(store_.GetEmailServerSettings(host, port, auth, user, password, sender, display));
  EXPECT_EQ(host, "smtp2");  // no row: outputs unchanged
}

// Recipient families and SMS accounts: the same replace-style save keeping
// the id, read one, list, use test and delete.
TEST_F(RulesTest, RecipientFamilies) {
  using S = CSettingDBManagement;
  // Describes one recipient kind as data, so that a single loop can check them all. The two
  // function objects hide the differing parameter lists; the member pointers work because use test
  // and delete have the same signature everywhere.
  struct Family {
    const char* table;
    const char* idColumn;
    std::function<bool(const std::string& name, const std::string& value)> save;
    std::function<std::string(const std::string& name)> readValue;  // "" when no row
    bool (S::*isUsed)(const std::string&, int&);
    const char* linkTable;
    bool (S::*remove)(const std::string&);
  };
  const std::vector<Family> families = {
      {"Settings_EmailRecipients", "EMail_Recip_ID",
       [&](auto& n, auto& v) { return store_.SaveEmailRecipient(n, "it's", v); },
       [&](auto& n) {
         std::string d, v;
         store_.GetEmailRecipient(n, d, v);
         return v;
       },
       &S::IsEmailRecipientUsed, "Settings_Alert_Email_Recipient_account_ID", &S::DeleteEmailRecipient},
      {"Settings_NetworkUserRecipients", "NW_USER_ID",
       [&](auto& n, auto& v) { return store_.SaveNetworkUserRecipient(n, "it's", v, "User Account"); },
       [&](auto& n) {
         std::string d, v, t;
         store_.GetNetworkUserRecipient(n, d, v, t);
         return v;
       },
       &S::IsNetworkUserRecipientUsed, "Settings_Alert_NW_User_Recipient_ID", &S::DeleteNetworkUserRecipient},
      {"Settings_NetworkHostRecipients", "NW_Host_ID",
       [&](auto& n, auto& v) { return store_.SaveNetworkHostRecipient(n, "it's", v); },
       [&](auto& n) { return One("SELECT Computer_Name FROM Settings_NetworkHostRecipients WHERE Recipients_Name = '" +
                                 n + "'"); },
       &S::IsNetworkHostRecipientUsed, "Settings_Alert_NW_Host_Recipient_ID", &S::DeleteNetworkHostRecipient},
      {"Settings_SMSRecipients", "SMS_Recipients_ID",
       [&](auto& n, auto& v) { return store_.SaveSmsRecipient(n, "it's", v); },
       [&](auto& n) {
         std::string d, v;
         store_.GetSmsRecipient(n, d, v);
         return v;
       },
       &S::IsSmsRecipientUsed, "Settings_Alert_SMS_Recip_Account_ID", &S::DeleteSmsRecipient},
      {"Settings_SMSAccount", "SMS_Account_ID", [&](auto& n, auto& v) { return store_.SaveSmsAccount(n, "it's", v); },
       [&](auto& n) {
         std::string d, v;
         store_.GetSmsAccount(n, d, v);
         return v;
       },
       &S::IsSmsAccountUsed, "Settings_Alert_SMS_Sender_Account_ID", &S::DeleteSmsAccount},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.table);
    const std::string table = f.table, id = f.idColumn;
    // SetUp has already put rows into three of these tables. They are removed so that the ids
    // expected below start at 1 for every family.
    Run("DELETE FROM " + table);
    ASSERT_TRUE(f.save("first", "v1"));
    ASSERT_TRUE(f.save("second", "v2"));
    ASSERT_TRUE(f.save("first", "v1 changed"));  // keeps its id: rules stay linked
    // A save that deleted the row and inserted it with a fresh id would give 2 and 3 here, and the
    // link rows would point at nothing.
    EXPECT_EQ(Column("SELECT " + id + " FROM " + table + " ORDER BY " + id), (Strings{"1", "2"}));
    EXPECT_EQ(f.readValue("first"), "v1 changed");
    EXPECT_EQ(One("SELECT Description FROM " + table + " WHERE " + id + " = 1"), "it's");

    int used = 0;
    EXPECT_TRUE((store_.*f.isUsed)("FIRST", used));
    EXPECT_EQ(used, 0);
    // Links rule 5 to recipient id 1, which is "first". No such rule exists, so the link row alone
    // makes the recipient count as used.
    Run("INSERT INTO " + std::string(f.linkTable) + " VALUES (5, 1)");
    EXPECT_TRUE((store_.*f.isUsed)("FIRST", used));
    EXPECT_EQ(used, 1);

    // The recipient is still linked at this point and is deleted all the same. Asking the use test
    // first is the caller's job. A name that was never saved also counts as success.
    EXPECT_TRUE((store_.*f.remove)("first"));
    EXPECT_TRUE((store_.*f.remove)("never"));
    EXPECT_EQ(Column("SELECT " + id + " FROM " + table), Strings{"2"});
  }
  // Each family is left with just "second", so the list readers must return one entry. Their
  // shared output lists also have to be refilled, not appended to, from one call to the next.
  Strings names, descriptions, values, types;
  EXPECT_TRUE(store_.GetEmailRecipients(names, descriptions, values));
  EXPECT_EQ(names, Strings{"second"});
  EXPECT_TRUE(store_.GetNetworkUserRecipients(names, descriptions, values, types));
  EXPECT_EQ(types, Strings{"User Account"});
  EXPECT_TRUE(store_.GetSmsRecipients(names, descriptions, values));
  EXPECT_EQ(values, Strings{"v2"});
  EXPECT_TRUE(store_.GetSmsAccounts(names));
  EXPECT_EQ(names, Strings{"second"});
}

// Needs no recipients, so it runs on the base fixture. A second save under the same name replaces
// the folder and time instead of adding a record.
TEST_F(StoreTest, BackupRecords) {
  ASSERT_TRUE(store_.SaveBackupEntry("b1", "/backups", "1/2/2024 10:00"));
  ASSERT_TRUE(store_.SaveBackupEntry("b1", "/other", "1/3/2024 11:00"));
  Strings names, folders, times;
  EXPECT_TRUE(store_.GetBackups(names, folders, times));
  EXPECT_EQ(names, Strings{"b1"});
  EXPECT_EQ(folders, Strings{"/other"});
  EXPECT_TRUE(store_.DeleteBackupEntry("b1"));
  // Deleting a name that is already gone still succeeds.
  EXPECT_TRUE(store_.DeleteBackupEntry("b1"));
  EXPECT_TRUE(store_.GetBackups(names, folders, times));
  // The lists still held the entry from the first read, so an empty result shows that GetBackups
  // clears its outputs even when there are no rows.
  EXPECT_TRUE(names.empty() && folders.empty() && times.empty());
}

}  // namespace
