// An administrator on the agent host removes one filer with the Uninstall
// of its folder: the console's own engine installs the filer agent from the
// templates the installation ships (the real programs), and the dialog of
// that folder's Uninstall, on its OK button, runs the PolicyRemover beside
// it against the filer's ONTAPI stand-in and removes the filer through the
// supervisor.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <random>

#include <unistd.h>

#include "agent/FpolicyServer.h"
#include "agenthost/Uninstall/UninstallDlg.h"
#include "agenthost/common/HostServices.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/IniFile.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/registry/Registry.h"
#include "platform/text/FileIo.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;
using platform::service::ServiceState;

constexpr const char* kFiler = "127.0.0.1";
constexpr const char* kFolder = "127001";
constexpr const char* kFilerDomainUser = "CORP\\vsadmin";

class UninstallInEveryFilerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"FilerAgentService", "AuditAgent", "FilerCoordinator", "GpoSettings", "Uninstall",
                                "PolicyRemover", "filer-peer", "filer-ontapi-peer"}) {
      if (!fs::exists(BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    guitest::App();
    env_ = std::make_unique<EngineHost>(HostSide::kLocal);
    VARNEL_REQUIRE_ENGINE_HOST(*env_);

    cert_ = platform::ontapi::testing::MakeTestCertificate(env_->consoleRoot.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    std::random_device random;
    for (int i = 0; i < 16; ++i) password_ += "0123456789abcdef"[random() % 16];
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert_.certFile, cert_.keyFile, std::vector<std::string>{"--user", "vsadmin", "--password", password_});
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(filerpeer::testing::FilerPeerProcess::Options{
        "", env_->consoleRoot.path() + "/filer-journal.txt", "FAS01", 0, 0});
    ASSERT_TRUE(filer_->running()) << filer_->error();
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(ontapi_->port())));

    // What the console's installation ships, and the filer's folder of its
    // file-server wizard with the filer's certificate.
    const platform::Result shipped = ShipAgentSystemTemplates(BinDir());
    ASSERT_TRUE(shipped.ok()) << shipped.error();
    const std::string apps = platform::paths::NetAppsFolder();
    fs::create_directories(apps + "/" + kFolder);
    fs::copy_file(cert_.certFile, apps + "/" + kFolder + "/" + kFilerCertFile);
  }

  void TearDown() override {
    if (!env_ || !env_->host) return;
    ServiceState state;
    env_->host->StopService("AuditAgent", state);
    env_->host->DeleteService("AuditAgent");
  }

  // The wizard's install of the filer, as the engine's own flow test runs it.
  void Install() {
    auto engine = std::make_unique<CAgentManagement>(ShortTimings());
    engine->m_targetKind = 1;
    engine->m_settingsBuilder = &builder_;
    engine->SetTarget(nullptr, kFiler, env_->domain, kFilerDomainUser, password_);
    int status = 0;
    ASSERT_TRUE(engine->CheckLogon(status)) << engine->m_resultText;
    engine->m_filerName = kFiler;
    engine->m_async = 0;
    ASSERT_TRUE(engine->WriteAgentInfoForOperation(kOpInstallSelected)) << engine->m_resultText;
    {
      CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kFiler, kFpolicyPortKey, std::to_string(filer_->port()));
      ASSERT_TRUE(ini.Save());
    }
    engine->SetTarget(nullptr, env_->side->host(), env_->domain, env_->User(), "");
    std::string resolved;
    ASSERT_EQ(engine->InstallFilerAgent(status, resolved), 1) << engine->m_resultText;
    ASSERT_EQ(status, kProbeAuditing);
    ASSERT_TRUE(FilerHasPolicy()) << policy_;
  }

  std::string PolicyName() {
    CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/true);
    return ini.GetKeyValue(kFiler, "{POLICYNAME}");
  }

  bool FilerHasPolicy() {
    policy_ = PolicyName();
    return enginetest::FilerKeepsPolicy(kFiler, ontapi_->port(), password_, cert_.certFile, policy_);
  }

  // The filer folder the engine made holds the Uninstall the installation
  // ships, ready to run.
  void ExpectShippedUninstall() {
    const std::string shipped = platform::text::ReadWholeFile(BinDir() + "/Uninstall").value_or("");
    ASSERT_FALSE(shipped.empty());
    const std::string program = env_->side->Agent(std::string(kFolder) + "/Uninstall");
    EXPECT_TRUE(platform::text::ReadWholeFile(program).value_or("") == shipped) << program;
    EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program;
  }

  // The Uninstall of the filer's folder, as its main opens it there: the
  // filer's settings shown, OK clicked; true when it removed the filer.
  bool RunTheFolderUninstall() {
    const fs::path program = env_->side->Agent(std::string(kFolder) + "/Uninstall");
    std::unique_ptr<HostServices> services = MakeHostServices();
    ScopedMessageBoxAnswers answers;
    CUninstallDlg dialog(program.parent_path().string(), *services);
    if (!dialog.OnInitDialog()) {
      ADD_FAILURE() << "the dialog found no settings in " << program.parent_path();
      return false;
    }
    EXPECT_EQ(dialog.findChild<QLineEdit*>("id1000")->text().toStdString(), kFiler);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("id1001")->text().toStdString(), kFilerDomainUser);
    dialog.show();
    QSignalSpy finished(&dialog, &CUninstallDlg::removalFinished);
    QTest::mouseClick(dialog.findChild<QPushButton*>("id1005"), Qt::LeftButton);
    EXPECT_TRUE(finished.count() == 1 || finished.wait(120000));
    EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
    return finished.count() == 1 && finished.at(0).at(0).toBool();
  }

  bool AuditAgentRunning() {
    ServiceState state = ServiceState::kStopped;
    return env_->host->QueryServiceState("AuditAgent", state).ok() && state == ServiceState::kRunning;
  }

  std::unique_ptr<EngineHost> env_;
  platform::ontapi::testing::TestCertificate cert_;
  std::string password_;
  std::string policy_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  SettingsBuilderDouble builder_;

  // The engine installs the filer; the Uninstall of its folder removes the
  // filer's policy and the folder.
  void InstallThenUninstallFromTheFolder() {
    Install();
    if (HasFatalFailure()) return;
    ExpectShippedUninstall();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(RunTheFolderUninstall());
    EXPECT_FALSE(FilerHasPolicy());
    EXPECT_FALSE(fs::exists(env_->side->Agent(kFolder)));
  }
};

