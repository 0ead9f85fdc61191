// The filer agent's flows: FilerAgentService on the agent system (this
// machine or the test sshd's far host) runs the real agent and coordinator
// against the filer peers (FPolicy and ONTAPI) on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <random>

#include "agent/FpolicyServer.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/IniFile.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/registry/Registry.h"
#include "platform/text/FileIo.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;
using platform::service::ServiceState;

constexpr const char* kSuccess = "The operation completed successfully.";
constexpr const char* kFiler = "127.0.0.1";
constexpr const char* kFolder = "127001";
constexpr const char* kFilerDomainUser = "CORP\\vsadmin";

std::string RandomPassword() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

// The files under root (below 1 MiB) that hold text. The running agent and
// the service hosts write and remove files all the while (spool, logs,
// status files): a walk that meets an entry gone since it was listed starts
// again, until one gets through.
std::vector<std::string> FilesHolding(const std::string& root, const std::string& text) {
  std::vector<std::string> found;
  const bool walked = WaitUntil([&] {
    found.clear();
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code entry;
      if (!it->is_regular_file(entry)) continue;
      const uintmax_t size = it->file_size(entry);
      if (entry || size >= (1u << 20)) continue;  // a file gone since it was listed holds nothing
      if (ReadText(it->path().string()).find(text) != std::string::npos) found.push_back(it->path().string());
    }
    return !ec;
  });
  EXPECT_TRUE(walked) << "no walk of " << root << " got through";
  return found;
}

class FilerAgentFlowTest : public ::testing::TestWithParam<HostSide> {
 protected:
  // Arguments of the filer's ONTAPI endpoint after its account, and a
  // coordinator of the test's own in place of the real one.
  virtual std::vector<std::string> OntapiArgs() const { return {}; }
  virtual std::string CoordinatorProgram() const { return BinDir() + "/FilerCoordinator"; }

  void SetUp() override {
    for (const char* program :
         {"FilerAgentService", "AuditAgent", "FilerCoordinator", "filer-peer", "filer-ontapi-peer"}) {
      if (!fs::exists(BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    env_ = std::make_unique<EngineHost>(GetParam());
    VARNEL_REQUIRE_ENGINE_HOST(*env_);

    cert_ = platform::ontapi::testing::MakeTestCertificate(env_->consoleRoot.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    password_ = RandomPassword();
    std::vector<std::string> args{"--user", "vsadmin", "--password", password_};
    for (const std::string& a : OntapiArgs()) args.push_back(a);
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(cert_.certFile, cert_.keyFile, args);
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(filerpeer::testing::FilerPeerProcess::Options{
        "", env_->consoleRoot.path() + "/filer-journal.txt", "FAS01", 0, 0});
    ASSERT_TRUE(filer_->running()) << filer_->error();

    // The ONTAPI port: the console's for its account tests, the agent
    // system's for the coordinator.
    const uint32_t port = static_cast<uint32_t>(ontapi_->port());
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, port));
    AsHost(*env_->side,
           [&] { ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, port)); });

    // What the console's installation ships, and the filer's folder that its
    // file-server wizard made, with the filer's certificate.
    const auto CopyProgram = CopyProgramForHost;
    const std::string apps = platform::paths::NetAppsFolder();
    ASSERT_TRUE(CopyProgram(BinDir() + "/FilerAgentService", apps + "/Agent/QvrAgent/FilerAgentService"));
    ASSERT_TRUE(CopyProgram(BinDir() + "/AuditAgent", apps + "/AgentFile/services"));
    ASSERT_TRUE(CopyProgram(CoordinatorProgram(), apps + "/AgentFile/FilerCoordinator"));
    fs::create_directories(apps + "/" + kFolder);
    fs::copy_file(cert_.certFile, apps + "/" + kFolder + "/" + kFilerCertFile);
  }

  void TearDown() override {
    if (!env_ || !env_->host) return;
    ServiceState state;
    env_->host->StopService("AuditAgent", state);
    env_->host->DeleteService("AuditAgent");
  }

  std::unique_ptr<CAgentManagement> Engine(PageDouble* page = nullptr,
                                           const AgentManagementTimings& timings = ShortTimings()) {
    auto engine = std::make_unique<CAgentManagement>(timings);
    engine->m_targetKind = 1;
    engine->m_settingsBuilder = &builder_;
    engine->m_filerName = kFiler;
    engine->SetTarget(page, env_->side->host(), env_->domain, env_->User(), "");
    return engine;
  }

