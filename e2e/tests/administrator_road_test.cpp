// The administrator's road through the real settings console, over the
// installation scripts/demo sets up (central server and filer agent under
// their service hosts, the simulated filer, the mail server): a rule with an
// e-mail alert made in the add-rule wizard by mouse, moved to the first
// priority and sent to the agent with Update Agent, alerts for the filer's
// next matching delete with the central server never restarted; then Stop
// Auditing and Start Auditing succeed, and the console's status follows the
// agent.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWizard>

#include <filesystem>
#include <fstream>

#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "agent/RulesSet.h"
#include "demo/DemoSettings.h"
#include "e2e/tests/E2eTestSupport.h"
#include "gui/MessageBoxHelper.h"
#include "gui/TasksPane.h"
#include "gui/testing/NextModal.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/AgentUpdateWizard.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "gui/CheckListCtrl.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace std::chrono_literals;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kRoadRule = "Road watch";

// A press and release of the left button at the widget's centre (or at `at`).
void ClickAt(QWidget* widget, QPoint at = QPoint()) {
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
  ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
  if (at.isNull()) at = widget->rect().center();
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

template <class T>
T* Child(QWidget* parent, const QString& name) {
  return parent == nullptr ? nullptr : parent->findChild<T*>(name);
}

// Chooses the entry `text` with the keyboard, as a user steps through a
// closed combo box (a popup list is not reliably clicked offscreen).
void PickInCombo(QComboBox* combo, const QString& text) {
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->findText(text), 0) << text.toStdString();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < combo->count() && combo->currentText() != text; ++i) QTest::keyClick(combo, Qt::Key_Down);
  ASSERT_EQ(combo->currentText(), text);
}

// Clicks the tree item `text` of the console's settings tree.
void ClickTreeItem(QWidget* frame, const QString& text) {
  for (QTreeWidget* tree : frame->findChildren<QTreeWidget*>()) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) continue;
    tree->scrollToItem(found.front());
    ClickAt(tree->viewport(), tree->visualItemRect(found.front()).center());
    return;
  }
  FAIL() << "no tree item " << text.toStdString();
}

// The Agent Management pane's tasks, in their order.
enum AgentTask { kRefreshAgent, kInstallAgent, kUninstallAgent, kStartAuditing, kStopAuditing, kUpdateAgent };

// Clicks a task of the File Servers view's Agent Management pane.
void ClickAgentTask(QWidget* frame, AgentTask task) {
  QWidget* pane = frame->findChild<QWidget*>("CDlgFileServerManagement");
  ASSERT_NE(pane, nullptr);
  CTasksPane* tasks = pane->findChild<CTasksPane*>();
  ASSERT_NE(tasks, nullptr);
  const QRect rect = tasks->GetTaskRect(0, task);
  ASSERT_FALSE(rect.isEmpty()) << task;
  ClickAt(tasks, rect.center());
}

// The Agent Management pane's field `id` (1478 agent status, 1479 audit status).
QString AgentField(QWidget* frame, int id) {
  QWidget* pane = frame->findChild<QWidget*>("CDlgFileServerManagement");
  auto* edit = pane == nullptr ? nullptr : pane->findChild<QLineEdit*>(QString("id%1").arg(id));
  return edit == nullptr ? QString() : edit->text();
}

// The wizard's button, pressed with the mouse once it is enabled.
void Press(QWizard* sheet, QWizard::WizardButton which) {
  QAbstractButton* button = sheet->button(which);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, 180000))
      << button->text().toStdString();
  ClickAt(button);
}

// The rule names of the console's rule-priority order for the filer.
std::vector<std::string> RulesByPriority(CSettingDBManagement& store) {
  StringArray columns[1];
  store.ReadColumns(
      "SELECT r.Rule_Name FROM Settings_Rule_InfoStatus s JOIN Settings_RulesManagement r ON r.Rules_ID = s.Rule_ID "
      "WHERE s.Host_Name = ? ORDER BY s.Priority",
      columns, {std::string("127.0.0.1")});
  return columns[0];
}

