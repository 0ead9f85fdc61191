// The three host programs as installed services of the supervisor, driven
// through their own command lines and the manager interface.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/registry/Registry.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/service/ProcessTable.h"
#include "platform/service/SupervisorManager.h"
#include "servicehost/ChildStart.h"
#include "servicehost/FilerAgentHost.h"
#include "servicehost/tests/HostTestSupport.h"
#include "tools/common/testing/RunProgram.h"

namespace {

using namespace hosttest;
using namespace platform::service;
using platform::service::testsupport::SupervisorProcess;

// Fixture for tests that drive the host programs from outside. Run gives a program a command line,
// manager_ talks to the service manager, and State and the log readers show what came of it.
class ServiceProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kManagerEnv, "supervisor", 1);
    ::setenv(kServiceHostTimingsEnv, ShortTimingsText().c_str(), 1);
    bin_ = root_.path() + "/bin";
    agentRoot_ = platform::paths::AgentRoot();
    std::filesystem::create_directories(agentRoot_);
    for (const char* program : {"FilerAgentService", "WinAgentService", "ServerService"}) {
      ASSERT_TRUE(CopyProgram(platform::service::testsupport::BinDir() + "/" + program, bin_ + "/" + program));
    }
  }
  void TearDown() override {
    ::unsetenv(kManagerEnv);
    ::unsetenv(kServiceHostTimingsEnv);
  }

  // Runs a host program's command line to its end; its exit code.
  int Run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}) {
    // Negative results mark a run that gave no exit code: -1 when the program could not be
    // spawned, -2 when it was still running after 120 seconds and was killed. The tests expect 0
    // or 1, so neither can pass for an answer of the program.
    SpawnOptions o;
    o.program = bin_ + "/" + program;
    o.arguments = args;
    o.environment = env;
    ChildProcess child;
    if (!ChildProcess::Spawn(o, child)) return -1;
    if (!child.WaitForExit(std::chrono::seconds(120))) {
      child.Kill();
      return -2;
    }
    return *child.ExitCode();
  }

  // A failed query is recorded as a test failure but does not end the test. Polled through
  // WaitUntil, one failed query fails the test even if a later one succeeds.
  ServiceState State(const std::string& name) {
    ServiceState s = ServiceState::kStopped;
    EXPECT_TRUE(manager_.QueryState(name, s).ok());
    return s;
  }

  // Each call reads the file again, so a condition polled by WaitUntil sees lines that another
  // process has written since the last look.
  std::string AgentLog() { return ReadText(agentRoot_ + "/filer1/agent.log"); }
  std::string PeerLog() { return ReadText(agentRoot_ + "/WinAgentPeer.log"); }
  std::string ServerLog() { return ReadText(bin_ + "/server.log"); }

  platform::paths::TestSysRoot root_;
  std::string bin_;
  std::string agentRoot_;
  SupervisorManager manager_;
};

// The log counts run through the whole test and are not reset: a start adds one "listening" line
// and a stop request one "stop" line. Both end at 4, so a step added in the middle shifts the
// numbers after it.
TEST_F(ServiceProgramsTest, FilerAgentServiceInstallsRunsTakesItsSwitchesAndUninstalls) {
  ASSERT_EQ(Run("FilerAgentService", {"-i"}), 0);
  ServiceConfig config;
  ASSERT_TRUE(manager_.QueryConfig("AuditAgent", config).ok());
  EXPECT_EQ(config.programPath, bin_ + "/FilerAgentService");
  EXPECT_EQ(config.displayName, "AuditAgent");
  EXPECT_EQ(config.startType, StartType::kDemand);
  EXPECT_TRUE(config.account.empty());

  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Start("AuditAgent").ok());
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog(), "listening") == 1; })) << AgentLog();
  EXPECT_EQ(State("AuditAgent"), ServiceState::kRunning);

  // -b 0 is user control 128: the agents are asked to stop and start again.
  ASSERT_EQ(Run("FilerAgentService", {"-b", "0"}), 0);
  // No wait here: the stop line must already be in the log when the command returns. The new start
  // is waited for, as the agent needs time to come up.
  EXPECT_EQ(Count(AgentLog(), "\nstop\n"), 1u);
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog(), "listening") == 2; })) << AgentLog();
  // -b 200 is a bad command line: it sends nothing and says so.
  ASSERT_EQ(Run("FilerAgentService", {"-b", "200"}), 1);
  EXPECT_EQ(Count(AgentLog(), "\nstop\n"), 1u);

  // -k stops the own service whatever name follows; the agent is asked.
  ASSERT_EQ(Run("FilerAgentService", {"-k", "SomethingElse"}), 0);
  EXPECT_EQ(State("AuditAgent"), ServiceState::kStopped);
  EXPECT_EQ(Count(AgentLog(), "\nstop\n"), 2u) << AgentLog();

  // -r starts a named service, -b alone restarts the own one.
  ASSERT_EQ(Run("FilerAgentService", {"-r", "AuditAgent"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog(), "listening") == 3; })) << AgentLog();
  ASSERT_EQ(Run("FilerAgentService", {"-b"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog(), "listening") == 4; })) << AgentLog();
  // The -r found the service stopped and added no stop; the restart by -b added one to the two
  // before, which makes 3.
  EXPECT_EQ(Count(AgentLog(), "\nstop\n"), 3u);
  EXPECT_EQ(State("AuditAgent"), ServiceState::kRunning);

  ASSERT_TRUE(manager_.Stop("AuditAgent").ok());
  EXPECT_EQ(Count(AgentLog(), "\nstop\n"), 4u);
  ASSERT_EQ(Run("FilerAgentService", {"-u"}), 0);
  EXPECT_FALSE(manager_.Exists("AuditAgent"));
}

