// A rule's alert pages and their pickers on the real main window's store.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "settingsconsole/foundation/TaskPanes.h"
#include "settingsconsole/rules/gui/RecipientDialogs.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "settingsconsole/rules/tests/alerts/AlertsGuiFixture.h"

namespace {

// Exercises the e-mail recipient list of a rule's alert page, the picker that fills it and the
// account window of the alert pane against three recipients saved in the store. Recipients flow
// from the store into the picker and from its checked rows into the page, while removing one from
// the page leaves the store as it was. Calls that open a dialog block until it closes, so each
// answer is scheduled with WhenModal before the call.
QStringList Names(CListCtrl* list) {
  QStringList names;
  for (int row = 0; row < list->GetItemCount(); ++row) names << list->GetItemText(row, 0);
  return names;
}

class RuleAlertPagesTest : public AlertsGuiTest {
 protected:
  void SetUp() override {
    // The base class has to run first, as it creates the main frame whose store receives the
    // recipients below.
    AlertsGuiTest::SetUp();
    for (const char* name : {"alpha", "bravo", "charlie"}) {
      ASSERT_TRUE(Store().SaveEmailRecipient(name, "", std::string(name) + "@example.com"));
    }
  }
};

TEST_F(RuleAlertPagesTest, PickedRecipientsJoinThePageOnceInTheirOrder) {
  CTovikRuleMgtSendAlertEmail page;
  // The page starts with "Bravo" in capitals while the store has "bravo", to show that names are
  // compared without regard to case.
  page.SetRecipients({"Bravo"}, {"bravo@example.com"});
  page.show();

  // Picker: OK without a check keeps it open; then all three are picked.
  WhenModal<CRecipientPicker>([](CRecipientPicker* picker) {
    EXPECT_EQ(picker->windowTitle(), "Email Recipient Account");
    ASSERT_EQ(picker->List()->GetItemCount(), 3);
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(picker->findChild<QPushButton*>("id1343"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please select a recipient account.");
    EXPECT_TRUE(picker->isVisible());
    // Checks bravo too, although the page already holds it, so the merge has a duplicate to skip.
    for (int row = 0; row < 3; ++row) picker->List()->SetCheck(row, true);
    QTest::mouseClick(picker->findChild<QPushButton*>("id1343"), Qt::LeftButton);
  });
  page.OnAddRecipient();
  // Two rows are added, not three: the existing "Bravo" keeps its spelling and the new names are
  // placed around it in alphabetical order.
  EXPECT_EQ(Names(page.List()), (QStringList{"alpha", "Bravo", "charlie"}));
  EXPECT_EQ(page.List()->GetItemText(2, 1), "charlie@example.com");

  // Cancel adds nothing.
  WhenModal<CRecipientPicker>([](CRecipientPicker* picker) {
    // Checked before the cancel, so that an unchanged page proves the checks were discarded with
    // the picker.
    picker->List()->SetCheck(0, true);
    picker->reject();
  });
  page.OnAddRecipient();
  EXPECT_EQ(page.List()->GetItemCount(), 3);

  // Remove: nothing selected is refused; a selected row goes after Yes.
  {
    // Two answers are queued in order: OK for the message about the missing selection, then Yes
    // for the question before removal.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kOk, MsgAnswer::kYes});
    page.List()->setCurrentItem(nullptr);
    page.OnRemove();
    EXPECT_EQ(boxes.shown().back().text, "Please select a recipient account to remove.");
    page.List()->setCurrentItem(page.List()->topLevelItem(1));
    page.OnRemove();
  }
  StringArray names;
  ASSERT_TRUE(page.GetRecipientNames(names));
  EXPECT_EQ(names, (StringArray{"alpha", "charlie"}));
  StringArray stored, descriptions, addresses;
  ASSERT_TRUE(Store().GetEmailRecipients(stored, descriptions, addresses));
  EXPECT_EQ(stored.size(), 3u);  // the address book is not touched
}

TEST_F(RuleAlertPagesTest, AddRecipientInThePickerReloadsAndKeepsTheChecks) {
  CTovikDlgRMARRecipientEmailAc picker;
  picker.show();
  // Row 1 is bravo; the checks on this row below show whether its mark survives each reload.
  picker.List()->SetCheck(1, true);
  // The add dialog is cancelled: same rows, same checks.
  WhenModal<CTovikDlgRECEMAILAdd>([](CTovikDlgRECEMAILAdd* dialog) { dialog->reject(); });
  picker.OnAddRecipient();
  ASSERT_EQ(picker.List()->GetItemCount(), 3);
  EXPECT_TRUE(picker.List()->GetCheck(1));
  // A new recipient comes in unchecked.
  WhenModal<CTovikDlgRECEMAILAdd>([](CTovikDlgRECEMAILAdd* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>("id1182"), "Delta");
    QTest::keyClicks(dialog->findChild<QLineEdit*>("id1184"), "delta@example.com");
    QTest::mouseClick(dialog->findChild<QPushButton*>("id1295"), Qt::LeftButton);
    // Closes the dialog if its OK was refused, since OnAddRecipient would not return otherwise.
    if (dialog->isVisible()) dialog->reject();
  });
  picker.OnAddRecipient();
  ASSERT_EQ(picker.List()->GetItemCount(), 4);
  EXPECT_TRUE(picker.List()->GetCheck(1));
  for (int row : {0, 2, 3}) EXPECT_FALSE(picker.List()->GetCheck(row)) << row;
  // Typed as "Delta" and listed as "delta". It sorts after the other three, so bravo is still on
  // row 1 and the check there can be tested by the same index.
  EXPECT_EQ(picker.List()->GetItemText(3, 0), "delta");
  guitest::SaveScreenshot(&picker, kShots, "recipient-picker");
}

TEST_F(RuleAlertPagesTest, AlertPaneAccountWindowsListTheStoredRecipients) {
  QWidget pane;
  // The pane gets its account window through this function object, so it must be set before it is
  // called.
  ASSERT_TRUE(AlertAccountWindows().email);
  QWidget* window = AlertAccountWindows().email(&pane);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), "CTovikStaticEmailAc");
  auto* list = window->findChild<CListCtrl*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Names(list), (QStringList{"alpha", "bravo", "charlie"}));
  // Ticking the select-all box has to check each row of the list at once.
  window->findChild<QCheckBox*>("idSelectAll")->setChecked(true);
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(list->GetCheck(row));
  CTovikTaskPanel panel;
  EXPECT_TRUE(panel.Create());
  EXPECT_NE(panel.EmailAccountWindow(), nullptr);
  // The pane as its groups show the accounts: e-mail open, the others collapsed.
  panel.resize(230, 420);
  panel.show();
  // Handles the pending layout and paint events, so the screenshot shows the panel at its new
  // size.
  QApplication::processEvents();
  guitest::SaveScreenshot(&panel, QStringLiteral(VARNEL_SCREENSHOT_DIR), "send_alert_through_pane");
}

}  // namespace