class AdministratorRoadTest : public ::testing::Test {
 protected:
  static std::string GoFile() {
    return (fs::temp_directory_path() / ("varnel-road-go-" + std::to_string(::getpid()))).string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(GoFile(), ec);
  }
};

TEST_F(AdministratorRoadTest, RuleMadeInTheWindowAlertsWithoutServerRestartAndAuditingStopsAndStarts) {
  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("wait-register 1");
  // The filer screens the road's delete once the console has done its part.
  script.Line("wait-file " + GoFile() + " 900");
  script.Screen("delete", "\\vol\\vol0\\finance\\road.xlsx", kBob, true, true);
  script.Line("wait-complete");
  Installation system({"", script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();

  guitest::App();
  InstallSettingsConsoleStartup();
  std::unique_ptr<SettingsConsoleWindow> window = StartSettingsConsoleWindow();
  CMainFrame& frame = window->frame;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  guitest::SaveScreenshot(&frame, kShots, "road-console-start");
  ClickTreeItem(&frame, "File Servers");
  QTest::qWait(100);
  ASSERT_EQ(CurrentFileServer(), QString("127.0.0.1"));
  guitest::SaveScreenshot(&frame, kShots, "road-file-servers");
  CSettingDBManagement& store = frame.Store();

  // The add-rule wizard from the Rule Management pane's "+": every user's
  // changes by the demo's policy, alerting by e-mail with the demo's query.
  bool finished = false;
  bool recipientByKeyboard = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* sheet = dynamic_cast<CAddWizardSheet*>(w);
    ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
    auto* name = Child<QLineEdit>(sheet->first, "id32800");
    ClickAt(name);
    QTest::keyClicks(name, kRoadRule);
    guitest::SaveScreenshot(sheet, kShots, "road-rule-wizard-1");
    Press(sheet, QWizard::NextButton);
    ASSERT_EQ(sheet->currentPage(), sheet->policyPage);
    PickInCombo(Child<QComboBox>(sheet->policyPage, "id1255"), kDemoPolicy);
    guitest::SaveScreenshot(sheet, kShots, "road-rule-wizard-2");
    Press(sheet, QWizard::NextButton);
    ASSERT_EQ(sheet->currentPage(), sheet->usersPage);
    guitest::SaveScreenshot(sheet, kShots, "road-rule-wizard-3");
    Press(sheet, QWizard::NextButton);
    ASSERT_EQ(sheet->currentPage(), sheet->alertPage);
    ClickAt(Child<QCheckBox>(sheet->alertPage, "id1256"));
    PickInCombo(Child<QComboBox>(sheet->alertPage, "id1257"), kDemoQuery);
    // Add Recipient on the e-mail page; the picker's header box checks every
    // row (the demo has one e-mail recipient).
    CRuleAlertPage* email = sheet->alertPage->AlertTabs().email;
    QPushButton* add = nullptr;
    for (QPushButton* b : email->findChildren<QPushButton*>())
      if (b->text() == "Add Recipient") add = b;
    ASSERT_NE(add, nullptr);
    bool picked = false;
    guitest::OnNextModal([&](QWidget* p) {
      auto* picker = dynamic_cast<CRecipientPicker*>(p);
      ASSERT_NE(picker, nullptr) << p->metaObject()->className();
      QHeaderView* header = picker->List()->header();
      ClickAt(header->viewport(), QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
      guitest::SaveScreenshot(picker, kShots, "road-rule-wizard-recipients");
      ClickAt(Child<QPushButton>(picker, "id1343"));
      picked = !picker->isVisible();
      if (picker->isVisible()) picker->reject();
    });
    ClickAt(add);
    if (!picked) {
      // A dead mouse click on the alert page's buttons: the keyboard works.
      recipientByKeyboard = true;
      add->setFocus();
      QTest::keyClick(add, Qt::Key_Space);
    }
    ASSERT_TRUE(picked);
    ASSERT_EQ(email->List()->GetItemCount(), 1);
    guitest::SaveScreenshot(sheet, kShots, "road-rule-wizard-4");
    ScopedMessageBoxAnswers boxes;
    Press(sheet, QWizard::FinishButton);
    for (const auto& shown : boxes.shown()) ADD_FAILURE() << shown.text.toStdString();
    finished = sheet->result() == QDialog::Accepted;
    if (sheet->isVisible()) sheet->reject();
  });
  QWidget* rulePane = frame.findChild<QWidget*>("CDlgRuleManagement");
  ASSERT_NE(rulePane, nullptr);
  ClickAt(Child<QPushButton>(rulePane, "id576"));
  ASSERT_TRUE(finished);
  if (recipientByKeyboard) std::printf("[ road ] Add Recipient answered the keyboard, not the mouse\n");
  ASSERT_EQ(RulesByPriority(store), (std::vector<std::string>{kDemoRule, kRoadRule}));

  // Priority 1 through the pane's Set Priority: the new rule's arrow up.
  bool prioritised = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* grid = w->findChild<CTovikGridBase*>("id100");
    ASSERT_NE(grid, nullptr) << w->metaObject()->className();
    ASSERT_EQ(grid->GetRowCount(), 2);
    ASSERT_EQ(grid->GetRow(1)->text(2), QString(kRoadRule));
    for (int column : {0, 1}) {
      if (grid->GetRow(0)->text(2) == kRoadRule) break;
      const QRect cell = grid->GetCellRect(grid->GetRow(1), column);
      ClickAt(grid->viewport(), cell.center());
    }
    EXPECT_EQ(grid->GetRow(0)->text(2), QString(kRoadRule));
    guitest::SaveScreenshot(w, kShots, "road-set-priority");
    ClickAt(Child<QPushButton>(w, "IDOK"));
    prioritised = !w->isVisible();
  });
  ClickAt(Child<QPushButton>(rulePane, "id1503"));
  ASSERT_TRUE(prioritised);
  ASSERT_EQ(RulesByPriority(store), (std::vector<std::string>{kRoadRule, kDemoRule}));

  // Update Agent: the filer ticked, Next runs the update, Finish.
  const std::string sett = system.AgentFolder() + "/Sett.ndr";
  std::error_code ec;
  const auto settBefore = fs::last_write_time(sett, ec);
  const int registrationsBefore = system.Journal().registrations;
  bool updated = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* sheet = dynamic_cast<CPropSheetAgentUpdate*>(w);
    ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
    guitest::SaveScreenshot(sheet, kShots, "road-update-agent-1");
    Press(sheet, QWizard::NextButton);
    Press(sheet, QWizard::FinishButton);  // enabled once the run has ended
    guitest::SaveScreenshot(sheet, kShots, "road-update-agent-2");
    updated = !sheet->isVisible();
    if (sheet->isVisible()) sheet->reject();
  }, 60000);
  ClickAgentTask(&frame, kUpdateAgent);
  ASSERT_TRUE(updated);
  EXPECT_NE(fs::last_write_time(sett, ec), settBefore) << "Sett.ndr was not rewritten";
  // The agent restarts with the new rule set and registers with the filer again.
  ASSERT_TRUE(WaitUntil([&] { return system.Journal().registrations > registrationsBefore; }, 120s))
      << system.Diagnostics();

  // The agent's rule set now holds the new rule first, and it keeps the
  // road's delete under that rule.
  std::string roadRuleId;
  {
    StringArray ids[1];
    ASSERT_TRUE(store.ReadColumns("SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = ?", ids,
                                  {std::string(kRoadRule)}));
    ASSERT_EQ(ids[0].size(), 1u);
    roadRuleId = ids[0][0];
    CRulesSet set;
    ASSERT_EQ(LoadRuleSetFile(sett, set).status, RuleSetLoadStatus::kLoaded);
    ST_EVENT_INFO e;
    e.userName = kBob;
    e.operation = EventOperation::kDelete;
    e.path = "\\\\127.0.0.1\\vol\\vol0\\finance\\road.xlsx";
    e.processName = "system";
    const RuleVerdict verdict = EvaluateRuleSet(set, e, 10 * 3600);
    EXPECT_TRUE(verdict.kept);
    EXPECT_EQ(verdict.ruleId, roadRuleId);
  }
  // The update copies Sett.ndr after the restart its account rewrite causes;
  // the agent takes it at its next rule reload (every second here).
  QTest::qWait(3000);
  // The filer's matching delete: the new rule keeps it first and alerts,
  // the central server still the one that started with the installation.
  const pid_t server = system.ServerPid();
  ASSERT_GT(server, 0);
  std::ofstream(GoFile()) << "go\n";
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& m : AlertMails(system))
          if (m.find(std::string("Rule Name: ") + kRoadRule) != std::string::npos) return true;
        return false;
      },
      120s))
      << [&] {
           std::string text;
           for (const std::string& m : AlertMails(system)) text += "\n--- mail\n" + m;
           return text;
         }()
      << system.Diagnostics();
  EXPECT_EQ(system.ServerPid(), server) << "the central server was restarted";

  // Stop Auditing, then Start Auditing, from the same pane.
  auto runAgentWizard = [&](AgentTask task, const char* shot) {
    bool ran = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* sheet = dynamic_cast<CProSheetAgentInstall*>(w);
      ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
      for (int step = 0; step < 5 && sheet->currentPage() != sheet->m_pageStatus; ++step) {
        guitest::SaveScreenshot(sheet, kShots, QString("%1-%2").arg(shot).arg(step));
        Press(sheet, QWizard::NextButton);
      }
      ASSERT_EQ(sheet->currentPage(), sheet->m_pageStatus);
      auto* status = dynamic_cast<CTovikPageAgentInstallStatus*>(sheet->m_pageStatus);
      ASSERT_NE(status, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !status->IsRunning(); }, 180000));
      QTest::qWait(100);
      guitest::SaveScreenshot(sheet, kShots, QString("%1-status").arg(shot));
      for (int row = 0; row < status->List()->rowCount(); ++row) {
        EXPECT_EQ(status->List()->item(row, 2)->text().toStdString(), "The operation completed successfully.")
            << status->List()->item(row, 1)->text().toStdString();
      }
      Press(sheet, QWizard::FinishButton);
      ran = !sheet->isVisible();
      if (sheet->isVisible()) static_cast<QDialog*>(sheet)->done(QDialog::Rejected);
    }, 60000);
    ClickAgentTask(&frame, task);
    EXPECT_TRUE(ran) << shot;
  };
  runAgentWizard(kStopAuditing, "road-stop-auditing");
  EXPECT_TRUE(QTest::qWaitFor([&] { return AgentField(&frame, 1479) == "Auditing Stopped"; }, 10000))
      << AgentField(&frame, 1478).toStdString() << " / " << AgentField(&frame, 1479).toStdString();
  EXPECT_TRUE(WaitUntil([&] { return system.AgentPid() < 0; }, 60s)) << "the agent still runs";
  runAgentWizard(kStartAuditing, "road-start-auditing");
  EXPECT_TRUE(QTest::qWaitFor([&] { return AgentField(&frame, 1479) == "Auditing Started"; }, 10000))
      << AgentField(&frame, 1478).toStdString() << " / " << AgentField(&frame, 1479).toStdString();
  EXPECT_TRUE(WaitUntil([&] { return system.AgentPid() > 0; }, 60s)) << "the agent does not run";
  EXPECT_EQ(AgentField(&frame, 1478), "Installed");
  guitest::SaveScreenshot(&frame, kShots, "road-console-end");

}

}  // namespace