TEST_F(UninstallInEveryFilerFolderTest, UninstallInEveryFilerFolder) {
  // One of two filers: another filer's agent on the same host, not
  // uploading. Its removal takes the policy and the folder, and the service
  // goes on for the other.
  ASSERT_TRUE(platform::text::WriteInt32File(env_->side->Agent("otherfiler.net"), 0));
  fs::create_directories(env_->side->Agent("otherfiler"));
  InstallThenUninstallFromTheFolder();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(fs::exists(env_->side->Agent(std::string(kFolder) + ".net")));
  EXPECT_TRUE(env_->host->ServiceExists("AuditAgent"));
  EXPECT_TRUE(WaitUntil([&] { return AuditAgentRunning(); }));
  EXPECT_TRUE(fs::exists(env_->side->Agent("FilerAgentService")));
  EXPECT_TRUE(fs::exists(env_->side->Agent("otherfiler.net")));

  // The last filer: installed again, then removed with the service and its
  // program.
  fs::remove(env_->side->Agent("otherfiler.net"));
  fs::remove_all(env_->side->Agent("otherfiler"));
  InstallThenUninstallFromTheFolder();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgent"));
  EXPECT_FALSE(fs::exists(env_->side->Agent("FilerAgentService")));
}

// The console reaches the filer on a port other than 443 and writes it into
// the filer's folder; the agent host has no port setting of its own. The
// folder's Uninstall removes the policy on that port, asking nothing.
TEST_F(UninstallInEveryFilerFolderTest, UninstallRemovesThePolicyOnTheFilersOwnPort) {
  ASSERT_NE(ontapi_->port(), 443);
  Install();
  if (HasFatalFailure()) return;
  ExpectShippedUninstall();
  if (HasFatalFailure()) return;
  {
    CIniFile info(env_->side->Agent(std::string(kFolder) + "/AuditAgentInfo.ini"), /*readOnly=*/true);
    ASSERT_EQ(info.GetKeyValue(kFiler, "{ONTAPIPORT} "), std::to_string(ontapi_->port()));
  }
  ASSERT_TRUE(platform::registry::DeleteValue(kOntapiSettingsKey, kOntapiPortValue));
  EXPECT_TRUE(RunTheFolderUninstall());
  EXPECT_FALSE(FilerHasPolicy());
  EXPECT_FALSE(fs::exists(env_->side->Agent(kFolder)));
}

}  // namespace
