// Adding a NetApp filer through the main frame's add-file-server wizard with
// this machine as its agent system: the filer page tests the account on the
// filer's management interface (the ONTAPI peer), the audit-database page
// makes the database on the private cluster, the filer agent page prepares
// this machine through the local-settings service, and the status page runs
// the real engine, which installs the filer agent under the supervisor and
// has it register with the FPolicy peer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include <pwd.h>
#include <unistd.h>

#include "agent/FpolicyServer.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/tests/PgTestCluster.h"
#include "common/IniFile.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/tests/ForwardingHost.h"
#include "settingsconsole/agents/AddFileServerChecks.h"
#include "settingsconsole/agents/AgentSystemServices.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AddFileServerRegistration.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service::testsupport;
using std::chrono::milliseconds;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kFiler = "127.0.0.1";
constexpr const char* kFilerFolder = "127001";
constexpr const char* kSuccess = "The operation completed successfully.";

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

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string RandomPassword() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

// The engine's pauses, cut down; the waits for the agent's markers poll
// often and give up late.
AgentManagementTimings ShortTimings() {
  AgentManagementTimings t;
  t.probeSettle = milliseconds(0);
  t.driverSettle = milliseconds(100);
  t.managerRetry = milliseconds(50);
  t.afterStop = milliseconds(0);
  t.startSettle = milliseconds(0);
  t.oldFolderPause = milliseconds(0);
  t.accessPoll = milliseconds(100);
  t.accessPolls = 900;
  t.ontapiConnect = milliseconds(5000);
  t.ontapiRead = milliseconds(20000);
  t.filerInfo.afterInstallWrite = milliseconds(0);
  t.filerInfo.resultReread = milliseconds(200);
  t.host.serviceStopWait = milliseconds(30000);
  return t;
}

std::string ThisUser() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "root";
}

std::string BareUser(const std::string& account) {
  const size_t slash = account.find('\\');
  return slash == std::string::npos ? account : account.substr(slash + 1);
}

// This machine, with the one PAM check a test cannot pass (the running
// user's system password is not known) answered for the test's password;
// every other call goes to the real host.
class KnownPasswordHost : public remoteadmintest::ForwardingHost {
 public:
  KnownPasswordHost(std::unique_ptr<IRemoteHost> inner, std::string password)
      : ForwardingHost(std::move(inner)), password_(std::move(password)) {}
  platform::Result Connect(const std::string& user, const std::string& password) override {
    if (BareUser(user) == ThisUser()) {
      return password == password_ ? platform::Result::Ok()
                                   : platform::Result::Fail("Logon failure: unknown user name or bad password.", 1326);
    }
    return ForwardingHost::Connect(user, password);
  }

 private:
  std::string password_;
};