// DrvStat.txt in the agent root is the stop gate: 1 refuses a stop asked through the manager, 0
// lets it through. The test tries a running service with the gate closed, then open, then closed
// again while the supervisor ends.
TEST_F(ServiceProgramsTest, WinAgentServiceHonoursItsStopGateButNotASystemStop) {
  ASSERT_TRUE(CopyProgram(WinAgentPeerProgram(), agentRoot_ + "/services"))
      << "WinAgentPeer is missing: build the peers folder too";
  ASSERT_EQ(Run("WinAgentService", {"-i"}), 0);
  auto supervisor = std::make_unique<SupervisorProcess>();
  ASSERT_TRUE(supervisor->ok()) << supervisor->error();
  ASSERT_TRUE(manager_.Start("AuditAgentSrv").ok());
  // Kept alive through its liveness pipe.
  ASSERT_TRUE(WaitUntil([&] { return Count(PeerLog(), "-> RunningYes") >= 2; })) << PeerLog();
  // Two or more answers with a single start line show that the same process was checked repeatedly
  // and not restarted between the checks.
  EXPECT_EQ(Count(PeerLog(), "start "), 1u);

  ASSERT_TRUE(WriteFlag(agentRoot_ + "/DrvStat.txt", 1));
  ServiceState reported = ServiceState::kStopped;
  EXPECT_EQ(manager_.Stop("AuditAgentSrv", &reported).error(), kErrCannotAccept);
  EXPECT_EQ(reported, ServiceState::kRunning);
  // The gate's refusal is a failure of the request, not a success.
  ASSERT_EQ(Run("WinAgentService", {"-k", "x"}), 1);
  EXPECT_EQ(State("AuditAgentSrv"), ServiceState::kRunning);
  EXPECT_EQ(PeerLog().find("\nstop\n"), std::string::npos);

  // The same running service accepts the stop now, so the gate file is read at the request and not
  // kept from the start.
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/DrvStat.txt", 0));
  ASSERT_TRUE(manager_.Stop("AuditAgentSrv").ok());
  EXPECT_EQ(State("AuditAgentSrv"), ServiceState::kStopped);
  EXPECT_EQ(Count(PeerLog(), "\nstop\n"), 1u) << PeerLog();

  // The end of the supervisor (a system shutdown) stops it whatever the gate.
  ASSERT_TRUE(manager_.Start("AuditAgentSrv").ok());
  ASSERT_TRUE(WaitUntil([&] { return Count(PeerLog(), "start ") == 2; })) << PeerLog();
  // Both waits come before the gate is closed and the supervisor ends, so that the shutdown meets
  // a running service and not one still starting.
  ASSERT_TRUE(WaitUntil([&] { return State("AuditAgentSrv") == ServiceState::kRunning; }));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/DrvStat.txt", 1));
  supervisor->Stop();
  // A second stop line shows that the agent was asked to stop during the shutdown, not merely
  // killed. The search by executable path then shows that no process of it is left.
  EXPECT_EQ(Count(PeerLog(), "\nstop\n"), 2u) << PeerLog();
  EXPECT_TRUE(platform::service::FindProcessesByExecutable(agentRoot_ + "/services").empty());

  ASSERT_EQ(Run("WinAgentService", {"-u"}), 0);
  EXPECT_FALSE(manager_.Exists("AuditAgentSrv"));
}

