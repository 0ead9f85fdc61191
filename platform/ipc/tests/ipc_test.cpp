// platform/ipc: endpoints found by caption, posts, bounded sends, copy-data,
// the choice among several endpoints of one caption, private sockets, and the
// single-instance lock, with real sockets and real second processes.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ipc/Endpoint.h"
#include "platform/ipc/IpcWire.h"
#include "platform/ipc/Sender.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"

namespace {

using namespace platform::ipc;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Comes to 1129, as kWmUser is 1024; the probe is given the same number as text.
constexpr uint32_t kWmUser105 = kWmUser + 105;

// An endpoint served by its own thread, as another program's window would be.
class ServedEndpoint {
 public:
  // Open and the serving loop share one thread, so a send from the test's thread has to cross the
  // socket. The constructor returns once Open has been tried, whether or not it succeeded, so
  // result() is settled by then and the tests check it first.
  explicit ServedEndpoint(const std::string& caption, IpcHandler handler = nullptr) {
    std::atomic<bool> opened{false};
    thread_ = std::thread([this, caption, handler, &opened] {
      result_ = endpoint_.Open(caption, handler ? handler : [](const IpcMessage&) -> int64_t { return 0; });
      opened = true;
      while (!stop_) endpoint_.WaitAndHandle(20ms);
      endpoint_.Close();
    });
    while (!opened) std::this_thread::sleep_for(1ms);
  }
  ~ServedEndpoint() {
    // The loop looks at the flag between waits of 20 ms. The join must finish before the members
    // the thread uses are destroyed.
    stop_ = true;
    thread_.join();
  }
  const platform::Result& result() const { return result_; }
  const Endpoint& endpoint() const { return endpoint_; }

 private:
  Endpoint endpoint_;
  platform::Result result_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Polls every 10 ms, so the predicate may run many times and must bear repeating. The last call
// after the deadline still counts a condition that came true during the final sleep.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

// Runs the probe to its end within 30 s. Trailing newlines are cut so that a test can compare the
// printed answer directly; a failed run is recorded as a test failure, but the caller carries on.
std::string RunProbe(const std::vector<std::string>& args, int& exitCode) {
  platform::service::SpawnOptions options;
  options.program = VARNEL_IPC_PROBE;
  options.arguments = args;
  std::string output;
  platform::Result ran = platform::service::RunAndCapture(options, 30s, output, exitCode);
  EXPECT_TRUE(ran) << ran.error();
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// A probe serving `caption` until it is sent WM_CLOSE.
class ServingProbe {
 public:
  explicit ServingProbe(const std::string& caption) : caption_(caption) {
    platform::service::SpawnOptions options;
    options.program = VARNEL_IPC_PROBE;
    options.arguments = {"serve", caption};
    platform::Result spawned = platform::service::ChildProcess::Spawn(options, child_);
    EXPECT_TRUE(spawned) << spawned.error();
    // Spawning returns before the child has opened its socket, so wait for it to be listed. The
    // match is on pid, because the test may itself be serving the same caption.
    EXPECT_TRUE(WaitFor([&] {
      for (const EndpointRef& r : ListEndpoints(caption_)) {
        if (r.pid == child_.Pid()) return true;
      }
      return false;
    }));
  }
  ~ServingProbe() {
    // Other endpoints may share the caption, so WM_CLOSE goes to the child's pid alone. Killing is
    // the fallback when the child is still running after 10 s.
    for (const EndpointRef& r : ListEndpoints(caption_)) {
      if (r.pid == child_.Pid()) PostIpcMessage(r, 0x10, 0, 0);
    }
    if (!child_.WaitForExit(10s)) child_.Kill();
  }
  pid_t pid() const { return child_.Pid(); }

 private:
  std::string caption_;
  platform::service::ChildProcess child_;
};

class IpcTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so the root is made anew each time.
  platform::paths::TestSysRoot root_;
  IpcTimings quick_{std::chrono::milliseconds(3000), std::chrono::milliseconds(1000)};
};

TEST_F(IpcTest, SendPostAndCopyDataReachTheEndpointWithTheirNumbers) {
  std::mutex mutex;
  std::vector<IpcMessage> seen;
  // The handler runs on the serving thread while the test reads seen on its own, hence the mutex.
  // A plain send is answered with 7 and a copy-data with its size, so the two answers cannot be
  // confused.
  ServedEndpoint console("VarnelAuditor for File Server - Settings Console", [&](const IpcMessage& m) -> int64_t {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(m);
    return m.kind == IpcKind::kCopyData ? static_cast<int64_t>(m.data.size()) : 7;
  });
  ASSERT_TRUE(console.result()) << console.result().error();

  std::optional<EndpointRef> target = FindEndpoint("VarnelAuditor for File Server - Settings Console");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->pid, ::getpid());
  EXPECT_FALSE(FindEndpoint("VarnelAuditor for File Server - settings console").has_value());  // exact caption

