// CAgentManagement: the target record, progress and cancel, the code tables,
// the remote agent services and the state probe, on this machine and over
// the test sshd.
#include "remoteadmin/AgentManagement.h"

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using platform::service::ServiceConfig;
using platform::service::ServiceState;
using platform::service::StartType;

// SetTarget turns what was typed into four fields: the host as given, its other form (name for an
// address, address for a name), the address to ping and the UNC root. The three kinds of input, an
// address, a name that resolves and one that does not, go through the same engine in turn, so each
// call also has to replace what the last one left.
TEST(AgentManagementTargetTest, AddressesAndNamesGiveTheirOtherFormAndTheUncRoot) {
  platform::paths::TestSysRoot root;
  PageDouble page;
  CAgentManagement engine;
  EXPECT_EQ(engine.m_targetKind, -1);
  EXPECT_EQ(engine.m_async, 0u);

  // An address with blanks around it is an address: reached as given.
  engine.SetTarget(&page, " 127.0.0.1 ", "WG", "CORP\\admin", "pw");
  EXPECT_EQ(engine.m_host, "127.0.0.1");
  EXPECT_EQ(engine.m_pingAddress, "127.0.0.1");
  EXPECT_EQ(engine.m_uncRoot, "\\\\127.0.0.1");
  EXPECT_EQ(engine.m_resolved, "localhost");
  // SetTarget itself reports progress, a single 2, and only this first call has a page to receive
  // it. The later calls pass nullptr, which the engine must accept.
  EXPECT_EQ(page.progress, std::vector<int>{2});

  // A name that resolves is reached through its address.
  engine.SetTarget(nullptr, "localhost", "WG", "", "");
  EXPECT_EQ(engine.m_resolved, "127.0.0.1");
  EXPECT_EQ(engine.m_pingAddress, "127.0.0.1");
  EXPECT_EQ(engine.m_uncRoot, "\\\\127.0.0.1");

  // A name that does not resolve keeps the name; nothing answers for it.
  engine.SetTarget(nullptr, "no-such-host.invalid", "WG", "", "");
  EXPECT_EQ(engine.m_resolved, "");
  EXPECT_EQ(engine.m_pingAddress, "");
  EXPECT_EQ(engine.m_uncRoot, "\\\\no-such-host.invalid");
  // With an empty ping address the ping fails by its return value.
  EXPECT_FALSE(engine.PingHost());

  // A part above 255 makes no address.
  engine.SetTarget(nullptr, "10.0.0.256", "WG", "", "");
  EXPECT_EQ(engine.m_pingAddress, "");
}

