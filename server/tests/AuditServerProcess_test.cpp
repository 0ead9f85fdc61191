// The AuditServer program itself: started, stopped by SIGTERM, and killed
// between its "ACKNOW" and the commit of a batch.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "agent/EventSpoolFile.h"
#include "agent/MonitoringTime.h"
#include "agent/TovikSocketComm.h"
#include "server/SavedBatchStore.h"
#include "server/tests/ServerTestSupport.h"

extern char** environ;

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

// AuditServer from $VARNEL_BIN_DIR (or the given program) as a child
// process, with this process's environment (and so its system root) and the
// extra NAME=value entries.
class AuditServerProcess {
 public:
  explicit AuditServerProcess(std::string program = {}, const std::vector<std::string>& extraEnv = {}) {
    if (program.empty()) {
      const char* bin = std::getenv("VARNEL_BIN_DIR");
      program = std::string(bin ? bin : ".") + "/AuditServer";
    }
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& entry : envText) env.push_back(entry.data());
    env.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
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

  // Waits for the process to end by itself; its status, or -1 after limit.
  int WaitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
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

// The test build dies right after the commit of a batch, before its saved
// file goes; the next run finds the file, sees its key recorded and removes
// it. With a bad event in the batch, that event's remainder file (written
// before the commit) becomes a saved batch of its own.
class KillAfterCommitTest : public AuditServerProcessTest {
 protected:
  std::vector<std::string> SavedOfKind(const std::string& extension) {
    std::vector<std::string> out;
    for (const std::string& path : SavedFiles()) {
      if (fs::path(path).extension() == extension) out.push_back(path);
    }
    return out;
  }
  std::string RecordedKeys() {
    OdbcConnection c;
    if (!c.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", ""))) return "?";
    OdbcStatement s(c);
    if (!s.Execute("SELECT count(*) FROM varnel_stored_batch")) return s.GetErrorText();
    std::optional<std::string> v;
    if (s.Fetch() != 1 || !s.GetText(1, v) || !v) return "?";
    return *v;
  }
  // Sends batch to the test build, which must die after storing `stored`
  // events; leaves its files as the crash left them.
  void SendAndDieAfterCommit(const std::string& batch, size_t stored) {
    AuditServerProcess server(VARNEL_SERVER_FAULT_PROGRAM, {"VARNEL_SERVER_FAULT_POINT=after-commit"});
    const uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(SendBatch(port, batch));
    const int status = server.WaitForExit(20s);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(StoredCount(), stored);
    EXPECT_EQ(SavedOfKind(".tmp").size(), 1u);  // the file outlived the commit
    EXPECT_EQ(RecordedKeys(), "1");
  }
};

TEST_F(KillAfterCommitTest, TheBatchIsStoredOnceAfterTheRestart) {
  VARNEL_REQUIRE_PG();
  const std::string batch =
      Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"}) +
      Record({"'2024-05-06T07:00:02'", "\"", "R", "\"", "", "\"", "1", "PC"});
  SendAndDieAfterCommit(batch, 2);
  if (HasFatalFailure()) return;

  AuditServerProcess again;
  const uint16_t port = again.WaitForPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().empty(); }));
  EXPECT_EQ(StoredCount(), 2u);
  // A new batch is stored, and the replay it starts finds nothing to repeat.
  ASSERT_TRUE(SendBatch(port, Record({"'2024-05-06T07:00:03'", "CORP\\bob", "W", "\\\\f\\two", "", "b.exe", "1", "PC"})));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 3; }));
  EXPECT_EQ(RecordedKeys(), "2");
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "2024-05-06T07:00:01");
  EXPECT_EQ(rows[1][0], "2024-05-06T07:00:02");
  EXPECT_EQ(rows[2][0], "2024-05-06T07:00:03");
  EXPECT_EQ(DbErrorState()[2], "CLOSE");
  const int status = again.Kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(KillAfterCommitTest, TheEventsLeftAsideKeepTheirOwnFileAfterTheRestart) {
  VARNEL_REQUIRE_PG();
  const std::string bad = Record({"Invalid DateTime", "CORP\\ann", "R", "\\\\f\\bad", "", "a.exe", "1", "PC"});
  const std::string batch =
      Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"}) + bad +
      Record({"'2024-05-06T07:00:03'", "CORP\\ann", "R", "\\\\f\\three", "", "a.exe", "1", "PC"});
  SendAndDieAfterCommit(batch, 2);
  if (HasFatalFailure()) return;
  ASSERT_EQ(SavedOfKind(".rest").size(), 1u);  // the remainder, prepared before the commit

  AuditServerProcess again;
  const uint16_t port = again.WaitForPort();
  ASSERT_NE(port, 0);
  // The stored file goes; its remainder is a saved batch under a new name.
  ASSERT_TRUE(WaitFor([&] { return SavedOfKind(".rest").empty() && SavedFiles().size() == 1; }));
  EXPECT_EQ(StoredCount(), 2u);
  std::string error;
  const auto kept = CSavedBatchStore::Read(SavedOfKind(".tmp").at(0), error);
  ASSERT_TRUE(kept.has_value()) << error;
  EXPECT_EQ(kept->payload, bad);

  // Tried again after the next stored batch: the bad event fails alone again.
  ASSERT_TRUE(SendBatch(port, Record({"'2024-05-06T07:00:04'", "CORP\\bob", "W", "\\\\f\\four", "", "b.exe", "1", "PC"})));
  const auto failures = [&] {
    const std::string log = ErrorLog();
    size_t n = 0;
    for (size_t at = log.find("SQL Query  InsertEventInfo('Invalid DateTime'"); at != std::string::npos;
         at = log.find("SQL Query  InsertEventInfo('Invalid DateTime'", at + 1)) {
      ++n;
    }
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 3 && failures() == 2 && SavedFiles().size() == 1; }));
  EXPECT_EQ(SavedOfKind(".tmp").size(), 1u);
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][3], "\\\\f\\one");
  EXPECT_EQ(rows[1][3], "\\\\f\\three");
  EXPECT_EQ(rows[2][3], "\\\\f\\four");
  const int status = again.Kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The test build held right after it saved a batch (VARNEL_SERVER_FAULT_POINT
// hold-after-save) while the hold file exists; the digest that tells a copy
// sent again must be durable by then.
class HeldAfterSaveTest : public AuditServerProcessTest {
 protected:
  void SetUp() override {
    AuditServerProcessTest::SetUp();
    hold_ = root_->path() + "/hold-after-save";
    std::ofstream(hold_).put('1');
  }
  std::unique_ptr<AuditServerProcess> StartHeld() {
    return std::make_unique<AuditServerProcess>(
        VARNEL_SERVER_FAULT_PROGRAM,
        std::vector<std::string>{"VARNEL_SERVER_FAULT_POINT=hold-after-save", "VARNEL_SERVER_HOLD_FILE=" + hold_});
  }
  bool Reached() { return fs::exists(hold_ + ".reached"); }
  void Release() { fs::remove(hold_); }
  size_t Served() {
    const std::string log = ErrorLog();
    size_t n = 0;
    for (size_t at = log.find("SelHost"); at != std::string::npos; at = log.find("SelHost", at + 1)) ++n;
    return n;
  }
  const std::string batch_ =
      Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"}) +
      Record({"'2024-05-06T07:00:02'", "\"", "R", "\"", "", "\"", "1", "PC"});
  std::string hold_;
};

TEST_F(HeldAfterSaveTest, ServerKilledBetweenBatchAndDigestStoresOnce) {
  VARNEL_REQUIRE_PG();
  {
    auto server = StartHeld();
    const uint16_t port = server->WaitForPort();
    ASSERT_NE(port, 0);
    bool acknowledged = true;
    std::thread agent([&] { acknowledged = SendBatch(port, batch_); });
    ASSERT_TRUE(WaitFor([&] { return Reached(); }));
    server->Kill(SIGKILL);
    agent.join();
    EXPECT_FALSE(acknowledged);  // the agent keeps the batch and sends it again
  }
  ASSERT_EQ(SavedFiles().size(), 1u);
  Release();

  // The next run replays its saved copy and knows the copy sent again.
  AuditServerProcess again;
  const uint16_t port = again.WaitForPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(SendBatch(port, batch_));
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().empty() && StoredCount() >= 2; }));
  EXPECT_EQ(StoredCount(), 2u);
  EXPECT_NE(ErrorLog().find("sent again after its answer was lost"), std::string::npos) << ErrorLog();
  // A new batch after it is stored.
  ASSERT_TRUE(SendBatch(port, Record({"'2024-05-06T07:00:03'", "CORP\\bob", "W", "\\\\f\\two", "", "b.exe", "1", "PC"})));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 3 && SavedFiles().empty(); }));
  const int status = again.Kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(HeldAfterSaveTest, ResendBeforeDigestStoredOnce) {
  VARNEL_REQUIRE_PG();
  auto server = StartHeld();
  const uint16_t port = server->WaitForPort();
  ASSERT_NE(port, 0);
  bool first = false;
  bool second = false;
  std::thread agent([&] { first = SendBatch(port, batch_); });
  ASSERT_TRUE(WaitFor([&] { return Reached(); }));
  // An agent that gave up waiting sends the same part again on a new
  // connection, while the first copy is still held.
  std::thread again([&] { second = SendBatch(port, batch_); });
  ASSERT_TRUE(WaitFor([&] { return Served() == 2; })) << ErrorLog();
  Release();
  agent.join();
  again.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().empty() && StoredCount() >= 2; }));
  EXPECT_EQ(StoredCount(), 2u);
  EXPECT_NE(ErrorLog().find("sent again after its answer was lost"), std::string::npos) << ErrorLog();
  const int status = server->Kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The agent's spool uploaded to the running server: texts holding the
