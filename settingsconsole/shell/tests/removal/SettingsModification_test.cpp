// The Modify commands and the rule grids' buttons on a real settings
// database: dialogs opened in modify mode with the stored values, rule
// priorities, the alert and rule switches checked against the store, and the
// modem values of the product key.
#include <filesystem>

#include "platform/registry/Registry.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/tests/removal/ChangeFixture.h"

using namespace console;
namespace fs = std::filesystem;

namespace {

// With recipients the rule names "q" and "boss", the entries SetUp stores. Without them
// alertStatus is still 1, which gives a rule whose alert is on but has no query and nobody to
// reach.
ST_RULE_INFO Rule(const std::string& name, bool withRecipients) {
  ST_RULE_INFO r;
  r.ruleName = name;
  r.fileServers = "fs1";
  r.usersMode = 2;
  r.policyMode = 2;
  r.policyName = "Audit All";
  r.alertStatus = 1;
  if (withRecipients) {
    r.queryName = "q";
    r.throughEmail = 1;
    r.emailRecipientNames = {"boss"};
  }
  return r;
}

// Commands run on store_ through the frame, and the tests read the outcome back with their own SQL
// on peek_, so a check does not depend on what the command or the grid claims.
class ModificationTest : public SysRootStoreTest {
 protected:
  void SetUp() override {
    SysRootStoreTest::SetUp();
    ASSERT_TRUE(store_.SaveQuery("q", "subject", "query description", "value"));
    ASSERT_TRUE(store_.SaveEmailRecipient("boss", "the boss", "boss@example.com"));
  }
  // at() throws when the query gives no row, which fails the test instead of reading past the end.
  std::string One(const std::string& sql) { return Rows(peek_, sql).at(0).at(0); }
  Strings Column(const std::string& sql) {
    Strings out;
    for (const auto& row : Rows(peek_, sql)) out.push_back(row.at(0));
    return out;
  }
  // SQLite runs the trigger for each affected row, so a statement that matches no row is not
  // refused. RAISE(ABORT) undoes the failing statement but not earlier ones in the same
  // transaction; undoing those is up to the code under test. The trigger stays until dropped, and
  // its name comes from the table, so a second Fail on the same table would clash.
  void Fail(const std::string& table, const std::string& when) {
    Run("CREATE TRIGGER fail_" + table + " BEFORE " + when + " ON " + table +
        " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  }
  // Adds the rules in order; ids 1, 2, 3...
  void AddRules(const std::vector<ST_RULE_INFO>& rules) {
    for (const ST_RULE_INFO& rule : rules) {
      ASSERT_TRUE(store_.AddRule(rule));
      // Writes the rule's status for "fs1", the server named in Rule. The rule switch test reads
      // its result from that status row.
      ASSERT_TRUE(store_.AddRuleHostStatus(rule, {"fs1"}));
    }
  }
  // Reads the rows the frame holds now, not the store, so it shows whether a command brought the
  // grid up to date.
  Strings GridNames(SettingsGrid grid) {
    Strings out;
    for (const StringArray& row : frame_.grids[grid]) out.push_back(row.at(kRuleCellName));
    return out;
  }

  // Members are constructed in the order of declaration: the frame takes the inherited store_, and
  // modify_ takes the frame, so frame_ has to come first.
  FixtureChangeFrame frame_{store_};
  CSettingsModification modify_{frame_};
};

}  // namespace

// Runs one table of cases through five Modify commands. Each case opens its dialog once, with
// modify flag 1 and no message box, and the values handed over must equal what was saved at the
// start of the test.
TEST_F(ModificationTest, DialogsOpenInModifyModeWithTheStoredValues) {
  ASSERT_TRUE(store_.SaveSmsAccount("gsm", "modem", "+100"));
  ASSERT_TRUE(store_.SaveSmsRecipient("phone", "on call", "+200"));
  ASSERT_TRUE(store_.SaveNetworkUserRecipient("desk", "helpdesk", "dom\\desk", "User Account"));
  // Build has no case for this grid, so its row is set by hand and would survive a refill.
  frame_.grids[SettingsGrid::SmsAccounts] = {{"gsm"}};
  struct Case {
    int dialogId;
    SettingsGrid grid;
    std::string name;
    std::function<void()> modify;
    // The alternative held here decides which comparison the loop makes.
    DialogValues expected;
  };
  const std::vector<Case> cases = {
      {dialog::kQuery, SettingsGrid::Queries, "q", [&] { modify_.ModifyQuery(); },
       QueryDialogValues{"q", "subject", "query description", "value"}},
      {dialog::kSmsAccount, SettingsGrid::SmsAccounts, "gsm", [&] { modify_.ModifySmsAccount(); },
       NamedEntryDialogValues{"gsm", "modem", "+100", ""}},
      {dialog::kEmailRecipient, SettingsGrid::EmailRecipients, "boss", [&] { modify_.ModifyEmailRecipient(); },
       NamedEntryDialogValues{"boss", "the boss", "boss@example.com", ""}},
      {dialog::kSmsRecipient, SettingsGrid::SmsRecipients, "phone", [&] { modify_.ModifySmsRecipient(); },
       NamedEntryDialogValues{"phone", "on call", "+200", ""}},
      {dialog::kNetworkUserRecipient, SettingsGrid::NetworkUserRecipients, "desk",
       [&] { modify_.ModifyNetworkUserRecipient(); },
       NamedEntryDialogValues{"desk", "helpdesk", "dom\\desk", "User Account"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registered factory refers to this record, so the registration is usable only within this
    // round of the loop.
    DialogRecord record;
    RegisterRecordingDialog(frame_.dialogs, c.dialogId, record);
    if (c.grid == SettingsGrid::SmsAccounts) {
      frame_.selected[c.grid] = 0;
    } else {
      frame_.Select(c.grid, 0, c.name);
    }
    ScopedMessageBoxAnswers boxes;
    c.modify();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(record.opened, 1);
    EXPECT_EQ(record.modifyFlag, 1);
    if (const auto* query = std::get_if<QueryDialogValues>(&c.expected)) {
      // get_if gives null when the command handed over another kind of values; the assertion then
      // ends the test before the pointer is used.
      const auto* got = std::get_if<QueryDialogValues>(&record.values);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::tie(got->name, got->subject, got->description, got->value),
                std::tie(query->name, query->subject, query->description, query->value));
    } else {
      const auto& want = std::get<NamedEntryDialogValues>(c.expected);
      const auto* got = std::get_if<NamedEntryDialogValues>(&record.values);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::tie(got->name, got->description, got->value, got->accountType),
                std::tie(want.name, want.description, want.value, want.accountType));
    }
  }

  // No row selected: the kind's message and no dialog.
  DialogRecord record;
  // Registered once more with a live record, since the record used for kQuery in the loop is gone.
  RegisterRecordingDialog(frame_.dialogs, dialog::kQuery, record);
  // The rows stay in the grid, so the message is caused by the missing selection and not by an
  // empty grid.
  frame_.selected[SettingsGrid::Queries] = -1;
  ScopedMessageBoxAnswers boxes;
  modify_.ModifyQuery();
  EXPECT_EQ(Boxes(boxes), Strings{"Modify Query|Select Query to modify."});
  EXPECT_EQ(record.opened, 0);
}

TEST_F(ModificationTest, FailedReadShowsTheStoresTextAndOpensNothing) {
  DialogRecord record;
  RegisterRecordingDialog(frame_.dialogs, dialog::kQuery, record);
  frame_.Select(SettingsGrid::Queries, 0, "q");
  // Dropped after Select has filled the grid: the row is still there and selected, so the failure
  // happens when the command reads the query itself.
  Run("DROP TABLE Settings_Query");
  ScopedMessageBoxAnswers boxes;
  modify_.ModifyQuery();
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Modify Query");
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  // The wording comes from the failed read, so the test asks only that there is some.
  EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
  EXPECT_EQ(record.opened, 0);
}

// A list name can reach the command from the policy editor or from the view. The test sets them in
// turn and follows which one is used, and that a used name does not serve a second command.
TEST_F(ModificationTest, ListModifyEditsTheListTheViewPassedWithItsDescription) {
  ASSERT_TRUE(store_.SaveFileNameList("docs", "office files", {"*.doc", "*.xls"}));
  ASSERT_TRUE(store_.SaveFileNameList("editor's", "from the policy editor", {"*.txt"}));
  ASSERT_TRUE(store_.SaveEventList("ev", "events", {"Create"}, {"Rename"}));
  DialogRecord names, events;
  RegisterRecordingDialog(frame_.dialogs, dialog::kFileNameList, names);
  RegisterRecordingDialog(frame_.dialogs, dialog::kEventList, events);

  // The policy editor chose a list earlier; the view's Modify passes its own.
  frame_.state.SetSelectedListName("editor's");
  // Both names are pending now; the dialog is expected to get "docs", not "editor's".
  frame_.state.PassViewListName("docs");
  modify_.ModifyMemberList(MemberListKind::FileName);
  ASSERT_EQ(names.opened, 1);
  auto values = std::get<ListDialogValues>(names.values);
  EXPECT_EQ(values.name, "docs");
  EXPECT_EQ(values.description, "office files");
  EXPECT_EQ(values.items, (Strings{"*.doc", "*.xls"}));
  EXPECT_EQ(names.modifyFlag, 1);

  // The editor's name served only the command it preceded: the view's one
  // took it, so a Modify with no name at all opens nothing.
  modify_.ModifyMemberList(MemberListKind::FileName);
  // The count is still the 1 of the first opening, so this second command opened no dialog.
  EXPECT_EQ(names.opened, 1);

  // Without a name from the view, the editor's choice drives its own command.
  frame_.state.SetCurrentListName("editor's");
  modify_.ModifyMemberList(MemberListKind::FileName);
  // One record serves both openings, hence 2 here.
  ASSERT_EQ(names.opened, 2);
  values = std::get<ListDialogValues>(names.values);
  EXPECT_EQ(values.name, "editor's");
  EXPECT_EQ(values.description, "from the policy editor");

  frame_.state.PassViewListName("ev");
  modify_.ModifyMemberList(MemberListKind::Event);
  values = std::get<ListDialogValues>(events.values);
  // An event list carries two sets: the first one saved arrives in items, the second in
  // secondItems.
  EXPECT_EQ(values.items, Strings{"Create"});
  EXPECT_EQ(values.secondItems, Strings{"Rename"});
  EXPECT_EQ(values.description, "events");
}

// Follows the modified rule's id and status in the shared console state through a normal edit, the
// overview's edit and a failed read.
TEST_F(ModificationTest, RuleModifyRemembersTheRuleAndItsRowsState) {
  ST_RULE_INFO off = Rule("off", true);
  // The row shows this rule as switched off, and that state has to arrive in ModifiedRuleStatus as
  // 0. Being added second, the rule has id 2.
  off.ruleStatus = 0;
  AddRules({Rule("first", true), off});
  DialogRecord record;
  RegisterRecordingDialog(frame_.dialogs, dialog::kRule, record);

  frame_.Select(SettingsGrid::Rules, kRuleCellName, "off");
  modify_.ModifyRule(SettingsGrid::Rules, true);
  ASSERT_EQ(record.opened, 1);
  // Refers into the record, which the next ModifyRule overwrites, so these values have to be
  // checked before it.
  const auto& values = std::get<RuleDialogValues>(record.values);
  EXPECT_EQ(values.ruleId, "2");
  EXPECT_EQ(values.rule.ruleName, "off");
  EXPECT_EQ(frame_.state.ModifiedRuleId(), "2");
  EXPECT_EQ(frame_.state.ModifiedRuleStatus(), 0);

  // The overview's Modify takes its first row, whatever is selected.
  frame_.Select(SettingsGrid::OverviewRules, kRuleCellName, "off");
  modify_.ModifyRule(SettingsGrid::OverviewRules, false);
  EXPECT_EQ(frame_.state.ModifiedRuleId(), "1");
  EXPECT_EQ(frame_.state.ModifiedRuleStatus(), 1);

  // An unreadable rule: the message, and no rule is left marked as modified.
  Run("DELETE FROM Settings_RulesManagement WHERE Rules_ID = 1");
  ScopedMessageBoxAnswers boxes;
  modify_.ModifyRule(SettingsGrid::OverviewRules, false);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Modify Rule");
  // It held "1" after the previous command, so the empty id shows that the failed read cleared it.
  EXPECT_EQ(frame_.state.ModifiedRuleId(), "");
  // Still the two earlier openings; the failed read added none.
  EXPECT_EQ(record.opened, 2);
}

// Covers moves at both ends, a real move, a refused write and a missing selection. After a real
// move the rules are numbered by their place in the grid, starting at 0.
TEST_F(ModificationTest, PriorityMovesNumberTheWholeGrid) {
  AddRules({Rule("a", true), Rule("b", true), Rule("c", true)});
  // Gives 10, 20 and 30, values that numbering by grid position would not produce, so any write
  // shows up in the next check.
  Run("UPDATE Settings_RulesManagement SET Priority_ID = Rules_ID * 10");

  // The first rule up, the last rule down: nothing is written.
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "a");
  modify_.MoveRuleUp(SettingsGrid::Rules);
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "c");
  modify_.MoveRuleDown(SettingsGrid::Rules);
  EXPECT_EQ(Column("SELECT Priority_ID FROM Settings_RulesManagement ORDER BY Rules_ID"), (Strings{"10", "20", "30"}));
  // Nothing was changed, so nothing needs announcing.
  EXPECT_FALSE(frame_.Called("notice"));