// The cancel flag is raised after SetTarget, so the 2 reported there is the one entry the page may
// hold. Neither the direct ReportProgress(50) nor the four flows may add to it.
TEST(AgentManagementTargetTest, ACancelSilencesTheProgressAndEndsTheFlowsAtOnce) {
  platform::paths::TestSysRoot root;
  PageDouble page;
  CAgentManagement engine(ShortTimings());
  engine.SetTarget(&page, "localhost", "WG", "", "");
  page.cancel = true;
  engine.ReportProgress(50);
  EXPECT_EQ(page.progress, std::vector<int>{2});
  // A cancelled flow returns 0 and leaves status at 0. An unreachable host also returns 0 but sets
  // status to kProbeUnavailable, so a caller has to read both values to tell the two apart.
  int status = 0;
  std::string resolved = "unchanged";
  EXPECT_EQ(engine.InstallWindowsAgent(status, resolved), 0);
  EXPECT_EQ(engine.InstallFilerAgent(status, resolved), 0);
  EXPECT_EQ(engine.StartAuditing(status, resolved), 0);
  EXPECT_EQ(engine.UninstallAgent(status, resolved), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(page.progress, std::vector<int>{2});
}

TEST(AgentManagementTargetTest, AWindowsServerWithoutAnAccountUsesTheConsolesOwnLogon) {
  platform::paths::TestSysRoot root;
  CAgentManagement engine;
  // Nothing but a domain part: no connection is made at all, even to a host
  // that is not there.
  engine.SetTarget(nullptr, "no-such-host.invalid", "WG", "CORP\\", "pw");
  // The account "CORP\" has no user part. For kind 0 that is enough for ConnectHost to succeed
  // without touching the network, which the unresolvable host proves. The same target as kind 1
  // has to connect, fails, and leaves a nonzero error in m_lastConnectError.
  engine.m_targetKind = 0;
  EXPECT_TRUE(engine.ConnectHost());
  engine.m_targetKind = 1;
  EXPECT_FALSE(engine.ConnectHost());
  EXPECT_NE(engine.m_lastConnectError, 0);
}

// Every flow here ends in the same status, so the texts carry the difference: they say whether the
// file server or the agent server could not be reached.
TEST(AgentManagementTargetTest, UnreachableHostsFailEveryFlowWithTheirTexts) {
  platform::paths::TestSysRoot root;
  CAgentManagement engine(ShortTimings());
  engine.SetTarget(nullptr, "no-such-host.invalid", "WG", "", "");
  std::string resolved;
  int status = 0;
  EXPECT_EQ(engine.InstallWindowsAgent(status, resolved), 0);
  EXPECT_EQ(status, kProbeUnavailable);
  EXPECT_EQ(engine.m_resultText, "The file server is unavailable or access denied.");
  // Status goes back to 0 before each flow; otherwise the kProbeUnavailable of the flow before
  // would satisfy the next check.
  status = 0;
  EXPECT_EQ(engine.InstallFilerAgent(status, resolved), 0);
  EXPECT_EQ(status, kProbeUnavailable);
  EXPECT_EQ(engine.m_resultText, "The agent server is unavailable or access denied.");

  // StopAuditing takes its wording from the engine's fields, so the kind and the agent server
  // wording are set by hand before the call.
  engine.m_targetKind = 1;
  engine.m_agentServerWording = 1;
  status = 0;
  EXPECT_EQ(engine.StopAuditing(status, resolved), 0);
  EXPECT_EQ(status, kProbeUnavailable);
  EXPECT_EQ(engine.m_resultText, "The agent server is unavailable or access denied.");
  // With no address found, the resolved name handed back is the host as it was given.
  EXPECT_EQ(resolved, "no-such-host.invalid");

  engine.m_targetKind = 4;
  EXPECT_FALSE(engine.CheckHostAccess(status));
  EXPECT_EQ(engine.m_resultText, "The agent server is unavailable or access denied.");
  // The cleanup writes a text of its own: the one before it named the agent server, the one after
  // it names the file server.
  engine.CleanupAfterFailedInstall();
  EXPECT_EQ(engine.m_resultText, "The file server is unavailable or access denied.");

  // QueryAgentState hands its code back as unsigned, unlike the int status of the flows, hence the
  // casts around the kProbe constants here and below.
  unsigned code = 0;
  EXPECT_FALSE(engine.QueryAgentState(resolved, code, false));
  EXPECT_EQ(code, unsigned(kProbeUnavailable));
}

TEST(AgentProbeCodeTest, StatesOfTheCodes) {
  // Each row is a probe code and the filer flag with the two numbers and two texts they must give.
  // The flag matters for the wording: 115 speaks of the file server alone without it and of the
  // file or agent server with it.
  struct Row {
    int code;
    bool filer;
    int installed;
    const char* installedText;
    // Number and text are checked apart because they do not map one to one: code 122 gives audit
    // status 3, yet reads "Auditing Stopped" like the rows with 0.
    int audit;
    const char* auditText;
  } rows[] = {
      {112, false, 0, "Not Installed", 0, "Auditing Stopped"},
      {113, false, 1, "Installed", 1, "Auditing Started"},
      {114, true, 1, "Installed", 0, "Auditing Stopped"},
      {115, false, 2, "File Server Unavailable or Access Denied", 0, "Auditing Stopped"},
      {115, true, 2, "File or Agent Server are Unavailable or Access Denied", 0, "Auditing Stopped"},
      {122, false, 3, "Installed Via Foreign Server", 3, "Auditing Stopped"},
      {123, true, 4, "File\\Agent Server: Logon Failure", 0, "Auditing Stopped"},
      {125, false, 5, "Invalid Domain/Workgroup", 0, "Auditing Stopped"},
      {127, false, 7,
       "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)", 1,
       "Auditing Started"},
  };
  for (const Row& r : rows) {
    const AgentProbeStatus s = AgentProbeStatusOf(r.code, r.filer);
    EXPECT_TRUE(s.known) << r.code;
    EXPECT_EQ(s.installedStatus, r.installed) << r.code;
    EXPECT_EQ(s.installedText, r.installedText) << r.code;
    EXPECT_EQ(s.auditStatus, r.audit) << r.code;
    EXPECT_EQ(s.auditText, r.auditText) << r.code;
  }
  // The third argument adds the "No rule applied" remark to the text of a started agent.
  EXPECT_EQ(AgentProbeStatusOf(113, false, true).auditText, "Auditing Started (No rule applied)");
  // Codes just outside and between the known ones, such as 111 below 112 and 126 between 125 and
  // 127, must come back as not known rather than borrow a neighbour's state.
  for (int code : {111, 116, 124, 126}) EXPECT_FALSE(AgentProbeStatusOf(code, false).known) << code;

  // Several wizard operations share one flow, so the moved filer operations land on plain install
  // and uninstall. A number that is no operation, here 110, gives kNone.
  EXPECT_EQ(FlowOfOperation(kOpInstallMovedFiler), AgentWizardFlow::kInstall);
  EXPECT_EQ(FlowOfOperation(kOpUninstallMovedFiler), AgentWizardFlow::kUninstall);
  EXPECT_EQ(FlowOfOperation(kOpStartSelected), AgentWizardFlow::kStartAuditing);
  EXPECT_EQ(FlowOfOperation(kOpStopAll), AgentWizardFlow::kStopAuditing);
  EXPECT_EQ(FlowOfOperation(110), AgentWizardFlow::kNone);
}

// The numbers are Win32 error codes, not errno values: 5 is a denied access here, while errno 5 on
// Linux is an I/O error. Tests below expect the 1060 text for a missing service and 1326 as the
// error of a refused logon.
TEST(AgentManagementTextTest, SystemErrorsReadAsTheSystemWordsThem) {
  EXPECT_EQ(CAgentManagement::FormatSystemError(1060), "The specified service does not exist as an installed service.");
  EXPECT_EQ(CAgentManagement::FormatSystemError(1326), "Logon failure: unknown user name or bad password.");
  EXPECT_EQ(CAgentManagement::FormatSystemError(5), "Access is denied.");
}

// On a host with its service manager: services as the engine deals with
// them, and the state probe.
class AgentHostEngineTest : public ::testing::TestWithParam<HostSide> {
 protected:
  // SetUp calls this, not the constructor, so an override in a derived fixture takes effect.
  virtual platform::ssh::testing::SshdOptions Options() const { return {}; }

  void SetUp() override {
    // The host has to exist before the requirement check, which reads its side and its error.
    // Everything after the check may rely on an open host.
    env_ = std::make_unique<EngineHost>(GetParam(), Options());
    VARNEL_REQUIRE_ENGINE_HOST(*env_);
    // A long-running program for test-made services; it writes its
    // DrvStat.txt into its own folder, apart from the agent folder.
    dummy_ = platform::paths::Join(env_->side->root(), "programs/dummy");
    ASSERT_TRUE(platform::service::testsupport::CopyProgram(BinDir() + "/WinAgentPeer", dummy_))
        << "WinAgentPeer is missing: build the peers folder too";
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp failed or skipped, and EngineHost leaves its host
    // null when the side could not be set up.
    if (!env_ || !env_->host) return;
    // Results are ignored because a test may have made none of these services or deleted them
    // already. A test that creates a service under another name has to add it here, or remove it
    // itself.
    for (const char* s : {"AuditAgentSrv", "AuditAgent", "VarnelZyrDriver"}) {
      platform::service::ServiceState state;
      env_->host->StopService(s, state);
      env_->host->DeleteService(s);
    }
  }

  // Builds an engine as an unattended caller would: no page and an empty password. The domain is
  // the workgroup the host itself reports, so the probe's domain check passes unless a test
  // changes m_domain.
  std::unique_ptr<CAgentManagement> Engine(int kind = 0) {
    auto engine = std::make_unique<CAgentManagement>(ShortTimings());
    engine->m_targetKind = kind;
    engine->SetTarget(nullptr, env_->side->host(), env_->domain, env_->User(), "");
    return engine;
  }

  // Creates the service through the host directly, not the engine, so a test can set up a state
  // without relying on the code it checks. A failed ASSERT in here ends only this helper; the test
  // goes on with the failure recorded.
  void MakeService(const std::string& name, bool start, StartType type = StartType::kDemand) {
    ServiceConfig config;
    config.name = name;
    config.programPath = dummy_;
    config.arguments = {"--driver"};
    config.startType = type;
    ASSERT_TRUE(env_->host->CreateService(config)) << name;
    if (start) {
      ASSERT_TRUE(env_->host->StartService(name)) << name;
    }
  }

  // Without an engine the probe runs on a fresh one of kind 0, so nothing carries over from an
  // earlier probe. Pass an engine to probe another kind or to read its m_resultText afterwards.
  unsigned Probe(bool* found = nullptr, bool skipDomain = false, CAgentManagement* engine = nullptr) {
    // Declared outside the if so that the engine made there lives until the probe has returned.
    std::unique_ptr<CAgentManagement> own;
    if (engine == nullptr) {
      own = Engine();
      engine = own.get();
    }
    std::string resolved;
    unsigned code = 0;
    const bool ok = engine->QueryAgentState(resolved, code, skipDomain);
    if (found != nullptr) *found = ok;
    return code;
  }

  // Both helpers write below the agent folder. Put creates missing parent folders, which the
  // per-filer "127001/CommSett.txt" needs; PutInt relies on the agent folder that EngineHost has
  // created.
  void Put(const std::string& relative, const std::string& bytes) { WriteBytes(env_->side->Agent(relative), bytes); }
  void PutInt(const std::string& relative, int32_t value) {
    ASSERT_TRUE(platform::text::WriteInt32File(env_->side->Agent(relative), value));
  }

  std::unique_ptr<EngineHost> env_;
  std::string dummy_;
};

// Every test of the fixture runs twice, once against this machine and once over the test sshd,
// with the same expectations.
INSTANTIATE_TEST_SUITE_P(Hosts, AgentHostEngineTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(AgentHostEngineTest, ServicesAreCreatedStartedStoppedAndDeletedAsTheFlowsNeedThem) {
  auto engine = Engine();
  // Created once; an existing service is left as it is.
  ASSERT_TRUE(engine->CreateWindowsAgentService()) << engine->m_resultText;
  // The configuration is read, altered and written back whole, so the fields the test does not
  // touch keep their values.
  ServiceConfig config;
  ASSERT_TRUE(env_->host->QueryServiceConfig("AuditAgentSrv", config));
  EXPECT_EQ(config.displayName, "Varnel Zyr Agent Service");
  EXPECT_EQ(config.description, "Auditing File System Events.");
  EXPECT_EQ(config.startType, StartType::kAutomatic);
  EXPECT_EQ(config.programPath, env_->side->root() + "/QvrAgent/WinAgentService");
  EXPECT_TRUE(config.account.empty());
  // The changed description is a marker: if the second create call wrote the service anew, the
  // marker would be gone.
  config.description = "changed by the test";
  ASSERT_TRUE(env_->host->ChangeServiceConfig(config));
  EXPECT_TRUE(engine->CreateWindowsAgentService());
  ASSERT_TRUE(env_->host->QueryServiceConfig("AuditAgentSrv", config));
  EXPECT_EQ(config.description, "changed by the test");
  // The state numbers follow the Windows service states: 1 is stopped and 4 is running. 0, checked
  // at the end of this test, stands for a service that does not exist.
  EXPECT_EQ(engine->QueryRemoteServiceState("AuditAgentSrv"), 1);  // stopped
  ASSERT_TRUE(env_->host->DeleteService("AuditAgentSrv"));

  // Started once; a running service counts as started, a stopped one as
  // stopped.
  MakeService("AuditAgent", false);
  EXPECT_TRUE(engine->StartServiceByName("AuditAgent")) << engine->m_resultText;
  EXPECT_EQ(engine->m_serviceName, "AuditAgent");
  EXPECT_EQ(engine->QueryRemoteServiceState("AuditAgent"), 4);
  EXPECT_TRUE(engine->StartRemoteService("AuditAgent"));
  EXPECT_TRUE(engine->StopRemoteService("AuditAgent")) << engine->m_resultText;
  EXPECT_EQ(engine->QueryRemoteServiceState("AuditAgent"), 1);
  EXPECT_TRUE(engine->StopRemoteService("AuditAgent"));
  EXPECT_TRUE(engine->StartRemoteService("AuditAgent"));
  // The service is running at this point, so the call has to stop it before it deletes it.
  EXPECT_TRUE(engine->StopAndDeleteService("AuditAgent", true)) << engine->m_resultText;
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgent"));

  // A service that is gone counts as deleted, and says so.
  engine->m_resultText.clear();
  EXPECT_TRUE(engine->StopAndDeleteService("AuditAgent", true));
  EXPECT_EQ(engine->m_resultText, "The specified service does not exist as an installed service.");
  EXPECT_EQ(engine->QueryRemoteServiceState("AuditAgent"), 0);
  EXPECT_FALSE(engine->StartServiceByName("AuditAgent"));
  // Only StopAndDeleteService forgives a missing service; the plain delete and the start report
  // failure for the same name.
  EXPECT_FALSE(engine->DeleteRemoteService("AuditAgent"));
}

TEST_P(AgentHostEngineTest, TheDriverServiceIsFoundAndADisabledOneAsksForAReboot) {
  auto engine = Engine();
  bool missing = false;
  // CheckDriverService answers 0 for no driver, 1 for a usable one and 2 for a disabled one. Its
  // out parameter is true only in the first case, and must be reset to false in the others.
  EXPECT_EQ(engine->CheckDriverService(missing), 0);
  EXPECT_TRUE(missing);
  MakeService("VarnelZyrDriver", false, StartType::kDisabled);
  EXPECT_EQ(engine->CheckDriverService(missing), 2);
  EXPECT_FALSE(missing);
  EXPECT_EQ(engine->m_resultText, "The specified service has been marked for deletion. Please reboot the system.");
  // The next service takes the same name with another start type, so the disabled one has to go
  // first.
  ASSERT_TRUE(env_->host->DeleteService("VarnelZyrDriver"));
  MakeService("VarnelZyrDriver", false);
  EXPECT_EQ(engine->CheckDriverService(missing), 1);

  // The agent's state follows its driver's once the agent runs.
  EXPECT_EQ(engine->QueryWindowsAgentState(), kProbeNoAgent);
  MakeService("AuditAgentSrv", false);
  EXPECT_EQ(engine->QueryWindowsAgentState(), kProbeStopped);
  ASSERT_TRUE(env_->host->StartService("AuditAgentSrv"));
  // The code is the same as with a stopped agent; m_serviceName tells which service decided it.
  // Only with both running does the state become kProbeAuditing.
  EXPECT_EQ(engine->QueryWindowsAgentState(), kProbeStopped);  // driver stopped
  EXPECT_EQ(engine->m_serviceName, "VarnelZyrDriver");
  ASSERT_TRUE(env_->host->StartService("VarnelZyrDriver"));
  EXPECT_EQ(engine->QueryWindowsAgentState(), kProbeAuditing);
}

TEST_P(AgentHostEngineTest, AFilerAgentServiceRunsAsTheAccountWithoutItsDomain) {
  const std::string me = env_->side->IsSsh() ? env_->side->sshd()->keyUser() : std::string("root");
  // Over SSH the key user serves as the account, so the root condition concerns only the local
  // side.
  if (!env_->side->IsSsh() && ::geteuid() != 0) GTEST_SKIP() << "the supervisor runs services as root only";
  auto engine = Engine(1);
  // Linux knows the account only by its bare name: the second try gets it.
  ASSERT_TRUE(engine->CreateFilerAgentService("NO-SUCH-DOMAIN\\" + me, "a-password")) << engine->m_resultText;
  ServiceConfig config;
  ASSERT_TRUE(env_->host->QueryServiceConfig("AuditAgent", config));
  // The stored account is the bare name, which shows that the domain part was dropped and not just
  // tolerated.
  EXPECT_EQ(config.account, me);
  EXPECT_EQ(config.displayName, "Varnel Zyr Agent");
  EXPECT_EQ(config.programPath, env_->side->root() + "/QvrAgent/FilerAgentService");
  EXPECT_TRUE(engine->CreateFilerAgentService(me, "x"));  // exists: left as it is
  ASSERT_TRUE(env_->host->QueryServiceConfig("AuditAgent", config));
  EXPECT_EQ(config.account, me);
  // An existing service makes the create call succeed whatever the account, so it must be gone
  // before the unknown account is tried.
  ASSERT_TRUE(env_->host->DeleteService("AuditAgent"));
  // An account the host does not know at all is not replaced by the
  // manager's own.
  EXPECT_FALSE(engine->CreateFilerAgentService("no-such-user-of-varnel", "x"));
  EXPECT_FALSE(env_->host->ServiceExists("AuditAgent"));
}

// The steps follow the order in which the probe decides: domain, service present, owning console,
// service running, version, driver status. Each step clears one obstacle and expects the next one
// to show.
TEST_P(AgentHostEngineTest, ProbeOfAWindowsFileServer) {
  bool found = true;
  EXPECT_EQ(Probe(&found), unsigned(kProbeNoAgent));
  EXPECT_FALSE(found);

  // Another workgroup: 125, unless the check is skipped.
  auto other = Engine();
  // Overwritten after SetTarget; with the prefix the name cannot equal the host's own workgroup.
  other->m_domain = "NOT-" + env_->domain;
  EXPECT_EQ(Probe(&found, false, other.get()), unsigned(kProbeWrongDomain));
  EXPECT_FALSE(found);
  EXPECT_EQ(Probe(&found, true, other.get()), unsigned(kProbeNoAgent));

  MakeService("AuditAgentSrv", false);
  EXPECT_EQ(Probe(&found), unsigned(kProbeStopped));
  EXPECT_TRUE(found);
  // Another console's agent, even stopped.
  Put("CommSett.txt", CommSettNaming("OTHERCONSOLE"));
  auto engine = Engine();
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeForeignConsole));
  EXPECT_TRUE(found);
  // The name in the text is the first string in CommSett.txt, which is also what the probe
  // compares with this console's short name.
  EXPECT_EQ(engine->m_resultText, "Agent already configure with another server(OTHERCONSOLE).");
  Put("CommSett.txt", CommSettNaming(platform::net::ShortHostName()));

  ASSERT_TRUE(env_->host->StartService("AuditAgentSrv"));
  EXPECT_EQ(Probe(), unsigned(kProbeOldVersion));  // no DrvVer.ver
  // 8614 is the lowest version that passes: 8613 still counts as old, and so does a missing
  // version file.
  PutInt("DrvVer.ver", 8613);
  EXPECT_EQ(Probe(), unsigned(kProbeOldVersion));
  PutInt("DrvVer.ver", 8614);
  EXPECT_EQ(Probe(&found), unsigned(kProbeNoAgent));  // no DrvStat.txt
  // The code is kProbeNoAgent as on an empty host, but found is true because the service exists.
  // Callers that need to know whether anything is installed must look at the return value too.
  EXPECT_TRUE(found);
  PutInt("DrvStat.txt", 0);
  EXPECT_EQ(Probe(), unsigned(kProbeStopped));
  PutInt("DrvStat.txt", 1);
  EXPECT_EQ(Probe(), unsigned(kProbeAuditing));
}

