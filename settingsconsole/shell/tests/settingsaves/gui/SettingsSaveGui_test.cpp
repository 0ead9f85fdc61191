// On the real main window: the Advanced Settings dialog (what the edit lets
// through, what OK stores, and that the console's own audit-database
// connection stays on the current file server while every file server's
// audit database gets the time gap) and a rule saved from the Configure
// Database view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../TimeGapDatabase.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/gui/DlgAdvanceSettings.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

class SettingsSaveGuiTest : public ShellGuiTest {};

// A confirmed rule dialog as the rule editor hands it over.
class RuleDialog : public console::ISettingsDialog {
 public:
  explicit RuleDialog(ST_RULE_INFO rule) : rule_(std::move(rule)) {}
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return console::RuleDialogValues{rule_, ""}; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override { return console::kIdOk; }

 private:
  ST_RULE_INFO rule_;
  int modify_ = 0;
};

TEST_F(SettingsSaveGuiTest, RuleSavedFromTheConfigureDatabaseViewShowsInItsRuleGrid) {
  AddHost("fs1");
  SetCurrentFileServer("fs1");
  frame_->OnSelectView(1);
  ST_RULE_INFO rule;
  rule.ruleName = "Watch Payroll";
  rule.fileServers = "fs1";
  rule.usersMode = 2;
  RuleDialog dialog(rule);
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(SendUserMessage(frame_.get(), 20, console::okid::kRule,
                            reinterpret_cast<std::intptr_t>(static_cast<console::ISettingsDialog*>(&dialog))),
            1);
  EXPECT_TRUE(boxes.shown().empty());
  auto* grid = frame_->HandlerView()->View(1)->findChild<CTovikNonExpIconicBtnGrid*>();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetRowCount(), 1);
  QStringList texts;
  ASSERT_TRUE(grid->GetRowTexts(texts, 0));
  EXPECT_EQ(texts.value(4), "watch payroll");
}

TEST_F(SettingsSaveGuiTest, GapIsKeptInRangeAndOkWritesItToEveryAuditDatabase) {
  VARNEL_REQUIRE_PG();
  TimeGapDatabase current, other;
  ASSERT_TRUE(current.ready()) << current.error();
  ASSERT_TRUE(other.ready()) << other.error();
  AddHost("fs1");
  AddHost("fs2");  // no audit-database settings: left out
  AddHost("fs3");
  ASSERT_TRUE(AuditDbInfoFile("fs1").WriteConnection(current.Connection()));
  ASSERT_TRUE(AuditDbInfoFile("fs3").WriteConnection(other.Connection()));
  // fs4's database is gone: its error is shown and the others are written.
  AddHost("fs4");
  ASSERT_TRUE(AuditDbInfoFile("fs4").WriteConnection({TimeGapDatabase::Server(), "vtg_gone", "", "", "0"}));
  SetCurrentFileServer("fs1");
  ASSERT_EQ(frame_->OnAuditDbConnect(0), 1);
  ASSERT_TRUE(frame_->AuditDbConnected());
  ASSERT_EQ(SessionsOn(current.name()), 1);

  ScopedMessageBoxAnswers boxes;
  bool filled = false;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<CTovikDlgAdvanceSettings*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>("id1419");
    auto* mode = dialog->findChild<QCheckBox*>("id1421");
    auto* ok = dialog->findChild<QPushButton*>("id1422");
    ASSERT_TRUE(edit && mode && ok);
    // No time gap stored yet: 10 seconds; the mode as the overview stored it.
    EXPECT_EQ(edit->text(), "10");
    EXPECT_EQ(mode->isChecked(), console::ReadProductRegistryValue("Rename-Delete") == "1");
    guitest::SaveScreenshot(dialog, kShots, "advanced-settings");

    edit->clear();
    QTest::keyClicks(edit, "250");
    EXPECT_EQ(edit->text(), "1");
    QTest::keyClicks(edit, "x");  // digits only
    EXPECT_EQ(edit->text(), "1");

    edit->setText("0");
    ok->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(console::ReadProductRegistryValue("Duplicate Entry"), "");

    edit->setText("007");
    mode->setChecked(false);
    ok->click();
    filled = true;
  });
  frame_->Hub().OnViewCommand(1, 325);
  ASSERT_TRUE(filled);

  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "Please enter value between 1 to 100.");
  EXPECT_EQ(boxes.shown()[0].caption, "Advance Settings");
  EXPECT_TRUE(boxes.shown()[1].text.contains("vtg_gone")) << boxes.shown()[1].text.toStdString();
  EXPECT_EQ(boxes.shown()[1].caption, kConsoleTitle);
  EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  EXPECT_EQ(console::ReadProductRegistryValue("Duplicate Entry"), "7");
  EXPECT_EQ(console::ReadProductRegistryValue("Rename-Delete"), "0");
  EXPECT_EQ(current.TimeGaps(), "7");
  EXPECT_EQ(other.TimeGaps(), "7");
  // The console's connection is still the one on the current file server's
  // database; the writer's connections are gone.
  EXPECT_TRUE(frame_->AuditDbConnected());
  EXPECT_EQ(SessionsOn(current.name()), 1);
  EXPECT_EQ(SessionsOn(other.name()), 0);
  // The save hub's 1422 had the Configure Database view show the new values.
  QWidget* overview = frame_->HandlerView()->View(1);
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->findChild<QLineEdit*>("id323")->text(), "7");
  EXPECT_EQ(overview->findChild<QLineEdit*>("id324")->text(), "OFF");

  // Opened again, the dialog shows what was stored.
  guitest::OnNextModal([&](QWidget* modal) {
    EXPECT_EQ(modal->findChild<QLineEdit*>("id1419")->text(), "7");
    EXPECT_FALSE(modal->findChild<QCheckBox*>("id1421")->isChecked());
    modal->findChild<QPushButton*>("IDCANCEL")->click();
  });
  frame_->Hub().OnViewCommand(1, 325);
}

}  // namespace
