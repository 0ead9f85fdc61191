// FilerAgentHost in-process, with real agent processes (the stand-in filer
// agent serving its stop pipe).
#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"
#include "servicehost/FilerAgentHost.h"
#include "servicehost/tests/HostTestSupport.h"

namespace {

using namespace hosttest;

// Each test gets its own fixture. root_ is built before SetUp asks for the agent root, and it
// outlives the host, which is a local of the test body.
class FilerAgentHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agentRoot_ = platform::paths::AgentRoot();
    std::filesystem::create_directories(agentRoot_);
  }

  std::string Folder(const std::string& name) { return agentRoot_ + "/" + name; }
  std::string AgentLog(const std::string& name) { return ReadText(Folder(name) + "/agent.log"); }
  std::string AgentPath(const std::string& name) { return Folder(name) + "/services"; }

  // RunningAgents is keyed by the full path of the agent program, not by the folder name. The
  // result is -1 when that path has no entry, so tests wait for a value above 0 for a start and
  // below 0 for a stop.
  pid_t PidOf(FilerAgentHost& host, const std::string& name) {
    auto running = host.RunningAgents();
    auto it = running.find(AgentPath(name));
    return it == running.end() ? -1 : it->second;
  }

  platform::paths::TestSysRoot root_;
  std::string agentRoot_;
};

// Takes one agent through its whole life by changing the flag file alone: started for 1, started
// anew after being killed, and asked to stop for 0. The host acts on its own passes, so each step
// waits for its effect.
TEST_F(FilerAgentHostTest, KeepsTheAgentOfFlagOneRunningAndStopsItThroughItsPipeOtherwise) {
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return PidOf(host, "filer1") > 0; }));
  const pid_t first = PidOf(host, "filer1");
  // It runs in its own folder, so what it opens by name lands there.
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog("filer1"), "listening") == 1; }));
  EXPECT_NE(AgentLog("filer1").find("cwd=" + Folder("filer1")), std::string::npos);

  // An agent that ended is started again on a later pass.
  ::kill(first, SIGKILL);
  // The process id must differ as well as be positive, because the host may still list the killed
  // agent for a moment.
  ASSERT_TRUE(WaitUntil([&] {
    const pid_t now = PidOf(host, "filer1");
    return now > 0 && now != first;
  }));
  const pid_t second = PidOf(host, "filer1");
  // The log is appended to by both processes, so the second agent's line brings the count to 2.
  // Waiting for it makes sure the pipe is served before the flag asks for a stop.
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog("filer1"), "listening") == 2; }));

  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 0));
  ASSERT_TRUE(WaitUntil([&] { return PidOf(host, "filer1") < 0; }));
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(second); }));
  // The line breaks on both sides match the whole line "stop" and not "stop ignored" or "stop
  // peers=3". The count is 1 because the first agent was killed without being asked.
  EXPECT_EQ(Count(AgentLog("filer1"), "\nstop\n"), 1u) << AgentLog("filer1");
}

TEST_F(FilerAgentHostTest, OtherValuesAndUnreadableFlagsStopTheAgent) {
  // 2 stops like 0; a flag of two bytes cannot be read and counts as 0.
  for (const std::string& content : {std::string("\x02\0\0\0", 4), std::string("\x01\0", 2)}) {
    ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
    // The agent appends to its log, so a log left from the first round would already hold a
    // "listening" line and let the wait below pass too early.
    std::filesystem::remove(Folder("filer1") + "/agent.log");
    ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
    FilerAgentHost host(agentRoot_, ShortTimings());
    host.ServiceStart();
    ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog("filer1"), "listening") == 1; }));
    // Raw bytes are written because WriteFlag takes a whole 32-bit value and could not produce the
    // two-byte file.
    std::ofstream(agentRoot_ + "/filer1.net", std::ios::binary | std::ios::trunc) << content;
    EXPECT_TRUE(WaitUntil([&] { return AgentLog("filer1").find("\nstop\n") != std::string::npos; }));
    EXPECT_TRUE(WaitUntil([&] { return PidOf(host, "filer1") < 0; }));
    host.StopService();
  }
}

// Flag 10 leads to a fixed order: the agent stops, the coordinator runs to its end, then the
// marker appears. The marker is therefore what the test waits for, and both logs can be read right
// after it.
TEST_F(FilerAgentHostTest, FlagTenStopsTheAgentAndRunsTheCoordinatorOnceThenMarksTheFolder) {
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(CopyProgram(VARNEL_STANDIN, Folder("filer1") + "/FilerCoordinator"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog("filer1"), "listening") == 1; }));

  const std::string marker = Folder("filer1") + "/TestUninstall.txt";
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 10));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
  EXPECT_EQ(PidOf(host, "filer1"), -1);
  EXPECT_NE(AgentLog("filer1").find("\nstop\n"), std::string::npos);
  const std::string coordinatorLog = Folder("filer1") + "/coordinator.log";
  // Comparing the whole log checks three things at once: a single run, the full program path as
  // argv[0], and the filer folder as current folder.
  EXPECT_EQ(ReadText(coordinatorLog),
            "run argv0=" + Folder("filer1") + "/FilerCoordinator cwd=" + Folder("filer1") + "\n");

  // Later passes leave it alone until the marker is deleted.
  const std::string started = AgentLog("filer1");
  // With a scan pause of 50 ms this leaves time for about six passes, so a repeated run would show
  // up in the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Count(ReadText(coordinatorLog), "run"), 1u);
  // The flag still holds 10, so with the marker gone the next pass runs the coordinator again and
  // the count goes from 1 to 2.
  std::filesystem::remove(marker);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
  EXPECT_EQ(Count(ReadText(coordinatorLog), "run"), 2u);
  EXPECT_EQ(AgentLog("filer1"), started) << "the agent is not started for 10";
}