TEST_P(AgentHostEngineTest, ProbeOfAFilersAgentSystem) {
  auto engine = Engine(1);
  engine->m_filerName = "127.0.0.1";
  bool found = true;
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeNoAgent));
  EXPECT_FALSE(found);

  MakeService("AuditAgent", false);
  PutInt("127001.net", 1);
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeStopped));  // not running, flag there
  EXPECT_TRUE(found);
  EXPECT_EQ(engine->m_resultText, "Agent already installed on selected file server.");
  // For a filer the flag file and the service state count together: flag 1 means auditing only
  // while AuditAgent runs.
  ASSERT_TRUE(env_->host->StartService("AuditAgent"));
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeAuditing));
  PutInt("127001.net", 10);  // removal requested
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeStopped));
  // A flag that is neither 1 nor 10 reads as no agent for this filer, although the service is
  // running.
  PutInt("127001.net", 7);
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeNoAgent));
  Put("127001/CommSett.txt", CommSettNaming("OTHERCONSOLE"));
  // The console's name is checked before the flag: the flag is still 7, yet the answer is now the
  // foreign console.
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeForeignConsole));
  EXPECT_TRUE(found);

  // A filer that does not answer.
  engine->m_filerName = "no-such-filer.invalid";
  // The filer's reachability outranks the agent host's state: the service still runs there, but
  // the answer is kProbeUnavailable.
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeUnavailable));
  EXPECT_FALSE(found);
}

