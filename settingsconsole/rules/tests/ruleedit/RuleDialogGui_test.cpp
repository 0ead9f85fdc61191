// The rule dialog through its controls, saved by the real main frame into a
// real settings database file.
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/rules/tests/ruleedit/RuleEditGuiFixture.h"
#include "gui/CheckListCtrl.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

using ruletest::Rows;

// Fills in the rule dialog by control id, presses OK (1299) and reads the stored rows back with
// SQL. A new rule starts from an empty dialog; OpenModify instead loads a stored rule and sets the
// frame's state as the view would, because the save is done by the frame. WizardRule supplies
// rules to modify or collide with, bypassing the dialog. Pickers and dialogs that run modally are
// handled by a WhenModal callback, which must be in place before the click that opens them. The
// last tests reach the dialog through the console's view commands.
class RuleDialogTest : public RuleEditGuiTest {
 protected:
  // The dialog as Modify opens it: the rule read back, the row's state kept.
  std::unique_ptr<CTovikDlgRMAppendRule> OpenModify(const std::string& id, int rowState = 1) {
    ST_RULE_INFO rule;
    EXPECT_TRUE(Store().GetRuleDetails(id, rule));
    // The frame has to know which rule is being modified, and the row's state in the view, before
    // OK is pressed; the dialog alone does not tell it the row's state.
    frame_->State().SetModifiedRule(id, rowState);
    auto dialog = std::make_unique<CTovikDlgRMAppendRule>(frame_.get());
    // With this flag the dialog opens as "Modify Rule" and its name field is read-only.
    dialog->SetModifyFlag(1);
    dialog->SetValues(console::RuleDialogValues{rule, id});
    dialog->show();
    return dialog;
  }
  // A rule as the wizard stores it (name as typed).
  std::string WizardRule(const std::string& name, const std::string& servers, int usersMode, bool alert) {
    ST_RULE_INFO rule;
    rule.ruleName = name;
    rule.fileServers = servers;
    rule.usersMode = usersMode;
    // Mode 2 carries the single entry "All users" without a type. The other modes get one user,
    // alice, whose type has to be stored beside the name.
    rule.identityValues = {usersMode == 2 ? "All users" : "alice"};
    if (usersMode != 2) rule.identityTypes = {"User"};
    rule.policyMode = 2;
    rule.policyName = "Audit All";
    rule.alertStatus = alert ? 1 : 0;
    rule.queryName = "deletes";
    rule.throughEmail = 1;
    rule.emailRecipientNames = {"boss"};
    EXPECT_EQ(rules::StoreNewRule(Store(), rule).kind, rules::RuleStoreOutcome::kStored);
    return RuleId(name);
  }
};

