// The administrator's road through the real settings console, over the
// installation scripts/demo sets up (central server and filer agent under
// their service hosts, the simulated filer, the mail server): a rule with an
// e-mail alert made in the add-rule wizard by mouse, moved to the first
// priority and sent to the agent with Update Agent, alerts for the filer's
// next matching delete with the central server never restarted; then Stop
// Auditing and Start Auditing succeed, and the console's status follows the
// agent. And the road a new user takes from Audit Rules: a rule with a policy
// and a query made inside the wizard lands behind the demo's rule, so the
// filer's delete goes to the demo's rule and is not alerted; raised to the
// first place and sent to the agent, the next delete is alerted, the central
// server never restarted.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QTableWidget>
#include <QTest>
#include <QTabBar>
#include <QTreeWidget>
#include <QWizard>

#include <filesystem>
#include <fstream>

#include "agent/FpolicyServer.h"
#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "agent/RulesSet.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/IniFile.h"
#include "demo/DemoSettings.h"
#include "e2e/testing/PgLocalCluster.h"
#include "e2e/tests/E2eTestSupport.h"
#include "gui/MessageBoxHelper.h"
#include "gui/TasksPane.h"
#include "gui/testing/NextModal.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/service/ProcessTable.h"
#include "platform/service/testing/ServiceTesting.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/AgentUpdateWizard.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/agents/tests/e2e/ThisMachineAgentSystem.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "gui/CheckComboBox.h"
#include "gui/CheckListCtrl.h"
#include "gui/ListCtrl.h"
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

// Steps down to the combo's entry `text` that opens an editor: exactly as
// many key presses as it takes, so the editor opens once (it refills the
// combo and selects what it made).
void OpenFromCombo(QComboBox* combo, const QString& text) {
  ASSERT_NE(combo, nullptr);
  const int target = combo->findText(text);
  ASSERT_GT(target, 0) << text.toStdString();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < target; ++i) QTest::keyClick(combo, Qt::Key_Down);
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

// Ticks or clears the row `text` of a check list: a click on its box, else
// the space bar on the row.
void SetListCheck(CListCtrl* list, const QString& text, bool checked) {
  ASSERT_NE(list, nullptr);
  const auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << text.toStdString();
  const int row = list->indexOfTopLevelItem(found.front());
  if (list->GetCheck(row) == checked) return;
  const QRect rect = list->visualItemRect(found.front());
  ClickAt(list->viewport(), QPoint(rect.left() + 10, rect.center().y()));
  if (list->GetCheck(row) != checked) {
    list->setFocus();
    list->setCurrentItem(found.front());
    QTest::keyClick(list, Qt::Key_Space);
  }
  ASSERT_EQ(list->GetCheck(row), checked) << text.toStdString();
}


// The mails whose subject is `subject` and that name the rule.
std::vector<std::string> RuleMails(const Installation& system, const std::string& subject, const std::string& rule) {
  std::vector<std::string> out;
  for (const std::string& m : system.Mails()) {
    if (m.find("Subject: " + subject) != std::string::npos && m.find("Rule Name: " + rule) != std::string::npos)
      out.push_back(m);
  }
  return out;
}

// Whether the audit database holds an event on the filer path (\vol\...).
bool IsStored(const Installation& system, const std::string& filerPath) {
  std::vector<StoredEvent> stored;
  if (!system.StoredEvents(stored)) return false;
  for (const StoredEvent& e : stored)
    if (e.FilerPath() == filerPath) return true;
  return false;
}

fs::file_time_type MarkerTime(const Installation& system) {
  std::error_code ec;
  return fs::last_write_time(system.Root() + "/VarnelzyrAlert.nuc", ec);
}

// The rule names of the console's rule-priority order for the filer `host`.
std::vector<std::string> RulesByPriority(CSettingDBManagement& store, const std::string& host = "127.0.0.1") {
  StringArray columns[1];
  store.ReadColumns(
      "SELECT r.Rule_Name FROM Settings_Rule_InfoStatus s JOIN Settings_RulesManagement r ON r.Rules_ID = s.Rule_ID "
      "WHERE s.Host_Name = ? ORDER BY s.Priority",
      columns, {host});
  return columns[0];
}

