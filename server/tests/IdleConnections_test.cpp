// The AuditServer program with hundreds of connections that send nothing, or
// stop inside the length or the headers, all from one address: a real
// agent's exchange still goes through while they are open, its events are
// stored, and the server's thread count does not grow with them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "agent/TovikSocketComm.h"
#include "server/ServerTimingOverrides.h"
#include "server/tests/ServerTestSupport.h"

extern char** environ;

namespace {

using namespace server_testing;
using namespace std::chrono_literals;
using platform::net::TcpSocket;

// AuditServer from $VARNEL_BIN_DIR as a child, binding at once, with the
// product's time-outs for the agents (60 s a wait); `fileLimit` > 0 caps its
// descriptors (soft and hard).
class ServerChild {
 public:
  explicit ServerChild(rlim_t fileLimit = 0) {
    ::setenv(kServerTimingsEnv, "bindDelay=0", 1);
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/AuditServer";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) == 0) {
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      if (fileLimit == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
      } else {
        const rlimit files{fileLimit, fileLimit};
        pid_ = ::fork();
        if (pid_ == 0) {
          ::dup2(out[1], 1);
          ::setrlimit(RLIMIT_NOFILE, &files);
          ::execve(program.c_str(), argv, environ);
          ::_exit(127);
        }
      }
      ::close(out[1]);
      stdout_ = out[0];
    }
    ::unsetenv(kServerTimingsEnv);
  }
  ~ServerChild() {
    if (pid_ > 0) Signal(SIGKILL);
    if (stdout_ >= 0) ::close(stdout_);
  }

  uint16_t WaitForPort() {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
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

  // "Threads:" of /proc/<pid>/status; -1 when unknown.
  int Threads() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
  }

