// The agent watch: host times, the service log, the restart of silent agents
// through a real service supervisor, and the start and stop notices.
#include "server/AgentWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/IniFile.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/Paths.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/Int32File.h"
#include "server/tests/AlertTestSupport.h"
#include "settingsstore/AlertNotifyFile.h"

namespace {

using alerttest::SettingsFixture;
using namespace platform::service;

// Binary mode keeps the \r\n that the log checks look for. A file that cannot be opened reads as
// empty text, so Starts() is 0 until the agent has written its first line.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts whole lines that are equal to the text, not lines that contain it; a last line without a
// newline counts too.
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) n += l == line ? 1 : 0;
  return n;
}

// Lets a test give a host an old time and so make its agent look silent. The section is added if
// the host has none yet.
void SetHostTime(const std::string& host, const std::string& time) {
  CIniFile ini(CAgentWatch::HostTimePath(), false);
  ASSERT_TRUE(ini.IsOpen());
  ini.GetOrAddSection(host)->SetKeyValue("TIME", time);
  ASSERT_TRUE(ini.Save().ok());
}

// Drives the watch against a real service manager and settings folders of its own. The agent is a
// small shell program that writes a line at each start, so restarts are counted from its file
// while the DrvStat.txt flag shows what was recorded about auditing. The environment variable is
// removed again so that later tests in the process do not inherit it.
class AgentWatchTest : public ::testing::Test {
 protected:
  AgentWatchTest() {
    ::setenv(kManagerEnv, "supervisor", 1);
    // The pauses around a restart are cut to 1 ms, since these tests check the order of the steps
    // and not their length.
    timings_.restartPause = std::chrono::milliseconds(1);
    timings_.agent.startPause = std::chrono::milliseconds(1);
  }
  ~AgentWatchTest() override { ::unsetenv(kManagerEnv); }

  // The agent service: a program that notes each start and runs until stopped.
  void InstallAgent() {
    startLog_ = settings_.Root() + "/agent-starts.log";
    ServiceConfig c;
    c.name = "AuditAgentSrv";
    c.programPath = "/bin/sh";
    // exec replaces the shell with sleep, so the service's own process is the one that gets the
    // stop signal and no child outlives it.
    c.arguments = {"-c", "echo started >> " + startLog_ + "; exec sleep 600"};
    ASSERT_TRUE(manager_.Install(c).ok());
  }
  int Starts() { return CountLines(ReadText(startLog_), "started"); }
  ServiceState State() {
    ServiceState s = ServiceState::kStopped;
    manager_.QueryState("AuditAgentSrv", s);
    return s;
  }
  // No value means there is no readable flag file, which the tests tell apart from 0, auditing
  // off, and 1, auditing on.
  static std::optional<int32_t> Flag() {
    return platform::text::ReadInt32File(platform::paths::Join(platform::paths::AgentRoot(), "DrvStat.txt"));
  }

  // Declared first, so the settings are set up before the other members are built and outlive
  // them.
  SettingsFixture settings_;
  SupervisorManager manager_;
  CServerSettingsReader reader_;
  CAlertRules rules_;
  CAgentWatch::Timings timings_;
  std::string startLog_;
};

// The section name is matched without regard to case, so FS1 and fs1 share one entry and a host
// cannot end up with two times.
TEST_F(AgentWatchTest, RecordHostTimeStampsTheSenderOnlyWhenTheSettingsFolderExists) {
  CAgentWatch watch(reader_, rules_, timings_, {});
  watch.RecordHostTime("FS1");
  watch.RecordHostTime("fs1");  // the same section
  CIniFile ini(CAgentWatch::HostTimePath(), true);
  ASSERT_TRUE(ini.IsOpen());
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  ASSERT_EQ(sections.size(), 1u);
  const std::string time = sections[0]->GetKeyValue("TIME");
  const auto parsed = CAgentWatch::ParseHostTime(time);
  ASSERT_TRUE(parsed.has_value()) << time;
  // The stamp is compared with the clock rather than a fixed value; a minute of tolerance covers a
  // slow run.
  EXPECT_LE(std::abs(std::difftime(std::time(nullptr), *parsed)), 60.0);
  ini.Close();

  std::filesystem::remove_all(server_paths::SettingsConsoleFolder());
  // Recording must not create the folder again: without a settings folder there is nothing to
  // stamp, and the call simply does nothing.
  watch.RecordHostTime("FS1");
  EXPECT_FALSE(std::filesystem::exists(server_paths::SettingsConsoleFolder()));
}

