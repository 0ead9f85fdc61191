// The supervisor as the programs meet it: the real ServiceSupervisor daemon,
// real services (the probe, shell commands), the manager interface.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ServiceDispatcher.h"
#include "platform/service/Supervisor.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"

namespace {

using namespace platform::service;
using testsupport::ProcessAlive;
using testsupport::ReadText;
using testsupport::SupervisorProcess;
using testsupport::WaitUntil;

// Gives each test a root of its own. A SupervisorProcess declared in a test body is destroyed
// before these members, so the root is still there while the daemon ends.
class SupervisorTest : public ::testing::Test {
 protected:
  // The probe reads its switch files and writes probe.log in its current folder, so it needs a
  // copy inside the test's root.
  void SetUp() override {
    folder_ = root_.path() + "/prog";
    ASSERT_TRUE(testsupport::CopyProgram(VARNEL_SERVICE_PROBE, folder_ + "/probe"));
  }

  // Services made here share one folder and therefore one probe.log and one set of switch files,
  // unless the test changes programPath.
  ServiceConfig Probe(const std::string& name, StartType start = StartType::kDemand) {
    ServiceConfig c;
    c.name = name;
    c.displayName = name;
    c.programPath = folder_ + "/probe";
    c.startType = start;
    return c;
  }

  // Makes a service without a dispatcher: it opens no control pipe and can be stopped only by
  // signals.
  ServiceConfig Shell(const std::string& name, const std::string& script) {
    ServiceConfig c;
    c.name = name;
    c.programPath = "/bin/sh";
    c.arguments = {"-c", script};
    return c;
  }

  // A failed query is recorded as a test failure and then reads as kStopped. A wait for kStopped
  // may therefore end early, but the test still fails.
  ServiceState State(const std::string& name) {
    ServiceState s = ServiceState::kStopped;
    platform::Result r = manager_.QueryState(name, s);
    EXPECT_TRUE(r.ok()) << r.error();
    return s;
  }

  std::string Log() { return ReadText(folder_ + "/probe.log"); }

  platform::paths::TestSysRoot root_;
  std::string folder_;
  SupervisorManager manager_;
};

// No SupervisorProcess is made here. Install, Exists and Uninstall need only the stored table,
// while Start and QueryState need the daemon and must say that it is down.
TEST_F(SupervisorTest, WithoutTheDaemonTheTableWorksButNothingStarts) {
  ASSERT_TRUE(manager_.Install(Probe("probe")).ok());
  EXPECT_TRUE(manager_.Exists("PROBE"));
  EXPECT_EQ(manager_.Start("probe").error(), kErrManagerDown);
  ServiceState s;
  EXPECT_EQ(manager_.QueryState("probe", s).error(), kErrManagerDown);
  EXPECT_TRUE(manager_.Uninstall("probe").ok());
  EXPECT_FALSE(manager_.Exists("probe"));
}

TEST_F(SupervisorTest, StartsAutomaticServicesWhenItStarts) {
  ASSERT_TRUE(manager_.Install(Probe("auto", StartType::kAutomatic)).ok());
  ServiceConfig demand = Probe("demand");
  ASSERT_TRUE(testsupport::CopyProgram(VARNEL_SERVICE_PROBE, root_.path() + "/other/probe"));
  demand.programPath = root_.path() + "/other/probe";
  ASSERT_TRUE(manager_.Install(demand).ok());
  // Made after both installs, because automatic services are started when the supervisor itself
  // starts.
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  EXPECT_TRUE(WaitUntil([&] { return State("auto") == ServiceState::kRunning; }));
  EXPECT_EQ(State("demand"), ServiceState::kStopped);
  std::vector<ServiceStatus> all;
  ASSERT_TRUE(manager_.List(all).ok());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].config.name, "auto");
  EXPECT_EQ(all[0].state, ServiceState::kRunning);
  EXPECT_EQ(all[1].state, ServiceState::kStopped);
}