TEST_F(RuleDialogTest, ANewRuleIsStoredFromTheControlsEnabledAndInLowerCase) {
  CTovikDlgRMAppendRule dialog(frame_.get());
  dialog.show();
  auto* ok = Child<QPushButton>(&dialog, 1299);
  EXPECT_FALSE(ok->isEnabled());
  auto* name = Child<QLineEdit>(&dialog, 32800);
  {
    ScopedMessageBoxAnswers boxes;
    // Two of the typed characters, the slash and the colon, are forbidden. Each is refused as it
    // is typed, which gives two messages and leaves "Large Files".
    QTest::keyClicks(name, "Large/ Files:");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Rule name cannot contain following characters:\r\n \\/:*?\"<>|;'");
    EXPECT_EQ(boxes.shown()[0].caption, "Add Rule");
  }
  EXPECT_EQ(name->text(), "Large Files");
  // OK was disabled while the name was empty; the accepted characters have enabled it.
  EXPECT_TRUE(ok->isEnabled());

  auto* servers = Child<CCheckComboBox>(&dialog, 1248);
  ASSERT_EQ(servers->itemText(0), "All File Server");  // HostsList's default group, as offered
  // FS02 is left out in the middle, so the stored list must follow the ticks and not a range of
  // rows.
  CheckOnly(servers, {"FS01", "FS03"});
  ChooseUsersMode(dialog.Users(), 1);  // Include Selected Users
  EXPECT_TRUE(dialog.Users()->List()->isEnabled());

  // The click on 1357 does not return until the picker closes, so this callback runs inside it.
  // The first OK with nobody ticked must leave the picker open, or the second could not be
  // pressed.
  WhenModal<CTovikDlgRMARUser>([](CTovikDlgRMARUser* picker) {
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(Child<QPushButton>(picker, 1327), Qt::LeftButton);  // nobody ticked
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please select at least one user.");
    QTreeWidgetItem* group = picker->Grid()->topLevelItem(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0), "Finance Team");
    ASSERT_EQ(group->childCount(), 2);
    // Only the first of the group's two members is ticked, so one user and not the whole group is
    // added.
    picker->Grid()->ToggleRow(static_cast<CGridRow*>(group->child(0)));
    QTest::mouseClick(Child<QPushButton>(picker, 1327), Qt::LeftButton);
  });
  Click(&dialog, 1357);
  WhenModal<CTovikDlgRMARUserGroup>([](CTovikDlgRMARUserGroup* picker) {
    ASSERT_GE(picker->List()->GetItemCount(), 1);
    EXPECT_EQ(picker->List()->GetItemText(0, 0), "Finance Team");
    picker->List()->SetCheck(0, true);
    QTest::mouseClick(Child<QPushButton>(picker, 1328), Qt::LeftButton);
  });
  // The second picker adds to the same list, which must keep the user from the first: one user and
  // one group make two items.
  Click(&dialog, 1396);
  ASSERT_EQ(dialog.Users()->List()->GetItemCount(), 2);

  Click(&dialog, 1256);  // Send Alert
  EXPECT_TRUE(Child<QComboBox>(&dialog, 1257)->isEnabled());
  WhenModal<CRecipientPicker>([](CRecipientPicker* picker) {
    picker->List()->SetCheck(0, true);
    QTest::mouseClick(Child<QPushButton>(picker, 1343), Qt::LeftButton);
  });
  // Called directly, without a button click; the picker it opens is answered by the callback
  // above.
  dialog.AlertTabs().email->OnAddRecipient();
  guitest::SaveScreenshot(&dialog, kShots, "rule-dialog-add");

  ScopedMessageBoxAnswers boxes;
  Click(&dialog, 1299);
  EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text.toStdString();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Typed as "Large/ Files:", filtered to "Large Files" and stored by the dialog in lower case.
  const std::string id = RuleId("large files");
  ASSERT_FALSE(id.empty());
  // Identities 0 is how "Include Selected Users" is stored, although it is index 1 in the combo
  // box, so the two numberings must not be mixed up.
  EXPECT_EQ(Query("SELECT Host_Name, Identities, Assign_Policy_Type, Rule_Status, Alert_Status, Query_Name, "
                  "Through_Email, Through_NW, Through_SMS FROM Settings_RulesManagement WHERE Rules_ID = " + id),
            (Rows{{"FS01,FS03", "0", "2", "1", "1", "deletes", "1", "0", "0"}}));
  // Each pick keeps its type, which is what tells a group from a user with the same name.
  EXPECT_EQ(Query("SELECT Identity_Value, Identity_Type FROM Settings_Rules_Identity_users WHERE Rules_ID = " + id),
            (Rows{{"Finance Team", "User Group"}, {"alice", "User"}}));
  EXPECT_EQ(Query("SELECT Host_Name, Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id + " ORDER BY 1"),
            (Rows{{"FS01", "1"}, {"FS03", "1"}}));
  EXPECT_EQ(Query("SELECT count(*) FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = " + id),
            (Rows{{"1"}}));
}

TEST_F(RuleDialogTest, ANameAnyRuleHasInAnyCaseIsRefusedAndNothingChanges) {
  WizardRule("Finance Rule", "FS01", 2, false);
  const std::string before = Dump();
  CTovikDlgRMAppendRule dialog(frame_.get());
  dialog.show();
  // The stored name has capitals, so putting the typed name in lower case would not be enough to
  // find it; the comparison itself has to ignore case.
  QTest::keyClicks(Child<QLineEdit>(&dialog, 32800), "finance RULE");
  // A different server from the existing rule's, since a name must be unique across the console
  // and not just on one server.
  CheckOnly(Child<CCheckComboBox>(&dialog, 1248), {"FS02"});
  ScopedMessageBoxAnswers boxes;
  Click(&dialog, 1299);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Rule with specified name already exists.");
  EXPECT_EQ(boxes.shown()[0].caption, "Add Rule");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Dump(), before);
}