TEST_F(FilerAgentHostTest, MarkerIsWrittenAlsoWhenTheCoordinatorIsMissing) {
  // The folder is created empty: it has to exist for the marker to be written, but holds neither
  // an agent nor a coordinator.
  std::filesystem::create_directories(Folder("filer2"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer2.net", 10));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(Folder("filer2") + "/TestUninstall.txt"); }));
}

TEST_F(FilerAgentHostTest, AMissingAgentIsTriedAgainOnLaterPasses) {
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  // About four passes go by in 200 ms with the flag at 1 and no folder, so the start has failed
  // before the agent is installed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(host.RunningAgents().empty());
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  EXPECT_TRUE(WaitUntil([&] { return PidOf(host, "filer1") > 0; }));
}

TEST_F(FilerAgentHostTest, StoppingTheServiceAsksEveryAgentAtOnce) {
  // Each stand-in answers only once all three have been asked (or after 5 s)
  // and logs how many it saw: one after the other, the first would see one.
  const std::vector<std::string> filers = {"fa", "fb", "fc"};
  for (const std::string& f : filers) {
    ASSERT_TRUE(InstallStandInAgent(agentRoot_, f));
    std::ofstream(Folder(f) + "/WaitForPeers") << 3;
    ASSERT_TRUE(WriteFlag(agentRoot_ + "/" + f + ".net", 1));
  }
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return host.RunningAgents().size() == 3; }));
  std::vector<pid_t> pids;
  // The process ids are kept now because the host's list is empty after the stop.
  for (auto& [path, pid] : host.RunningAgents()) pids.push_back(pid);
  // The agents must be serving their pipes before the stop.
  for (const std::string& f : filers) {
    ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog(f), "listening") == 1; }));
  }
  // StopService returns only when the agents are done, so the checks below read the logs and
  // processes without waiting.
  host.StopService();
  for (const std::string& f : filers) EXPECT_NE(AgentLog(f).find("stop peers=3"), std::string::npos) << AgentLog(f);
  for (pid_t pid : pids) EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_TRUE(host.RunningAgents().empty());
  // Nothing starts after the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(host.RunningAgents().empty());
  // One "start" line for each agent shows that no pass brought it back after the stop.
  for (const std::string& f : filers) EXPECT_EQ(Count(AgentLog(f), "start"), 1u);
}

TEST_F(FilerAgentHostTest, AnAgentThatDoesNotAnswerIsEndedAfterTheStopWait) {
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  std::ofstream(Folder("filer1") + "/IgnoreStop").close();
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  ServiceHostTimings t = ShortTimings();
  t.stopWait = std::chrono::milliseconds(300);
  FilerAgentHost host(agentRoot_, t);
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog("filer1"), "listening") == 1; }));
  const pid_t pid = PidOf(host, "filer1");
  host.StopService();
  // This line proves that the agent was reached through its pipe before it was ended by force.
  EXPECT_NE(AgentLog("filer1").find("stop ignored"), std::string::npos);
  EXPECT_FALSE(ProcessAlive(pid));
}

// A restart must end the old process through its pipe, not just start a second one beside it. The
// flag stays at 1 throughout, and the new agent is recognised by its different process id.
TEST_F(FilerAgentHostTest, UserControlRestartAsksTheAgentsAndStartsThemAgain) {
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return Count(AgentLog("filer1"), "listening") == 1; }));
  const pid_t first = PidOf(host, "filer1");
  host.RestartChildren();
  ASSERT_TRUE(WaitUntil([&] {
    const pid_t now = PidOf(host, "filer1");
    return now > 0 && now != first;
  }));
  EXPECT_FALSE(ProcessAlive(first));
  EXPECT_NE(AgentLog("filer1").find("\nstop\n"), std::string::npos);
  host.StopService();
  EXPECT_TRUE(host.RunningAgents().empty());
}

TEST_F(FilerAgentHostTest, FlagNamesThatPointAtTheRootStartNothing) {
  // "..net" would name the root's own "services" (the Windows agent's place).
  ASSERT_TRUE(CopyProgram(VARNEL_STANDIN, agentRoot_ + "/services"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/..net", 1));
  // filer1 is the control case: once it runs, a pass has gone over the flag files, so the missing
  // second agent means that "..net" was skipped and not merely unread.
  ASSERT_TRUE(InstallStandInAgent(agentRoot_, "filer1"));
  ASSERT_TRUE(WriteFlag(agentRoot_ + "/filer1.net", 1));
  FilerAgentHost host(agentRoot_, ShortTimings());
  host.ServiceStart();
  ASSERT_TRUE(WaitUntil([&] { return PidOf(host, "filer1") > 0; }));
  // Further passes get their chance to start something for "..net" before the count is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(host.RunningAgents().size(), 1u);
}

}  // namespace