TEST_F(SupervisorTest, ControlsReachTheServiceAndItsStateIsReported) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Install(Probe("probe")).ok());
  // The arguments reach the probe in one environment variable, joined by the byte 0x1f, so "b c"
  // stays one argument in spite of its space.
  ASSERT_TRUE(manager_.Start("probe", {"a", "b c"}).ok());
  // Start can return before the entry has run, so the log is read only once its line is there.
  ASSERT_TRUE(WaitUntil([&] { return Log().find("entry") != std::string::npos; }));
  // The program runs in its own folder and gets the start arguments.
  EXPECT_NE(Log().find("entry args=a\x1f" "b c"), std::string::npos) << Log();
  EXPECT_EQ(manager_.Start("probe").error(), kErrAlreadyRunning);

  struct Step {
    uint32_t control;
    ServiceState expected;
  };
  // The order matters, as each step begins in the state the last one left. The probe's handler has
  // no case for 200, so the service stays paused until it is continued.
  const Step steps[] = {{kControlPause, ServiceState::kPaused},
                        {kControlInterrogate, ServiceState::kPaused},
                        {200, ServiceState::kPaused},
                        {kControlContinue, ServiceState::kRunning}};
  for (const Step& step : steps) {
    // Preset to a state that no step expects, so a call that leaves it unset fails the comparison.
    ServiceState reported = ServiceState::kStopped;
    ASSERT_TRUE(manager_.SendControl("probe", step.control, &reported).ok());
    EXPECT_EQ(reported, step.expected) << step.control;
    // The state returned with the control and the one from a separate query must agree.
    EXPECT_EQ(State("probe"), step.expected) << step.control;
  }
  EXPECT_NE(Log().find("control 200 manager"), std::string::npos);
  EXPECT_EQ(Log().find("control 4"), std::string::npos) << "interrogate is answered without the handler";

  ServiceState final = ServiceState::kRunning;
  ASSERT_TRUE(manager_.Stop("probe", &final).ok());
  EXPECT_EQ(final, ServiceState::kStopped);
  EXPECT_EQ(State("probe"), ServiceState::kStopped);
  // The probe writes "ended" after its dispatcher returns. The log is read without a wait, so Stop
  // may return only when the service has got that far.
  EXPECT_NE(Log().find("control 1 manager\nended\n"), std::string::npos) << Log();
  // A stopped service is still installed, so the error is kErrNotActive and not kErrNoSuchService.
  EXPECT_EQ(manager_.Stop("probe").error(), kErrNotActive);
  EXPECT_EQ(manager_.SendControl("probe", kControlPause).error(), kErrNotActive);
}

TEST_F(SupervisorTest, AServiceMayRefuseAStopButNotTheEndOfTheSupervisor) {
  auto supervisor = std::make_unique<SupervisorProcess>();
  ASSERT_TRUE(supervisor->ok()) << supervisor->error();
  ASSERT_TRUE(manager_.Install(Probe("probe")).ok());
  // The probe looks for this file each time a stop or shutdown arrives, so it has to exist before
  // the first Stop.
  std::ofstream(folder_ + "/refuse-stop").close();
  ASSERT_TRUE(manager_.Start("probe").ok());
  ASSERT_TRUE(WaitUntil([&] { return Log().find("entry") != std::string::npos; }));
  // Preset to kStopped, so the kRunning expected below shows that Stop fills in the state even
  // when it returns an error.
  ServiceState reported = ServiceState::kStopped;
  EXPECT_EQ(manager_.Stop("probe", &reported).error(), kErrCannotAccept);
  EXPECT_EQ(reported, ServiceState::kRunning);
  EXPECT_EQ(State("probe"), ServiceState::kRunning);

  // Ending the supervisor sends the shutdown control; a refusal is followed
  // by SIGTERM, which a service cannot refuse.
  supervisor->Stop();
  // The probe's refusal covers only controls from the manager. Control 5 comes from there and is
  // refused; SIGTERM arrives as control 1 from the system, passes the check and ends the service.
  EXPECT_NE(Log().find("control 5 manager\ncontrol 1 system\nended\n"), std::string::npos) << Log();
}