  frame_.Select(SettingsGrid::Rules, kRuleCellName, "c");
  modify_.MoveRuleUp(SettingsGrid::Rules);
  // From a, b, c the move swaps c at index 2 with b at index 1, giving a=0, c=1, b=2. Rule a did
  // not move, yet its number went from 10 to 0, because the whole grid is written.
  EXPECT_EQ(Column("SELECT Rule_Name || '=' || Priority_ID FROM Settings_RulesManagement ORDER BY Priority_ID"),
            (Strings{"a=0", "c=1", "b=2"}));
  EXPECT_EQ(GridNames(SettingsGrid::Rules), (Strings{"a", "c", "b"}));
  // Selection follows the rule from index 2 to 1, so a further move acts on the same rule.
  EXPECT_EQ(frame_.selected[SettingsGrid::Rules], 1);  // the moved rule
  EXPECT_TRUE(frame_.Called("notice"));

  // The store refuses: its text, and the grid shows the stored order.
  Fail("Settings_RulesManagement", "UPDATE");
  // The successful move has already logged a notice; without clearing, the last check of this step
  // would find that one.
  frame_.calls.clear();
  ScopedMessageBoxAnswers boxes;
  // Rule c is still selected at index 1. Had the store accepted the move, the grid would read a,
  // b, c.
  modify_.MoveRuleDown(SettingsGrid::Rules);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Rule Management");
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(GridNames(SettingsGrid::Rules), (Strings{"a", "c", "b"}));
  EXPECT_FALSE(frame_.Called("notice"));

