// The rule save (OK 1299) on a real settings database: what is stored with a
// rule, which state a new and a modified rule get, and that a failure
// part-way leaves the rule as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "SettingsSaveFixture.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/ConsoleViews.h"

namespace {

using console::SaveGrid;

// Builds a complete rule with alerting on, which the tests then thin out. The query "q1" and the
// recipients "boss" and "pager" must match what SetUp stores. identityValues and identityTypes are
// parallel lists, so "alice" is the User and "Sales" the User Group. Servers are separated by
// commas without spaces.
ST_RULE_INFO DialogRule(const std::string& name, const std::string& servers) {
  ST_RULE_INFO rule;
  rule.ruleName = name;
  rule.fileServers = servers;
  rule.usersMode = 0;
  rule.identityValues = {"alice", "Sales"};
  rule.identityTypes = {"User", "User Group"};
  rule.policyMode = 2;
  rule.policyName = "Audit All";
  rule.alertStatus = 1;
  rule.queryName = "q1";
  rule.emailRecipientNames = {"boss"};
  rule.emailAddresses = {"boss@example.org"};
  rule.smsRecipientNames = {"pager"};
  rule.smsNumbers = {"+100"};
  // The two priorities differ, so a save that swapped the email and SMS columns would be noticed.
  rule.emailPriority = 2;
  rule.smsPriority = 1;
  return rule;
}

class RuleSaveTest : public SettingsSaveTest {
 protected:
  void SetUp() override {
    SettingsSaveTest::SetUp();
    ASSERT_TRUE(store_.SaveEmailRecipient("boss", "", "boss@example.org"));
    ASSERT_TRUE(store_.SaveSmsRecipient("pager", "", "+100"));
    ASSERT_TRUE(store_.SaveQuery("q1", "", "", ""));  // a save refuses a query that is not stored
  }

  // A rule stored as the console stores one, with its per-server rows.
  std::string StoreRule(const ST_RULE_INFO& dialogRule, int status) {
    // This goes straight to the store, without the dialog's save and its checks. StoredRule turns
    // the dialog's fields into the stored form and sets the status; the name becomes lower case,
    // so the lookup below has to use rule.ruleName rather than the dialog's spelling.
    const ST_RULE_INFO rule = console::StoredRule(dialogRule, status);
    EXPECT_TRUE(store_.AddRule(rule)) << store_.GetErrorText();
    const std::vector<std::string> hosts = SplitHosts(rule.fileServers);
    EXPECT_TRUE(store_.AddRuleHostStatus(rule, StringArray(hosts.begin(), hosts.end())));
    // The id is returned as text, ready to be put into the queries. If the rule is missing, at(0)
    // throws instead of passing on a wrong id.
    return Rows(peek_, "SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = '" + rule.ruleName + "'")
        .at(0)
        .at(0);
  }
  static std::vector<std::string> SplitHosts(const std::string& text);