TEST_F(SupervisorTest, OneShotProgramCountsAsStartedAndEndsStopped) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  const std::string marker = root_.path() + "/ran.txt";
  // The script ends at once and never reports a state of its own, yet Start must count it as a
  // success.
  ASSERT_TRUE(manager_.Install(Shell("VarnelZyrLocalSett", "echo ran > " + marker)).ok());
  ASSERT_TRUE(manager_.Start("VarnelZyrLocalSett").ok());
  EXPECT_TRUE(WaitUntil([&] { return State("VarnelZyrLocalSett") == ServiceState::kStopped; }));
  EXPECT_EQ(ReadText(marker), "ran\n");
  // It can be started again.
  std::filesystem::remove(marker);
  // The marker was removed just before, so finding "ran" again proves a second run.
  ASSERT_TRUE(manager_.Start("VarnelZyrLocalSett").ok());
  EXPECT_TRUE(WaitUntil([&] { return ReadText(marker) == "ran\n"; }));
}

TEST_F(SupervisorTest, ProgramWithoutControlPipeStopsBySignalWithWhatItStarted) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  const std::string pidFile = root_.path() + "/grandchild";
  // The shell puts a sleep in the background, records its id and waits. Stopping the shell alone
  // would leave the sleep running.
  ASSERT_TRUE(manager_.Install(Shell("plain", "sleep 1000 & echo $! > " + pidFile + "; wait")).ok());
  ASSERT_TRUE(manager_.Start("plain").ok());
  ASSERT_TRUE(WaitUntil([&] { return !ReadText(pidFile).empty(); }));
  // std::stoi throws on empty text, so the wait above has to come first.
  const pid_t grandchild = std::stoi(ReadText(pidFile));
  EXPECT_EQ(State("plain"), ServiceState::kRunning);
  // Pause has no signal to stand in for it, so it is refused without a control pipe, while Stop
  // below works.
  EXPECT_EQ(manager_.SendControl("plain", kControlPause).error(), kErrCannotAccept);
  ASSERT_TRUE(manager_.Stop("plain").ok());
  EXPECT_EQ(State("plain"), ServiceState::kStopped);
  // The sleep is a child of the service, not of the test, so the test cannot wait for it as a
  // child and polls instead.
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(grandchild); }));
}

TEST_F(SupervisorTest, ReportsTheManagersErrors) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ServiceState s;
  EXPECT_EQ(manager_.Start("missing").error(), kErrNoSuchService);
  EXPECT_EQ(manager_.QueryState("missing", s).error(), kErrNoSuchService);
  EXPECT_EQ(manager_.Stop("missing").error(), kErrNoSuchService);
  ServiceConfig disabled = Probe("off", StartType::kDisabled);
  ASSERT_TRUE(manager_.Install(disabled).ok());
  // A disabled service can be installed; only starting it is refused.
  EXPECT_EQ(manager_.Start("off").error(), kErrDisabled);
  EXPECT_EQ(manager_.Install(disabled).error(), kErrServiceExists);
  ServiceConfig gone = Probe("gone");
  gone.programPath = root_.path() + "/not-there";
  // A missing program is no obstacle to installing. It shows up at the start, which must fail and
  // leave the service stopped.
  ASSERT_TRUE(manager_.Install(gone).ok());
  EXPECT_FALSE(manager_.Start("gone").ok());
  EXPECT_EQ(State("gone"), ServiceState::kStopped);
  ServiceConfig stranger = Probe("stranger");
  stranger.account = "no-such-user-here";
  // An unknown account, unlike a missing program, is already refused at installation.
  EXPECT_FALSE(manager_.Install(stranger).ok());
}