  int Signal(int signal) {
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

std::string Length(int32_t n) {
  std::string out;
  platform::text::AppendInt32(out, n);
  return out;
}

// Not closed by the server.
bool StillOpen(const TcpSocket& s) {
  pollfd p{s.Descriptor(), POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 0;
}

class IdleConnectionsTest : public ServerFixture {
 protected:
  // A start notice and a batch of `events` from the filer's agent.
  void AgentSendsNoticeAndBatch(uint16_t port, int events) {
    const std::string folder = root_->path() + "/QvrAgent/filerone";
    fs::create_directories(folder);
    AgentTimings t;
    t.closeDelay = 0ms;
    t.connectTimeout = t.sendTimeout = t.receiveTimeout = 15s;
    CTovikSocketComm comm(AgentExchangeContext{folder, kFilerAddress, kFilerName, t});
    comm.SetHostFacts(kAgentName, "127.0.0.1");
    std::string notice = "STAT//AGNT";
    notice.resize(50, '\0');
    std::string error;
    ASSERT_TRUE(comm.SendControlMessage(notice, "127.0.0.1", std::to_string(port), error)) << error;
    std::string batch;
    for (int i = 0; i < events; ++i) {
      char time[32];
      std::snprintf(time, sizeof time, "'2024-05-06T07:%02d:%02d'", i / 60, i % 60);
      batch += Record({time, "CORP\\user" + std::to_string(i % 7), "W",
                       "\\\\f\\share\\file" + std::to_string(i) + ".txt", "", "app.exe", "1",
                       "PC-" + std::to_string(i % 3)});
    }
    ASSERT_TRUE(comm.SendEventBatch(batch, "127.0.0.1", std::to_string(port))) << comm.LastError();
  }
};

TEST_F(IdleConnectionsTest, AnAgentGetsThroughFiveHundredIdleConnectionsFromOneAddress) {
  VARNEL_REQUIRE_PG();
  ServerChild server;
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0);
  // The server is up (the start-up replay has run on its thread).
  std::this_thread::sleep_for(500ms);
  const int threadsBefore = server.Threads();
  ASSERT_GT(threadsBefore, 0);

  std::vector<TcpSocket> open;
  for (int i = 0; i < 500; ++i) {
    open.push_back(TcpSocket::Connect("127.0.0.1", port, 5s));
    ASSERT_TRUE(open.back().IsOpen()) << i << ": " << open.back().ErrorText();
  }
  // A few send part of the length, or the length and part of the headers.
  for (int i = 0; i < 4; ++i) {
    TcpSocket s = TcpSocket::Connect("127.0.0.1", port, 5s);
    ASSERT_TRUE(s.SendAll(Length(2000).data(), 3, 5s));
    open.push_back(std::move(s));
  }
  for (int i = 0; i < 6; ++i) {
    TcpSocket s = TcpSocket::Connect("127.0.0.1", port, 5s);
    const std::string part = Length(2000) + std::string(kFilerAddress) + std::string(100, '\0');
    ASSERT_TRUE(s.SendAll(part.data(), part.size(), 5s));
    char reply[12];
    ASSERT_TRUE(s.RecvExact(reply, sizeof reply, 5s)) << "first ACKNOW to a staller " << i;
    open.push_back(std::move(s));
  }
  std::this_thread::sleep_for(300ms);
  const int threadsWithIdle = server.Threads();

  // The real agent: a start notice, then a batch.
  const std::string folder = root_->path() + "/QvrAgent/filerone";
  fs::create_directories(folder);
  AgentTimings t;
  t.closeDelay = 0ms;
  t.connectTimeout = t.sendTimeout = t.receiveTimeout = 15s;
  CTovikSocketComm comm(AgentExchangeContext{folder, kFilerAddress, kFilerName, t});
  comm.SetHostFacts(kAgentName, "127.0.0.1");
  std::string notice = "STAT//AGNT";
  notice.resize(50, '\0');
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(comm.SendControlMessage(notice, "127.0.0.1", std::to_string(port), error)) << error;
  std::string batch;
  for (int i = 0; i < 50; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "'2024-05-06T07:%02d:%02d'", i / 60, i % 60);
    batch += Record({time, "CORP\\user" + std::to_string(i % 7), "W", "\\\\f\\share\\file" + std::to_string(i) + ".txt",
                     "", "app.exe", "1", "PC-" + std::to_string(i % 3)});
  }
  ASSERT_TRUE(comm.SendEventBatch(batch, "127.0.0.1", std::to_string(port))) << comm.LastError();
  const auto exchanged = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 50; }, 30s)) << StoredCount();

  // The exchanges did not wait for the idle ones' time-out: all are open.
  size_t stillOpen = 0;
  for (const TcpSocket& s : open) stillOpen += StillOpen(s) ? 1 : 0;
  EXPECT_EQ(stillOpen, open.size());
  EXPECT_LT(exchanged, 30s);  // far inside the idle connections' 60 s
  const int threadsAfter = server.Threads();
  // Connections cost no thread; whole messages run on a few serving threads.
  EXPECT_LE(threadsWithIdle, threadsBefore + 1) << "before " << threadsBefore;
  EXPECT_LE(threadsAfter, threadsBefore + 4) << "before " << threadsBefore;
  std::printf("threads: %d before, %d with %zu idle, %d after the agent's exchanges (%lld ms)\n", threadsBefore,
              threadsWithIdle, open.size(), threadsAfter,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(exchanged).count()));

  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[49][3], "\\\\f\\share\\file49.txt");
  EXPECT_EQ(rows[49][1], "CORP\\user0");
  const int status = server.Signal(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(IdleConnectionsTest, WithDescriptorsRunningOutTheLongestIdleGiveWay) {
  VARNEL_REQUIRE_PG();
  // 400 descriptors: half stay for the server's own work, 200 for connections.
  ServerChild server(400);
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0);
  std::vector<TcpSocket> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(TcpSocket::Connect("127.0.0.1", port, 5s));
    ASSERT_TRUE(idle.back().IsOpen()) << i << ": " << idle.back().ErrorText();
  }
  AgentSendsNoticeAndBatch(port, 20);
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 20; }, 30s)) << StoredCount();
  // The oldest gave way; the newest are still open.
  size_t closed = 0;
  for (const TcpSocket& s : idle) closed += StillOpen(s) ? 0 : 1;
  EXPECT_GE(closed, 100u);
  EXPECT_TRUE(StillOpen(idle.back()));
  EXPECT_FALSE(StillOpen(idle.front()));
  const int status = server.Signal(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