// Add Recipient on the wizard's e-mail page; the picker's header box checks
// every row (the demo has one e-mail recipient). A dead mouse click on the
// alert page's button is answered by the keyboard (`byKeyboard` says so).
void AddEveryEmailRecipient(CAddWizardSheet* sheet, bool& byKeyboard) {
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
    byKeyboard = true;
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
  }
  ASSERT_TRUE(picked);
  ASSERT_EQ(email->List()->GetItemCount(), 1);
}

// The File Servers view's Rule Management pane: Set Priority, the second
// rule's arrows until it is the first, OK.
void RaiseSecondRuleToFirst(QWidget* frame, const QString& rule, const QString& shot) {
  QWidget* pane = frame->findChild<QWidget*>("CDlgRuleManagement");
  ASSERT_NE(pane, nullptr);
  bool prioritised = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* grid = w->findChild<CTovikGridBase*>("id100");
    ASSERT_NE(grid, nullptr) << w->metaObject()->className();
    ASSERT_EQ(grid->GetRowCount(), 2);
    ASSERT_EQ(grid->GetRow(1)->text(2), rule);
    for (int column : {0, 1}) {
      if (grid->GetRow(0)->text(2) == rule) break;
      const QRect cell = grid->GetCellRect(grid->GetRow(1), column);
      ClickAt(grid->viewport(), cell.center());
    }
    EXPECT_EQ(grid->GetRow(0)->text(2), rule);
    guitest::SaveScreenshot(w, kShots, shot);
    ClickAt(Child<QPushButton>(w, "IDOK"));
    prioritised = !w->isVisible();
  });
  ClickAt(Child<QPushButton>(pane, "id1503"));
  ASSERT_TRUE(prioritised);
}

// Update Agent from the File Servers view's Agent Management pane: the
// filer ticked, Next runs the update, Finish. The agent restarts with the
// new rule set and registers with the filer again.
void RunUpdateAgent(QWidget* frame, Installation& system, const QString& shot) {
  const std::string sett = system.AgentFolder() + "/Sett.ndr";
  std::error_code ec;
  const auto settBefore = fs::last_write_time(sett, ec);
  const int registrationsBefore = system.Journal().registrations;
  bool updated = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* sheet = dynamic_cast<CPropSheetAgentUpdate*>(w);
    ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
    guitest::SaveScreenshot(sheet, kShots, shot + "-1");
    Press(sheet, QWizard::NextButton);
    Press(sheet, QWizard::FinishButton);  // enabled once the run has ended
    guitest::SaveScreenshot(sheet, kShots, shot + "-2");
    updated = !sheet->isVisible();
    if (sheet->isVisible()) sheet->reject();
  }, 60000);
  ClickAgentTask(frame, kUpdateAgent);
  ASSERT_TRUE(updated);
  EXPECT_NE(fs::last_write_time(sett, ec), settBefore) << "Sett.ndr was not rewritten";
  ASSERT_TRUE(WaitUntil([&] { return system.Journal().registrations > registrationsBefore; }, 120s))
      << system.Diagnostics();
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
    AddEveryEmailRecipient(sheet, recipientByKeyboard);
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
  RaiseSecondRuleToFirst(&frame, kRoadRule, "road-set-priority");
  if (HasFatalFailure()) return;
  ASSERT_EQ(RulesByPriority(store), (std::vector<std::string>{kRoadRule, kDemoRule}));

  RunUpdateAgent(&frame, system, "road-update-agent");
  if (HasFatalFailure()) return;
  const std::string sett = system.AgentFolder() + "/Sett.ndr";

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

namespace {

constexpr const char* kProjectsRule = "Projects deletions";
constexpr const char* kProjectsSubject = "File deleted in projects";

std::string GoFileOf(int step) {
  return (fs::temp_directory_path() / ("varnel-follow-go-" + std::to_string(::getpid()) + "-" + std::to_string(step)))
      .string();
}

// A second filer beside the demo's, on another loopback address: its FPolicy
// side and its management interface (on the port the console reaches every
// filer's, which the demo's filer holds on 127.0.0.1), its certificate
// trusted and its FPolicy port entered in the console's info file.
struct SecondFiler {
  static constexpr const char* kAddress = "127.0.0.2";
  static constexpr const char* kFolder = "127002";