  // Starts at a value the handler does not return, so the 7 below must have come back over the
  // socket.
  int64_t result = -1;
  ASSERT_TRUE(SendIpcMessage(*target, kWmUser105, 1, 0, &result, quick_));
  EXPECT_EQ(result, 7);
  ASSERT_TRUE(PostIpcMessage(*target, kWmUser105, 0, -5, quick_));
  // "FINISH" followed by 254 zero bytes. A length taken up to the first zero would be 6, so the
  // answer 260 shows that the whole block travelled.
  std::string block(260, '\0');
  block.replace(0, 6, "FINISH");
  ASSERT_TRUE(SendCopyData(*target, 1, block, &result, quick_));
  EXPECT_EQ(result, 260);
  // A post returns without waiting for its handler, so the test waits until all three messages are
  // recorded before it looks at them.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size() == 3;
  }));

  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(seen[0].kind, IpcKind::kSend);
  EXPECT_EQ(seen[0].message, 1129u);
  EXPECT_EQ(seen[0].wParam, 1u);
  EXPECT_EQ(seen[0].senderPid, ::getpid());
  EXPECT_EQ(seen[1].kind, IpcKind::kPost);
  EXPECT_EQ(seen[1].lParam, -5);
  EXPECT_EQ(seen[2].kind, IpcKind::kCopyData);
  // WM_COPYDATA, put in by SendCopyData itself; the caller gives only dwData and the block.
  EXPECT_EQ(seen[2].message, 0x4Au);
  EXPECT_EQ(seen[2].dwData, 1u);
  EXPECT_EQ(seen[2].data, block);  // zero bytes included
}