TEST_F(ServiceProgramsTest, ServerServiceInstallsUnderAnAccountWithoutKeepingThePassword) {
  ASSERT_TRUE(CopyProgram(VARNEL_STANDIN, bin_ + "/AuditServer"));
  passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  // Too few values, or an account the system does not know: nothing
  // installed, and a failure, never exit 0.
  ASSERT_EQ(Run("ServerService", {"-i", me->pw_name}), 1);
  ASSERT_EQ(Run("ServerService", {"-i", "no-such-user-here", ".", "pw"}), 1);
  ASSERT_EQ(Run("ServerService", {"other"}), 1);
  EXPECT_FALSE(manager_.Exists("AuditServer"));

  ASSERT_EQ(Run("ServerService", {"-i", me->pw_name, ".", "Secret-Pa55"}), 0);
  ServiceConfig config;
  ASSERT_TRUE(manager_.QueryConfig("AuditServer", config).ok());
  EXPECT_EQ(config.account, me->pw_name);
  EXPECT_EQ(config.displayName, "Varnel Zyr Service");
  EXPECT_EQ(config.description,
            "Geting events from agents and store them into central data store and perform messaging operation.");
  EXPECT_EQ(config.startType, StartType::kAutomatic);
  // Searches every regular file under the test root right after the install, before the service
  // has run. A failure prints the path of the file that holds the password.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path())) {
    if (e.is_regular_file()) {
      EXPECT_EQ(ReadText(e.path().string()).find("Secret-Pa55"), std::string::npos) << e.path();
    }
  }

  // Automatic: the supervisor starts it; the server comes from the host's
  // folder and runs there.
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  // This test makes no call to Start: the automatic start type is what brings the server up with
  // the supervisor.
  ASSERT_TRUE(WaitUntil([&] { return Count(ServerLog(), "start") == 1; })) << ServerLog();
  EXPECT_NE(ServerLog().find("cwd=" + bin_), std::string::npos);

  ASSERT_EQ(Run("ServerService", {"-b"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return Count(ServerLog(), "start") == 2; })) << ServerLog();
  EXPECT_EQ(Count(ServerLog(), "term"), 1u);
  EXPECT_EQ(State("AuditServer"), ServiceState::kRunning);

  // The service is still running here, so -u has to stop it first: the count of "term" goes from 1
  // to 2, and no process of the server may be left.
  ASSERT_EQ(Run("ServerService", {"-u"}), 0);
  EXPECT_EQ(Count(ServerLog(), "term"), 2u);
  EXPECT_FALSE(manager_.Exists("AuditServer"));
  EXPECT_TRUE(platform::service::FindProcessesByExecutable(bin_ + "/AuditServer").empty());
}

// An agent and a flag of 1 are ready, so a host that did serve would start the agent and leave a
// log. The empty log is what proves that nothing was served; exit code 0 alone would not.
TEST_F(ServiceProgramsTest, AHostStartedByHandServesNothing) {
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  EXPECT_EQ(Run("FilerAgentService", {}), 0);
  EXPECT_EQ(AgentLog(), "");
}

// A line that matches no form: a person's mistake (exit 1, nothing served)
// unless the service manager started the program with it, which runs the
// service as an empty line does.
TEST_F(ServiceProgramsTest, ALineOfNoFormRunsTheServiceOnlyWhenTheManagerStartedIt) {
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  // ServerService gets its line of no form in its own test. The list mixes unknown words with
  // known switches that have too few values (-k, -r) or one too many (-i, -u).
  for (const char* host : {"FilerAgentService", "WinAgentService"}) {
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"not-a-switch"}, {"--bogus"}, {"-x"}, {"-k"}, {"-r"}, {"-i", "extra"}, {"-u", "extra"}}) {
      EXPECT_EQ(Run(host, line), 1) << host << " " << line[0];
    }
  }
  EXPECT_FALSE(manager_.Exists("AuditAgent"));
  EXPECT_FALSE(manager_.Exists("AuditAgentSrv"));

  ServiceConfig config;
  config.name = "AuditAgent";
  config.displayName = "AuditAgent";
  config.programPath = bin_ + "/FilerAgentService";
  config.arguments = {"not-a-switch"};
  ASSERT_TRUE(manager_.Install(config).ok());
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Start("AuditAgent").ok());
  // Exactly one "listening" also covers the loop above: an agent started by one of those runs
  // would have added a line of its own.
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog(), "listening") == 1; })) << AgentLog();
  EXPECT_EQ(State("AuditAgent"), ServiceState::kRunning);
  ASSERT_TRUE(manager_.Stop("AuditAgent").ok());
  EXPECT_EQ(Count(AgentLog(), "\nstop\n"), 1u) << AgentLog();
  ASSERT_TRUE(manager_.Uninstall("AuditAgent").ok());
}