  // No selection.
  frame_.selected[SettingsGrid::Rules] = -1;
  ScopedMessageBoxAnswers none;
  modify_.MoveRuleUp(SettingsGrid::Rules);
  EXPECT_EQ(Boxes(none), Strings{"Rule Management|Select rule to set priority."});
}

// Rule "bare" has its alert on without query or recipients, "alerting" has both. The switch is
// refused for the first, works for the second, and is then refused by the database.
TEST_F(ModificationTest, AlertSwitchIsRefusedWithoutQueryOrRecipients) {
  AddRules({Rule("bare", false), Rule("alerting", true)});

  // Switching off the alert of a rule without recipients is refused too; the
  // grid is filled again from the store, which keeps the alert on.
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "bare");
  // Sets the cell against the stored value, so the "1" expected below can only come from a fresh
  // read of the store.
  frame_.grids[SettingsGrid::Rules][0][kRuleCellAlert] = "0";  // the clicked cell
  {
    ScopedMessageBoxAnswers boxes;
    EXPECT_FALSE(modify_.DisableRuleAlert(SettingsGrid::Rules));
    EXPECT_EQ(Boxes(boxes), Strings{std::string("Rule Management|") + kAlertNotConfigured});
  }
  EXPECT_EQ(One("SELECT Alert_Status FROM Settings_RulesManagement WHERE Rule_Name = 'bare'"), "1");
  EXPECT_EQ(frame_.grids[SettingsGrid::Rules][0][kRuleCellAlert], "1");
  // A refill drops the selection, so this shows that the command selected the row again
  // afterwards.
  EXPECT_EQ(frame_.selected[SettingsGrid::Rules], 0);

  // remove() does not mind a missing file. Starting without the marker makes the check below speak
  // for this switch alone.
  fs::remove(AlertChangeMarkerPath());
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "alerting");
  EXPECT_TRUE(modify_.DisableRuleAlert(SettingsGrid::Rules));
  EXPECT_EQ(One("SELECT Alert_Status FROM Settings_RulesManagement WHERE Rule_Name = 'alerting'"), "0");
  // "alerting" was added second, so it sits in row 1.
  EXPECT_EQ(frame_.grids[SettingsGrid::Rules][1][kRuleCellAlert], "0");
  EXPECT_TRUE(fs::exists(AlertChangeMarkerPath()));

  // Without a selected row it is not configured; a rule that cannot be read is.
  EXPECT_FALSE(modify_.IsRuleAlertConfigured(SettingsGrid::OverviewRules));
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "bare");
  // No rule has this id, which makes the read find nothing while the row itself stays selected.
  frame_.grids[SettingsGrid::Rules][0][kRuleCellId] = "99";
  EXPECT_TRUE(modify_.IsRuleAlertConfigured(SettingsGrid::Rules));

  // The store refuses the switch: its text, and the stored state shows.
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "alerting");
  // The alert was switched off earlier in the test, so enabling needs an UPDATE, and the trigger
  // refuses it. The cell keeps "0".
  Fail("Settings_RulesManagement", "UPDATE");
  ScopedMessageBoxAnswers boxes;
  EXPECT_FALSE(modify_.EnableRuleAlert(SettingsGrid::Rules));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(frame_.grids[SettingsGrid::Rules][1][kRuleCellAlert], "0");
}