class AddFilerEndToEndTest : public guitest::AppFirst, public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    VARNEL_REQUIRE_PG();
    for (const char* program : {"FilerAgentService", "AuditAgent", "FilerCoordinator", "GpoSettings", "filer-peer",
                                "filer-ontapi-peer", "ServiceSupervisor"}) {
      if (!fs::exists(svc::BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    supervisor_ = std::make_unique<svc::SupervisorProcess>();
    ASSERT_TRUE(supervisor_->ok()) << supervisor_->error();
    host_ = OpenRemoteHost("localhost");
    ASSERT_TRUE(host_->QueryWorkgroup(workgroup_).ok());

    // The filer: its management interface and its FPolicy side.
    cert_ = platform::ontapi::testing::MakeTestCertificate(root_.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    password_ = RandomPassword();
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert_.certFile, cert_.keyFile, std::vector<std::string>{"--user", "vsadmin", "--password", password_});
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(
        filerpeer::testing::FilerPeerProcess::Options{"", root_.path() + "/filer-journal.txt", "FAS01", 0, 0});
    ASSERT_TRUE(filer_->running()) << filer_->error();
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(ontapi_->port())));

    // What the console's installation ships: the filer agent programs and
    // the agent system's template with GpoSettings and its flag file.
    const std::string apps = platform::paths::NetAppsFolder();
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/FilerAgentService", apps + "/Agent/FilerAgentService"));
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/AuditAgent", apps + "/AgentFile/services"));
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/FilerCoordinator", apps + "/AgentFile/FilerCoordinator"));
    const std::string templ = FilerAgentTemplateFolder() + "/QvrAgent";
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/GpoSettings", templ + "/GpoSettings"));
    ASSERT_TRUE(platform::text::WriteInt32File(templ + "/" + kLocalSettingsFlagFile, 1).ok());
    // The filer's certificate, and the peer's FPolicy port in the filer's
    // info file (the wizard's writes keep it).
    fs::create_directories(apps + "/" + kFilerFolder);
    fs::copy_file(cert_.certFile, apps + "/" + kFilerFolder + "/" + kFilerCertFile);
    {
      CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kFiler, kFpolicyPortKey, std::to_string(filer_->port()));
      ASSERT_TRUE(ini.Save());
    }
    fs::create_directories(platform::paths::DbSettingFolder());

    // The real engine, with its pauses cut down.
    agentPassword_ = RandomPassword();
    const RemoteHostOpener opener = [password = agentPassword_](const std::string& host,
                                                                 const RemoteHostTimings& timings) {
      return std::unique_ptr<IRemoteHost>(new KnownPasswordHost(OpenRemoteHost(host, timings), password));
    };
    CTovikPageAgentInstallStatus::SetRunnerFactory([opener](CSettingDBManagement* store) {
      return std::unique_ptr<IServerOperationRunner>(new CAgentEngineRunner(store, ShortTimings(), opener));
    });
    savedServices_ = CNetAgentPage::DefaultServices();
    CNetAgentPage::Services& s = CNetAgentPage::DefaultServices();
    // The agent system's account is checked against a directory server,
    // which this machine does not run: the check is recorded and passes.
    s.validateAgentServer = [this](std::string&, const std::string& host, const std::string& domain,
                                   const std::string& user, const std::string&) {
      validated_.push_back(host + " " + domain + " " + user);
      return true;
    };
    // The admin share test and the agent system's services reach this
    // machine through the same host.
    s.testAdminShareWrite = [opener](const std::string& host, const std::string& user, const std::string& password,
                                     std::string& error) {
      const platform::Result logon = opener(host, {})->Connect(user, password);
      if (!logon) {
        error = logon.error();
        return false;
      }
      return TestAdminShareWrite(host, "", "", error);
    };
    s.openHost = [opener](const std::string& host) { return opener(host, {}); };
    s.agentSystemServices = [opener] {
      AgentSystemServiceTimings timings;
      timings.stopPollPause = milliseconds(50);
      timings.afterStop = milliseconds(10);
      return std::make_unique<CAgentSystemServices>(timings, opener);
    };
    s.timings.reportPoll = milliseconds(50);
    s.timings.afterReport = milliseconds(10);
    s.timings.reportLimit = milliseconds(20000);
    net_ = addserver::DefaultNetwork();
    net_.pause = [](milliseconds) {};
    // Where ICMP is refused the echo falls back to the SSH port, which a
    // test machine need not serve: this machine answers.
    net_.ping = [](const std::string& host) { return IsThisHost(host); };
    CAddFileServerPageBase::SetNetworkForTests(&net_);
    RegisterAgentWizard();
    RegisterAgentStatusAndAddPages();
    RegisterNetAgentPage();
    ready_ = true;
  }

  void TearDown() override {
    if (!ready_) return;
    CAddFileServerPageBase::SetNetworkForTests(nullptr);
    CTovikPageAgentInstallStatus::SetRunnerFactory(nullptr);
    CNetAgentPage::DefaultServices() = savedServices_;
    AddRuleWizardForNewServersHook() = nullptr;
    platform::service::ServiceState state;
    host_->StopService(CAgentManagement::kFilerAgentService, state);
    host_->DeleteService(CAgentManagement::kFilerAgentService);
    if (!database_.empty()) pgtest::AdminExecute("DROP DATABASE IF EXISTS \"" + database_ + "\" WITH (FORCE)");
  }

  static void Click(QWizard& sheet, QWizard::WizardButton which) {
    QTest::qWait(30);  // the posted wizard buttons
    QAbstractButton* b = sheet.button(which);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(30);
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
  platform::ontapi::testing::TestCertificate cert_;
  std::string password_;
  std::string agentPassword_;  // the running user's, as the stand-in host knows it
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  addserver::Network net_;
  CNetAgentPage::Services savedServices_;
  std::vector<std::string> validated_;
  std::string database_;
  bool ready_ = false;
};

