#pragma once
// What the end-to-end runs of the main frame's add-file-server wizard share:
// a test system root with the service supervisor and the real programs'
// shortened periods, this machine as the host, the wizard's network checks
// answered for this machine, the real engine behind the status page, the
// audit-database page filled for the private cluster, and the looks at what
// the run left behind.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWizard>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/testing/ServiceTesting.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/agents/AddFileServerChecks.h"
#include "settingsconsole/agents/AgentStatusRun.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AddFileServerRegistration.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/agents/tests/e2e/ThisMachineAgentSystem.h"
#include "settingsstore/SettingDBManagement.h"

namespace e2etest {

namespace fs = std::filesystem;
namespace svc = platform::service::testsupport;
using std::chrono::milliseconds;

inline constexpr const char* kSuccess = "The operation completed successfully.";

// Sets a variable for the fixture's life and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// How the audit-database page logs on to the private cluster.
struct DbLogon {
  bool sql = false;  // SQL authentication over TCP, else Windows authentication over the socket
  std::string server, user, password;

  static DbLogon Socket() { return {false, pgtest::GetCluster().SocketServer(), "", ""}; }
  static DbLogon Sql() {
    const pgtest::Cluster& c = pgtest::GetCluster();
    return {true, c.TcpServer(), c.sqlUser, c.sqlPassword};
  }
};

// Drops a database made through the page: as the role that owns it (the
// cluster's SQL role may not be one the socket's role can drop for).
inline void DropDatabase(const std::string& name, const DbLogon& logon) {
  const std::string drop = "DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name) + " WITH (FORCE)";
  if (!logon.sql) {
    pgtest::AdminExecute(drop);
    return;
  }
  OdbcConnection connection;
  if (connection.Open(BuildConnectionString(logon.server, kServerOnlyDatabase, true, logon.user, logon.password))) {
    connection.Execute(drop);
  }
}

// The running wizard's status of one HostsList row: "installed/audit", or
// empty without a row.
inline std::string HostState(CSettingDBManagement& store, const std::string& host) {
  StringArray names, domains, installed, audit, users, passwords, updates;
  if (!store.GetAllHosts(names, domains, installed, audit, users, passwords, updates)) return {};
  const auto at = std::find(names.begin(), names.end(), host);
  if (at == names.end()) return {};
  const size_t i = static_cast<size_t>(at - names.begin());
  return installed[i] + "/" + audit[i];
}

// Every regular file under `folder` that holds one of the texts in clear.
inline std::vector<std::string> FilesHolding(const std::string& folder, const std::vector<std::string>& texts) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code entry;
    if (!it->is_regular_file(entry) || entry || it->file_size(entry) >= (1u << 20) || entry) continue;
    const std::string bytes = svc::ReadText(it->path().string());
    for (const std::string& text : texts) {
      if (!text.empty() && bytes.find(text) != std::string::npos) found.push_back(it->path().string());
    }
  }
  return found;
}