TEST_F(RuleDialogTest, ModifyKeepsEachServersStateThePriorityAndAGroupRulesUsers) {
  const std::string id = WizardRule("Group Rule", "FS01,FS02", 0, true);
  // A users-mode 1 rule with a group identity; disabled on FS01 from the view.
  ruletest::Run(Db(), "UPDATE Settings_RulesManagement SET Identities = 1, Priority_ID = 7 WHERE Rules_ID = " + id);
  // alice is replaced by a group, which together with mode 1 gives a rule whose users the dialog
  // does not show in the matching mode.
  ruletest::Run(Db(), "UPDATE Settings_Rules_Identity_users SET Identity_Value = 'Finance Team', "
                      "Identity_Type = 'User Group' WHERE Rules_ID = " + id);
  // 4 here and 7 above are values the test picks so that a save which renumbers priorities would
  // be noticed.
  ruletest::Run(Db(), "UPDATE Settings_Rule_InfoStatus SET Priority = 4 WHERE Rule_ID = " + id);
  // The two servers now differ, FS01 off and FS02 on, so writing one state to both would show.
  ASSERT_TRUE(Store().SetHostRuleStatus(id, "FS01", 0));

  auto dialog = OpenModify(id);
  EXPECT_EQ(dialog->windowTitle(), "Modify Rule");
  EXPECT_TRUE(Child<QLineEdit>(dialog.get(), 32800)->isReadOnly());
  EXPECT_EQ(dialog->Users()->Mode()->currentIndex(), 0);  // mode 1 opens on "All users"
  ASSERT_EQ(dialog->Users()->List()->GetItemCount(), 1);
  // FS03 is new to the rule, so the same save has to keep two existing status rows and add a
  // third.
  CheckOnly(Child<CCheckComboBox>(dialog.get(), 1248), {"FS01", "FS02", "FS03"});
  ScopedMessageBoxAnswers boxes;
  Click(dialog.get(), 1299);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Identities stays 1 although the combo box showed "All users": an untouched mode is stored back
  // as it was read. The name turns to lower case because the dialog saves it that way.
  EXPECT_EQ(Query("SELECT Rule_Name, Host_Name, Identities, Rule_Status, Priority_ID FROM Settings_RulesManagement "
                  "WHERE Rules_ID = " + id),
            (Rows{{"group rule", "FS01,FS02,FS03", "1", "1", "7"}}));
  EXPECT_EQ(Query("SELECT Identity_Value, Identity_Type FROM Settings_Rules_Identity_users WHERE Rules_ID = " + id),
            (Rows{{"Finance Team", "User Group"}}));
  // FS01 keeps its 0 and FS02 its 1. The added FS03 starts enabled, with priority 4 like the
  // rule's other servers.
  EXPECT_EQ(Query("SELECT Host_Name, Rule_Status, Priority FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id +
                  " ORDER BY 1"),
            (Rows{{"FS01", "0", "4"}, {"FS02", "1", "4"}, {"FS03", "1", "4"}}));

  // Disabled everywhere (the view's Disable Rule): a modify leaves it disabled,
  // and a mode the administrator changes is stored.
  ASSERT_TRUE(Store().SetRuleStatusAllHosts(id, 0));
  // The row state passed is still the default 1 while the stored rule is disabled, so the 0
  // expected below has to come from the stored rule.
  auto again = OpenModify(id);
  ChooseUsersMode(again->Users(), 1);  // Include Selected Users, with the listed group
  Click(again.get(), 1299);
  EXPECT_EQ(again->result(), QDialog::Accepted);
  // This time the mode was changed in the dialog, so 1 gives way to 0, the stored form of the
  // include choice.
  EXPECT_EQ(Query("SELECT Identities, Rule_Status FROM Settings_RulesManagement WHERE Rules_ID = " + id),
            (Rows{{"0", "0"}}));
  // A single distinct value of 0 covers all servers of the rule at once.
  EXPECT_EQ(Query("SELECT DISTINCT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id), (Rows{{"0"}}));
  EXPECT_EQ(Query("SELECT Identity_Value FROM Settings_Rules_Identity_users WHERE Rules_ID = " + id),
            (Rows{{"Finance Team"}}));
}

TEST_F(RuleDialogTest, APolicyOrRecipientGoneMeanwhileRefusesTheSaveAndKeepsTheDialog) {
  struct Case {
    const char* what;
    // Run while the dialog is open, after it has taken its choices, so the dialog still shows a
    // name that the store no longer has.
    std::function<void()> remove;
    const char* text;
  };
  const Case cases[] = {
      {"policy", [] { ruletest::Run(Db(), "DELETE FROM Settings_PolicyManagement WHERE Policy_Name = 'Temp'"); },
       "The policy \"Temp\" does not exist any more."},
      {"recipient", [this] { ASSERT_TRUE(Store().DeleteEmailRecipient("boss")); },
       "The recipient \"boss\" does not exist any more."},
      {"query", [this] { ASSERT_TRUE(Store().DeleteQuery("deletes")); },
       "The query \"deletes\" does not exist any more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three entries are put back in each round, because the previous one deleted one of them
    // and its save would otherwise be refused for the wrong reason.
    ruletest::Run(Db(), "INSERT OR REPLACE INTO Settings_PolicyManagement VALUES ('Temp', '', 99)");
    ASSERT_TRUE(Store().SaveEmailRecipient("boss", "", "boss@example.org"));
    ASSERT_TRUE(Store().SaveQuery("deletes", "Deleted", "", "Event Name Equals to \"File Delete\""));
    CTovikDlgRMAppendRule dialog(frame_.get());
    dialog.show();
    // The same name can be used in each round, since no refused save leaves a rule behind.
    QTest::keyClicks(Child<QLineEdit>(&dialog, 32800), "Watch");
    CheckOnly(Child<CCheckComboBox>(&dialog, 1248), {"FS01"});
    auto* policy = Child<QComboBox>(&dialog, 1255);
    policy->setCurrentIndex(policy->findText("Temp"));
    Click(&dialog, 1256);
    dialog.AlertTabs().email->SetRecipients({"boss"}, {"boss@example.org"});
    c.remove();
    // Taken after the removal, so the comparison covers the refused save alone.
    const std::string before = Dump();
    ScopedMessageBoxAnswers boxes;
    Click(&dialog, 1299);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), c.text);
    EXPECT_EQ(boxes.shown()[0].caption, "Add Rule");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Dump(), before);
    // Looked up in lower case, the form in which the dialog would have stored "Watch".
    EXPECT_TRUE(RuleId("watch").empty());
  }
}