// The real filer agent, when it and the filer peer have been built: it
// answers the stop handshake with its 8 bytes and ends, and the host starts
// it for flag 1 and stops it for flag 0.
TEST_F(ServiceProgramsTest, RealFilerAgentAnswersTheStopHandshake) {
  const std::string agent = platform::service::testsupport::BinDir() + "/AuditAgent";
  const std::string peer = platform::service::testsupport::BinDir() + "/filer-peer";
  if (!std::filesystem::exists(agent) || !std::filesystem::exists(peer)) {
    GTEST_SKIP() << "AuditAgent or filer-peer is not built";
  }
  // Without a filer to serve the agent closes by itself.
  filerpeer::testing::FilerPeerProcess filer({"", root_.path() + "/filer-journal.txt", "fas01", 0, 0});
  ASSERT_TRUE(filer.running()) << filer.error();
  const std::string folder = agentRoot_ + "/filer1";
  ASSERT_TRUE(CopyProgram(agent, folder + "/services"));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the agent starts. The port is the one the filer peer reports at run time.
  std::ofstream(folder + "/AuditAgentInfo.ini")
      << "[FilerInfo]\n{SERVERNAME} =fas01\n{SERVERIP} =10.20.30.40\n{SERVERDOMAIN} =CORP\n{RESUST} =1\n"
      << "{POLICYNAME} =pol\n{PIPENAME} =pol\n{OPERATIONS} =open\n{VSRSION} =8.1\n"
      << "{FPOLICYPORT} =" << filer.port() << "\n";
  // The pipe named filer1 shows up as this file under the test root, which is how the test can
  // tell that it may connect.
  const std::string pipe = root_.path() + "/run/filer1";

  ChildProcess direct;
  ASSERT_TRUE(StartChild(folder + "/services", direct));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pipe); }));
  platform::pipe::PipeConnection conn;
  ASSERT_TRUE(platform::pipe::PipeConnection::Connect("\\\\.\\pipe\\filer1", std::chrono::seconds(5), conn).ok());
  std::string answer;
  // The test sends nothing: connecting is itself the stop request, and the agent replies to it.
  ASSERT_EQ(conn.ReadMessage(answer, 8, std::chrono::seconds(60)), platform::pipe::IoStatus::kOk);
  // The bytes are FINI in UTF-16 little endian, 4 characters of 2 bytes each. The length is passed
  // because the literal contains zero bytes; without it the string would end after "F".
  EXPECT_EQ(answer, std::string("F\0I\0N\0I\0", 8));
  EXPECT_TRUE(direct.WaitForExit(std::chrono::seconds(60)));

  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return host.RunningAgents().size() == 1 && std::filesystem::exists(pipe); }));
  // Kept now, because the map no longer holds the pid once the agent has been stopped.
  const pid_t pid = host.RunningAgents().begin()->second;
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 0));
  ASSERT_TRUE(WaitUntil([&] { return host.RunningAgents().empty() && !ProcessAlive(pid); }));
  host.StopService();
}

