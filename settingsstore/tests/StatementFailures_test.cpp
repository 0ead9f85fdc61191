// An operation of several statements fails as a whole when any of them
// fails: it returns false, keeps the engine's message (or its own fixed
// text) and leaves every table as it was. Readers report a read that fails.
#include <functional>
#include <map>

#include "settingsstore/tests/StoreFixture.h"

namespace {

using Table = std::vector<std::vector<std::string>>;
using Store = CSettingDBManagement;

// The policy, query and recipient names are those that SetUp saves, so a rule built here has rows
// to link to. A name changed there must be changed here too.
ST_RULE_INFO Rule(const std::string& name, const std::string& servers) {
  ST_RULE_INFO r;
  r.ruleName = name;
  r.fileServers = servers;
  r.usersMode = 0;
  // Values and types are parallel arrays: "ann" is the User and "admins" the User Group. "ann" is
  // also the value whose insert one AddRule case refuses.
  r.identityValues = {"ann", "admins"};
  r.identityTypes = {"User", "User Group"};
  r.policyMode = 2;
  r.policyName = "pol";
  r.queryName = "q";
  r.alertStatus = 1;
  r.throughEmail = 1;
  r.emailRecipientNames = {"boss"};
  r.throughSms = 1;
  r.smsRecipientNames = {"phone"};
  r.throughNetwork = 1;
  r.networkRecipientNames = {"desk"};
  return r;
}

// Every array of the policy gets one entry per object list, so index i means the same list in all
// of them. With {"ol1", "ol2"} each of the arrays 1 to 14 holds two entries beside the two list
// names.
ST_POLICY_INFO Policy(const std::string& name, const Strings& lists) {
  ST_POLICY_INFO p;
  p.name = name;
  for (const std::string& list : lists) {
    p.arrays[ST_POLICY_INFO::kObjectLists].push_back(list);
    // Arrays 1 to 7 get a text that names the array, "m1" to "m7", so values stored under the
    // wrong array would show; arrays 8 to 14 get the word "Include".
    for (size_t k = 1; k <= 7; ++k) p.arrays[k].push_back("m" + std::to_string(k));
    for (size_t k = 8; k <= 14; ++k) p.arrays[k].push_back("Include");
  }
  return p;
}

ST_MONITORING_TIME_INFO MonitoringTime(const std::string& name, const std::string& description) {
  ST_MONITORING_TIME_INFO info;
  // The fill comes first because it writes every element; placed later it would overwrite the
  // name, description and type.
  info.values.fill("-");
  info.values[kMtListName] = name;
  info.values[kMtDescription] = description;
  info.values[kMtType] = "Always";
  return info;
}

class StatementFailureTest : public StoreTest {
 protected:
  // Seeds a row under each name that the cases later replace or delete. A row trigger fires only
  // for a row that exists: without an old "drives" header, for example, the BEFORE DELETE trigger
  // would stay silent, SaveDriveList could succeed and its case would fail.
  void SetUp() override {
    // The base part runs first, since it creates the database and opens both store_ and peek_,
    // which the lines below use.
    StoreTest::SetUp();
    ASSERT_TRUE(store_.SaveFileNameList("names", "d", {"*.doc", "*.xls"}));
    ASSERT_TRUE(store_.SaveFileTypeList("types", "d", {"doc", "xls"}));
    ASSERT_TRUE(store_.SaveDriveList("drives", "d", {"C:", "D:"}));
    ASSERT_TRUE(store_.SaveEventList("ev", "d", {"Create"}, {"Rename"}));
    ASSERT_TRUE(MonitoringTime("mt", "d").Save(store_));
    // The user group and the rules below refer to this policy by its name, so it is saved ahead of
    // them.
    ASSERT_TRUE(store_.SavePolicy(Policy("pol", {"ol1", "ol2"})));
    ASSERT_TRUE(store_.SaveUserGroup("grp", "pol", "d", {"ann", "bob"}, {"User", "User"}, {"dom", "dom"}));
    ASSERT_TRUE(store_.SaveEmailRecipient("boss", "", "boss@example.com"));
    ASSERT_TRUE(store_.SaveSmsRecipient("phone", "", "+100"));
    ASSERT_TRUE(store_.SaveNetworkUserRecipient("desk", "", "dom\\desk", "User Account"));
    ASSERT_TRUE(store_.SaveQuery("q", "s", "d", "v"));
    ASSERT_TRUE(store_.SaveEmailServerSettings("smtp", "25", 0, "u", "", "a@example.com", "A"));
    ASSERT_TRUE(store_.SaveBackupEntry("bk", "/backups", "now"));
    ASSERT_TRUE(store_.AddHosts({"S1", "S2"}, {"dom", "dom"}));
    ASSERT_TRUE(store_.SaveAgentHostInfo("S1", 1, "agent", 0, "u", "", ""));
    // S1 carries both rules and S2 only R1. MoveRuleDown for R1 on S1 therefore has another rule
    // to pass, and RemoveHostFromRule can take S1 from R1 with S2 still left.
    ASSERT_TRUE(store_.AddRule(Rule("R1", "S1,S2")));
    ASSERT_TRUE(store_.AddRule(Rule("R2", "S1")));
    ASSERT_TRUE(store_.AddRuleHostStatus(Rule("R1", "S1,S2"), {"S1", "S2"}));
    ASSERT_TRUE(store_.AddRuleHostStatus(Rule("R2", "S1"), {"S1"}));
    // Two groups without members, for the tidy-up.
    Run("INSERT INTO Settings_UserGroup VALUES ('empty1', 1, '', 50)");
    // The tidy-up case refuses only the delete of 'empty1'. This second group could still be
    // deleted, so the snapshot shows it missing if the operation carries on after the failure.
    Run("INSERT INTO Settings_UserGroup VALUES ('empty2', 1, '', 51)");
    r1_ = One("SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = 'R1'");
    r2_ = One("SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = 'R2'");
    ASSERT_NE(r1_, r2_);
  }