  // Host_Name, Rule_Status, Priority, Alert_Status of a rule's per-server rows.
  std::vector<std::vector<std::string>> HostRows(const std::string& ruleId) {
    return Rows(peek_,
                "SELECT Host_Name, Rule_Status, Priority, Alert_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " +
                    ruleId + " ORDER BY Host_Name");
  }
  // Everything stored about rules, for before/after comparisons.
  std::vector<std::vector<std::string>> AllRuleRows() {
    std::vector<std::vector<std::string>> all;
    for (const char* table : {"Settings_RulesManagement", "Settings_Rules_Identity_users", "Settings_Rules_Assign_Policy",
                              "Settings_Alert_Email_Recipient_account_ID", "Settings_Alert_SMS_Recip_Account_ID",
                              "Settings_Rule_InfoStatus"}) {
      // The table's name goes in as a row of its own, so equal rows in different tables cannot be
      // mistaken for one another. Sorting by the first two columns keeps the order steady between
      // two snapshots.
      all.push_back({table});
      for (auto& row : Rows(peek_, std::string("SELECT * FROM ") + table + " ORDER BY 1, 2")) all.push_back(row);
    }
    return all;
  }
};

std::vector<std::string> RuleSaveTest::SplitHosts(const std::string& text) {
  std::vector<std::string> hosts;
  std::string rest = text;
  // "fs1,fs2,fs3" yields fs1 and fs2 in the loop, and the remaining fs3 is added after it. A comma
  // at position 0 ends the loop, so ",fs1" stays one entry, and an empty text gives one empty
  // host.
  for (size_t comma; (comma = rest.find(',')) != std::string::npos && comma > 0; rest = rest.substr(comma + 1))
    hosts.push_back(rest.substr(0, comma));
  hosts.push_back(rest);
  return hosts;
}

TEST_F(RuleSaveTest, NewRuleIsStoredEnabledWithItsLinksAndOnePriorityPerServer) {
  StoreRule(DialogRule("older", "fs9"), 1);
  // Raising the older rule's priority to 4 makes the expected value distinctive: the new rule has
  // to get 4 + 1 = 5, although the older rule is on another server, fs9.
  Run("UPDATE Settings_Rule_InfoStatus SET Priority = 4");
  // A Modify left unfinished (a disabled row) has no say over a new rule.
  views_.state.SetModifiedRule("1", 0);
  views_.state.SetCurrentViewId(console::kViewRuleManagement);
  const auto markerBefore = std::filesystem::exists(AlertChangeMarkerPath());

  ScopedMessageBoxAnswers boxes;
  // The empty id marks an add. It has to win over the modified rule still set in the view state,
  // whose row state 0 would otherwise store the new rule disabled.
  FixtureDialog dialog(console::RuleDialogValues{DialogRule("Large Files", "fs1,fs2,fs3"), ""});
  EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
  EXPECT_TRUE(boxes.shown().empty());

  const auto rule = Rows(peek_,
                         "SELECT Rule_Name, Host_Name, Identities, Assign_Policy_Type, Rule_Status, Alert_Status, "
                         "Query_Name, Through_Email, Through_NW, Through_SMS, Email_Priority, SMS_Priority, Rules_ID "
                         "FROM Settings_RulesManagement WHERE Rule_Name = 'large files'");
  ASSERT_EQ(rule.size(), 1u);
  // The generated id cannot be known beforehand, so the last column is compared with itself; the
  // twelve before it are the real check. Through_NW is "0" because the rule has no such
  // recipients, while email and SMS have one each.
  EXPECT_EQ(rule[0], (std::vector<std::string>{"large files", "fs1,fs2,fs3", "0", "2", "1", "1", "q1", "1", "0", "1",
                                               "2", "1", rule[0][12]}));
  const std::string id = rule[0][12];
  // The default text order is by byte value, which puts the capital S of "Sales" before "alice".
  EXPECT_EQ(Rows(peek_, "SELECT Identity_Value, Identity_Type FROM Settings_Rules_Identity_users WHERE Rules_ID = " +
                            id + " ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"Sales", "User Group"}, {"alice", "User"}}));
  EXPECT_EQ(Rows(peek_, "SELECT count(*) FROM Settings_Rules_Assign_Policy WHERE Rules_ID = " + id)[0][0], "1");
  EXPECT_EQ(Rows(peek_, "SELECT count(*) FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = " + id)[0][0],
            "1");
  EXPECT_EQ(Rows(peek_, "SELECT count(*) FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = " + id)[0][0], "1");
  // The three servers share one priority; it is not counted up from server to server.
  EXPECT_EQ(HostRows(id), (std::vector<std::vector<std::string>>{
                              {"fs1", "1", "5", "1"}, {"fs2", "1", "5", "1"}, {"fs3", "1", "5", "1"}}));

  // No activity row for a new rule; the central server is told.
  EXPECT_EQ(frame_.steps, (std::vector<std::string>{"notice", "marker", RecordingSaveFrame::Refresh(SaveGrid::Rules)}));
  EXPECT_TRUE(ActivityRows().empty());
  // Without this check a marker left from earlier would make the next line pass even if the save
  // had not set one.
  EXPECT_FALSE(markerBefore);
  EXPECT_TRUE(std::filesystem::exists(AlertChangeMarkerPath()));
}

TEST_F(RuleSaveTest, NameStoredInAnyCaseKeepsTheAddDialogOpen) {
  StoreRule(DialogRule("Large Files", "fs1"), 1);
  const auto before = AllRuleRows();
  ScopedMessageBoxAnswers boxes;
  // The stored rule is on fs1 and this one on fs2, so a name has to be unique across servers, not
  // just within one.
  FixtureDialog dialog(console::RuleDialogValues{DialogRule("LARGE files", "fs2"), ""});
  // A refusal returns 0, which keeps the dialog open; a database failure, in the last test,
  // returns 1.
  EXPECT_EQ(Save(console::okid::kRule, dialog), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Rule with specified name already exists.");
  EXPECT_EQ(boxes.shown()[0].caption, "Add Rule");
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(AllRuleRows(), before);
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(RuleSaveTest, RuleWithoutAlertingKeepsNoQueryChannelsOrRecipients) {
  // The rule still carries the query, recipients and policy name from DialogRule, so it is the
  // save that has to drop them, not the dialog.
  ST_RULE_INFO rule = DialogRule("quiet", "fs1");
  rule.alertStatus = 0;
  rule.policyMode = 0;  // the user's own policy: no policy name is kept
  FixtureDialog dialog(console::RuleDialogValues{rule, ""});
  EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
  const auto row = Rows(peek_,
                        "SELECT Alert_Status, Query_Name, Through_Email, Through_NW, Through_SMS, Rules_ID "
                        "FROM Settings_RulesManagement WHERE Rule_Name = 'quiet'");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0], (std::vector<std::string>{"0", "", "0", "0", "0", row[0][5]}));
  for (const char* table : {"Settings_Alert_Email_Recipient_account_ID", "Settings_Alert_SMS_Recip_Account_ID",
                            "Settings_Rules_Assign_Policy"}) {
    // The counts need no rule id, because this is the only rule stored in the test.
    EXPECT_EQ(Rows(peek_, std::string("SELECT count(*) FROM ") + table)[0][0], "0") << table;
  }
}

TEST_F(RuleSaveTest, FromTheConfigureDatabaseViewItsGridsAreRefilled) {
  views_.state.SetCurrentViewId(console::kViewConfigureDatabase);
  FixtureDialog dialog(console::RuleDialogValues{DialogRule("r", "fs1"), ""});
  EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
  // In this view the two grids are reloaded through the views, and the frame gets no refresh of
  // the rules grid, which the other views do ask for.
  EXPECT_EQ(views_.rightHand, (std::vector<int>{1129, 1138}));
  EXPECT_EQ(frame_.steps, (std::vector<std::string>{"notice", "marker"}));
}

TEST_F(RuleSaveTest, ModifiedRuleKeepsTheStateOfTheRowModifyOpenedAndItsPriority) {
  // This rule takes up a priority and a row on fs1, so an edit that touched rows by server name
  // instead of rule id would be noticed.
  const std::string other = StoreRule(DialogRule("first", "fs1"), 1);
  // Per server: (disabled row, edit leaves fs2 out) and (enabled row, from view 21).
  struct Case {
    int rowState;
    int view;
  };
  for (const Case c : {Case{0, console::kViewRuleManagement}, Case{1, console::kViewFileServer}}) {
    SCOPED_TRACE(c.rowState);
    // Clears away the rule of the previous pass so that its name is free again; in the first pass
    // this matches nothing. The name is in lower case because that is how it is stored.
    Run("DELETE FROM Settings_RulesManagement WHERE Rule_Name = 'edited'");
    const std::string id = StoreRule(DialogRule("Edited", "fs1,fs2,fs3"), c.rowState);
    // Read before the save, since an edit has to keep the rule's place instead of moving it to the
    // end as an add would.
    const std::string priority = HostRows(id).at(0).at(2);
    frame_.steps.clear();
    views_.state.SetCurrentViewId(c.view);
    // Stands in for the Modify command, which notes the rule's id and the state of the row it was
    // opened from. The save takes the new status from here.
    views_.state.SetModifiedRule(id, c.rowState);

    ST_RULE_INFO edited = DialogRule("Edited", "fs1,fs3");
    // Only the names are cleared and the number stays, so Through_SMS has to follow the list of
    // recipient names.
    edited.smsRecipientNames.clear();
    edited.ruleStatus = 1 - c.rowState;  // whatever the dialog carries, the row's state wins
    FixtureDialog dialog(console::RuleDialogValues{edited, id}, 1);
    EXPECT_EQ(Save(console::okid::kRule, dialog), 1);

    const std::string state = std::to_string(c.rowState);
    EXPECT_EQ(Rows(peek_, "SELECT Rule_Status, Through_SMS FROM Settings_RulesManagement WHERE Rules_ID = " + id),
              (std::vector<std::vector<std::string>>{{state, "0"}}));
    EXPECT_EQ(Rows(peek_, "SELECT count(*) FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = " + id)[0][0],
              "0");
    // fs2 was left out of the edit, so its row has to go, while fs1 and fs3 keep the state and
    // priority from before.
    EXPECT_EQ(HostRows(id), (std::vector<std::vector<std::string>>{{"fs1", state, priority, "1"},
                                                                   {"fs3", state, priority, "1"}}));
    EXPECT_EQ(HostRows(other).size(), 1u);  // another rule's rows stay
    EXPECT_EQ(frame_.steps, (std::vector<std::string>{"notice", "marker", RecordingSaveFrame::Refresh(SaveGrid::Rules),
                                                      "log Rule modified|edited"}));
    // After a successful edit both the flag and the noted id are reset, so the next OK is not
    // taken for a change to this rule.
    EXPECT_EQ(dialog.ModifyFlag(), 0);
    EXPECT_TRUE(views_.state.ModifiedRuleId().empty());
  }
}

TEST_F(RuleSaveTest, ModifyCannotTakeTheNameOfAnotherRule) {
  StoreRule(DialogRule("first", "fs1,fs2"), 1);
  const std::string id = StoreRule(DialogRule("second", "fs3"), 1);
  const auto before = AllRuleRows();
  views_.state.SetModifiedRule(id, 1);
  ScopedMessageBoxAnswers boxes;
  // "First" differs from the stored name in case only, and the dialog's id belongs to "second", so
  // the clash is with another rule.
  FixtureDialog dialog(console::RuleDialogValues{DialogRule("First", "fs4"), id}, 1);
  EXPECT_EQ(Save(console::okid::kRule, dialog), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Rule with specified name already exists.");
  EXPECT_EQ(AllRuleRows(), before);

  // Its own name, in another case, is no clash.
  FixtureDialog same(console::RuleDialogValues{DialogRule("SECOND", "fs4"), id}, 1);
  EXPECT_EQ(Save(console::okid::kRule, same), 1);
  // The server list is replaced, not extended: fs3 is gone and fs4 comes first.
  EXPECT_EQ(HostRows(id).at(0).at(0), "fs4");
}

TEST_F(RuleSaveTest, FailurePartWayLeavesTheStoredRulesAsTheyWere) {
  const std::string id = StoreRule(DialogRule("Kept", "fs1,fs2"), 1);
  // Set up after "Kept" is stored on fs1 and fs2, so from here on just the inserts for fs3 fail.
  FailInsertsOf("Settings_Rule_InfoStatus", "Host_Name", "fs3");
  const auto before = AllRuleRows();

  {  // add: the rule row and its links go again with the failing server row
    ScopedMessageBoxAnswers boxes;
    // fs2 is accepted and fs3 refused, so the rule, its links and a server row that would have
    // worked must all be undone.
    FixtureDialog dialog(console::RuleDialogValues{DialogRule("new", "fs2,fs3"), ""});
    EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.toStdString().find("injected failure"), std::string::npos);
    EXPECT_EQ(boxes.shown()[0].caption, console::kConsoleCaption);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  }
  {  // modify: the rule keeps its fields, links and servers
    views_.state.SetModifiedRule(id, 1);
    // The edit changes the servers and turns alerting off, so a save that was not undone would
    // show in the rule row, the recipient links and the server rows.
    ST_RULE_INFO edited = DialogRule("Kept", "fs3");
    edited.alertStatus = 0;
    ScopedMessageBoxAnswers boxes;
    FixtureDialog dialog(console::RuleDialogValues{edited, id}, 1);
    EXPECT_EQ(Save(console::okid::kRule, dialog), 1);
    EXPECT_EQ(boxes.shown().size(), 1u);
    // Flag and id stay set, so the console still treats the rule as being modified after the
    // failure.
    EXPECT_EQ(dialog.ModifyFlag(), 1);
    EXPECT_EQ(views_.state.ModifiedRuleId(), id);  // a failed modify leaves it set
  }
  // One comparison at the end covers both blocks, since neither may leave a trace.
  EXPECT_EQ(AllRuleRows(), before);
  EXPECT_TRUE(frame_.steps.empty());
  EXPECT_TRUE(ActivityRows().empty());
}

}  // namespace