  // The wizard's install: the filer's account on the filer, its agent info
  // file, then the agent system.
  int Install(CAgentManagement& engine, int& status) {
    engine.SetTarget(engine.m_progressOwner, kFiler, env_->domain, kFilerDomainUser, password_);
    if (!engine.CheckLogon(status)) {
      ADD_FAILURE() << "CheckLogon: " << engine.m_resultText;
      return -1;
    }
    engine.m_filerName = kFiler;
    engine.m_async = 0;
    if (!engine.WriteAgentInfoForOperation(kOpInstallSelected)) {
      ADD_FAILURE() << "the agent info file: " << engine.m_resultText;
      return -1;
    }
    {
      CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kFiler, kFpolicyPortKey, std::to_string(filer_->port()));
      EXPECT_TRUE(ini.Save());
    }
    engine.SetTarget(engine.m_progressOwner, env_->side->host(), env_->domain, env_->User(), "");
    std::string resolved;
    return engine.InstallFilerAgent(status, resolved);
  }

  std::string PolicyName() {
    CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/true);
    return ini.GetKeyValue(kFiler, "{POLICYNAME}");
  }

  // Whether the filer keeps the policy, asked on its ONTAPI interface.
  bool FilerHasPolicy(const std::string& policy) {
    return enginetest::FilerKeepsPolicy("127.0.0.1", ontapi_->port(), password_, cert_.certFile, policy);
  }

  unsigned Probe() {
    auto engine = Engine();
    std::string resolved;
    unsigned code = 0;
    engine->QueryAgentState(resolved, code, false);
    return code;
  }

  int Uninstall(CAgentManagement& engine, int& status) {
    engine.m_filerUser = kFilerDomainUser;
    engine.m_filerPassword = password_;
    engine.m_agentServerWording = 1;
    std::string resolved;
    return engine.UninstallAgent(status, resolved);
  }

  std::string Agent(const std::string& relative) const { return env_->side->Agent(relative); }
  std::optional<int32_t> Flag() const { return platform::text::ReadInt32File(Agent(std::string(kFolder) + ".net")); }

  std::unique_ptr<EngineHost> env_;
  platform::ontapi::testing::TestCertificate cert_;
  std::string password_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  SettingsBuilderDouble builder_;
};