  SecondFiler(const std::string& root, const std::string& script) : journalPath(root + "/filer2-journal.txt") {
    fs::create_directories(root + "/filer2");
    cert = platform::ontapi::testing::MakeTestCertificate(root + "/filer2");
    uint32_t ontapiPort = 0;
    if (!cert.ok() || !platform::registry::ReadDword(kOntapiSettingsKey, kOntapiPortValue, ontapiPort)) return;
    password = e2etest::RandomPassword();
    ontapi = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert.certFile, cert.keyFile,
        std::vector<std::string>{"--user", "vsadmin", "--password", password, "--listen", kAddress, "--port",
                                 std::to_string(ontapiPort)});
    const std::string scriptPath = root + "/filer2/script.txt";
    std::ofstream(scriptPath, std::ios::binary) << script;
    fpolicy = std::make_unique<filerpeer::testing::FilerPeerProcess>(
        filerpeer::testing::FilerPeerProcess::Options{scriptPath, journalPath, "FAS02", 0, 0, kAddress});
    const std::string apps = platform::paths::NetAppsFolder() + "/" + kFolder;
    fs::create_directories(apps);
    std::error_code ec;
    fs::copy_file(cert.certFile, apps + "/" + kFilerCertFile, fs::copy_options::overwrite_existing, ec);
    if (fpolicy->running()) {
      CIniFile ini(ConsoleFilerAgentInfoPath(kAddress), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kAddress, kFpolicyPortKey, std::to_string(fpolicy->port()));
      saved = ini.Save() && !ec;
    }
  }
  bool running() const { return saved && ontapi && ontapi->running() && fpolicy && fpolicy->running(); }
  FilerJournal Journal() const { return FilerJournal::Read(journalPath); }

  std::string journalPath;
  platform::ontapi::testing::TestCertificate cert;
  std::string password;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> fpolicy;
  bool saved = false;
};

// Types `text` into the edit as a user does: a click, everything selected, typed over.
void TypeInto(QLineEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  ClickAt(edit);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
  ASSERT_EQ(edit->text(), text);
}

// On the option's circle: a click beyond its label does not hit a radio button.
void ClickOption(QRadioButton* option) {
  ASSERT_NE(option, nullptr);
  ClickAt(option, QPoint(6, option->height() / 2));
  ASSERT_TRUE(option->isChecked()) << option->text().toStdString();
}

class AlertsFollowRuleChangesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    for (int step = 1; step <= 2; ++step) fs::remove(GoFileOf(step), ec);
  }

  // Add File Server from the toolbar for the second filer, this machine its
  // agent system under the running user's account, the demo's audit
  // database selected; the console's offer of a rule is taken and the
  // demo's rule applied with "Use existing rule". Returns the texts of the
  // messages shown along the way.
  void AddSecondFiler(CMainFrame& frame, const Installation& system, const SecondFiler& filer,
                      const std::string& agentUser, const std::string& agentPassword,
                      std::vector<std::string>& shown) {
    const QString pgServer = QString::fromStdString(EnvFileValue(std::getenv("VARNEL_PG_ENV"), "VARNEL_PG_SOCKET_DIR") +
                                                    ":" + EnvFileValue(std::getenv("VARNEL_PG_ENV"), "VARNEL_PG_PORT"));
    bool installed = false, applied = false;
    std::vector<std::pair<QString, QString>> rows;
    guitest::OnNextModal([&](QWidget* modal) {
      auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
      ASSERT_NE(sheet, nullptr) << modal->metaObject()->className();
      const e2etest::CloseWhenLeft close(sheet);
      auto* add = dynamic_cast<CAddFileServerPage*>(sheet->m_pageAddFileServer);
      ASSERT_NE(add, nullptr);
      ASSERT_EQ(sheet->currentPage(), add);
      TypeInto(add->ServerEdit(), SecondFiler::kAddress);
      TypeInto(add->UserEdit(), "FAS02\\vsadmin");
      TypeInto(add->PasswordEdit(), QString::fromStdString(filer.password));
      guitest::SaveScreenshot(sheet, kShots, "follow-add-filer-1");
      auto next = [&](std::vector<MsgAnswer> answers = {}) {
        ScopedMessageBoxAnswers boxes(std::move(answers));
        Press(sheet, QWizard::NextButton);
        QTest::qWait(30);
        for (const auto& b : boxes.shown()) shown.push_back(b.text.toStdString());
      };
      next();
      // The audit database: the demo's, on the same cluster.
      CDatabasePage* db = sheet->m_pageDatabase;
      ASSERT_EQ(sheet->currentPage(), db) << (shown.empty() ? "" : shown.back());
      TypeInto(Child<QComboBox>(db, "id1451")->lineEdit(), pgServer);
      ClickOption(Child<QRadioButton>(db, "id1452"));
      ClickOption(Child<QRadioButton>(db, "id1460"));
      TypeInto(Child<QComboBox>(db, "id1456")->lineEdit(), QString::fromStdString(system.Database()));
      guitest::SaveScreenshot(sheet, kShots, "follow-add-filer-2");
      next();
      // The filer agent page: this machine under the running user's account.
      auto* agent = dynamic_cast<CNetAgentPage*>(sheet->m_pageNetAgent);
      ASSERT_NE(agent, nullptr);
      ASSERT_EQ(sheet->currentPage(), agent) << (shown.empty() ? "" : shown.back());
      EXPECT_TRUE(agent->AutoChange()->isChecked());
      TypeInto(agent->AgentServerEdit(), "localhost");
      TypeInto(agent->UserEdit(), QString::fromStdString(agentUser));
      TypeInto(agent->PasswordEdit(), QString::fromStdString(agentPassword));
      guitest::SaveScreenshot(sheet, kShots, "follow-add-filer-3");
      next({MsgAnswer::kYes});
      auto* status = dynamic_cast<CTovikPageAgentInstallStatus*>(sheet->m_pageStatus);
      ASSERT_NE(status, nullptr);
      ASSERT_EQ(sheet->currentPage(), status) << (shown.empty() ? "" : shown.back());
      ASSERT_TRUE(QTest::qWaitFor([&] { return !status->IsRunning(); }, 180000));
      QTest::qWait(50);
      for (int row = 0; row < status->List()->rowCount(); ++row)
        rows.emplace_back(status->List()->item(row, 1)->text(), status->List()->item(row, 2)->text());
      guitest::SaveScreenshot(sheet, kShots, "follow-add-filer-status");
      // Once this wizard has closed, the console offers a rule for the new
      // server: the add-rule wizard's "Use existing rule", the demo's rule.
      guitest::OnNextModal([&](QWidget* w) {
        auto* rule = dynamic_cast<CAddWizardSheet*>(w);
        ASSERT_NE(rule, nullptr) << w->metaObject()->className();
        ClickOption(Child<QRadioButton>(rule->first, "id1452"));
        PickInCombo(Child<QComboBox>(rule->first, "id1454"), kDemoRule);
        guitest::SaveScreenshot(rule, kShots, "follow-add-filer-rule");
        ScopedMessageBoxAnswers boxes;
        Press(rule, QWizard::FinishButton);
        for (const auto& b : boxes.shown()) shown.push_back(b.text.toStdString());
        applied = rule->result() == QDialog::Accepted;
        if (rule->isVisible()) rule->reject();
      }, 60000);
      Press(sheet, QWizard::FinishButton);
      installed = !sheet->isVisible();
    }, 60000);
    // The offer of a rule for the new server is taken.
    ScopedMessageBoxAnswers offer({MsgAnswer::kYes});
    guitest::OnNextMenu([](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, "NetApp Filer")); });
    auto* button = frame.findChild<QToolButton*>("id32834");
    ASSERT_NE(button, nullptr);
    ClickAt(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 60000)) << "installed: " << installed;
    for (const auto& b : offer.shown()) shown.push_back(b.text.toStdString());
    ASSERT_TRUE(installed);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first.toStdString(), std::string("Installing Agent for ") + SecondFiler::kAddress);
    EXPECT_EQ(rows[0].second.toStdString(), "The operation completed successfully.");
  }

  // Update Agent; the agent takes the copied rule set at its next rule
  // reload (every second here).
  void UpdateAgent(CMainFrame& frame, Installation& system, const char* shot) {
    ClickTreeItem(&frame, "File Servers");
    RunUpdateAgent(&frame, system, shot);
    QTest::qWait(3000);
  }

  // One condition through the builder's Add: the field clicked, the
  // operator and the event picked with the keyboard, a value typed.
  void AddCondition(QWidget* builder, const QString& field, const QString& op, const QString& value) {
    bool added = false;
    guitest::OnNextModal([&](QWidget* dialog) {
      auto* fields = Child<QListWidget>(dialog, "id1161");
      ASSERT_NE(fields, nullptr) << dialog->metaObject()->className();
      const auto found = fields->findItems(field, Qt::MatchExactly);
      ASSERT_FALSE(found.isEmpty()) << field.toStdString();
      fields->scrollToItem(found.front());
      ClickAt(fields->viewport(), fields->visualItemRect(found.front()).center());
      PickInCombo(Child<QComboBox>(dialog, "id1162"), op);
      auto* events = Child<QComboBox>(dialog, "id1434");
      if (events != nullptr && events->isVisible()) {
        PickInCombo(events, value);
      } else {
        auto* edit = Child<QLineEdit>(dialog, "id1163");
        ClickAt(edit);
        QTest::keyClicks(edit, value);
      }
      ClickAt(Child<QPushButton>(dialog, "id1329"));
      added = !dialog->isVisible();
      if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    ClickAt(Child<QPushButton>(builder, "id1150"));
    ASSERT_TRUE(added) << field.toStdString();
  }

  // The policy editor that the wizard's "Create new policy" opens: the
  // directory "projects" entered by hand and only File Delete of the events.
  void FillNewPolicy(QWidget* dialog) {
    auto* name = Child<QLineEdit>(dialog, "id1194");
    ClickAt(name);
    QTest::keyClicks(name, "Projects");
    auto* kinds = Child<QComboBox>(dialog, "id1434");
    QPushButton* add = Child<QPushButton>(dialog, "id1198");

    bool directory = false;
    PickInCombo(kinds, "Directory");
    guitest::OnNextModal([&](QWidget* editor) {
      bool entered = false;
      // The entry dialog opens once the menu has closed (the editor is the
      // modal window while the menu is up).
      guitest::OnNextMenu([&](QMenu* menu) {
        guitest::OnNextModal([&](QWidget* entry) {
          auto* edit = Child<QLineEdit>(entry, "id1131");
          ClickAt(edit);
          QTest::keyClicks(edit, "projects");
          ClickAt(Child<QPushButton>(entry, "id1320"));
          entered = !entry->isVisible();
          if (entry->isVisible()) entry->close();
        });
        EXPECT_TRUE(guitest::ChooseMenuItem(menu, "Manually"));
      });
      ClickAt(Child<QPushButton>(editor, "id1357"));
      ASSERT_TRUE(entered);
      ClickAt(Child<QPushButton>(editor, "IDOK"));
      directory = !editor->isVisible();
      if (editor->isVisible()) editor->close();
    });
    ClickAt(add);
    ASSERT_TRUE(directory);

    bool events = false;
    PickInCombo(kinds, "Event");
    guitest::OnNextModal([&](QWidget* editor) {
      const auto lists = editor->findChildren<CListCtrl*>();
      ASSERT_EQ(lists.size(), 2);
      QPushButton* all = Child<QPushButton>(editor, "id1357");
      auto* tabs = Child<QTabBar>(editor, "id1146");
      ASSERT_NE(tabs, nullptr);
      // Each tab's events cleared with its (Un)select All; then File Delete only.
      for (int tab : {1, 0}) {
        ClickAt(tabs, tabs->tabRect(tab).center());
        CListCtrl* list = lists[tab];
        ASSERT_TRUE(list->isVisible());
        for (int click = 0; click < 2 && list->GetCheck(0); ++click) ClickAt(all);
        for (int row = 0; row < list->GetItemCount(); ++row) ASSERT_FALSE(list->GetCheck(row)) << tab;
      }
      SetListCheck(lists[0], "Delete", true);
      guitest::SaveScreenshot(editor, kShots, "follow-policy-events");
      ClickAt(Child<QPushButton>(editor, "IDOK"));
      events = !editor->isVisible();
      if (editor->isVisible()) editor->close();
    });
    ClickAt(add);
    ASSERT_TRUE(events);
    guitest::SaveScreenshot(dialog, kShots, "follow-policy");
    ScopedMessageBoxAnswers boxes;
    ClickAt(Child<QPushButton>(dialog, "id1290"));
    for (const auto& shown : boxes.shown()) ADD_FAILURE() << shown.text.toStdString();
    ASSERT_FALSE(dialog->isVisible());
  }

  // The query builder that the wizard's "Create new query" opens.
  void FillNewQuery(QWidget* builder) {
    auto* name = Child<QLineEdit>(builder, "id1148");
    ClickAt(name);
    QTest::keyClicks(name, "Projects deletes");
    auto* subject = Child<QLineEdit>(builder, "id1161");
    ClickAt(subject);
    QTest::keyClicks(subject, kProjectsSubject);
    AddCondition(builder, "Path Name", "Contains", "projects");
    AddCondition(builder, "Event Name", "Equals to", "File Delete");
    guitest::SaveScreenshot(builder, kShots, "follow-query");
    ClickAt(Child<QPushButton>(builder, "id1291"));
    ASSERT_FALSE(builder->isVisible());
  }

  // Audit Rules' "+": the add-rule wizard for the filer with a new policy,
  // a new query and the demo's e-mail recipient.
  void CreateProjectsRule(CMainFrame& frame) {
    ClickTreeItem(&frame, "Audit Rules");
    QTest::qWait(100);
    QWidget* view = nullptr;
    for (QWidget* chooser : frame.findChildren<QWidget*>("CDlgRuleSelection"))
      if (chooser->isVisible()) view = chooser;
    ASSERT_NE(view, nullptr);
    bool finished = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* sheet = dynamic_cast<CAddWizardSheet*>(w);
      ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
      auto* name = Child<QLineEdit>(sheet->first, "id32800");
      ClickAt(name);
      QTest::keyClicks(name, kProjectsRule);
      guitest::SaveScreenshot(sheet, kShots, "follow-rule-wizard-1");
      Press(sheet, QWizard::NextButton);
      ASSERT_EQ(sheet->currentPage(), sheet->policyPage);

      bool policyMade = false;
      guitest::OnNextModal([&](QWidget* dialog) {
        FillNewPolicy(dialog);
        policyMade = !dialog->isVisible();
        if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
      });
      OpenFromCombo(Child<QComboBox>(sheet->policyPage, "id1255"), "Create new policy");
      ASSERT_TRUE(policyMade);
      ASSERT_EQ(Child<QComboBox>(sheet->policyPage, "id1255")->currentText().toLower(), QString("projects"));
      guitest::SaveScreenshot(sheet, kShots, "follow-rule-wizard-2");
      Press(sheet, QWizard::NextButton);
      ASSERT_EQ(sheet->currentPage(), sheet->usersPage);
      Press(sheet, QWizard::NextButton);
      ASSERT_EQ(sheet->currentPage(), sheet->alertPage);

      ClickAt(Child<QCheckBox>(sheet->alertPage, "id1256"));
      bool queryMade = false;
      guitest::OnNextModal([&](QWidget* builder) {
        FillNewQuery(builder);
        queryMade = !builder->isVisible();
        if (builder->isVisible()) static_cast<QDialog*>(builder)->reject();
      });
      OpenFromCombo(Child<QComboBox>(sheet->alertPage, "id1257"), "Create new query");
      ASSERT_TRUE(queryMade);
      ASSERT_EQ(Child<QComboBox>(sheet->alertPage, "id1257")->currentText().toLower(), QString("projects deletes"));

      bool byKeyboard = false;
      AddEveryEmailRecipient(sheet, byKeyboard);
      guitest::SaveScreenshot(sheet, kShots, "follow-rule-wizard-4");
      ScopedMessageBoxAnswers boxes;
      Press(sheet, QWizard::FinishButton);
      for (const auto& shown : boxes.shown()) ADD_FAILURE() << shown.text.toStdString();
      finished = sheet->result() == QDialog::Accepted;
      if (sheet->isVisible()) sheet->reject();
    });
    ClickAt(Child<QPushButton>(view, "id1491"));
    ASSERT_TRUE(finished);
  }
};

