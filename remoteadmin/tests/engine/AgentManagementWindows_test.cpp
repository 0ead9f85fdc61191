// The Windows agent's flows on a host: WinAgentService runs the stand-in
// agent program (WinAgentPeer as "services") under the host's supervisor; the
// driver service VarnelZyrDriver is made by the test, as the agent would
// make it, from the stand-in driver the install copied (VarnelZyr_64.sys).
#include <gtest/gtest.h>

#include <filesystem>

#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/tests/ForwardingHost.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;
using platform::service::ServiceConfig;
using platform::service::ServiceState;

constexpr const char* kSuccess = "The operation completed successfully.";

// Runs the engine against a real host for both sides. The tests make a new engine for nearly every
// step, so a step has to find the agent's state on the host (services, DrvStat.txt, CommSett.txt,
// DrvVer.ver) and cannot lean on what an earlier engine remembered.
class WindowsAgentFlowTest : public ::testing::TestWithParam<HostSide> {
 protected:
  void SetUp() override {
    env_ = std::make_unique<EngineHost>(GetParam());
    VARNEL_REQUIRE_ENGINE_HOST(*env_);
    // The console's template folder: the agent's programs and driver files.
    const std::string staging = SettingsBuilderDouble::StagingFolder();
    const auto CopyProgram = CopyProgramForHost;
    ASSERT_TRUE(CopyProgram(BinDir() + "/WinAgentService", staging + "/WinAgentService"));
    ASSERT_TRUE(CopyProgram(BinDir() + "/WinAgentPeer", staging + "/services"))
        << "WinAgentPeer is missing: build the peers folder too";
    // The same program stands in for the driver file too; AgentMakesItsDriver starts this copy
    // with --driver.
    ASSERT_TRUE(CopyProgram(BinDir() + "/WinAgentPeer", staging + "/VarnelZyr_64.sys"));
    // One byte each is enough: these files are never run, the tests only look at whether they are
    // there or gone.
    for (const char* f : {"VarnelZyr_32.sys", "VarnelZyr_32.inf", "VarnelZyr_64.inf"})
      WriteBytes(staging + "/" + f, "x");
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp skipped or failed, so the host may never have been
    // opened.
    if (!env_ || !env_->host) return;
    for (const char* s : {"AuditAgentSrv", "VarnelZyrDriver"}) {
      ServiceState state;
      env_->host->WriteAgentInt32("DrvStat.txt", 0);
      // The results are dropped on purpose: after a test that uninstalled or cancelled, the
      // services are already gone.
      env_->host->StopService(s, state);
      env_->host->DeleteService(s);
    }
  }

  // The engine keeps a plain pointer to the fixture's builder_, so it must not outlive the test
  // body. All engines of a test share that builder, and its calls add up until the test clears
  // them.
  std::unique_ptr<CAgentManagement> Engine(PageDouble* page = nullptr) {
    auto engine = std::make_unique<CAgentManagement>(ShortTimings());
    engine->m_targetKind = 0;
    engine->m_settingsBuilder = &builder_;
    engine->SetTarget(page, env_->side->host(), env_->domain, env_->User(), "");
    return engine;
  }

  // The agent installs its driver: the test does it for the stand-in.
  void AgentMakesItsDriver() {
    // Needs a finished install, because the service runs the driver file which the install copied.
    // The ASSERTs here only leave this helper; the calling test goes on and fails at its next
    // probe.
    ServiceConfig driver;
    driver.name = "VarnelZyrDriver";
    driver.programPath = env_->side->root() + "/QvrAgent/VarnelZyr_64.sys";
    driver.arguments = {"--driver"};
    ASSERT_TRUE(env_->host->CreateService(driver));
    ASSERT_TRUE(env_->host->StartService("VarnelZyrDriver"));
    // A started service has not necessarily written its state yet. Waiting for the 1 keeps a
    // following Probe from racing the driver.
    ASSERT_TRUE(WaitUntil([&] { return platform::text::ReadInt32File(Agent("DrvStat.txt")) == 1; }));
  }

  // Asks with an engine of its own and judges by the code alone; the call's return value is
  // ignored.
  unsigned Probe() {
    auto engine = Engine();
    std::string resolved;
    unsigned code = 0;
    engine->QueryAgentState(resolved, code, false);
    return code;
  }

  ServiceState State(const std::string& service) {
    // The starting value equals a real answer, so a failed query must be a test failure of its own
    // and not pass for a stopped service.
    ServiceState state = ServiceState::kStopped;
    EXPECT_TRUE(env_->host->QueryServiceState(service, state)) << service;
    return state;
  }

  std::string Agent(const std::string& relative) const { return env_->side->Agent(relative); }

  std::unique_ptr<EngineHost> env_;
  SettingsBuilderDouble builder_;
};

