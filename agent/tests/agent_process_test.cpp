// The AuditAgent program itself, run from a filer folder as the service host
// runs it, and stopped through its pipe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "agent/AgentNotices.h"
#include "agent/EventSpoolFile.h"
#include "agent/MonitoringTime.h"
#include "agent/tests/AgentRunFixture.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/receiver/AgentMessageReceiver.h"
#include "platform/paths/Paths.h"

namespace {

using namespace agent_testing;
using peers::receiver::AgentMessageReceiver;
using peers::receiver::PayloadKind;

// Waits for the child's end; -1 when it did not end within the time-out.
int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AuditAgentProgramTest, StartsForItsFilerFolderAndStopsThroughThePipe) {
  const char* binDir = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  const std::string program = platform::paths::Join(binDir, "AuditAgent");
  ASSERT_TRUE(std::filesystem::exists(program)) << program;

  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  // The agent serves its filer, or closes: a filer to register with.
  filerpeer::testing::FilerPeerProcess filer({"", f.File("filer-journal.txt"), "fas01", 0, 0});
  ASSERT_TRUE(filer.running()) << filer.error();
  WriteFilerInfo(f.folder(), "10.20.30.40", "fas01");
  {
    std::ofstream fpolicyKeys(f.File(kFilerAgentInfoFileName), std::ios::app);
    fpolicyKeys << "{POLICYNAME} =pol\n{PIPENAME} =pol\n{OPERATIONS} =open\n{VSRSION} =8.1\n"
                << "{FPOLICYPORT} =" << filer.port() << "\n";
  }
  WriteBytes(f.File(kAgentCommSettingsFileName), CommSettBytes("", "127.0.0.1", std::to_string(receiver.Port())));

  // The filer folder holds a hard link of the program (a copy where the
  // build lies on another file system).
  const std::string linked = f.File("AuditAgent");
  std::error_code ec;
  std::filesystem::create_hard_link(program, linked, ec);
  if (ec) {
    ASSERT_TRUE(std::filesystem::copy_file(program, linked));
    std::filesystem::permissions(linked, std::filesystem::perms::owner_all);
  }

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(linked.c_str(), "AuditAgent", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};

  // The notices among the filer status texts.
  auto notices = [&] {
    std::vector<peers::receiver::ReceivedMessage> out;
    for (const auto& m : receiver.AcknowledgedMessages()) {
      if (m.kind != PayloadKind::kFilerStatus) out.push_back(m);
    }
    return out;
  };
  // The start message comes 2 s after start, the start notice 5 s later.
  ASSERT_TRUE(WaitUntil([&] { return notices().size() == 1; }, std::chrono::seconds(60)));
  std::string reply;
  platform::Result called = platform::pipe::CallPipe("filer1", "", reply, std::chrono::seconds(60));
  ASSERT_TRUE(called) << called.error();
  EXPECT_EQ(reply, std::string("F\0I\0N\0I\0", 8));
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(60)), 0);

  const auto messages = notices();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].kind, PayloadKind::kStartNotice);
  EXPECT_EQ(messages[1].kind, PayloadKind::kStopNotice);
  // The filer texts came from AuditAgentInfo.ini beside the program.
  EXPECT_EQ(messages[1].field1, "10.20.30.40");
  EXPECT_EQ(messages[1].field2, "fas01");
  EXPECT_EQ(ReadBytes(f.File(kAgentNoticeRecordFileName)), "127.0.0.1\n\n" + std::to_string(receiver.Port()) + "\n1\n\n");
  // The pipe went with the process.
  EXPECT_FALSE(Exists(platform::paths::Join(platform::paths::RunFolder(), "filer1")));
}

// A create event of its own path.
ST_EVENT_NODE SpoolNode(size_t i) {
  ST_EVENT_NODE n;
  n.eventTime.value = *MakeOleDate(CivilDate{2013, 4, 2}, 16, 5, 9);
  n.userName = "DOM\\alice";
  n.path = "\\\\filer1\\vol\\file" + std::to_string(i) + ".txt";
  n.operation = EventOperation::kCreate;
  n.result = EventResult::kAllowed;
  n.processName = "system";
  n.clientHost = "10.0.0.9";
  n.ruleId = "7";
  return n;
}

// A spool damaged in the middle (one record's count hit by a flipped bit) left
// for the next start: the program's start-up repair skips that record alone and
// the other 999 reach the server.
TEST(AuditAgentProgramTest, DamagedSpoolRecordCostsOnlyItself) {
  const char* binDir = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  const std::string program = platform::paths::Join(binDir, "AuditAgent");
  ASSERT_TRUE(std::filesystem::exists(program)) << program;

  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  filerpeer::testing::FilerPeerProcess filer({"", f.File("filer-journal.txt"), "fas01", 0, 0});
  ASSERT_TRUE(filer.running()) << filer.error();
  WriteFilerInfo(f.folder(), "10.20.30.40", "fas01");
  {
    std::ofstream fpolicyKeys(f.File(kFilerAgentInfoFileName), std::ios::app);
    fpolicyKeys << "{POLICYNAME} =pol\n{PIPENAME} =pol\n{OPERATIONS} =open\n{VSRSION} =8.1\n"
                << "{FPOLICYPORT} =" << filer.port() << "\n";
  }
  WriteBytes(f.File(kAgentCommSettingsFileName), CommSettBytes("", "127.0.0.1", std::to_string(receiver.Port())));
  ASSERT_TRUE(platform::text::WriteInt32File(AgentUploadFlagPath(f.folder()), 1));

  constexpr size_t kCount = 1000;
  constexpr size_t kDamaged = 500;
  std::string spool;
  for (size_t i = 0; i < kCount; ++i) {
    std::string record = EncodeSpoolRecord(SpoolNode(i));
    if (i == kDamaged) record[3] = '\x01';  // the count now runs far past the end of the file
    spool += record;
  }
  WriteBytes(f.File(kAgentEventSpoolFileName), spool);

  const std::string linked = f.File("AuditAgent");
  std::error_code ec;
  std::filesystem::create_hard_link(program, linked, ec);
  if (ec) {
    ASSERT_TRUE(std::filesystem::copy_file(program, linked));
    std::filesystem::permissions(linked, std::filesystem::perms::owner_all);
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("VARNEL_AGENT_TIMINGS", "uploadPeriod=100,startMessageDelay=0,startNoticeDelay=0", 1);
    ::execl(linked.c_str(), "AuditAgent", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};

  auto receivedPaths = [&] {
    std::multiset<std::string> paths;
    for (const auto& m : receiver.AcknowledgedMessages()) {
      if (m.kind != PayloadKind::kEventBatch) continue;
      for (const auto& r : m.batch.records) paths.insert(r.fields.at(3));
    }
    return paths;
  };
  ASSERT_TRUE(WaitUntil([&] { return receivedPaths().size() >= kCount - 1; }, std::chrono::seconds(60)))
      << receivedPaths().size() << " events arrived";
  std::string reply;
  ASSERT_TRUE(platform::pipe::CallPipe("filer1", "", reply, std::chrono::seconds(60)));
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(60)), 0);

  const auto paths = receivedPaths();
  EXPECT_EQ(paths.size(), kCount - 1);
  for (size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(paths.count(SpoolNode(i).path), i == kDamaged ? 0u : 1u) << i;
  }
  EXPECT_NE(f.Log().find("Damaged record skipped in EventInfo.ini"), std::string::npos);
}

}  // namespace