TEST_F(AlertsFollowRuleChangesTest, AlertsFollowEveryRuleChangeWithTheCentralServerNeverRestarted) {
  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("wait-register 1");
  // One delete in projects after each of the console's steps.
  script.Line("wait-file " + GoFileOf(1) + " 900");
  script.Screen("delete", "\\vol\\vol0\\projects\\plan-1.docx", kBob, true, true);
  script.Line("wait-file " + GoFileOf(2) + " 900");
  script.Screen("delete", "\\vol\\vol0\\projects\\plan-2.docx", kBob, true, true);
  script.Line("wait-complete");
  Installation system({"", script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();
  const pid_t server = system.ServerPid();
  ASSERT_GT(server, 0);

  guitest::App();
  InstallSettingsConsoleStartup();
  std::unique_ptr<SettingsConsoleWindow> window = StartSettingsConsoleWindow();
  CMainFrame& frame = window->frame;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CSettingDBManagement& store = frame.Store();
  auto mailsOfTheRule = [&] { return RuleMails(system, kProjectsSubject, kProjectsRule).size(); };

  // The new rule lands behind the demo's rule, which keeps every delete.
  auto marker = MarkerTime(system);
  CreateProjectsRule(frame);
  if (HasFatalFailure()) return;
  ASSERT_EQ(RulesByPriority(store), (std::vector<std::string>{kDemoRule, kProjectsRule}));
  EXPECT_NE(MarkerTime(system), marker) << "the new rule wrote no alert marker";
  UpdateAgent(frame, system, "follow-update-agent-1");
  if (HasFatalFailure()) return;

  // The first delete goes to the first rule, whose query wants finance.
  std::ofstream(GoFileOf(1)) << "go\n";
  ASSERT_TRUE(WaitUntil([&] { return IsStored(system, "\\vol\\vol0\\projects\\plan-1.docx"); }, 120s))
      << system.Diagnostics();
  QTest::qWait(4000);
  EXPECT_EQ(mailsOfTheRule(), 0u);

  // Priority 1 in the Rule Management pane, then Update Agent.
  marker = MarkerTime(system);
  ClickTreeItem(&frame, "File Servers");
  QTest::qWait(100);
  RaiseSecondRuleToFirst(&frame, kProjectsRule, "follow-set-priority");
  if (HasFatalFailure()) return;
  ASSERT_EQ(RulesByPriority(store), (std::vector<std::string>{kProjectsRule, kDemoRule}));
  EXPECT_NE(MarkerTime(system), marker) << "the new order wrote no alert marker";
  UpdateAgent(frame, system, "follow-update-agent-2");
  if (HasFatalFailure()) return;

  // The next delete is the new rule's, and it is mailed.
  std::ofstream(GoFileOf(2)) << "go\n";
  ASSERT_TRUE(WaitUntil([&] { return mailsOfTheRule() > 0; }, 120s))
      << "stored: " << IsStored(system, "\\vol\\vol0\\projects\\plan-2.docx") << [&] {
           std::string text;
           for (const std::string& m : system.Mails()) text += "\n--- mail\n" + m;
           return text;
         }() << system.Diagnostics();
  const std::string mail = RuleMails(system, kProjectsSubject, kProjectsRule).back();
  EXPECT_NE(mail.find("plan-2.docx"), std::string::npos) << mail;
  EXPECT_EQ(system.ServerPid(), server) << "the central server was restarted";

  // A new file server: Add File Server through the toolbar, its agent
  // installed on this machine, the demo's rule applied to it in the wizard
  // the console offers. (Update Agent for it would log on to this machine as
  // the running user, whose system password a test cannot know.)
  FilerScriptBuilder newScript;
  AddAccounts(newScript);
  newScript.Line("wait-register 1");
  const SecondFiler newFiler(system.Root(), newScript.Text());
  ASSERT_TRUE(newFiler.running()) << (newFiler.ontapi ? newFiler.ontapi->error() : "")
                                  << (newFiler.fpolicy ? newFiler.fpolicy->error() : "");
  const std::string newAgentFolder = system.Root() + "/QvrAgent/" + SecondFiler::kFolder;
  const auto diagnostics = [&] {
    std::string text = system.Diagnostics();
    for (const std::string& file : {newAgentFolder + "/ZyrAgentLog.txt", newAgentFolder + "/fpserver_stderr.log",
                                    newFiler.journalPath, system.Root() + "/ServiceSupervisor.log"}) {
      const std::string content = platform::service::testsupport::ReadText(file);
      text += "\n--- " + file + "\n" + (content.size() > 3000 ? content.substr(content.size() - 3000) : content);
    }
    return text;
  };
  // This machine as the agent system, under the running user's account
  // (whose password the wizard's host is told). Its check is recorded only:
  // the add-filer test of the console proves it against a directory.
  std::string workgroup;
  ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup).ok());
  const std::string agentUser = workgroup + "\\" + e2etest::ThisUser();
  const std::string agentPassword = e2etest::RandomPassword();
  std::vector<std::string> validated;
  const e2etest::ThisMachineAgentSystem agentSystem(
      agentPassword, [&](std::string&, const std::string& host, const std::string& domain, const std::string& user,
                         const std::string&) {
        validated.push_back(host + " " + domain + " " + user);
        return true;
      });
  const addserver::Network network = e2etest::ThisMachineNetwork();
  CAddFileServerPageBase::SetNetworkForTests(&network);
  struct NetworkBack {
    ~NetworkBack() { CAddFileServerPageBase::SetNetworkForTests(nullptr); }
  } networkBack;
  marker = MarkerTime(system);
  std::vector<std::string> shown;
  AddSecondFiler(frame, system, newFiler, agentUser, agentPassword, shown);
  if (HasFatalFailure()) return;
  // At most the agent system's settings question, then the offer of a rule.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Do you want to apply a rule to newly added file server?");
  for (size_t i = 0; i + 1 < shown.size(); ++i)
    EXPECT_EQ(shown[i].rfind("Following settings need to be changed on", 0), 0u) << shown[i];
  EXPECT_EQ(validated, (std::vector<std::string>{"localhost " + workgroup + " " + agentUser}));
  EXPECT_EQ(RulesByPriority(store, SecondFiler::kAddress), (std::vector<std::string>{kDemoRule}));
  EXPECT_NE(MarkerTime(system), marker) << "applying the rule wrote no alert marker";
  // The agent the wizard installed runs under the supervisor beside the
  // demo's and registered with the new filer.
  ASSERT_TRUE(WaitUntil([&] { return newFiler.Journal().registrations > 0; }, 120s)) << diagnostics();
  EXPECT_TRUE(WaitUntil(
      [&] { return !platform::service::FindProcessesByExecutable(newAgentFolder + "/services").empty(); }, 30s));
  // The File Servers view shows it, chosen in its Select File Server.
  ClickTreeItem(&frame, "File Servers");
  QWidget* selection = frame.findChild<QWidget*>("CDlgFileServerSelection");
  ASSERT_NE(selection, nullptr);
  PickInCombo(Child<QComboBox>(selection, "id1434"), SecondFiler::kAddress);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentFileServer() == SecondFiler::kAddress; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return AgentField(&frame, 1478) == "Installed"; }, 10000))
      << AgentField(&frame, 1478).toStdString();
  EXPECT_EQ(AgentField(&frame, 1479), "Auditing Started");
  EXPECT_EQ(system.ServerPid(), server) << "the central server was restarted";
  guitest::SaveScreenshot(&frame, kShots, "follow-console-end");
}

}  // namespace