// Flag 10 with the real coordinator, when it and the filer's ONTAPI endpoint
// have been built: the policy is installed, the results stand in
// AuditAgentInfo.ini and the folder is marked.
TEST_F(ServiceProgramsTest, FlagTenRunsTheRealCoordinatorAgainstTheFilersOntapiEndpoint) {
  const std::string bin = platform::service::testsupport::BinDir();
  if (!std::filesystem::exists(bin + "/FilerCoordinator") || !std::filesystem::exists(bin + "/filer-ontapi-peer")) {
    GTEST_SKIP() << "FilerCoordinator or filer-ontapi-peer is not built";
  }
  const smtppeer::testing::Certificate cert = smtppeer::testing::MakeCertificate(root_.path());
  ASSERT_FALSE(cert.certFile.empty()) << "the openssl program could not make a certificate";
  filerpeer::testing::FilerOntapiPeerProcess ontapi(cert.certFile, cert.keyFile,
                                                    {"--user", "root", "--password", "secret"});
  ASSERT_TRUE(ontapi.running()) << ontapi.error();
  // The endpoint's port is known at run time, and the coordinator is a separate program, so the
  // port is handed over through the registry before the host starts.
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, ontapi.port()).ok());

  const std::string folder = agentRoot_ + "/filer1";
  ASSERT_TRUE(CopyProgram(bin + "/FilerCoordinator", folder + "/FilerCoordinator"));
  std::filesystem::copy_file(cert.certFile, folder + "/FilerCert.pem");
  {
    CIniFile ini(folder + "/AuditAgentInfo.ini", false, 0600);
    ASSERT_TRUE(ini.IsOpen()) << ini.GetErrorText();
    auto* s = ini.GetOrAddSection("filer1");
    s->SetKeyValue("{SERVERNAME} ", "127.0.0.1");
    s->SetKeyValue("{SERVERIP} ", "127.0.0.1");
    s->SetKeyValue("{USERNAME} ", "CORP\\root");
    s->SetKeyValue("{PASSWORD} ", ScrambleStoredPassword(std::string("secret")));
    s->SetKeyValue("{POLICYNAME} ", "p1");
    s->SetKeyValue("{POLICYOPERATION} ", "I");
    s->SetKeyValue("{OPERATIONS} ", "Create,rename,delete,setattr,write,read,open");
    s->SetKeyValue("{ASYNC} ", "FALSE");
    ASSERT_TRUE(ini.Save().ok());
  }
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 10));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder + "/TestUninstall.txt"); }));
  host.StopService();
  // Opened anew to see what another process wrote. None of the three keys was set by the test, so
  // their values must come from the run; {PIPENAME} takes the policy name p1.
  CIniFile ini(folder + "/AuditAgentInfo.ini", true);
  EXPECT_EQ(ini.GetKeyValue("filer1", "{RESUST} "), "1");
  EXPECT_EQ(ini.GetKeyValue("filer1", "{PIPENAME} "), "p1");
  EXPECT_EQ(ini.GetKeyValue("filer1", "{VSRSION} "), "8.1");
}

// An account that may not read the service table is refused, not told that
// the service is missing, and nothing is removed. The root is open to every
// account, as the machine's is; the table's folder is root's alone.
TEST(ServiceCommandsWithoutAccessTest, ServiceCommandsWithoutAccessSayAccessDenied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the commands as the account nobody";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no account nobody";
  const platform::paths::TestSysRoot root;
  // Without this the account nobody might fail on the root itself, and the refusal would not come
  // from the service table's folder.
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  SupervisorManager services;
  for (const char* name : {"AuditServer", "AuditAgent"}) {
    ServiceConfig config;
    config.name = name;
    config.programPath = "/bin/true";
    ASSERT_TRUE(services.Install(config).ok()) << name;
  }
  struct Case {
    std::vector<std::string> argv;  // the program's name, then its arguments
    std::string output;
  };
  // Code 5 is the Windows code for access denied. The whole output is compared, so an extra or
  // missing line fails the case.
  const Case cases[] = {
      {{"ServerService", "-u"}, "ServerService: Access is denied.\n"},
      {{"FilerAgentService", "-u"}, "FilerAgentService: Access is denied.\n"},
      {{"HostControl", "query", "AuditAgent"}, "code=5\nerror=Access is denied.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    const tooltest::ProgramCopy program(platform::service::testsupport::BinDir() + "/" + c.argv[0]);
    tooltest::ProgramOptions options;
    options.argv = c.argv;
    options.argv[0] = program.path();
    // This test does not use the fixture, so the root and the manager choice are passed to each
    // program here.
    options.setEnv = {"VARNEL_SYSROOT=" + root.path(), std::string(kManagerEnv) + "=supervisor"};
    // User and group are changed for the program alone; the test process stays root, which lets it
    // look up both entries afterwards.
    options.uid = nobody->pw_uid;
    options.gid = nobody->pw_gid;
    const tooltest::ProgramRun run = tooltest::RunProgram(options);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_TRUE(services.Exists("AuditServer"));
  EXPECT_TRUE(services.Exists("AuditAgent"));
}

}  // namespace