// With the password account of the test sshd (made only as root).
class AgentHostLogonTest : public AgentHostEngineTest {
 protected:
  platform::ssh::testing::SshdOptions Options() const override {
    platform::ssh::testing::SshdOptions o;
    // Creating an account needs root. Without it passwordUser() stays empty and the tests that
    // need the account skip.
    o.passwordUser = ::geteuid() == 0;
    return o;
  }
};

INSTANTIATE_TEST_SUITE_P(Hosts, AgentHostLogonTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(AgentHostLogonTest, ProbeTellsRefusedConnectionsApart) {
  if (env_->side->IsSsh()) {
    // A host whose SSH port is closed answers the echo but cannot be reached.
    const platform::Result entry = platform::registry::WriteDword(
        std::string(platform::registry::kProductKey) + "\\RemoteHosts\\127.0.0.3", "SshPort", 1);
    ASSERT_TRUE(entry) << entry.error();
    auto closed = std::make_unique<CAgentManagement>(ShortTimings());
    closed->SetTarget(nullptr, "127.0.0.3", env_->domain, env_->User(), "");
    EXPECT_EQ(Probe(nullptr, false, closed.get()), unsigned(kProbeUnavailable)) << closed->m_resultText;
  }
  // A wrong password.
  std::string user = "varnel-no-such-user";
  if (env_->side->IsSsh()) {
    if (env_->side->sshd()->passwordUser().empty()) GTEST_SKIP() << env_->side->sshd()->passwordSkipReason();
    user = env_->side->sshd()->passwordUser();
  }
  // The probe never asks the person at the console for another account,
  // even from a wizard page.
  int asked = 0;
  SetLoginRequestHandler([&](const std::string&, std::string&, std::string&) {
    ++asked;
    return false;
  });
  PageDouble page;
  auto engine = Engine();
  // The second SetTarget replaces the unattended target from Engine() with one that has a page,
  // the condition under which a flow would ask for an account.
  engine->SetTarget(&page, env_->side->host(), env_->domain, user, "certainly-wrong-secret");
  bool found = true;
  EXPECT_EQ(Probe(&found, false, engine.get()), unsigned(kProbeLogonFailure)) << engine->m_resultText;
  // The handler refers to a local variable of this test, so it must be removed before the test
  // ends.
  SetLoginRequestHandler(nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(asked, 0);
  // The result text is shown to people, so the password that was tried must not appear in it.
  EXPECT_EQ(engine->m_resultText.find("certainly-wrong-secret"), std::string::npos);
}

// A flow run from a wizard page asks for another account when the host
// refuses the one it was given, and goes on with the account given.
TEST_P(AgentHostLogonTest, AWizardAsksForAnotherAccountWhenTheHostRefusesOne) {
  if (!env_->side->IsSsh()) GTEST_SKIP() << "this machine's accounts have no password the test knows";
  if (env_->side->sshd()->passwordUser().empty()) GTEST_SKIP() << env_->side->sshd()->passwordSkipReason();
  const std::string user = env_->side->sshd()->passwordUser();
  const std::string password = env_->side->sshd()->password();
  std::vector<std::string> servers;
  // The handler receives the server's name, fills in account and password through its references
  // and returns true to have the logon tried again. Returning false declines.
  SetLoginRequestHandler([&](const std::string& server, std::string& u, std::string& p) {
    servers.push_back(server);
    u = user;
    p = password;
    return true;
  });
  PageDouble page;
  auto engine = Engine();
  engine->SetTarget(&page, env_->side->host(), env_->domain, user, "certainly-wrong-secret");
  EXPECT_TRUE(engine->ConnectHost()) << engine->m_resultText;
  // Exactly one question, for this host: the second attempt succeeds with the account given.
  EXPECT_EQ(servers, std::vector<std::string>{env_->side->host()});
  // The accepted password replaces the refused one in the engine, so later connections of the flow
  // use it.
  EXPECT_EQ(engine->m_password, password);
  EXPECT_EQ(env_->side->sshd()->LogText().find(password), std::string::npos) << "a password in the far side's log";

  // Without a page (unattended) nobody is asked.
  servers.clear();
  auto unattended = Engine();
  unattended->SetTarget(nullptr, env_->side->host(), env_->domain, user, "certainly-wrong-secret");
  EXPECT_FALSE(unattended->ConnectHost());
  EXPECT_EQ(unattended->m_lastConnectError, 1326);
  EXPECT_TRUE(servers.empty());
  SetLoginRequestHandler(nullptr);
}

}  // namespace