// The host name comes from the agent's message: one that would not read back
// is refused and logged, and the file keeps what it held.
TEST_F(AgentWatchTest, HostNameThatWouldNotReadBackIsLoggedAndChangesNothing) {
  std::vector<std::string> logged;
  CAgentWatch watch(reader_, rules_, timings_, {.errorLog = [&](const std::string& line) { logged.push_back(line); }});
  watch.RecordHostTime("FS1");
  const std::string before = ReadText(CAgentWatch::HostTimePath());
  // Written as it stands, this name would open a second [FS1] section and set that host's time
  // back to 2000, so its agent would look silent.
  watch.RecordHostTime("FS2\n[FS1]\nTIME=2000/01/01/00/00/00");
  ASSERT_EQ(logged.size(), 1u);
  // The line breaks appear as the two characters \n, so the report stays on a single log line.
  EXPECT_NE(logged[0].find("Section name \"FS2\\n[FS1]\\nTIME=2000/01/01/00/00/00\" cannot be stored in"),
            std::string::npos)
      << logged[0];
  EXPECT_NE(logged[0].find("it holds a line break"), std::string::npos) << logged[0];
  // Compared as whole text, so the stamp recorded for FS1 above is unchanged as well.
  EXPECT_EQ(ReadText(CAgentWatch::HostTimePath()), before);
}

TEST(AgentWatchParseTest, HostTimes) {
  // Leading zeros are optional, which matters because SetHostTime in these tests writes times such
  // as 2000/1/1/0/0/0.
  EXPECT_EQ(CAgentWatch::ParseHostTime("2024/3/5/4/7/9"), CAgentWatch::ParseHostTime("2024/03/05/04/07/09"));
  EXPECT_TRUE(CAgentWatch::ParseHostTime("2024/02/29/23/59/59").has_value());
  // Dates are checked against the calendar and not rolled over: 2023/02/29 is refused where mktime
  // would turn it into 1 March. Five parts instead of six, hour 24 and minute 60 are refused too.
  for (const char* bad : {"", "abc", "2024/1/1/1/1", "2024/13/01/00/00/00", "2023/02/29/00/00/00",
                          "2024/01/01/24/00/00", "2024/01/01/00/60/00"}) {
    EXPECT_FALSE(CAgentWatch::ParseHostTime(bad).has_value()) << bad;
  }
  EXPECT_EQ(CAgentWatch::GetAlternateHostForm("127.0.0.1"), "localhost");
  EXPECT_EQ(CAgentWatch::GetAlternateHostForm("localhost"), "127.0.0.1");
  // Names under .invalid are reserved and do not resolve; a name without another form comes back
  // unchanged.
  EXPECT_EQ(CAgentWatch::GetAlternateHostForm("no-such-host.invalid"), "no-such-host.invalid");
}

// The size is checked before a write, not after it. At one byte under the limit the first line is
// still appended and takes the file past the limit; the next write finds it full, empties it and
// leaves just its own line.
TEST_F(AgentWatchTest, ServiceLogIsEmptiedOnceFull) {
  CAgentWatch watch(reader_, rules_, timings_, {});
  const std::string path = CAgentWatch::ServiceLogPath();
  { std::ofstream(path, std::ios::binary) << std::string(CAgentWatch::kServiceLogLimit - 1, 'x'); }
  ASSERT_TRUE(watch.WriteServiceLog("one more"));
  const auto grown = std::filesystem::file_size(path);
  EXPECT_GT(grown, uint64_t(CAgentWatch::kServiceLogLimit));
  ASSERT_TRUE(watch.WriteServiceLog("after the limit"));
  const std::string text = ReadText(path);
  EXPECT_EQ(text.find("one more"), std::string::npos);
  EXPECT_NE(text.find("  after the limit\r\n"), std::string::npos);
  // Under 100 bytes shows that the filler is gone as well, not only the earlier line.
  EXPECT_LT(text.size(), 100u);
}