// A rule's on or off state is checked in Settings_Rule_InfoStatus, where AddRules wrote the row
// for "fs1". The alert state of the test before lives in Settings_RulesManagement instead.
TEST_F(ModificationTest, RuleSwitchChecksTheStore) {
  AddRules({Rule("r", true)});
  frame_.Select(SettingsGrid::Rules, kRuleCellName, "r");
  fs::remove(AlertChangeMarkerPath());
  modify_.DisableRule(SettingsGrid::Rules);
  EXPECT_EQ(One("SELECT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = 1"), "0");
  // The cell holds the button's state and not the stored flag: 4 after switching off, 5 after
  // switching on.
  EXPECT_EQ(frame_.grids[SettingsGrid::Rules][0][kRuleCellSwitch], "4");
  EXPECT_TRUE(frame_.Called("notice"));
  EXPECT_TRUE(fs::exists(AlertChangeMarkerPath()));

  // Removed between the two switches, otherwise the marker left by DisableRule would satisfy the
  // check for EnableRule.
  fs::remove(AlertChangeMarkerPath());
  modify_.EnableRule(SettingsGrid::Rules);
  EXPECT_EQ(One("SELECT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = 1"), "1");
  EXPECT_EQ(frame_.grids[SettingsGrid::Rules][0][kRuleCellSwitch], "5");
  EXPECT_TRUE(fs::exists(AlertChangeMarkerPath()));

  Fail("Settings_Rule_InfoStatus", "UPDATE");
  frame_.calls.clear();
  ScopedMessageBoxAnswers boxes;
  modify_.DisableRule(SettingsGrid::Rules);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Rule Management");
  // The rule was on before the refused switch and has to be on after it.
  EXPECT_EQ(One("SELECT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = 1"), "1");
  EXPECT_FALSE(frame_.Called("notice"));
  // A refused switch still refills the grid, which takes back whatever the click showed, but gives
  // no notice.
  EXPECT_TRUE(frame_.Called("refill"));
}