INSTANTIATE_TEST_SUITE_P(Hosts, WindowsAgentFlowTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(WindowsAgentFlowTest, InstalledProbedStoppedStartedAndUninstalled) {
  PageDouble page;
  auto engine = Engine(&page);
  int status = 0;
  std::string resolved;
  ASSERT_EQ(engine->InstallWindowsAgent(status, resolved), 1) << engine->m_resultText;
  EXPECT_EQ(engine->m_resultText, kSuccess);
  EXPECT_EQ(status, kProbeNoAgent);  // a fresh install
  EXPECT_EQ(page.progress.back(), 100);
  ASSERT_EQ(builder_.calls.size(), 1u);
  // The double records each call as host|resolved name|domain.
  EXPECT_EQ(builder_.calls[0], env_->side->host() + "|" + engine->m_resolved + "|" + env_->domain);
  for (const char* f : {"WinAgentService", "services", "VarnelZyr_64.sys", "CommSett.txt", "Sett.ndr", "DrvVer.ver"})
    EXPECT_TRUE(fs::exists(Agent(f))) << f;
  EXPECT_EQ(State("AuditAgentSrv"), ServiceState::kRunning);
  // A running service only shows that WinAgentService is up. The program it supervises starts on
  // its own time, so its log is polled for the start entry.
  ASSERT_TRUE(WaitUntil([&] { return ReadText(Agent("WinAgentPeer.log")).find("start ") != std::string::npos; }))
      << "the agent program did not start";

  AgentMakesItsDriver();
  EXPECT_EQ(Probe(), unsigned(kProbeAuditing));

  // Installed again: found, nothing copied.
  builder_.calls.clear();
  auto again = Engine();
  status = 0;
  // An agent found in place also returns 1, as a fresh install does; only the status and the text
  // tell the two apart.
  EXPECT_EQ(again->InstallWindowsAgent(status, resolved), 1);
  EXPECT_EQ(status, kProbeAlreadyInstalled);
  EXPECT_EQ(again->m_resultText,
            "Agent already installed on selected file server. Please uninstall agent and reinstall.");
  EXPECT_TRUE(builder_.calls.empty());

  auto stop = Engine();
  status = 0;
  EXPECT_EQ(stop->StopAuditing(status, resolved), 1) << stop->m_resultText;
  EXPECT_EQ(resolved, env_->side->host());
  EXPECT_EQ(State("AuditAgentSrv"), ServiceState::kStopped);
  EXPECT_EQ(platform::text::ReadInt32File(Agent("DrvStat.txt")), 0);
  // Stopped, not absent: stopping leaves both services registered and the files in place.
  EXPECT_EQ(Probe(), unsigned(kProbeStopped));

  auto start = Engine();
  status = 0;
  EXPECT_EQ(start->StartAuditing(status, resolved), 1) << start->m_resultText;
  EXPECT_EQ(status, 0);  // the version is this console's
  EXPECT_EQ(start->m_resultText, kSuccess);
  EXPECT_EQ(State("AuditAgentSrv"), ServiceState::kRunning);
  EXPECT_EQ(Probe(), unsigned(kProbeAuditing));

  auto uninstall = Engine();
  status = 0;
  EXPECT_EQ(uninstall->UninstallAgent(status, resolved), 1) << uninstall->m_resultText;
  EXPECT_EQ(uninstall->m_resultText, kSuccess);
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgentSrv"));
  // The install did not create this service, the test did in the agent's place, yet the uninstall
  // has to remove it as well.
  EXPECT_FALSE(env_->host->ServiceExists("VarnelZyrDriver"));
  for (const char* f : {"services", "VarnelZyr_64.sys", "VarnelZyr_32.sys", "CommSett.txt", "Sett.ndr", "DrvStat.txt"})
    EXPECT_FALSE(fs::exists(Agent(f))) << f;
  // The service program and the version file outlive the uninstall. The probe below must still
  // answer that there is no agent, so these leftovers may not count as one.
  EXPECT_TRUE(fs::exists(Agent("WinAgentService")));
  EXPECT_EQ(platform::text::ReadInt32File(Agent("DrvVer.ver")), 8614);
  EXPECT_EQ(Probe(), unsigned(kProbeNoAgent));

  // Once more: nothing left to remove.
  auto twice = Engine();
  EXPECT_EQ(twice->UninstallAgent(status, resolved), 1);
  EXPECT_EQ(twice->m_resultText, "Agent already uninstalled on selected file server.");
}

TEST_P(WindowsAgentFlowTest, ACancelledInstallLeavesNothing) {
  // Cancelled once the files are copied, and once the service runs.
  for (int cancelAt : {40, 80}) {
    // Both rounds use the same host, so the round at 80 also depends on the round at 40 having
    // cleaned up: a leftover agent would change how the second install goes.
    SCOPED_TRACE(cancelAt);
    PageDouble page;
    page.cancelAt = cancelAt;
    auto engine = Engine(&page);
    int status = 0;
    std::string resolved;
    EXPECT_EQ(engine->InstallWindowsAgent(status, resolved), 0);
    EXPECT_EQ(status, kProbeNoAgent);
    EXPECT_FALSE(env_->host->ServiceExists("AuditAgentSrv"));
    for (const char* f : {"services", "VarnelZyr_64.sys", "VarnelZyr_32.inf", "CommSett.txt", "Sett.ndr"})
      EXPECT_FALSE(fs::exists(Agent(f))) << f;
    EXPECT_EQ(Probe(), unsigned(kProbeNoAgent));
  }
}

TEST_P(WindowsAgentFlowTest, AnotherConsolesAgentIsReportedNotTakenOver) {
  auto engine = Engine();
  int status = 0;
  std::string resolved;
  ASSERT_EQ(engine->InstallWindowsAgent(status, resolved), 1) << engine->m_resultText;
  auto stop = Engine();
  // Stopped first, so that the running state checked at the end can only come from the second
  // install.
  ASSERT_EQ(stop->StopAuditing(status, resolved), 1);

  WriteBytes(Agent("CommSett.txt"), CommSettNaming("OTHERCONSOLE"));
  // Only CommSett.txt has changed since the stop, so the foreign console takes precedence over the
  // stopped state in the probe's answer.
  EXPECT_EQ(Probe(), unsigned(kProbeForeignConsole));
  auto again = Engine();
  status = 0;
  EXPECT_EQ(again->InstallWindowsAgent(status, resolved), 1);
  // The return value is 1 here too, so a caller has to read the status to learn that the agent
  // belongs to another console. The name in the text comes from the rewritten CommSett.txt.
  EXPECT_EQ(status, kProbeForeignConsole);
  EXPECT_EQ(again->m_resultText, "Agent already configure with another server(OTHERCONSOLE).");
  // The stopped agent was started again all the same.
  EXPECT_EQ(State("AuditAgentSrv"), ServiceState::kRunning);
  EXPECT_EQ(platform::text::ReadInt32File(Agent("DrvStat.txt")), 1);
}

TEST_P(WindowsAgentFlowTest, AnOldDriverStopsTheInstallAndMarksTheStart) {
  ServiceConfig driver;
  driver.name = "VarnelZyrDriver";
  // The driver is registered but never started, so any program will do; its mere presence has to
  // stop the install.
  driver.programPath = "/bin/true";
  ASSERT_TRUE(env_->host->CreateService(driver));
  auto engine = Engine();
  int status = 0;
  std::string resolved;
  // A driver without DrvVer.ver is an old agent.
  EXPECT_EQ(engine->InstallWindowsAgent(status, resolved), 0);
  EXPECT_EQ(status, kProbeOldVersion);
  EXPECT_EQ(engine->m_resultText,
            "Old version of agent already installed on selected file server. Please uninstall agent and reinstall.");
  EXPECT_FALSE(fs::exists(Agent("services")));

  // Starting auditing on an old agent works and says so.
  ASSERT_TRUE(env_->host->DeleteService("VarnelZyrDriver"));
  auto install = Engine();
  ASSERT_EQ(install->InstallWindowsAgent(status, resolved), 1) << install->m_resultText;
  // Lowers the version below the console's own: 8000 against the 8614 that the first test finds in
  // this file. The start still returns 1, and only the status reports the old agent.
  ASSERT_TRUE(platform::text::WriteInt32File(Agent("DrvVer.ver"), 8000));
  auto start = Engine();
  status = 0;
  EXPECT_EQ(start->StartAuditing(status, resolved), 1);
  EXPECT_EQ(status, kProbeOldVersion);
}

// The host refuses to delete the agent service (an account without the
// right): the uninstall must not report success, and the files stay.
TEST_P(WindowsAgentFlowTest, AnAgentServiceThatStaysIsNotReportedUninstalled) {
  auto engine = Engine();
  int status = 0;
  std::string resolved;
  ASSERT_EQ(engine->InstallWindowsAgent(status, resolved), 1) << engine->m_resultText;

  // Refuses one call for one service and forwards the rest to the real host, so the uninstall does
  // its real work up to the refusal. Code 5 is Windows' access denied.
  class Refusing : public remoteadmintest::ForwardingHost {
   public:
    using ForwardingHost::ForwardingHost;
    platform::Result DeleteService(const std::string& service) override {
      if (service == "AuditAgentSrv") return platform::Result::Fail("Access is denied.", 5);
      return ForwardingHost::DeleteService(service);
    }
  };
  // Built by hand because Engine() passes no host factory. This one wraps the host that the engine
  // would otherwise open directly.
  auto uninstall = std::make_unique<CAgentManagement>(
      ShortTimings(), [](const std::string& host, const RemoteHostTimings& timings) -> std::unique_ptr<IRemoteHost> {
        return std::make_unique<Refusing>(OpenRemoteHost(host, timings));
      });
  uninstall->SetTarget(nullptr, env_->side->host(), env_->domain, env_->User(), "");
  EXPECT_EQ(uninstall->UninstallAgent(status, resolved), 0);
  EXPECT_EQ(uninstall->m_resultText, "Access is denied.");
  // Asked through env_->host, which does not go through Refusing, so this is the host's true
  // state. TearDown uses the same path and can therefore still delete the service.
  EXPECT_TRUE(env_->host->ServiceExists("AuditAgentSrv"));
  EXPECT_TRUE(fs::exists(Agent("services"))) << "the agent's files stay with its service";
}

}  // namespace