TEST_F(AgentWatchTest, PollRestartsASilentAgentAndLeavesTheOthers) {
  InstallAgent();
  testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  // The agent has to be running, with its first start line written, before the poll; the restart
  // is then seen as a second line.
  ASSERT_TRUE(manager_.Start("AuditAgentSrv").ok());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Starts() == 1; }));

  settings_.AddHost("127.0.0.1", "1", "1", "DOM\\", "secret");  // silent: restarted
  settings_.AddHost("localhost", "1", "1");                     // fresh: left alone
  settings_.AddHost("localhost", "1", "0");                     // auditing off: never
  SetHostTime("127.0.0.1", "2000/1/1/0/0/0");
  SetHostTime("localhost", "2000/1/1/0/0/0");
  CAgentWatch watch(reader_, rules_, timings_, {});
  watch.RecordHostTime("localhost");

  watch.PollAgents();
  // The restarted agent writes its start line on its own time.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Starts() == 2; }));
  EXPECT_EQ(State(), ServiceState::kRunning);
  EXPECT_EQ(Flag(), 1);
  const std::string log = ReadText(CAgentWatch::ServiceLogPath());
  // The account's password was given with the host above and must not reach the log.
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_NE(log.find("  Stop status : The operation completed Successfully.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Start status : The operation completed Successfully.\r\n"), std::string::npos) << log;
}

TEST_F(AgentWatchTest, BatchesAreStampedWhileAPollWaitsForAStoppingAgent) {
  // An agent that takes a while to stop once asked.
  startLog_ = settings_.Root() + "/agent-starts.log";
  ServiceConfig c;
  c.name = "AuditAgentSrv";
  c.programPath = "/bin/sh";
  const std::string slowOnce = settings_.Root() + "/slow-stop-done";
  // On TERM the script notes that it is stopping, and the first time it sleeps 3 s before it
  // exits; the marker file makes later stops quick. The loop uses short sleeps because a shell
  // runs a trap only after its current command ends, so a long sleep would delay the signal's
  // effect.
  c.arguments = {"-c", "trap 'echo stopping >> " + startLog_ + "; if [ ! -e " + slowOnce + " ]; then touch " +
                           slowOnce + "; sleep 3; fi; exit 0' TERM; echo started >> " + startLog_ +
                           "; while :; do sleep 0.2; done"};
  ASSERT_TRUE(manager_.Install(c).ok());
  testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Start("AuditAgentSrv").ok());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Starts() == 1; }));
  settings_.AddHost("127.0.0.1", "1", "1");
  SetHostTime("127.0.0.1", "2000/1/1/0/0/0");

  CAgentWatch watch(reader_, rules_, timings_, {});
  // Atomic because the poll thread writes it while the test thread reads it.
  std::atomic<bool> pollDone{false};
  std::thread poll([&] {
    watch.PollAgents();
    pollDone = true;
  });
  // Once this line appears the agent is inside its 3 s stop, so the poll is known to be waiting
  // for it.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return ReadText(startLog_).find("stopping") != std::string::npos; }));
  watch.RecordHostTime("FS9");  // does not wait for the poll
  // The poll is still under way, so RecordHostTime returned in the middle of it and not after it.
  EXPECT_FALSE(pollDone.load());
  poll.join();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Starts() == 2; }));
  CIniFile ini(CAgentWatch::HostTimePath(), true);
  // The stamp made during the poll is still there after the poll has finished.
  EXPECT_FALSE(ini.GetKeyValue("FS9", "TIME").empty());
}

TEST_F(AgentWatchTest, PollReportsFailuresAndDoesNotStartAfterAFailedStop) {
  settings_.AddHost("192.0.2.1", "1", "1");  // not this machine: unreachable
  SetHostTime("192.0.2.1", "2000/1/1/0/0/0");
  CAgentWatch watch(reader_, rules_, timings_, {});
  watch.PollAgents();
  const std::string log = ReadText(CAgentWatch::ServiceLogPath());
  EXPECT_NE(log.find("Stop status : The file server is unavailable or access denied."), std::string::npos) << log;
  // A failed stop ends the restart for this host: no start is tried and, as the next check shows,
  // no flag is written.
  EXPECT_EQ(log.find("Start status"), std::string::npos);
  EXPECT_FALSE(Flag().has_value());
}

