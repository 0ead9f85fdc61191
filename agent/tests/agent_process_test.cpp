// The AuditAgent program itself, run from a filer folder as the service host
// runs it, and stopped through its pipe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "agent/AgentNotices.h"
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

}  // namespace