  // Every row of every table, by table name.
  std::map<std::string, Table> Snapshot() {
    // Reads through peek_, a connection separate from the store's, so it sees what is committed
    // and not what the store still holds in an open transaction.
    std::map<std::string, Table> all;
    // Table names come from the database itself, so a table added to the schema is compared
    // without a change here. Ordering by rowid makes two snapshots comparable row by row; a table
    // created WITHOUT ROWID would make the query fail.
    for (const std::string& table : Column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
      all[table] = Rows("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    return all;
  }

  // Rule ids as text, the form in which they are pasted into trigger conditions and passed to
  // calls such as DeleteRule.
  std::string r1_, r2_;
};

// Writers, each with a trigger that refuses a statement before its last one.
TEST_F(StatementFailureTest, WriterFailsWholeWhenAnEarlierStatementFails) {
  const int r1 = std::stoi(r1_), r2 = std::stoi(r2_);
  // A local copy, because a lambda's simple capture can name a local variable but not the member
  // r1_.
  const std::string r1Text = r1_;
  // The cases run in order on one seeded database. Each relies on the one before having changed
  // nothing, so a case that leaves rows behind can also disturb the later ones.
  const struct {
    // Shown by SCOPED_TRACE when an expectation fails; names the operation and the statement that
    // is refused.
    const char* what;
    // Pasted unchanged into the CREATE TRIGGER statement. The WHEN part picks the row to refuse,
    // so that statements before it have already taken effect and must be undone.
    std::string trigger;  // "<BEFORE ...> ON <table> [WHEN ...]"
    std::function<bool(Store&)> call;
    const char* fixedText = nullptr;  // the operation's own text; else the engine's
  } cases[] = {
      {"SaveFileNameList: an item before the last",
       "BEFORE INSERT ON Settings_Files WHEN NEW.File_Names = 'BAD'",
       [](Store& s) { return s.SaveFileNameList("names", "new", {"a", "BAD", "c"}); }},
      {"SaveFileNameList: the old items' delete", "BEFORE DELETE ON Settings_Files WHEN OLD.File_Names = '*.doc'",
       [](Store& s) { return s.SaveFileNameList("names", "new", {"a"}); }},
      {"SaveDriveList: the old header's delete", "BEFORE DELETE ON Settings_DriveList",
       [](Store& s) { return s.SaveDriveList("drives", "new", {"E:"}); }},
      {"SaveEventList: a file event before the folder events",
       "BEFORE INSERT ON Settings_FileEvents WHEN NEW.File_Events_Name = 'BAD'",
       [](Store& s) { return s.SaveEventList("ev", "new", {"BAD"}, {"Delete"}); }},
      {"DeleteFileTypeList: the header", "BEFORE DELETE ON Settings_FileTypeList",
       [](Store& s) { return s.DeleteFileTypeList("types"); }},
      {"DeleteEventList: the file events", "BEFORE DELETE ON Settings_FileEvents",
       [](Store& s) { return s.DeleteEventList("ev"); }},
      {"SaveMonitoringTime: the old row's delete", "BEFORE DELETE ON Settings_MonitoringTimeList",
       [](Store& s) { return MonitoringTime("mt", "new").Save(s); }},
      {"SavePolicy: the old object-list rows' delete", "BEFORE DELETE ON Settings_Rules",
       [](Store& s) { return s.SavePolicy(Policy("pol", {"ol3"})); }},
      {"SavePolicy: an object list before the last", "BEFORE INSERT ON Settings_Rules WHEN NEW.Rule_Name = 'BAD'",
       [](Store& s) { return s.SavePolicy(Policy("pol", {"ol1", "BAD", "ol3"})); }},
      {"DeletePolicy: the policy row", "BEFORE DELETE ON Settings_PolicyManagement",
       [](Store& s) { return s.DeletePolicy("pol"); }},
      {"SaveObjectList: the old entry's delete", "BEFORE DELETE ON Settings_RuleList WHEN OLD.Rule_Name = 'ol1'",
       [](Store& s) {
         // "ol1" is one of the object lists of the policy saved in SetUp. The save has to replace
         // that entry, and the trigger refuses the removal of the old one.
         ST_OBJECT_LIST_INFO e;
         e.name = "ol1";
         e.driveList = "new";
         return e.Save(s);
       }},
      {"SaveUserGroup: a member before the last", "BEFORE INSERT ON Settings_UserNames WHEN NEW.User_Name = 'BAD'",
       [](Store& s) {
         // 'BAD' stands between two acceptable members: when it is refused, "ann" has had her turn
         // and "carl" has not. The old members ann and bob must both still be there afterwards.
         // The three lists are parallel, so each needs three entries.
         return s.SaveUserGroup("grp", "pol", "new", {"ann", "BAD", "carl"}, {"User", "User", "User"},
                                {"dom", "dom", "dom"});
       }},
      {"SaveUserGroup: the old members' delete", "BEFORE DELETE ON Settings_UserNames",
       [](Store& s) { return s.SaveUserGroup("grp", "pol", "new", {"carl"}, {"User"}, {"dom"}); }},
      {"DeleteUserGroup: the group row", "BEFORE DELETE ON Settings_UserGroup",
       [](Store& s) { return s.DeleteUserGroup("grp"); }},
      {"DeleteEmptyUserGroups: the first empty group",
       "BEFORE DELETE ON Settings_UserGroup WHEN OLD.Group_Name = 'empty1'",
       [](Store& s) { return s.DeleteEmptyUserGroups(); }},
      {"RemoveUserFromGroup: the member row", "BEFORE DELETE ON Settings_UserNames",
       [](Store& s) { return s.RemoveUserFromGroup("ann", "dom", "grp"); }},
      {"RemoveUserFromGroup: the group's user-list rows", "BEFORE DELETE ON Settings_UsersList",
       [](Store& s) { return s.RemoveUserFromGroup("ann", "dom", "grp"); }},
      {"SaveUser: the old user row", "BEFORE DELETE ON Settings_UsersList",
       [](Store& s) { return s.SaveUser("ann", "dom", "grp", "Audit All", "User"); }},
      {"AddRule: the rule row", "BEFORE INSERT ON Settings_RulesManagement",
       [](Store& s) { return s.AddRule(Rule("R3", "S1")); }},
      {"AddRule: a user before the links",
       "BEFORE INSERT ON Settings_Rules_Identity_users WHEN NEW.Identity_Value = 'ann'",
       [](Store& s) { return s.AddRule(Rule("R3", "S1")); }},
      {"UpdateRule: the old users' delete", "BEFORE DELETE ON Settings_Rules_Identity_users",
       [r1Text](Store& s) { return s.UpdateRule(Rule("R1 renamed", "S1"), r1Text); }},
      {"UpdateRule: the old e-mail links' delete", "BEFORE DELETE ON Settings_Alert_Email_Recipient_account_ID",
       [r1Text](Store& s) { return s.UpdateRule(Rule("R1 renamed", "S1"), r1Text); }},
      {"DeleteRule: the rule's users", "BEFORE DELETE ON Settings_Rules_Identity_users",
       [r1Text](Store& s) { return s.DeleteRule(r1Text); }, CSettingDBManagement::kReadErrorText},
      {"SetRulePriorities: the first rule", "BEFORE UPDATE ON Settings_RulesManagement WHEN OLD.Rules_ID = " + r1_,
       [r1, r2](Store& s) {
         // The arrays pair by index: r1 is to get 7 and r2 is to get 8. Only r1's update is
         // refused, so an operation that went on to r2 would show up as a changed priority in the
         // snapshot.
         const int priorities[] = {7, 8};
         const int ids[] = {r1, r2};
         return s.SetRulePriorities(priorities, 2, ids);
       }},
      {"RemoveHostFromRule: the rule's server list", "BEFORE UPDATE ON Settings_RulesManagement",
       [](Store& s) { return s.RemoveHostFromRule("R1", "S1"); }},
      {"AddRuleHostStatus: a server before the last",
       "BEFORE INSERT ON Settings_Rule_InfoStatus WHEN NEW.Host_Name = 'BAD'",
       [](Store& s) { return s.AddRuleHostStatus(Rule("R1", ""), {"S1", "BAD", "S3"}); }},
      {"UpdateRuleHostStatus: the old rows' delete", "BEFORE DELETE ON Settings_Rule_InfoStatus",
       [](Store& s) { return s.UpdateRuleHostStatus(Rule("R1", ""), {"S3"}); }},
      {"ApplyRuleToHosts: a server before the last",
       "BEFORE INSERT ON Settings_Rule_InfoStatus WHEN NEW.Host_Name = 'BAD'",
       [](Store& s) { return s.ApplyRuleToHosts("R2", "S2,BAD,S3"); }},
      {"MoveRuleDown: the rule's own move",
       "BEFORE UPDATE ON Settings_Rule_InfoStatus WHEN OLD.Rule_ID = " + r1_,
       [r1Text](Store& s) { return s.MoveRuleDown(r1Text, "S1"); }},
      {"AddHosts: a host before the last", "BEFORE INSERT ON HostsList WHEN NEW.Host_Name = 'BAD'",
       [](Store& s) { return s.AddHosts({"S3", "BAD", "S4"}, {"dom", "dom", "dom"}); }},
      {"SaveAgentHostInfo: the old row", "BEFORE DELETE ON AgentHostsInfo",
       [](Store& s) { return s.SaveAgentHostInfo("S1", 2, "new", 1, "u2", "", ""); },
       CSettingDBManagement::kReadErrorText},
      {"SaveQuery: the old row", "BEFORE DELETE ON Settings_Query",
       [](Store& s) { return s.SaveQuery("q", "s2", "d2", "v2"); }},
      {"SaveEmailServerSettings: the old account", "BEFORE DELETE ON Settings_EmailsAccount",
       [](Store& s) { return s.SaveEmailServerSettings("smtp2", "26", 1, "u2", "", "b@example.com", "B"); }},
      {"SaveEmailRecipient: the old row", "BEFORE DELETE ON Settings_EmailRecipients",
       [](Store& s) { return s.SaveEmailRecipient("boss", "new", "chief@example.com"); },
       CSettingDBManagement::kReadErrorText},
      {"SaveSmsRecipient: a new recipient's row", "BEFORE INSERT ON Settings_SMSRecipients",
       [](Store& s) { return s.SaveSmsRecipient("other", "", "+200"); }, CSettingDBManagement::kReadErrorText},
      {"SaveBackupEntry: the old row", "BEFORE DELETE ON Settings_BackupSettings",
       [](Store& s) { return s.SaveBackupEntry("bk", "/elsewhere", "later"); }, CSettingDBManagement::kReadErrorText},
  };
  // Numbers the injected messages: the first case expects "injected 1", the second "injected 2".
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A message of its own per case, so no earlier case's text stands in.
    const std::string message = "injected " + std::to_string(++n);
    // For the first case this gives: CREATE TRIGGER inject BEFORE INSERT ON Settings_Files WHEN
    // NEW.File_Names = 'BAD' BEGIN SELECT RAISE(ABORT, 'injected 1'); END. ABORT undoes only the
    // statement that fired the trigger and leaves the transaction open, so undoing the earlier
    // statements is left to the operation under test.
    Run("CREATE TRIGGER inject " + c.trigger + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END");
    // Taken anew for each case. The trigger does not appear in it, because only entries of type
    // 'table' are listed.
    const auto before = Snapshot();
    EXPECT_FALSE(c.call(store_));
    // The engine's text must arrive unaltered: a prefix added by the store would break the
    // equality. Where fixedText is set, the injected message must not appear at all.
    EXPECT_EQ(store_.GetErrorText(), c.fixedText != nullptr ? std::string(c.fixedText) : message);
    // Compares all tables, not just the one with the trigger, so a leftover in a linked table is
    // found as well.
    EXPECT_EQ(Snapshot(), before);
    // The next case creates a trigger of the same name, so this one must be gone. Dropping it also
    // needs the write lock, which an operation that left its write transaction open would still
    // hold.
    Run("DROP TRIGGER inject");
  }
}

// Readers, each with a table it reads hidden; the arrays may read empty but
// the result says that the read failed.
TEST_F(StatementFailureTest, ReaderReportsAReadThatFails) {
  // A local copy for the lambdas to capture by value.
  const std::string r1 = r1_;
  const struct {
    // One table that the call reads, as a bare name. It is used both in the ALTER TABLE statements
    // and in the expected message.
    const char* hidden;
    std::function<bool(Store&)> call;
  } cases[] = {
      {"Settings_FileNameList", [](Store& s) { Strings n, d; return s.GetFileNameLists(n, d); }},
      {"Settings_Files", [](Store& s) { Strings items; return s.GetFileNameListItems("names", items); }},
      {"Settings_FolderEvents", [](Store& s) { Strings f, g; return s.GetEventListItems("ev", f, g); }},
      {"Settings_MonitoringTimeList",
       [](Store& s) { ST_MONITORING_TIME_ROWS rows; return s.GetMonitoringTimeLists(rows); }},
      {"Settings_Query", [](Store& s) { Strings a, b, c, d; return s.GetQueries(a, b, c, d); }},
      {"Settings_EmailRecipients", [](Store& s) { Strings a, b, c; return s.GetEmailRecipients(a, b, c); }},
      {"Settings_NetworkUserRecipients",
       [](Store& s) { Strings a, b, c, d; return s.GetNetworkUserRecipients(a, b, c, d); }},
      {"Settings_SMSRecipients", [](Store& s) { Strings a, b, c; return s.GetSmsRecipients(a, b, c); }},
      {"Settings_BackupSettings", [](Store& s) { Strings a, b, c; return s.GetBackups(a, b, c); }},
      {"HostsList", [](Store& s) { Strings a, b, c, d, e, f, g; return s.GetAllHosts(a, b, c, d, e, f, g); }},
      {"Settings_UserGroup", [](Store& s) { Strings a, b, c; return s.GetUserGroups(a, b, c); }},
      {"Settings_UserNames", [](Store& s) { Strings users; return s.GetGroupUserNames("grp", users); }},
      {"Settings_UserNames", [](Store& s) { Strings a, b, c; return s.GetGroupUsersWithDomains("grp", a, b, c); }},
      {"Settings_Rules_Identity_users", [r1](Store& s) { ST_RULE_INFO rule; return s.GetRuleDetails(r1, rule); }},
      // A move whose reads fail is not a rule that is already last.
      {"Settings_Rule_InfoStatus", [r1](Store& s) { return s.MoveRuleDown(r1, "S1"); }},
      {"Settings_UsersList", [](Store& s) { int inUse = 0; return s.CanDeletePolicy("pol", inUse); }},
      {"Settings_Rules", [](Store& s) { ST_POLICY_INFO p; p.name = "pol"; return p.LoadRules(s); }},
      {"Settings_AttributeStatus", [](Store& s) { ST_POLICY_INFO p; p.name = "pol"; return p.LoadRules(s); }},
  };
  // These cases share one database too. MoveRuleDown writes as well as reads, so its second,
  // successful run may change the rule order on S1; a case added after it should not count on the
  // seeded order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hidden);
    const std::string hidden = std::string(c.hidden);
    // Renaming keeps the rows, which dropping the table would not, so the same call can succeed
    // later in the loop. The change is made through peek_, and SQLite prepares statements again
    // when another connection has changed the schema, so the store notices it.
    Run("ALTER TABLE " + hidden + " RENAME TO hidden_table");
    EXPECT_FALSE(c.call(store_));
    // This is SQLite's own wording for a missing table. The name in it proves that the call failed
    // on the hidden table and not on some other read.
    EXPECT_EQ(store_.GetErrorText(), "no such table: " + hidden);
    // Must precede the second call, and also frees the name hidden_table for the next case.
    Run("ALTER TABLE hidden_table RENAME TO " + hidden);
    // The same read runs again once the table is back.
    EXPECT_TRUE(c.call(store_));
  }
}

}  // namespace