// A filer's agent runs on its agent system: the filer's silence is no reason
// to log on to the filer with its own account, which here (the filer's
// address is this machine) would be refused by every poll.
TEST_F(AgentWatchTest, PollLeavesASilentFilerAlone) {
  InstallAgent();
  testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_TRUE(manager_.Start("AuditAgentSrv").ok());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Starts() == 1; }));
  settings_.AddHost("127.0.0.1", "1", "1", "CORP\\vsadmin", "filer-pw");
  // This row makes the difference to PollRestartsASilentAgentAndLeavesTheOthers, where a host with
  // the same address and an equally old time is restarted.
  settings_.Exec("INSERT INTO AgentHostsInfo VALUES ('127.0.0.1', 1, 'localhost', 0, '', '', '')");
  SetHostTime("127.0.0.1", "2000/1/1/0/0/0");
  std::vector<std::string> logged;
  CAgentWatch watch(reader_, rules_, timings_, {.errorLog = [&](const std::string& line) { logged.push_back(line); }});
  watch.PollAgents();
  // A stop attempt leaves a status line even when it fails, so a missing service log shows that
  // none was made.
  EXPECT_FALSE(std::filesystem::exists(CAgentWatch::ServiceLogPath())) << ReadText(CAgentWatch::ServiceLogPath());
  EXPECT_EQ(logged, std::vector<std::string>{});
  EXPECT_EQ(State(), ServiceState::kRunning);
  EXPECT_EQ(Starts(), 1);
}

// Calls the engine directly, without a watch. The steps build on each other: each starts from the
// service state and the flag that the one before it left.
TEST_F(AgentWatchTest, AgentChecksOfTheEngine) {
  InstallAgent();
  testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  std::string resolved;

  CServerAgentManagement engine(timings_.agent);
  engine.SetTarget("localhost", "DOM", "", "");
  // The root is built from the resolved address, so localhost gives \\127.0.0.1.
  EXPECT_EQ(engine.GetUncRoot(), "\\\\127.0.0.1");

  // Stopped: started, flag set.
  EXPECT_EQ(engine.StartAuditing(nullptr, resolved), 1) << engine.GetResultText();
  EXPECT_EQ(resolved, "127.0.0.1");
  EXPECT_EQ(Flag(), 1);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Starts() == 1; }));

  // Running with the flag set: left alone.
  EXPECT_EQ(engine.StartAuditing(nullptr, resolved), 1);
  // The result is still 1: finding the agent already running counts as success, and only the text
  // tells the two apart.
  EXPECT_EQ(engine.GetResultText(), "The specified service already running.");
  EXPECT_EQ(Starts(), 1);

  // Running while the flag says off: restarted.
  ASSERT_TRUE(
      platform::text::WriteInt32File(platform::paths::Join(platform::paths::AgentRoot(), "DrvStat.txt"), 0).ok());
  // The service state alone is not enough: a running agent whose flag is 0 is restarted, and the
  // flag is then 1 again.
  EXPECT_EQ(engine.StartAuditing(nullptr, resolved), 1) << engine.GetResultText();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Starts() == 2; }));
  EXPECT_EQ(Flag(), 1);

  // Stop: flag off; a second stop finds it stopped and counts as done.
  EXPECT_EQ(engine.StopAuditing(nullptr, resolved), 1) << engine.GetResultText();
  EXPECT_EQ(State(), ServiceState::kStopped);
  EXPECT_EQ(Flag(), 0);
  EXPECT_EQ(engine.StopAuditing(nullptr, resolved), 1);
  EXPECT_EQ(engine.GetResultText(), kErrNotActive);

  // No such service: nothing written.
  ASSERT_TRUE(manager_.Uninstall("AuditAgentSrv").ok());
  // The flag file is removed so that the check after the failed start can show that nothing was
  // written.
  std::filesystem::remove(platform::paths::Join(platform::paths::AgentRoot(), "DrvStat.txt"));
  EXPECT_EQ(engine.StartAuditing(nullptr, resolved), 0);
  EXPECT_EQ(engine.GetResultText(), kErrNoSuchService);
  EXPECT_FALSE(Flag().has_value());
  // A failed stop sets the flag back: auditing goes on.
  EXPECT_EQ(engine.StopAuditing(nullptr, resolved), 0);
  // The file was missing just before, so this 1 was written by the failed StopAuditing itself.
  EXPECT_EQ(Flag(), 1);
}

