// The add-rule wizard through its pages' controls and buttons, storing into
// a real settings database file.
#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/rules/tests/ruleedit/RuleEditGuiFixture.h"

namespace {

using ruletest::Rows;

// Drives the add-rule wizard through its controls, found by id, and checks the result with SQL on
// the settings database. Open shows a sheet without a modal loop, so a test keeps control while
// the pages are up. NameAndServers and then DefaultPolicyAndUsers take that sheet from the first
// page to the alert page and have to run in that order. Tests that expect a refusal compare a Dump
// from before the press with one from after it. The new-servers entry point runs its own modal
// sheet, so there a WhenModal callback does the work.
class AddRuleWizardTest : public RuleEditGuiTest {
 protected:
  // With no new servers SetNewServers is not called at all, which gives the plain wizard without
  // the existing-rule choice. The caller owns the sheet, so it is destroyed when the test body
  // ends, while the fixture's frame still exists.
  std::unique_ptr<CAddWizardSheet> Open(const QString& preselected = QString(), const StringArray& newServers = {}) {
    auto sheet = std::make_unique<CAddWizardSheet>(frame_->SaveFrame(), preselected, frame_.get());
    if (!newServers.empty()) sheet->SetNewServers(newServers);
    sheet->show();
    return sheet;
  }
  static void Press(CAddWizardSheet* sheet, QWizard::WizardButton which) {
    QAbstractButton* button = sheet->button(which);
    // A fatal assertion leaves only this function: the click is skipped, but the calling test runs
    // on. Without the check, a click on a disabled button would do nothing and the failure would
    // surface at some later step.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << which;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Step 1 filled and accepted: the name and exactly these servers.
  static void NameAndServers(CAddWizardSheet* sheet, const QString& name, const QStringList& servers) {
    // Typed keys are added to the text already there, so a test that calls this again on the same
    // sheet clears the field first.
    QTest::keyClicks(Child<QLineEdit>(sheet->first, 32800), name);
    CheckOnly(Child<CCheckComboBox>(sheet->first, 1248), servers);
    // The resulting page is not checked here, because the duplicate-name test uses this helper for
    // a press that is refused.
    Press(sheet, QWizard::NextButton);
  }
  // Steps 2 and 3 left as they open: "Audit All", all users.
  static void DefaultPolicyAndUsers(CAddWizardSheet* sheet) {
    ASSERT_EQ(sheet->currentPage(), sheet->policyPage);
    EXPECT_EQ(Child<QComboBox>(sheet->policyPage, 1255)->currentText(), "Audit All");
    Press(sheet, QWizard::NextButton);
    ASSERT_EQ(sheet->currentPage(), sheet->usersPage);
    // "All users" needs no list, so a disabled list shows that this mode is the one the page
    // opened with.
    EXPECT_FALSE(sheet->usersPage->Users()->List()->isEnabled());
    Press(sheet, QWizard::NextButton);
    ASSERT_EQ(sheet->currentPage(), sheet->alertPage);
  }
};

TEST_F(AddRuleWizardTest, FinishStoresTheRuleUnderItsTypedNameEnabledOnItsServers) {
  auto sheet = Open();
  auto* servers = Child<CCheckComboBox>(sheet->first, 1248);
  // Without a preselected server each one starts ticked, so CheckOnly has to untick the rest as
  // well as tick its own.
  for (int row = 0; row < servers->count(); ++row) EXPECT_EQ(servers->GetCheck(row), 1) << row;
  // Applying an existing rule is offered only when the wizard was opened for newly added servers.
  EXPECT_FALSE(Child<QRadioButton>(sheet->first, 1452)->isVisible());
  // The outer spaces are deliberate: the rule is looked up below as "Finance Rule", so the name
  // must be trimmed while its capitals are kept.
  NameAndServers(sheet.get(), " Finance Rule ", {"FS01", "FS02"});
  DefaultPolicyAndUsers(sheet.get());
  Click(sheet->alertPage, 1256);
  // Recipients go straight into the email and SMS tabs without their pickers. The third channel
  // gets none, so its flag must end up 0 in the stored row.
  sheet->alertPage->AlertTabs().email->SetRecipients({"boss"}, {"boss@example.org"});
  sheet->alertPage->AlertTabs().sms->SetRecipients({"pager"}, {"+4412345"});
  guitest::SaveScreenshot(sheet.get(), kShots, "rule-wizard-alert");
  ScopedMessageBoxAnswers boxes;
  Press(sheet.get(), QWizard::FinishButton);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(sheet->result(), QDialog::Accepted);

  const std::string id = RuleId("Finance Rule");
  // The id is joined into the SQL below, so an empty one would only produce broken statements.
  ASSERT_FALSE(id.empty());
  // Identities 2 is the all-users mode, which has no identity rows, as the next query confirms.
  // The last three values, 1, 0, 1, follow from which tabs were given recipients.
  EXPECT_EQ(Query("SELECT Host_Name, Identities, Assign_Policy_Type, Rule_Status, Alert_Status, Query_Name, "
                  "Through_Email, Through_NW, Through_SMS FROM Settings_RulesManagement WHERE Rules_ID = " + id),
            (Rows{{"FS01,FS02", "2", "2", "1", "1", "deletes", "1", "0", "1"}}));
  EXPECT_EQ(Query("SELECT count(*) FROM Settings_Rules_Identity_users WHERE Rules_ID = " + id), (Rows{{"0"}}));
  EXPECT_EQ(Query("SELECT Host_Name, Rule_Status, Alert_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + id +
                  " ORDER BY 1"),
            (Rows{{"FS01", "1", "1"}, {"FS02", "1", "1"}}));
  EXPECT_EQ(Query("SELECT count(*) FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = " + id), (Rows{{"1"}}));
  // The activity log is a separate database file, so it is queried by its own path and not through
  // the fixture's Query.
  const Rows activity = ruletest::Query(console::ActivityDbPath(), "SELECT What, Apply_To FROM ActivityLogs");
  EXPECT_EQ(activity, (Rows{{"Rule added", "Finance Rule"}}));
}

// The name is compared at two moments, on leaving the first page and again at Finish, because
// another rule can be stored in between.
TEST_F(AddRuleWizardTest, ACaseDuplicateIsRefusedOnTheFirstPageAndAtFinish) {
  auto sheet = Open();
  // The row is added after the wizard has opened, so the check must read the database at the press
  // and not a list loaded earlier.
  ruletest::Run(Db(), "INSERT INTO Settings_RulesManagement (Rule_Name, Rules_ID, Priority_ID) VALUES ('finance rule', "
                      "50, 50)");
  {
    ScopedMessageBoxAnswers boxes;
    NameAndServers(sheet.get(), "Finance Rule", {"FS01"});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Rule with specified name already exists.");
    EXPECT_EQ(sheet->currentPage(), sheet->first);
  }
  // Without this the field would hold "Finance RulePayroll".
  Child<QLineEdit>(sheet->first, 32800)->clear();
  NameAndServers(sheet.get(), "Payroll", {"FS01"});
  DefaultPolicyAndUsers(sheet.get());
  // Stored meanwhile in another case: Finish is refused and stores nothing.
  ruletest::Run(Db(), "INSERT INTO Settings_RulesManagement (Rule_Name, Rules_ID, Priority_ID) VALUES ('PAYROLL', "
                      "51, 51)");
  // Taken after the PAYROLL row went in, so any difference later can only come from the Finish
  // press.
  const std::string before = Dump();
  ScopedMessageBoxAnswers boxes;
  Press(sheet.get(), QWizard::FinishButton);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Rule with specified name already exists.");
  EXPECT_EQ(boxes.shown()[0].caption, "Add Rule");
  EXPECT_EQ(sheet->currentPage(), sheet->alertPage);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(Dump(), before);
}

TEST_F(AddRuleWizardTest, WithTheAlertOffTheWizardStoresWhatTheDialogStores) {
  // The wizard: recipients listed, then Send Alert cleared.
  auto sheet = Open();
  NameAndServers(sheet.get(), "quiet", {"FS01"});
  DefaultPolicyAndUsers(sheet.get());
  // The first click turns the alert on so that recipients can be listed, and the second turns it
  // off again. The tab is not emptied by the test, so the cleared check box alone must keep the
  // recipient out of the database.
  Click(sheet->alertPage, 1256);
  sheet->alertPage->AlertTabs().email->SetRecipients({"boss"}, {"boss@example.org"});
  Click(sheet->alertPage, 1256);
  {
    ScopedMessageBoxAnswers boxes;
    Press(sheet.get(), QWizard::FinishButton);
    EXPECT_TRUE(boxes.shown().empty());
  }
  // The dialog, the same choices.
  CTovikDlgRMAppendRule dialog(frame_.get());
  dialog.show();
  // A second name is needed because "quiet" is taken by now. Both are typed in lower case since
  // the dialog stores names that way and the query below looks for the exact text.
  QTest::keyClicks(Child<QLineEdit>(&dialog, 32800), "quiet2");
  CheckOnly(Child<CCheckComboBox>(&dialog, 1248), {"FS01"});
  Click(&dialog, 1256);
  dialog.AlertTabs().email->SetRecipients({"boss"}, {"boss@example.org"});
  Click(&dialog, 1256);
  Click(&dialog, 1299);
  ASSERT_EQ(dialog.result(), QDialog::Accepted);

  const std::string columns =
      "SELECT Host_Name, Identities, Assign_Policy_Type, Rule_Status, Alert_Status, Query_Name, Through_Email, "
      "Through_NW, Through_SMS, Email_Priority, SMS_Priority FROM Settings_RulesManagement WHERE Rule_Name = ";
  const Rows wizard = Query(columns + "'quiet'");
  // Two empty results would also compare equal, and the indexing below needs a row.
  ASSERT_EQ(wizard.size(), 1u);
  EXPECT_EQ(wizard, Query(columns + "'quiet2'"));
  // Counting from 0 in the column list, 5 is Query_Name and 6 is Through_Email.
  EXPECT_EQ(wizard[0][5], "");
  EXPECT_EQ(wizard[0][6], "0");
  // Counted over the whole table, so it covers the wizard's rule and the dialog's rule together.
  EXPECT_EQ(Query("SELECT count(*) FROM Settings_Alert_Email_Recipient_account_ID"), (Rows{{"0"}}));
}

TEST_F(AddRuleWizardTest, UseExistingRuleTwiceNamesEachNewServerOnceAndKeepsTheirRules) {
  ST_RULE_INFO base;
  base.ruleName = "Base";
  base.fileServers = "FS01";
  base.usersMode = 2;
  base.identityValues = {"All users"};
  ASSERT_EQ(rules::StoreNewRule(Store(), base).kind, rules::RuleStoreOutcome::kStored);
  // "Other" gives FS02 a rule of its own, which makes it visible whether "Base" is put after it or
  // in its place.
  ST_RULE_INFO other = base;
  other.ruleName = "Other";
  other.fileServers = "FS02";
  ASSERT_EQ(rules::StoreNewRule(Store(), other).kind, rules::RuleStoreOutcome::kStored);
  const std::string baseId = RuleId("Base"), otherId = RuleId("Other");

  // The second run repeats the same input with a new sheet and must leave exactly the rows of the
  // first.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // "fs01" differs only in case from the server "Base" already has. From FS01 plus {fs01, FS02}
    // the stored list must therefore become "FS01,FS02", and the second run adds nothing.
    auto sheet = Open(QString(), {"fs01", "FS02"});
    auto* servers = Child<CCheckComboBox>(sheet->first, 1248);
    EXPECT_FALSE(servers->isEnabled());
    ASSERT_EQ(servers->count(), 2);
    // Choosing an existing rule makes the remaining pages pointless, so Finish takes the place of
    // Next on the first page.
    Click(sheet->first, 1452);
    EXPECT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
    EXPECT_FALSE(sheet->button(QWizard::NextButton)->isVisible());
    auto* existing = Child<QComboBox>(sheet->first, 1454);
    existing->setCurrentIndex(existing->findText("Base"));
    ScopedMessageBoxAnswers boxes;
    Press(sheet.get(), QWizard::FinishButton);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(Query("SELECT Host_Name FROM Settings_RulesManagement WHERE Rules_ID = " + baseId), (Rows{{"FS01,FS02"}}));
    // Sorted by priority, "Other" comes first: a newly applied rule goes behind those the server
    // already has.
    EXPECT_EQ(Query("SELECT Rule_ID FROM Settings_Rule_InfoStatus WHERE Host_Name = 'FS02' ORDER BY Priority"),
              (Rows{{otherId}, {baseId}}));
    EXPECT_EQ(Query("SELECT count(*) FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + baseId), (Rows{{"2"}}));
  }

  // A store failure is shown with the store's text; the wizard stays, nothing changes.
  ruletest::Inject(Db(), "no_fs03", "BEFORE INSERT ON Settings_Rule_InfoStatus WHEN NEW.Host_Name = 'FS03'");
  const std::string before = Dump();
  auto sheet = Open(QString(), {"FS03"});
  // No rule is picked in the combo box here, so the one it opens on is applied.
  Click(sheet->first, 1452);
  ScopedMessageBoxAnswers boxes;
  Press(sheet.get(), QWizard::FinishButton);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].text.indexOf("injected failure"), -1) << boxes.shown()[0].text.toStdString();
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_TRUE(sheet->isVisible());
  // The trigger blocks only the status row. Equal dumps therefore also show that FS03 was not left
  // behind in the rule's own server list.
  EXPECT_EQ(Dump(), before);
}

TEST_F(AddRuleWizardTest, CancelStoresNothingAndTheUsersPageNeedsUsersUnlessAll) {
  const std::string before = Dump();
  auto sheet = Open();
  NameAndServers(sheet.get(), "Partial", {"FS01"});
  Press(sheet.get(), QWizard::NextButton);
  ASSERT_EQ(sheet->currentPage(), sheet->usersPage);
  ChooseUsersMode(sheet->usersPage->Users(), 2);  // Exclude Selected Users, none listed
  {
    ScopedMessageBoxAnswers boxes;
    Press(sheet.get(), QWizard::NextButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please add at least one user or group.");
    EXPECT_EQ(boxes.shown()[0].caption, "Select User/Group");
    EXPECT_EQ(sheet->currentPage(), sheet->usersPage);
  }
  // Two pages have been accepted by now, so the unchanged dump shows that Next on its own writes
  // nothing.
  sheet->reject();
  EXPECT_EQ(Dump(), before);
}

TEST_F(AddRuleWizardTest, CreateNewPolicyCancelledLeavesAuditAllAndNewServersAreOfferedFixed) {
  auto sheet = Open();
  NameAndServers(sheet.get(), "Policies", {"FS01"});
  auto* policy = Child<QComboBox>(sheet->policyPage, 1255);
  ASSERT_EQ(policy->itemText(policy->count() - 1), "Create new policy");
  // The policy editor opens through the main frame and is cancelled.
  struct CancelledDialog : console::ISettingsDialog {
    explicit CancelledDialog(int* opened) : opened_(opened) {}
    void SetValues(const console::DialogValues&) override {}
    console::DialogValues GetValues() const override { return {}; }
    void SetModifyFlag(int) override {}
    int ModifyFlag() const override { return 0; }
    // Ends at once as a cancelled dialog would. The counter belongs to the test, since each dialog
    // made by the factory is short-lived.
    int RunModal() override {
      ++*opened_;
      return console::kIdCancel;
    }
    int* opened_;
  };
  int opened = 0;
  frame_->Dialogs().Register(console::dialog::kPolicy, [&opened] { return std::make_unique<CancelledDialog>(&opened); });
  policy->setCurrentIndex(policy->count() - 1);
  // Qt sends activated only for a choice made by the user, so setting the index from code has to
  // be followed by the signal.
  emit policy->activated(policy->count() - 1);
  EXPECT_EQ(opened, 1);
  // "Create new policy" is a command and not a policy, so after a cancel the box must not stay on
  // it.
  EXPECT_EQ(policy->currentText(), "Audit All");
  sheet->reject();

  // After file servers were added: the question, then the wizard for them.
  QStringList offered;
  bool fixed = false, existingOffered = false;
  // Set up before the call because RunAddRuleWizardForNewServers returns only when its sheet
  // closes. The callback copies what it sees into locals and must end with reject, or the call
  // would not come back.
  WhenModal<CAddWizardSheet>([&](CAddWizardSheet* running) {
    auto* servers = Child<CCheckComboBox>(running->first, 1248);
    for (int row = 0; row < servers->count(); ++row) {
      if (servers->GetCheck(row) == 1) offered << servers->itemText(row);
    }
    fixed = !servers->isEnabled();
    existingOffered = Child<QRadioButton>(running->first, 1452)->isVisible();
    running->reject();
  });
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  RunAddRuleWizardForNewServers(*frame_, {"FS04", "FS05"});
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Do you want to apply a rule to newly added file server?");
  EXPECT_EQ(offered, (QStringList{"FS04", "FS05"}));
  EXPECT_TRUE(fixed);
  EXPECT_TRUE(existingOffered);
  // The running flag has to be cleared after a cancelled wizard too.
  EXPECT_FALSE(frame_->State().WizardRunning());
}

}  // namespace
