// The AuditServer program itself: started, stopped by SIGTERM, and killed
// between its "ACKNOW" and the commit of a batch.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "agent/TovikSocketComm.h"
#include "server/tests/ServerTestSupport.h"

extern char** environ;

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

// AuditServer from $VARNEL_BIN_DIR as a child process, with this process's
// environment (and so its system root).
class AuditServerProcess {
 public:
  AuditServerProcess() {
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/AuditServer";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_ = out[0];
  }
  ~AuditServerProcess() {
    if (pid_ > 0) Kill(SIGKILL);
    if (stdout_ >= 0) ::close(stdout_);
  }

  // The port of its "listening" line (the product waits 5 s before it binds).
  uint16_t WaitForPort() {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) return 0;
      text.append(buf, static_cast<size_t>(n));
      const std::string marker = "AuditServer listening on port ";
      const size_t at = text.find(marker);
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        return static_cast<uint16_t>(std::stoi(text.substr(at + marker.size())));
      }
    }
    return 0;
  }

  // Sends the signal and waits for the end; the exit status, or -1.
  int Kill(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

class AuditServerProcessTest : public ServerFixture {
 protected:
  bool SendBatch(uint16_t port, const std::string& payload) {
    const std::string folder = root_->path() + "/QvrAgent/filerone";
    fs::create_directories(folder);
    AgentTimings t;
    t.closeDelay = 0ms;
    CTovikSocketComm comm(AgentExchangeContext{folder, kFilerAddress, kFilerName, t});
    comm.SetHostFacts(kAgentName, "127.0.0.1");
    return comm.SendEventBatch(payload, "127.0.0.1", std::to_string(port));
  }
  // Sessions of the audit database that wait for a lock.
  int WaitingSessions() {
    OdbcConnection admin;
    if (!admin.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), "postgres", false, "", ""))) return -1;
    OdbcStatement s(admin);
    if (!s.Execute("SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND wait_event_type = 'Lock'",
                   {SqlParam::Text(database_)})) {
      return -1;
    }
    std::optional<std::string> v;
    if (s.Fetch() != 1 || !s.GetText(1, v) || !v) return -1;
    return std::stoi(*v);
  }
};

TEST_F(AuditServerProcessTest, SigtermEndsAnIdleServer) {
  AuditServerProcess server;
  ASSERT_NE(server.WaitForPort(), 0);
  const int status = server.Kill(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AuditServerProcessTest, AKillBetweenTheAcknowledgeAndTheCommitLosesNothing) {
  VARNEL_REQUIRE_PG();
  const std::string batch =
      Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"}) +
      Record({"'2024-05-06T07:00:02'", "\"", "R", "\"", "", "\"", "1", "PC"});
  {
    AuditServerProcess server;
    const uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0);
    OdbcConnection blocker;
    ASSERT_TRUE(blocker.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")));
    ASSERT_TRUE(blocker.BeginTransaction());
    ASSERT_TRUE(blocker.Execute("LOCK TABLE tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE"));

    ASSERT_TRUE(SendBatch(port, batch));  // the agent may now forget it
    ASSERT_TRUE(WaitFor([&] { return WaitingSessions() == 1; }));
    server.Kill(SIGKILL);
    ASSERT_TRUE(blocker.Rollback());
  }
  EXPECT_EQ(StoredCount(), 0u);
  ASSERT_EQ(SavedFiles().size(), 1u);

  // The next run stores it without waiting for the agent.
  AuditServerProcess again;
  const uint16_t port = again.WaitForPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 2 && SavedFiles().empty(); }));
  ASSERT_TRUE(SendBatch(port, Record({"'2024-05-06T07:00:03'", "CORP\\bob", "W", "\\\\f\\two", "", "b.exe", "1", "PC"})));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 3; }));
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], "CORP\\ann");
  EXPECT_EQ(rows[1][3], "\\\\f\\one");
  EXPECT_EQ(DbErrorState()[2], "CLOSE");
  const int status = again.Kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