TEST_F(AddFilerEndToEndTest, AddAFilerWithThisMachineAsAgentSystemThroughTheFrame) {
  std::vector<std::string> offered;
  AddRuleWizardForNewServersHook() = [&](CMainFrame&, const std::vector<std::string>& servers) { offered = servers; };
  database_ = pgtest::UniqueDatabaseName("vtfiler");
  CMainFrame frame;
  frame.resize(900, 600);
  frame.show();
  CSettingDBManagement& store = frame.Store();
  const std::string agentUser = workgroup_ + "\\" + ThisUser();
  std::vector<std::string> questions;
  QString rowTask, rowText;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
    ASSERT_NE(sheet, nullptr);
    auto* add = dynamic_cast<CAddFileServerPage*>(sheet->m_pageAddFileServer);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(sheet->currentPage(), add);
    {
      // A wrong password is refused by the filer and the page stays.
      ScopedMessageBoxAnswers answers;
      add->ServerEdit()->setText(kFiler);
      add->UserEdit()->setText("FAS01\\vsadmin");
      add->PasswordEdit()->setText("wrong");
      Click(*sheet, QWizard::NextButton);
      ASSERT_EQ(answers.shown().size(), 1u);
      EXPECT_EQ(answers.shown()[0].text.left(11), "Error: 1326");
      EXPECT_EQ(sheet->currentPage(), add);
    }
    add->PasswordEdit()->setText(QString::fromStdString(password_));
    guitest::SaveScreenshot(sheet, kShots, "add_filer_e2e");
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    auto* db = sheet->m_pageDatabase;
    ASSERT_EQ(sheet->currentPage(), db);
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr) db->SetProgramFolder(std::string(bin) + "/");
    auto* server = db->findChild<QComboBox*>("id1451");
    ASSERT_NE(server, nullptr);
    server->setEditText(QString::fromStdString(pgtest::GetCluster().SocketServer()));
    db->findChild<QLineEdit*>("id1461")->setText(QString::fromStdString(database_));
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    auto* agent = dynamic_cast<CNetAgentPage*>(sheet->m_pageNetAgent);
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(sheet->currentPage(), agent);
    EXPECT_TRUE(agent->AutoChange()->isChecked());
    // This machine under the running user's account.
    agent->AgentServerEdit()->setText("localhost");
    agent->UserEdit()->setText(QString::fromStdString(agentUser));
    agent->PasswordEdit()->setText(QString::fromStdString(agentPassword_));
    guitest::SaveScreenshot(sheet, kShots, "add_filer_agent_e2e");
    {
      ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) questions.push_back(s.text.toStdString());
    }
    auto* status = dynamic_cast<CTovikPageAgentInstallStatus*>(sheet->m_pageStatus);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(sheet->currentPage(), status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status->IsRunning(); }, 180000));
    QTest::qWait(50);
    guitest::SaveScreenshot(sheet, kShots, "add_filer_status_e2e");
    ASSERT_EQ(status->List()->rowCount(), 1);
    rowTask = status->List()->item(0, 1)->text();
    rowText = status->List()->item(0, 2)->text();
    Click(*sheet, QWizard::FinishButton);
  });
  frame.addFileServerWizard(kHostTypeFiler);

  // The filer agent page: one check of the agent system, one question about
  // its local security settings, answered Yes.
  EXPECT_EQ(validated_, (std::vector<std::string>{"localhost " + workgroup_ + " " + agentUser}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].rfind("Following settings need to be changed on", 0), 0u) << questions[0];
  // The template was copied, GpoSettings ran as the local-settings service
  // (it clears the flag file) and the service is gone.
  EXPECT_TRUE(fs::exists(platform::paths::AgentRoot() + "/GpoSettings"));
  EXPECT_EQ(platform::text::ReadInt32File(platform::paths::AgentRoot() + "/" + kLocalSettingsFlagFile).value_or(-1),
            0);
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));

  // The status page: the filer agent is installed and auditing.
  EXPECT_EQ(rowTask.toStdString(), std::string("Installing Agent for ") + kFiler);
  EXPECT_EQ(rowText.toStdString(), kSuccess);
  platform::service::ServiceConfig config;
  ASSERT_TRUE(host_->QueryServiceConfig(CAgentManagement::kFilerAgentService, config).ok());
  EXPECT_EQ(config.account, ThisUser());
  // The running agent registered with the filer.
  EXPECT_TRUE(filer_->WaitFor("REGISTER id="));
  EXPECT_EQ(platform::text::ReadInt32File(platform::paths::AgentRoot() + "/" + kFilerFolder + ".net").value_or(-1), 1);
  StringArray names, domains, installed, audit, users, passwords, updates;
  ASSERT_TRUE(store.GetAllHosts(names, domains, installed, audit, users, passwords, updates));
  const auto at = std::find(names.begin(), names.end(), kFiler);
  ASSERT_NE(at, names.end());
  const size_t i = static_cast<size_t>(at - names.begin());
  EXPECT_EQ(installed[i], "1");
  EXPECT_EQ(audit[i], "1");
  int hostType = -1;
  ASSERT_TRUE(store.GetHostType(kFiler, hostType));
  EXPECT_EQ(hostType, kHostTypeFiler);
  int storedType = 0, connectionType = -1;
  std::string agentHost, storedUser, storedPassword, extra;
  ASSERT_TRUE(store.GetAgentHostInfo(kFiler, storedType, agentHost, connectionType, storedUser, storedPassword, extra));
  EXPECT_EQ(agentHost, "localhost");
  EXPECT_EQ(storedUser, agentUser);
  EXPECT_EQ(connectionType, 0);
  // Neither password is in clear in any file of the console or the agent
  // system (both live under the test's root).
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root_.path(), fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code entry;
    if (!it->is_regular_file(entry) || entry || it->file_size(entry) >= (1u << 20) || entry) continue;
    const std::string bytes = svc::ReadText(it->path().string());
    EXPECT_EQ(bytes.find(agentPassword_), std::string::npos) << it->path();
    EXPECT_EQ(bytes.find(password_), std::string::npos) << it->path();
  }
  // The filer's audit database was made and recorded.
  AuditDbConnection db;
  ASSERT_TRUE(AuditDbInfoFile(kFiler).ReadConnection(db));
  EXPECT_EQ(db.database, database_);
  EXPECT_TRUE(pgtest::DatabaseExists(database_));
  EXPECT_EQ(offered, (std::vector<std::string>{kFiler}));
}

}  // namespace