// Runs the dialog three times: OK without a product key, Cancel with one, and OK with one. Only
// the last may leave values in the registry.
TEST_F(ModificationTest, ModemValuesAreWrittenOnlyAfterOk) {
  using platform::registry::kProductKey;
  auto value = [](const char* name) {
    // Starts empty, and a value that was not written is expected to come back as "".
    std::string text;
    platform::registry::ReadString(kProductKey, name, text);
    return text;
  };

  // No product key: the defaults are shown, and OK cannot save.
  DialogRecord record;
  // The answer differs from the default in all four fields, so a stored value can be traced to the
  // dialog.
  RegisterRecordingDialog(frame_.dialogs, dialog::kModemSettings, record, kIdOk,
                          ModemDialogValues{"3", "4", "50", "9600"});
  {
    ScopedMessageBoxAnswers boxes;
    modify_.EditModemSettings();
    EXPECT_EQ(Boxes(boxes), Strings{"Modem Settings|Changes not saved"});
  }
  // These are the values handed to the dialog, not its answer: 10 attempts, port 1, timeout 100
  // and 115200 baud.
  const auto& shown = std::get<ModemDialogValues>(record.values);
  EXPECT_EQ(std::tie(shown.attempts, shown.comPort, shown.timeout, shown.baudRate),
            std::make_tuple(std::string("10"), std::string("1"), std::string("100"), std::string("115200")));
  EXPECT_FALSE(platform::registry::KeyExists(kProductKey));

  // Writing any value under the key makes it exist, which is what the first save lacked.
  ASSERT_TRUE(platform::registry::WriteString(kProductKey, "Agent Update Status", "FALSE").ok());
  DialogRecord cancelled;
  RegisterRecordingDialog(frame_.dialogs, dialog::kModemSettings, cancelled, kIdCancel,
                          ModemDialogValues{"3", "4", "50", "9600"});
  modify_.EditModemSettings();
  EXPECT_EQ(cancelled.opened, 1);
  // The cancelled dialog had the same answer ready, so the empty value shows that the answer is
  // not used after Cancel.
  EXPECT_EQ(value("1PortSpeed"), "");

  RegisterRecordingDialog(frame_.dialogs, dialog::kModemSettings, record, kIdOk,
                          ModemDialogValues{"3", "4", "50", "9600"});
  modify_.EditModemSettings();
  EXPECT_EQ(value("1PortSpeed"), "3");
  EXPECT_EQ(value("2PortNumber"), "4");
  EXPECT_EQ(value("3TimeOut"), "50");
  EXPECT_EQ(value("4BaudRate"), "9600");

  std::string attempts, port, timeOut, baud;
  // Reads through the console's own function as well, so writer and reader are shown to agree on
  // the value names.
  EXPECT_TRUE(ReadModemSettings(attempts, port, timeOut, baud));
  EXPECT_EQ(baud, "9600");
}