TEST_F(SupervisorTest, UninstallingARunningServiceLetsItRunUntilStopped) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Install(Probe("probe")).ok());
  ASSERT_TRUE(manager_.Start("probe").ok());
  ASSERT_TRUE(manager_.Uninstall("probe").ok());
  // The entry is gone from the table, but the supervisor must still answer for the running
  // process. Once that has stopped, the name is unknown.
  EXPECT_EQ(State("probe"), ServiceState::kRunning);
  ASSERT_TRUE(manager_.Stop("probe").ok());
  ServiceState s;
  EXPECT_EQ(manager_.QueryState("probe", s).error(), kErrNoSuchService);
  // Gone for good: its control pipe leaves nothing in the run folder.
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(root_.path() + "/run/svc-probe.lock"); }));
  // Checked without another wait, so the pipe must be gone by the time its lock file is.
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/run/svc-probe")) << Log();
}

TEST_F(SupervisorTest, ASecondInstanceOfARunningServiceDoesNotRun) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Install(Probe("probe")).ok());
  ASSERT_TRUE(manager_.Start("probe").ok());
  // Makes sure the first instance is well under way before the second is spawned.
  ASSERT_TRUE(WaitUntil([&] { return Log().find("entry") != std::string::npos; }));
  SpawnOptions o;
  o.program = folder_ + "/probe";
  o.workingDirectory = folder_;
  // Spawned past the manager, with just the variable the probe needs to get as far as its
  // dispatcher.
  o.environment = {std::string(kServiceNameEnv) + "=probe"};
  ChildProcess second;
  ASSERT_TRUE(ChildProcess::Spawn(o, second).ok());
  ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(30)));
  // The probe exits with 2 when its dispatcher did not run, with 3 when it has no service name and
  // with 0 after a normal end. Only 2 shows that the running instance kept the second one out.
  EXPECT_EQ(second.ExitCode(), 2);
  EXPECT_EQ(State("probe"), ServiceState::kRunning);
}

// A service that ignores SIGTERM keeps its supervisor stopping it for the
// whole stop limit; a test that runs out of patience first ends the
// supervisor and the service with it.
TEST_F(SupervisorTest, LeavesNothingWhenAServiceOutlastsTheTestsPatience) {
  const std::string pidFile = root_.path() + "/stubborn.pid";
  // An ignored signal stays ignored across exec, and exec keeps the process id. The id written by
  // the shell is therefore that of a sleep that SIGTERM cannot end.
  ASSERT_TRUE(manager_.Install(Shell("stubborn", "trap '' TERM; echo $$ > " + pidFile + "; exec sleep 100000")).ok());
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Start("stubborn").ok());
  ASSERT_TRUE(WaitUntil([&] { return !ReadText(pidFile).empty(); }));
  const pid_t stubborn = static_cast<pid_t>(std::atoi(ReadText(pidFile).c_str()));
  // atoi gives 0 for text without a number, and kill with 0 would signal the test's own process
  // group.
  ASSERT_GT(stubborn, 0);
  supervisor.Stop(std::chrono::seconds(1));  // far below the supervisor's stop limit
  // Decided before the clean-up kill, so that kill cannot hide a service that was left running.
  const bool ended = WaitUntil([&] { return !ProcessAlive(stubborn); });
  if (!ended) ::kill(stubborn, SIGKILL);  // this test must not leak either
  EXPECT_TRUE(ended) << "the service outlived its supervisor";
  // Looks for whatever still belongs to the root, so a supervisor left behind fails the test as
  // well.
  EXPECT_TRUE(testsupport::ProcessesOfRoot(root_.path()).empty());
}