// record's own marks are stored exactly as the agent had them.
TEST_F(AuditServerProcessTest, TextsWithTheRecordsMarksAreStoredExactly) {
  VARNEL_REQUIRE_PG();
  auto node = [](int second, std::string path) {
    ST_EVENT_NODE n;
    n.eventTime.value = *MakeOleDate(CivilDate{2025, 3, 4}, 5, 6, second);
    n.userName = "CORP\\ann";
    n.path = std::move(path);
    n.operation = EventOperation::kModify;
    n.result = EventResult::kAllowed;
    n.processName = "a.exe";
    n.clientHost = "PC-1";
    n.ruleId = "7";
    return n;
  };
  ST_EVENT_NODE owner = node(1, "\\\\filer\\vol\\dir");
  owner.operation = EventOperation::kSecurityOwner;
  owner.isFolder = 1;
  owner.securityText = "O:CORP\\ops##team|G:CORP\\admin#";
  ST_EVENT_NODE fullWidth = node(2, "\\\\filer\\vol\\a\uFF5Cb.txt");
  fullWidth.processName = "\"";  // a genuine '"', not "as before"
  const ST_EVENT_NODE bar = node(3, "\\\\filer\\vol\\a|b.txt");

  const std::string folder = root_->path() + "/QvrAgent/filerone";
  fs::create_directories(folder);
  AgentEventSpoolFile spool(folder);
  std::mutex spoolLock;
  {
    std::lock_guard lock(spoolLock);
    ASSERT_TRUE(spool.AppendRecords(EncodeSpoolRecord(owner) + EncodeSpoolRecord(fullWidth) + EncodeSpoolRecord(bar)).ok());
  }
  AuditServerProcess server;
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0);
  const SpoolUploadResult sent =
      spool.Upload(spoolLock, [&](std::string_view payload, std::string&) { return SendBatch(port, std::string(payload)); });
  ASSERT_TRUE(sent.complete) << sent.error;
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 3; }));
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][10], "O:CORP\\ops##team|G:CORP\\admin#");
  EXPECT_EQ(rows[0][3], "\\\\filer\\vol\\dir");
  EXPECT_EQ(rows[1][3], "\\\\filer\\vol\\a\uFF5Cb.txt");
  EXPECT_EQ(rows[1][6], "\"");
  EXPECT_EQ(rows[2][3], "\\\\filer\\vol\\a|b.txt");
  EXPECT_EQ(rows[2][6], "a.exe");
}

}  // namespace