// Checks the larger dialogs: a whole policy, a group opened from one of its member rows, the
// single user in that row, and a monitoring time list.
TEST_F(ModificationTest, PolicyUserGroupAndTimeListDialogsGetWhatIsStored) {
  ST_POLICY_INFO policy;
  policy.name = "watch";
  policy.description = "watch description";
  policy.arrays[ST_POLICY_INFO::kObjectLists] = {"ol"};
  // Gives each array a different member, "ol-m1" to "ol-m7", so a value loaded into the wrong
  // place would be noticed.
  for (size_t k = 1; k <= 7; ++k) policy.arrays[k] = {"ol-m" + std::to_string(k)};
  for (size_t k = 8; k <= 14; ++k) policy.arrays[k] = {"Include"};
  ASSERT_TRUE(store_.SavePolicy(policy));
  ASSERT_TRUE(store_.SaveUserGroup("sales", "watch", "the sales team", {"ann"}, {"User"}, {"dom"}));

  DialogRecord policyDialog, groupDialog, userDialog, timeDialog;
  RegisterRecordingDialog(frame_.dialogs, dialog::kPolicy, policyDialog);
  RegisterRecordingDialog(frame_.dialogs, dialog::kUserGroup, groupDialog);
  RegisterRecordingDialog(frame_.dialogs, dialog::kEditUser, userDialog);
  RegisterRecordingDialog(frame_.dialogs, dialog::kMonitoringTime, timeDialog);

  frame_.Select(SettingsGrid::Policies, 0, "watch");
  modify_.ModifyPolicy();
  ASSERT_EQ(policyDialog.opened, 1);
  const auto& loaded = std::get<PolicyDialogValues>(policyDialog.values).policy;
  EXPECT_EQ(loaded.description, "watch description");
  EXPECT_EQ(loaded.arrays[ST_POLICY_INFO::kObjectLists], Strings{"ol"});
  // The loop put "ol-m2" at index 2, and it has to come back in the array of that index.
  EXPECT_EQ(loaded.arrays[ST_POLICY_INFO::kFileNameLists], Strings{"ol-m2"});

  // Selects the member's row by column 1. ModifyUserGroup is expected to find the group "sales"
  // from it, although the row was picked by user.
  frame_.Select(SettingsGrid::UserGroups, 1, "ann");
  modify_.ModifyUserGroup();
  ASSERT_EQ(groupDialog.opened, 1);
  const auto& group = std::get<UserGroupDialogValues>(groupDialog.values);
  EXPECT_EQ(std::tie(group.name, group.description, group.policy),
            std::make_tuple(std::string("sales"), std::string("the sales team"), std::string("watch")));
  EXPECT_EQ(group.users, Strings{"ann"});
  EXPECT_EQ(group.domains, Strings{"dom"});

  // Uses the same selected row as the group command; here it leads to the user, with his group
  // listed beside him.
  modify_.ModifyUser();
  ASSERT_EQ(userDialog.opened, 1);
  const auto& user = std::get<UsersDialogValues>(userDialog.values);
  EXPECT_EQ(user.users, Strings{"ann"});
  EXPECT_EQ(user.groups, Strings{"sales"});
  EXPECT_EQ(userDialog.modifyFlag, 1);

  frame_.RefillGrid(SettingsGrid::MonitoringTimes);
  // The test saves no time list itself, so the database must already hold one. The assertion
  // guards the indexing that follows.
  ASSERT_FALSE(frame_.grids[SettingsGrid::MonitoringTimes].empty());
  // Copied by value, so the comparison at the end does not depend on what the command does to the
  // grid.
  const std::string list = frame_.grids[SettingsGrid::MonitoringTimes][0][0];
  frame_.selected[SettingsGrid::MonitoringTimes] = 0;
  modify_.ModifyMonitoringTimeList();
  ASSERT_EQ(timeDialog.opened, 1);
  EXPECT_EQ(std::get<MonitoringTimeDialogValues>(timeDialog.values).info.values[0], list);
}