// Makes pidfd_open fail with EPERM in this process and what it starts, as
// some container sandboxes do. False when seccomp is not available.
bool RefusePidfdOpen() {
  // Loads the system call number and compares it with pidfd_open. On a match the jump is 0 and the
  // next instruction returns EPERM; otherwise it skips 1 and reaches the one that allows the call.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // The order is needed: without no_new_privs the kernel refuses a filter from an unprivileged
  // process.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A supervisor told to end while its service ignores SIGTERM must still end,
// its service included, whether or not it holds its programs by pidfd. Run in
// a forked process (the seccomp filter cannot be taken back); its exit code
// says how far it got.
TEST_F(SupervisorTest, EndsWhileItsServiceIgnoresSigterm) {
  const std::string pidFile = root_.path() + "/stubborn.pid";
  ASSERT_TRUE(manager_.Install(Shell("stubborn", "trap '' TERM; echo $$ > " + pidFile + "; exec sleep 100000")).ok());
  // Test failures recorded in the forked child would not reach the parent, so the outcome travels
  // as an exit code.
  enum : int { kEnded = 0, kNoSeccomp = 3, kNotStarted = 4, kNeverRan = 5 };
  struct Case {
    const char* what;
    bool refusePidfds;
  };
  for (const Case& c : {Case{"with pidfds", false}, Case{"pidfd_open refused", true}}) {
    SCOPED_TRACE(c.what);
    // The id left by the first case would end the second case's wait before its service had run.
    std::filesystem::remove(pidFile);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::alarm(120);  // only guards against a hang
      // Comes before any thread is made, since the filter covers the calling thread and what it
      // starts later. _Exit is used throughout the child because the fixture and the test runner's
      // clean-up belong to the parent.
      if (c.refusePidfds && !RefusePidfdOpen()) std::_Exit(kNoSeccomp);
      {
        // The inner block destroys the supervisor before the child reports kEnded, so a hang in
        // its destructor is caught too.
        SupervisorTimings timings;
        timings.stopLimit = std::chrono::seconds(1);
        Supervisor supervisor(timings);
        if (!supervisor.Open()) std::_Exit(kNotStarted);
        // Serve needs a thread of its own, because Start and Shutdown are called from this one
        // while it runs.
        std::thread serving([&supervisor] { supervisor.Serve(); });
        const bool started = supervisor.Start("stubborn", {}).ok();
        const bool ran = started && WaitUntil([&] { return !ReadText(pidFile).empty(); });
        // Called even when the start failed, so that the serving thread can be joined. The result
        // is examined only afterwards.
        supervisor.Shutdown();
        serving.join();
        if (!ran) std::_Exit(started ? kNeverRan : kNotStarted);
      }
      std::_Exit(kEnded);
    }
    int status = 0;
    // Repeats only when a signal interrupted the wait; any other error ends the loop.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const pid_t stubborn = static_cast<pid_t>(std::atoi(ReadText(pidFile).c_str()));
    // The check for a positive id comes first, as an absent or empty file gives 0, which names no
    // single process.
    const bool left = stubborn > 0 && ProcessAlive(stubborn);
    if (left) ::kill(stubborn, SIGKILL);  // this test must not leak either
    // Stands after the clean-up, because GTEST_SKIP returns from the test at once.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoSeccomp) {
      GTEST_SKIP() << "seccomp is not available here";
    }
    EXPECT_TRUE(WIFEXITED(status)) << "the supervisor did not end (signal " << WTERMSIG(status) << ")";
    // -1 matches none of the exit codes, so a child ended by a signal, the alarm included, fails
    // here.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, kEnded);
    EXPECT_FALSE(left) << "the service outlived its supervisor";
  }
}

TEST(ServiceDispatcherTest, OnlyTheNamedServiceCountsAsStartedByAManager) {
  ::setenv(kServiceNameEnv, "AuditAgent", 1);
  EXPECT_TRUE(ServiceDispatcher::StartedAsService("auditagent"));
  // "AuditAgent" is a prefix of this name, so the whole name must be compared, though without
  // case.
  EXPECT_FALSE(ServiceDispatcher::StartedAsService("AuditAgentSrv"));
  ::unsetenv(kServiceNameEnv);
  EXPECT_FALSE(ServiceDispatcher::StartedAsService("AuditAgent"));
  ServiceDispatcher dispatcher;
  // With the variable removed, Run must return an error instead of waiting for controls.
  EXPECT_FALSE(dispatcher.Run("AuditAgent", [](uint32_t, ControlSource) {}, nullptr).ok());
}

}  // namespace