// The console as its program starts it on a test system root, its
// add-file-server wizard with the real engine, and this machine's supervisor. A test adds what its kind of
// file server needs in its own SetUp, after this one.
class FrameEndToEndTest : public guitest::AppFirst, public ::testing::Test {
 protected:
  // The programs the run needs in the build's program folder; the test is
  // skipped without one of them.
  void SetUpFrame(const std::vector<std::string>& programs) {
    guitest::App();
    VARNEL_REQUIRE_PG();
    for (const std::string& program : programs) {
      if (!fs::exists(svc::BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    supervisor_ = std::make_unique<svc::SupervisorProcess>();
    ASSERT_TRUE(supervisor_->ok()) << supervisor_->error();
    host_ = OpenRemoteHost("localhost");
    ASSERT_TRUE(host_->QueryWorkgroup(workgroup_).ok());
    fs::create_directories(platform::paths::DbSettingFolder());
    net_ = ThisMachineNetwork();
    CAddFileServerPageBase::SetNetworkForTests(&net_);
    framed_ = true;
  }

  // The console as its program starts it.
  CMainFrame& StartConsole() {
    {
      ScopedMessageBoxAnswers startup;  // the start-up's own notices
      InstallSettingsConsoleStartup();
      window_ = StartSettingsConsoleWindow();
    }
    window_->frame.resize(900, 600);
    return window_->frame;
  }

  // The toolbar's Add File Server button and its menu's `item`, as a person
  // clicks them; returns when the wizard and what follows it are done.
  static void AddFileServerFromToolbar(CMainFrame& frame, const QString& item) {
    guitest::OnNextMenu([item](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, item)); });
    auto* button = frame.findChild<QToolButton*>("id32834");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  void TearDown() override {
    if (!framed_) return;
    window_.reset();
    CAddFileServerPageBase::SetNetworkForTests(nullptr);
    CTovikPageAgentInstallStatus::SetRunnerFactory(nullptr);
    for (const std::string& service : services_) {
      platform::service::ServiceState state;
      host_->StopService(service, state);
      host_->DeleteService(service);
    }
    if (!database_.empty()) DropDatabase(database_, dbLogon_);
  }

  static void Click(QWizard& sheet, QWizard::WizardButton which) {
    QTest::qWait(30);  // the posted wizard buttons
    QAbstractButton* b = sheet.button(which);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(30);
  }

  // On the option's circle: a click beyond its label does not hit a radio button.
  static void ClickOption(QRadioButton* option) {
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
  }

  // The audit-database page: a new database named `database_` on the
  // private cluster with `dbLogon_`; Next must go on without a message.
  void CreateDatabaseOnPage(CProSheetAgentInstall& sheet) {
    CDatabasePage* db = sheet.m_pageDatabase;
    ASSERT_EQ(sheet.currentPage(), db);
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr) db->SetProgramFolder(std::string(bin) + "/");
    auto* server = db->findChild<QComboBox*>("id1451");
    ASSERT_NE(server, nullptr);
    server->setEditText(QString::fromStdString(dbLogon_.server));
    auto* option = db->findChild<QRadioButton*>(dbLogon_.sql ? "id1453" : "id1452");
    ASSERT_NE(option, nullptr);
    ClickOption(option);
    ASSERT_TRUE(option->isChecked());
    if (dbLogon_.sql) {
      db->findChild<QLineEdit*>("id1454")->setText(QString::fromStdString(dbLogon_.user));
      db->findChild<QLineEdit*>("id1455")->setText(QString::fromStdString(dbLogon_.password));
    }
    db->findChild<QLineEdit*>("id1461")->setText(QString::fromStdString(database_));
    ScopedMessageBoxAnswers answers;
    Click(sheet, QWizard::NextButton);
    for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
  }

  // The status page's run to its end; the rows' task and result texts.
  void AwaitStatusRun(CProSheetAgentInstall& sheet, std::vector<std::pair<QString, QString>>& rows) {
    auto* status = dynamic_cast<CTovikPageAgentInstallStatus*>(sheet.m_pageStatus);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(sheet.currentPage(), status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status->IsRunning(); }, 180000));
    QTest::qWait(50);
    for (int row = 0; row < status->List()->rowCount(); ++row) {
      rows.emplace_back(status->List()->item(row, 1)->text(), status->List()->item(row, 2)->text());
    }
  }

  platform::paths::TestSysRoot root_;
  ScopedVariable manager_{"VARNEL_SERVICE_MANAGER", "supervisor"};
  ScopedVariable hostTimings_{"VARNEL_SERVICEHOST_TIMINGS",
                              "childStartPause=50,flagScanPause=100,watchdogPeriod=500,coordinatorDelay=10,"
                              "markerDelay=10,stopPipeConnect=2000,stopWait=20000,serverGrace=5000,"
                              "livenessPeriod=300000000"};
  ScopedVariable agentTimings_{"VARNEL_AGENT_TIMINGS",
                               "flushPeriod=500,uploadPeriod=1000,ruleReloadPeriod=1000,startMessageDelay=200,"
                               "startNoticeDelay=200,fpolicy.coordinatorSettle=100,fpolicy.registerRetryPeriod=500,"
                               "fpolicy.probePeriod=1000,connectTimeout=2000"};
  std::unique_ptr<svc::SupervisorProcess> supervisor_;
  std::unique_ptr<IRemoteHost> host_;
  std::string workgroup_;
  addserver::Network net_;
  std::vector<std::string> services_;  // stopped and deleted afterwards
  std::string database_;               // dropped afterwards
  DbLogon dbLogon_;
  bool framed_ = false;
  std::unique_ptr<SettingsConsoleWindow> window_;
};

}  // namespace e2etest