TEST_F(IpcTest, ASendToAnEndpointThatDoesNotAnswerEndsAfterTheWait) {
  Endpoint silent;  // open, never handled: a hung window
  ASSERT_TRUE(silent.Open("Hung Window", nullptr));
  std::optional<EndpointRef> target = FindEndpoint("Hung Window");
  ASSERT_TRUE(target.has_value());
  // The same thread would answer itself directly; a hung window is served by
  // another thread that never gets to it.
  std::thread sender([&] {
    IpcTimings shortWait{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
    const auto start = std::chrono::steady_clock::now();
    platform::Result sent = SendIpcMessage(*target, kWmUser105, 0, 0, nullptr, shortWait);
    EXPECT_FALSE(sent);
    EXPECT_NE(sent.error().find("did not answer in time"), std::string::npos) << sent.error();
    // The limit is far above the two 300 ms waits, so that a loaded machine does not fail the
    // test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  });
  sender.join();
}

TEST_F(IpcTest, ASendFromTheEndpointsOwnThreadIsHandledDirectly) {
  Endpoint own;
  int calls = 0;
  ASSERT_TRUE(own.Open("Own Window", [&](const IpcMessage& m) -> int64_t {
    ++calls;
    return static_cast<int64_t>(m.wParam) * 2;
  }));
  int64_t result = 0;
  // Nothing serves the socket during this call, so an answer can come only from the handler being
  // run inside the send: 21 doubled is 42, with one call counted.
  ASSERT_TRUE(SendIpcMessage(*FindEndpoint("Own Window"), kWmUser105, 21, 0, &result, quick_));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(calls, 1);
  // A post is queued on the socket and handled when the owner gets to it.
  ASSERT_TRUE(PostIpcMessage(*FindEndpoint("Own Window"), kWmUser105, 1, 0, quick_));
  // Still 1: the post has been accepted, but its handler has not run. WaitAndHandle below brings
  // the count to 2.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(own.WaitAndHandle(5s), 1);
  EXPECT_EQ(calls, 2);
}

TEST_F(IpcTest, FolderAndSocketsArePrivate) {
  Endpoint e;
  ASSERT_TRUE(e.Open("Private", nullptr));
  struct stat st;
  ASSERT_EQ(::stat(detail::IpcFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // lstat looks at the path itself, so a symbolic link leading to a socket would not pass the
  // S_ISSOCK check.
  ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  e.Close();
  EXPECT_FALSE(fs::exists(e.path()));

  // A folder of ours left too open is tightened on the next open.
  ASSERT_EQ(::chmod(detail::IpcFolder().c_str(), 0777), 0);
  ASSERT_TRUE(e.Open("Private", nullptr));
  ASSERT_EQ(::stat(detail::IpcFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IpcTest, ConnectionsOfOtherUsersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  std::atomic<int> calls{0};
  ServedEndpoint e("Guarded", [&](const IpcMessage&) -> int64_t { return ++calls; });
  ASSERT_TRUE(e.result());
  // Open the way on purpose, so only the peer check stands between them.
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(platform::paths::RunFolder().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(detail::IpcFolder().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(e.endpoint().path().c_str(), 0777), 0);
  IpcMessage message;
  message.kind = IpcKind::kSend;
  message.message = kWmUser105;
  // Request and path are prepared before the fork. The serving thread does not exist in the child,
  // and a lock it held at that moment, such as the allocator's, would stay locked there.
  const std::string request = detail::EncodeRequest("Guarded", message);
  const std::string path = e.endpoint().path();
  pid_t child = ::fork();
  // The child reports through its exit code: 10 when it could not change user, 11 when it could
  // not connect, 13 when it got an answer, and 0 when it got none, which is the outcome wanted.
  if (child == 0) {
    // The group goes first: once the user id is no longer root's, setgid would be refused.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(11);
    // The endpoint may close before the request is written or after: either
    // way no answer comes.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) ::_exit(0);
    char reply[64];
    ::_exit(::recv(fd, reply, sizeof(reply), 0) > 0 ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // No reply alone would not prove a refusal; the count shows that the handler never saw the
  // message.
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(IpcTest, SeveralEndpointsOfACaptionTheParentsFirstElseTheNewest) {
  const std::string caption = "SQL Server List";
  // Each server answers with its own pid, so the number a sender prints tells which endpoint it
  // chose.
  ServedEndpoint ours(caption, [](const IpcMessage&) -> int64_t { return ::getpid(); });
  ASSERT_TRUE(ours.result());
  {
    ServingProbe newer(caption);  // another copy, started later
    ASSERT_EQ(ListEndpoints(caption).size(), 2u);
    EXPECT_EQ(ListEndpoints(caption).front().pid, newer.pid());
    // This process is nobody's parent here: the newest wins.
    EXPECT_EQ(FindEndpoint(caption)->pid, newer.pid());
    // A child of this process finds its parent's, though it is older.
    int exitCode = -1;
    // The sending probe is a child of this process, so it must pick ours over the newer one and
    // print this process's pid. 1129 is kWmUser105.
    EXPECT_EQ(RunProbe({"send", caption, "1129"}, exitCode), std::to_string(::getpid()));
    EXPECT_EQ(exitCode, 0);
  }
  // The probe's socket is gone with it.
  ASSERT_TRUE(WaitFor([&] { return ListEndpoints(caption).size() == 1; }));
  EXPECT_EQ(FindEndpoint(caption)->pid, ::getpid());
}

TEST_F(IpcTest, EndpointsOfEndedProgramsAreSkippedAndRemoved) {
  std::string folder;
  ASSERT_TRUE(detail::EnsureIpcFolder(folder));
  // A socket file named for a process that is gone (pid of a reaped child).
  pid_t child = ::fork();
  // _exit skips the exit handlers and buffered output copied from the test process. Once the
  // parent has reaped the child, the pid names no process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // Built from a caption hash, a time and a pid like a real endpoint's name, so that the search
  // for "Gone" comes upon it.
  const std::string stale =
      folder + "/" + detail::FormatEndpointName({detail::CaptionHash("Gone"), detail::MonotonicNs(), child});
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", stale.c_str());
  // bind() creates the socket file and closing the descriptor does not remove it, which leaves
  // what a program that ended without cleaning up would leave.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  EXPECT_FALSE(FindEndpoint("Gone").has_value());
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(IpcTest, AnEndpointOnlyAnswersItsOwnCaption) {
  ServedEndpoint e("Right Caption");
  ASSERT_TRUE(e.result());
  // The path stays that of the live endpoint, so the request does arrive there, but naming a
  // caption the endpoint does not serve.
  EndpointRef wrong = *FindEndpoint("Right Caption");
  wrong.caption = "Other Caption";  // as if two captions shared a hash
  platform::Result sent = SendIpcMessage(wrong, kWmUser105, 0, 0, nullptr, quick_);
  EXPECT_FALSE(sent);
  EXPECT_NE(sent.error().find("not served"), std::string::npos) << sent.error();
}

TEST_F(IpcTest, MalformedRequestsAreRefused) {
  std::string caption;
  IpcMessage m;
  IpcMessage copy;
  copy.kind = IpcKind::kCopyData;
  copy.message = kWmCopyData;
  copy.dwData = 1;
  copy.data = "abc";
  // A valid request to start from. Each bad one below differs from it by a single change, so a
  // refusal can be put down to that change.
  const std::string good = detail::EncodeRequest("X", copy);
  ASSERT_TRUE(detail::DecodeRequest(good, caption, m));
  EXPECT_EQ(m.data, "abc");
  EXPECT_FALSE(detail::DecodeRequest(good.substr(0, good.size() - 1), caption, m));  // truncated
  EXPECT_FALSE(detail::DecodeRequest(good + "x", caption, m));                      // trailing bytes
  std::string badKind = good;
  // Overwritten in place: the length stays right, so the refusal cannot come from the size checks
  // above.
  badKind[5] = 9;
  EXPECT_FALSE(detail::DecodeRequest(badKind, caption, m));
  EXPECT_FALSE(SendCopyData(EndpointRef{"X", "/nonexistent", 1}, 1, std::string(kMaxCopyData + 1, 'a')));
}

TEST_F(IpcTest, SingleInstanceLockNamedAfterTheMutex) {
  const std::string mutex = "{739917F0-DCC6-49b5-9C61-DE91175C1987}";
  SingleInstance first;
  ASSERT_TRUE(first.Acquire(mutex));
  EXPECT_FALSE(first.AlreadyExists());
  // Braces and hyphens may stand in a file name, so this mutex name is used unchanged.
  EXPECT_TRUE(fs::exists(detail::IpcFolder() + "/" + mutex + ".lock"));
  int exitCode = -1;
  EXPECT_EQ(RunProbe({"lock", mutex}, exitCode), "exists");
  SingleInstance second;
  // An flock conflicts between two opens of a file even within one process, so the second object
  // learns of the first without a probe.
  ASSERT_TRUE(second.Acquire(mutex));
  EXPECT_TRUE(second.AlreadyExists());
  // The second object kept no descriptor when it found the name taken, so this release frees the
  // lock although second is still alive.
  first.Release();
  EXPECT_EQ(RunProbe({"lock", mutex}, exitCode), "held");
  EXPECT_EQ(exitCode, 0);

  // Only the slash is replaced; a backslash is an ordinary character in a Linux file name and
  // stays.
  EXPECT_EQ(SingleInstance::LockFileName("Global/a\\b"), "Global_a\\b.lock");
  // Simply adding the suffix to ".." would give "...lock"; the name is built from the hash of the
  // mutex name instead.
  EXPECT_NE(SingleInstance::LockFileName(".."), "...lock");
  EXPECT_EQ(SingleInstance::LockFileName("..").find('/'), std::string::npos);
}

}  // namespace