// Adds a local SMTP peer that stores the mails it receives, and alert rules that point at it, so a
// notice can be read back as it was sent.
class AgentNoticeTest : public AgentWatchTest {
 protected:
  // The mail folder must exist before the peer uses it, and the peer must run before the rules are
  // published, because its port goes into them. A fatal failure here makes gtest skip the test
  // body.
  void SetUp() override {
    std::filesystem::create_directories(settings_.Root() + "/mail");
    smtp_ = std::make_unique<smtppeer::testing::SmtpPeerProcess>(
        smtppeer::testing::SmtpPeerProcess::Options{settings_.Root() + "/mail", "none", {}, "", "", {}});
    ASSERT_TRUE(smtp_->running()) << smtp_->error();
    auto snapshot = std::make_shared<AlertRuleSnapshot>();
    snapshot->account.server = "127.0.0.1";
    snapshot->account.port = std::to_string(smtp_->port());
    snapshot->account.senderAddress = "auditor@example.org";
    snapshot->account.authMode = "0";
    rules_.Publish(snapshot);
  }

  // As the settings console's notification dialog writes it.
  static void WriteNotifyFile(int32_t flag, const std::string& address) {
    // The notification writer and the watch each work out this path on their own; if the two
    // differed, the watch would not see the file written here.
    ASSERT_EQ(CAgentWatch::NotifyAddressPath(), AlertNotifyFilePath());
    ASSERT_TRUE(WriteAlertNotifyAddress(AlertNotifyFilePath(), address, flag));
  }

  // A member of the derived class is destroyed before those of the base, so the peer is gone
  // before settings_, whose folder holds its mail.
  std::unique_ptr<smtppeer::testing::SmtpPeerProcess> smtp_;
};

// One watch is used throughout because it remembers the last address and flag it could read, and
// the damaged-file step depends on that memory.
TEST_F(AgentNoticeTest, StartAndStopNoticesGoToTheNotificationAddress) {
  CAgentWatch watch(reader_, rules_, timings_, {});
  watch.SendAgentStateNotice("FS1", true);  // no Alt.ndr: nothing
  WriteNotifyFile(0, "ops@example.org");
  watch.SendAgentStateNotice("FS1", true);  // flag 0: nothing
  // Neither a missing file nor flag 0 sends anything, so the mails counted below all come from the
  // later calls.
  EXPECT_TRUE(smtp_->Messages().empty());

  WriteNotifyFile(1, "ops@example.org");
  watch.SendAgentStateNotice("FS1", true);
  // A damaged file keeps what was read before.
  std::filesystem::resize_file(CAgentWatch::NotifyAddressPath(), 6);
  watch.SendAgentStateNotice("FS2", false);
  WriteNotifyFile(1, "nobody");
  watch.SendAgentStateNotice("FS3", false);

  const auto mails = smtp_->Messages();
  // One mail each for FS1, FS2 and FS3. They are read right after the calls with no further wait,
  // so a notice has to be delivered before SendAgentStateNotice returns.
  ASSERT_EQ(mails.size(), 3u);
  const std::string first = smtppeer::testing::ReadWholeFile(mails[0]);
  EXPECT_NE(first.find("Subject: Audit Alert"), std::string::npos);
  EXPECT_NE(first.find("X-Peer-Rcpt-To: <ops@example.org>"), std::string::npos);
  // The name in the greeting is the part of the address before the @, here ops.
  EXPECT_NE(first.find("Dear ops,\r\n\r\nAuditing started for file server : FS1\r\n\r\nFrom\r\nVarnelAuditor for File "
                       "Server"),
            std::string::npos)
      << first;
  const std::string second = smtppeer::testing::ReadWholeFile(mails[1]);
  // The file had been cut to 6 bytes by then, so this address comes from the earlier read.
  EXPECT_NE(second.find("X-Peer-Rcpt-To: <ops@example.org>"), std::string::npos);
  EXPECT_NE(second.find("Auditing stopped for file server : FS2"), std::string::npos);
  const std::string third = smtppeer::testing::ReadWholeFile(mails[2]);
  // An address without an @ gives no name, so the greeting is empty, but the mail is still sent.
  EXPECT_NE(third.find("Dear ,\r\n\r\nAuditing stopped for file server : FS3"), std::string::npos) << third;
}

}  // namespace
