// WinAgentHost in-process, with the Windows agent peer (peers/winagent)
// installed as "services" in the agent root.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"
#include "servicehost/LivenessCheck.h"
#include "servicehost/WinAgentHost.h"
#include "servicehost/tests/HostTestSupport.h"

namespace {

using namespace hosttest;
using platform::service::ControlSource;

// These tests run the host object in the test process, while the agent is a real child process.
// What the agent was asked and what it answered is read from the peer's log.
class WinAgentHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agentRoot_ = platform::paths::AgentRoot();
    ASSERT_TRUE(CopyProgram(WinAgentPeerProgram(), agentRoot_ + "/services"))
        << "WinAgentPeer is missing: build the peers folder too";
  }
  std::string PeerLog() { return ReadText(agentRoot_ + "/WinAgentPeer.log"); }
  // Counts the starts logged so far, not the agents now running: after one restart it is true for
  // 2.
  bool Serving(size_t starts) { return Count(PeerLog(), "start ") == starts; }

  platform::paths::TestSysRoot root_;
  std::string agentRoot_;
};

TEST_F(WinAgentHostTest, KeepsTheAgentWhileItAnswersAndRestartsItWhenItDoesNot) {
  WinAgentHost host(agentRoot_, ShortTimings());
  host.StartThreads();
  host.ServiceStart();
  const pid_t first = host.ChildPid();
  ASSERT_GT(first, 0);
  // Started in its own folder; checked again and again, and left running.
  ASSERT_TRUE(WaitUntil([&] { return Count(PeerLog(), "liveness Running -> RunningYes") >= 3; })) << PeerLog();
  EXPECT_EQ(host.ChildPid(), first);
  EXPECT_TRUE(ProcessAlive(first));

  std::ofstream(agentRoot_ + "/PeerLivenessReply.txt") << "RunningNo";
  // The pid is -1 while no agent runs, so both conditions are needed; otherwise the gap between
  // the old and the new agent would pass for a restart.
  ASSERT_TRUE(WaitUntil([&] { return host.ChildPid() > 0 && host.ChildPid() != first; }));
  EXPECT_FALSE(ProcessAlive(first));
  // The stop line right after the bad answer shows that the agent was asked to stop before it was
  // replaced.
  EXPECT_NE(PeerLog().find("liveness Running -> RunningNo\nstop\n"), std::string::npos) << PeerLog();
  host.StopService();
}

TEST_F(WinAgentHostTest, AnAgentThatNeverAnswersIsRestartedToo) {
  std::ofstream(agentRoot_ + "/PeerLivenessReply.txt").close();  // empty: no answer
  ServiceHostTimings t = ShortTimings();
  // Two reads without an answer are enough to fail a check, which keeps the test short.
  t.livenessReadTries = 2;
  WinAgentHost host(agentRoot_, t);
  host.StartThreads();
  host.ServiceStart();
  const pid_t first = host.ChildPid();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitUntil([&] { return host.ChildPid() > 0 && host.ChildPid() != first; }));
  host.StopService();
}

TEST_F(WinAgentHostTest, CheckFailsWhenNobodyServesThePipe) {
  ServiceHostTimings t = ShortTimings();
  // No host and no agent runs, so the check has to give up after two connect tries and report
  // failure.
  t.livenessConnectTries = 2;
  EXPECT_FALSE(CheckLiveness(kAgentLivenessPipe, t));
}

TEST_F(WinAgentHostTest, WatchdogRestartsAnAgentThatEnded) {
  WinAgentHost host(agentRoot_, ShortTimings());
  host.StartThreads();
  host.ServiceStart();
  const pid_t first = host.ChildPid();
  ASSERT_GT(first, 0);
  // Killing the agent before it has logged its start would leave the count one short, and the wait
  // for 2 below would fail.
  ASSERT_TRUE(WaitUntil([&] { return Serving(1); })) << PeerLog();
  ::kill(first, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return host.ChildPid() > 0 && host.ChildPid() != first; }));
  ASSERT_TRUE(WaitUntil([&] { return Serving(2); })) << PeerLog();
  host.StopService();
  // The killed agent could not log a stop, so this line comes from the one that replaced it.
  EXPECT_NE(PeerLog().find("stop\n"), std::string::npos);
  EXPECT_EQ(host.ChildPid(), -1);
  // Nothing brings it back after the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(host.ChildPid(), -1);
  EXPECT_EQ(Count(PeerLog(), "start "), 2u);
}

TEST_F(WinAgentHostTest, StopGateRefusesStopsExceptTheSystems) {
  WinAgentHost host(agentRoot_, ShortTimings());
  // The gate can be asked without StartThreads or ServiceStart, and a missing file counts as open.
  EXPECT_TRUE(host.MayStop(ControlSource::kManager));  // no DrvStat.txt
  platform::service::ChildProcess driver;
  platform::service::SpawnOptions o;
  o.program = agentRoot_ + "/services";
  // The agent program itself closes the gate here, which checks that it and the host agree on the
  // file.
  o.arguments = {"--set-gate", "1"};
  ASSERT_TRUE(platform::service::ChildProcess::Spawn(o, driver).ok());
  ASSERT_TRUE(driver.WaitForExit(std::chrono::seconds(30)));
  EXPECT_FALSE(host.MayStop(ControlSource::kManager));
  EXPECT_TRUE(host.MayStop(ControlSource::kSystem));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/DrvStat.txt", 0));
  EXPECT_TRUE(host.MayStop(ControlSource::kManager));
}

TEST_F(WinAgentHostTest, StartEndsLeftoversOfTheAgentProgramButNotNamesakes) {
  // A leftover agent that ignores the stop request, and another program
  // that merely shares the name.
  std::ofstream(agentRoot_ + "/PeerIgnoreStop").close();
  // Spawned by the test, so the host has no record of this process and must find it by its
  // program.
  platform::service::ChildProcess leftover;
  platform::service::SpawnOptions o;
  o.program = agentRoot_ + "/services";
  o.workingDirectory = agentRoot_;
  ASSERT_TRUE(platform::service::ChildProcess::Spawn(o, leftover).ok());
  ASSERT_TRUE(WaitUntil([&] { return Serving(1); }));
  ASSERT_TRUE(CopyProgram("/bin/sleep", agentRoot_ + "/filer1/services"));
  platform::service::ChildProcess namesake;
  platform::service::SpawnOptions n;
  n.program = agentRoot_ + "/filer1/services";
  n.arguments = {"100"};
  ASSERT_TRUE(platform::service::ChildProcess::Spawn(n, namesake).ok());

  ServiceHostTimings t = ShortTimings();
  // The leftover uses up the whole stop wait, so the wait is kept to 300 ms.
  t.stopWait = std::chrono::milliseconds(300);
  WinAgentHost host(agentRoot_, t);
  host.ServiceStart();
  // Asked to stop first (it ignored that), then ended.
  EXPECT_NE(PeerLog().find("stop ignored"), std::string::npos);
  EXPECT_TRUE(leftover.WaitForExit(std::chrono::seconds(30)));
  EXPECT_TRUE(namesake.IsRunning());
  const pid_t child = host.ChildPid();
  ASSERT_GT(child, 0);
  EXPECT_NE(child, leftover.Pid());
  ASSERT_TRUE(WaitUntil([&] { return Serving(2); })) << PeerLog();
  // The replacement agent would ignore the stop as well while this file is there.
  std::filesystem::remove(agentRoot_ + "/PeerIgnoreStop");
  host.StopService();
  EXPECT_FALSE(ProcessAlive(child));
  namesake.Kill();
}

}  // namespace