INSTANTIATE_TEST_SUITE_P(Hosts, FilerAgentFlowTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(FilerAgentFlowTest, InstalledAuditedStoppedStartedAndUninstalled) {
  PageDouble page;
  auto engine = Engine(&page);
  int status = 0;
  ASSERT_EQ(Install(*engine, status), 1) << engine->m_resultText;
  EXPECT_EQ(engine->m_resultText, kSuccess);
  EXPECT_EQ(status, kProbeAuditing);
  EXPECT_EQ(Flag(), 1);
  EXPECT_EQ(page.progress.back(), 100);
  EXPECT_FALSE(fs::exists(Agent(std::string(kFolder) + "/TestAccess.txt")));
  const std::string policy = PolicyName();
  EXPECT_TRUE(FilerHasPolicy(policy)) << policy;
  // The rule set is prepared for the filer, not for its agent system.
  ASSERT_EQ(builder_.calls.size(), 1u);
  EXPECT_EQ(builder_.calls[0].substr(0, builder_.calls[0].find('|')), kFiler);
  // The service holds no password, and nothing on either side holds the
  // filer's password in clear.
  platform::service::ServiceConfig config;
  ASSERT_TRUE(env_->host->QueryServiceConfig("AuditAgent", config));
  EXPECT_EQ(config.account, env_->User());
  // The agent-system template landed in the agent folder, where the service
  // runs its program from, and nowhere below it.
  EXPECT_EQ(config.programPath, Agent("FilerAgentService"));
  EXPECT_TRUE(fs::exists(Agent("FilerAgentService")));
  EXPECT_FALSE(fs::exists(Agent("QvrAgent")));
  for (const std::string& root : {env_->consoleRoot.path(), env_->side->root()}) {
    EXPECT_EQ(FilesHolding(root, password_), std::vector<std::string>()) << root;
  }
  // Nor does any command the far side was given.
  if (env_->side->IsSsh()) {
    EXPECT_EQ(env_->side->sshd()->LogText().find(password_), std::string::npos);
  }
  EXPECT_EQ(Probe(), unsigned(kProbeAuditing));

  // Installed already: nothing is copied.
  auto again = Engine();
  status = 0;
  EXPECT_EQ(Install(*again, status), 1);
  EXPECT_EQ(status, kProbeAuditing);
  EXPECT_EQ(again->m_resultText,
            "Agent is already installed on selected file server. Please uninstall agent and reinstall.");

  auto stop = Engine();
  std::string resolved;
  EXPECT_EQ(stop->StopAuditing(status, resolved), 1) << stop->m_resultText;
  EXPECT_EQ(Flag(), 0);
  EXPECT_EQ(platform::text::ReadInt32File(Agent(std::string(kFolder) + "/DrvStat.txt")), 0);
  EXPECT_EQ(Probe(), unsigned(kProbeStopped));

  auto start = Engine();
  EXPECT_EQ(start->StartAuditing(status, resolved), 1) << start->m_resultText;
  EXPECT_EQ(Flag(), 1);
  EXPECT_EQ(platform::text::ReadInt32File(Agent(std::string(kFolder) + "/DrvStat.txt")), 1);
  EXPECT_EQ(Probe(), unsigned(kProbeAuditing));

  // The last filer of the agent system: the policy, the folder and the
  // service go.
  auto uninstall = Engine();
  status = 0;
  EXPECT_EQ(Uninstall(*uninstall, status), 1) << uninstall->m_resultText;
  EXPECT_EQ(uninstall->m_resultText, kSuccess);
  EXPECT_FALSE(FilerHasPolicy(policy));
  EXPECT_FALSE(fs::exists(Agent(kFolder)));
  EXPECT_FALSE(Flag().has_value());
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgent"));
  EXPECT_FALSE(fs::exists(Agent("FilerAgentService")));
  EXPECT_EQ(Probe(), unsigned(kProbeNoAgent));

  auto twice = Engine();
  EXPECT_EQ(Uninstall(*twice, status), 1);
  EXPECT_EQ(twice->m_resultText, "Agent already uninstalled on selected system.");
}

TEST_P(FilerAgentFlowTest, AnotherFilerKeepsTheServiceWhenOneIsUninstalled) {
  auto engine = Engine();
  int status = 0;
  ASSERT_EQ(Install(*engine, status), 1) << engine->m_resultText;
  // Another filer's agent on the same system, not uploading.
  ASSERT_TRUE(platform::text::WriteInt32File(Agent("otherfiler.net"), 0));
  fs::create_directories(Agent("otherfiler"));

  // The removal pause spans several passes of the service host, which must
  // not take the filer for one still to remove (and make its folder again).
  AgentManagementTimings slow = ShortTimings();
  slow.filerRemovalPause = std::chrono::milliseconds(600);
  auto uninstall = Engine(nullptr, slow);
  EXPECT_EQ(Uninstall(*uninstall, status), 1) << uninstall->m_resultText;
  EXPECT_FALSE(fs::exists(Agent(kFolder)));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // further passes
  EXPECT_FALSE(fs::exists(Agent(kFolder)));
  EXPECT_FALSE(fs::exists(Agent(std::string(kFolder) + ".net")));
  EXPECT_TRUE(env_->host->ServiceExists("AuditAgent"));
  EXPECT_TRUE(fs::exists(Agent("FilerAgentService")));
  EXPECT_TRUE(fs::exists(Agent("otherfiler.net")));
}

TEST_P(FilerAgentFlowTest, AFilerThatDoesNotAnswerIsLeftAloneWhenTheUserSaysNo) {
  PageDouble page;
  page.answers.push_back(false);
  auto uninstall = Engine(&page);
  uninstall->m_filerName = "no-such-filer.invalid";
  int status = 0;
  EXPECT_EQ(Uninstall(*uninstall, status), 0);
  ASSERT_EQ(page.questions.size(), 1u);
  EXPECT_EQ(page.questions[0],
            "no-such-filer.invalid: File server is not accessible. So the FPolicy cannot be removed from file "
            "Server.\nDo you want to uninstall agent anyway ?");
  EXPECT_EQ(status, kProbeUnavailable);
  EXPECT_EQ(uninstall->m_resultText, "The file server is unavailable or access denied.");
  // Unattended (no page), the answer is No.
  auto unattended = Engine();
  unattended->m_filerName = "no-such-filer.invalid";
  EXPECT_EQ(Uninstall(*unattended, status), 0);
  EXPECT_EQ(unattended->m_resultText, "The file server is unavailable or access denied.");
}

TEST_P(FilerAgentFlowTest, TheFilersAccountIsTestedOnTheFiler) {
  auto engine = Engine();
  engine->SetTarget(nullptr, kFiler, env_->domain, kFilerDomainUser, "wrong-" + password_);
  int status = 0;
  EXPECT_FALSE(engine->CheckLogon(status));
  EXPECT_EQ(status, kProbeNoAgent);
  EXPECT_EQ(engine->m_lastConnectError, 1326);
  EXPECT_EQ(engine->m_resultText, "Logon failure: unknown user name or bad password.");
  engine->SetTarget(nullptr, kFiler, env_->domain, "", "");
  EXPECT_FALSE(engine->CheckLogon(status));
  EXPECT_EQ(engine->m_resultText, "Logon failure: unknown user name or bad password.");

  engine->m_filerUser = kFilerDomainUser;
  engine->m_filerPassword = "wrong-" + password_;
  EXPECT_FALSE(engine->TestFilerLogon());
  EXPECT_EQ(engine->m_lastConnectError, 1326);
  engine->m_filerPassword = password_;
  EXPECT_TRUE(engine->TestFilerLogon()) << engine->m_resultText;
  engine->m_filerUser.clear();
  EXPECT_FALSE(engine->TestFilerLogon());
}

// An agent system of its own (the far host) whose registry names no ONTAPI
// port: its coordinator reaches the filer on the port the console used, with
// the certificate the console trusts.
class AgentSystemWithoutPortTest : public FilerAgentFlowTest {
 protected:
  void SetUp() override {
    FilerAgentFlowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AsHost(*env_->side, [] {
      ASSERT_TRUE(platform::registry::DeleteValue(kOntapiSettingsKey, kOntapiPortValue));
      EXPECT_EQ(OntapiPortSetting(), 443);
    });
  }
};

INSTANTIATE_TEST_SUITE_P(Hosts, AgentSystemWithoutPortTest, ::testing::Values(HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(AgentSystemWithoutPortTest, TheCoordinatorUsesTheConsolesPortAndCertificate) {
  auto engine = Engine();
  int status = 0;
  ASSERT_EQ(Install(*engine, status), 1) << engine->m_resultText;
  EXPECT_EQ(status, kProbeAuditing);
  EXPECT_TRUE(FilerHasPolicy(PolicyName()));
  CIniFile info(Agent(std::string(kFolder) + "/AuditAgentInfo.ini"), /*readOnly=*/true);
  EXPECT_EQ(info.GetKeyValue(kFiler, "{ONTAPIPORT} "), std::to_string(ontapi_->port()));
  EXPECT_EQ(platform::text::ReadWholeFile(Agent(std::string(kFolder) + "/" + kFilerCertFile)),
            platform::text::ReadWholeFile(cert_.certFile));
}

// The filer refuses the policy: the coordinator's first log line is shown,
// the agent stops uploading and the service goes with the only filer.
class RefusedPolicyTest : public FilerAgentFlowTest {
 protected:
  std::vector<std::string> OntapiArgs() const override {
    return {"--fail", "fpolicy-create-policy=Policy creation refused by the test filer"};
  }
};

INSTANTIATE_TEST_SUITE_P(Hosts, RefusedPolicyTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(RefusedPolicyTest, TheCoordinatorsFirstLogLineIsShown) {
  auto engine = Engine();
  int status = 0;
  EXPECT_EQ(Install(*engine, status), 0);
  EXPECT_NE(engine->m_resultText.find("Policy creation refused by the test filer"), std::string::npos)
      << engine->m_resultText;
  EXPECT_EQ(engine->m_resultText.find('\n'), std::string::npos);
  EXPECT_EQ(status, kProbeStopped);
  EXPECT_EQ(Flag(), 0);
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgent"));
  EXPECT_FALSE(fs::exists(Agent("FilerAgentService")));

  // The wizard cleans up after a failed install.
  auto cleanup = Engine();
  cleanup->CleanupAfterFailedInstall();
  EXPECT_FALSE(fs::exists(Agent(kFolder)));
  EXPECT_FALSE(Flag().has_value());
}

// A coordinator that reports failure without a log: the install fails just
// the same, with a text of its own.
class SilentPolicyFailureTest : public FilerAgentFlowTest {
 protected:
  std::string CoordinatorProgram() const override { return BinDir() + "/filer-coordinator-standin"; }
  void SetUp() override {
    if (!fs::exists(CoordinatorProgram())) GTEST_SKIP() << "filer-coordinator-standin is not built";
    result_ = std::make_unique<ScopedEnv>("VARNEL_STANDIN_RESULT", "0");
    FilerAgentFlowTest::SetUp();
  }
  void TearDown() override {
    FilerAgentFlowTest::TearDown();
    result_.reset();
  }
  std::unique_ptr<ScopedEnv> result_;
};

INSTANTIATE_TEST_SUITE_P(Hosts, SilentPolicyFailureTest, ::testing::Values(HostSide::kLocal),
                         remoteadmintest::HostSideName);

TEST_P(SilentPolicyFailureTest, FailsAsWithALog) {
  auto engine = Engine();
  int status = 0;
  EXPECT_EQ(Install(*engine, status), 0);
  EXPECT_EQ(engine->m_resultText, "The filer policy could not be created on the file server.");
  EXPECT_EQ(status, kProbeStopped);
  EXPECT_EQ(Flag(), 0);
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgent"));
}

}  // namespace