TEST_F(RuleDialogTest, AnAlertNeedsRecipientsToBeOnAndMayAlwaysBeSwitchedOff) {
  CTovikDlgRMAppendRule dialog(frame_.get());
  dialog.show();
  QTest::keyClicks(Child<QLineEdit>(&dialog, 32800), "Loud");
  CheckOnly(Child<CCheckComboBox>(&dialog, 1248), {"FS01"});
  // Turns Send Alert on and lists no recipient, which is the combination OK must refuse.
  Click(&dialog, 1256);
  const std::string before = Dump();
  {
    ScopedMessageBoxAnswers boxes;
    Click(&dialog, 1299);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please add at least one recipient.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Dump(), before);
  }

  // An alerting rule whose alert is switched off keeps no query, channel or link.
  const std::string id = WizardRule("Alerting", "FS01", 2, true);
  auto modify = OpenModify(id);
  EXPECT_TRUE(Child<QCheckBox>(modify.get(), 1256)->isChecked());
  // The recipient has to be listed before the alert is cleared; otherwise the empty tables below
  // would prove nothing about clearing it.
  ASSERT_EQ(modify->AlertTabs().email->List()->GetItemCount(), 1);
  Click(modify.get(), 1256);
  Click(modify.get(), 1299);
  EXPECT_EQ(modify->result(), QDialog::Accepted);
  // Switching the alert off clears the query name and the channel flags as well as the status,
  // though the test touched only the check box.
  EXPECT_EQ(Query("SELECT Alert_Status, Query_Name, Through_Email, Through_NW, Through_SMS FROM "
                  "Settings_RulesManagement WHERE Rules_ID = " + id),
            (Rows{{"0", "", "0", "0", "0"}}));
  EXPECT_EQ(Query("SELECT count(*) FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = " + id),
            (Rows{{"0"}}));
  // The per-server rows hold an alert flag of their own, which has to follow the rule's.
  EXPECT_EQ(Query("SELECT DISTINCT Alert_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id), (Rows{{"0"}}));
}

TEST_F(RuleDialogTest, TheConsoleOpensTheDialogAndTheWizard) {
  const console::DialogFactory* factory = frame_->Dialogs().Find(console::dialog::kRule);
  ASSERT_NE(factory, nullptr);
  // The factory returns the dialog by its interface, so the cast is what shows that the rule
  // dialog is the one registered.
  std::unique_ptr<console::ISettingsDialog> made = (*factory)();
  EXPECT_NE(dynamic_cast<CTovikDlgRMAppendRule*>(made.get()), nullptr);

  bool opened = false;
  WhenModal<CTovikDlgRMAppendRule>([&opened](CTovikDlgRMAppendRule* dialog) {
    opened = dialog->windowTitle() == "Add Rule";
    // The command below runs the dialog modally and comes back only once it is closed.
    dialog->reject();
  });
  // The same command, 576, opens the dialog from view 15 but the wizard from view 1 further down.
  frame_->Hub().OnViewCommand(15, 576);
  EXPECT_TRUE(opened);

  // View 1's Add Rule: the wizard with the current file server, fixed.
  SetCurrentFileServer("FS02");
  QStringList offered;
  // Starts as true, so it would pass even if no wizard opened; the check on offered, which starts
  // empty, catches that.
  bool fixed = true;
  WhenModal<CAddWizardSheet>([&](CAddWizardSheet* sheet) {
    auto* servers = Child<CCheckComboBox>(sheet->first, 1248);
    for (int row = 0; row < servers->count(); ++row) offered << servers->itemText(row);
    fixed = !servers->isEnabled();
    sheet->reject();
  });
  frame_->Hub().OnViewCommand(1, 576);
  EXPECT_EQ(offered, QStringList{"FS02"});
  EXPECT_TRUE(fixed);
  EXPECT_FALSE(frame_->State().WizardRunning());
}

TEST_F(RuleDialogTest, ARuleDisabledInTheRuleViewStaysDisabledWhenModifiedFromIt) {
  const std::string id = WizardRule("Nightly", "FS01,FS02", 2, false);
  frame_->OnSelectView(console::kViewRuleManagement);
  auto* grid = frame_->HandlerView()->View(console::kViewRuleManagement)->findChild<CTovikNonExpIconicBtnGrid*>();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetRowCount(), 1);
  // The commands sent below act on the selected row, so one has to be chosen first.
  grid->SetCurSel(grid->GetRow(0));
  SendUserMessage(frame_.get(), 14, console::kViewRuleManagement, 265);  // Disable Rule
  ASSERT_EQ(Query("SELECT DISTINCT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id), (Rows{{"0"}}));
  // The grid is filled again from the rule rows, then Modify and OK unchanged.
  frame_->RefreshView(console::kViewRuleManagement);
  // The refresh fills the grid again, so the row is fetched and selected anew and not reused from
  // before.
  grid->SetCurSel(grid->GetRow(0));
  bool shown = false;
  WhenModal<CTovikDlgRMAppendRule>([&shown](CTovikDlgRMAppendRule* dialog) {
    shown = dialog->windowTitle() == "Modify Rule";
    QTest::mouseClick(Child<QPushButton>(dialog, 1299), Qt::LeftButton);
    // If OK was refused the dialog is still open, and closing it here lets the test fail on its
    // checks instead of hanging in the modal loop.
    if (dialog->isVisible()) dialog->reject();
  });
  SendUserMessage(frame_.get(), 14, console::kViewRuleManagement, 577);
  EXPECT_TRUE(shown);
  // The lower-case name shows that the save really ran, since the rule was stored as "Nightly";
  // the 0 alone would also be there without any save.
  EXPECT_EQ(Query("SELECT Rule_Name, Rule_Status FROM Settings_RulesManagement WHERE Rules_ID = " + id),
            (Rows{{"nightly", "0"}}));
  EXPECT_EQ(Query("SELECT Host_Name, Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id + " ORDER BY 1"),
            (Rows{{"FS01", "0"}, {"FS02", "0"}}));
}

}  // namespace
