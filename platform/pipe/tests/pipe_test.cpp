/*
 * Runs real servers and clients against each other inside one process, with the run folder placed
 * under a temporary root by TestSysRoot. Where a client has to wait for a reply, the server side
 * runs on a second thread; elsewhere one thread plays both ends, because the kernel queues
 * connections and messages until they are taken. The root is declared first in a test, so it
 * outlives the servers and connections that use its folder. Server threads are joined before an
 * assertion that could leave the test early.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeName.h"
#include "platform/pipe/PipeServer.h"

using namespace platform::pipe;
using namespace std::chrono_literals;
using platform::paths::TestSysRoot;

namespace {

// Uses lstat so that a symbolic link would show its own mode. The mask drops the file type bits,
// leaving a value that compares directly with 0600.
mode_t ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PipePath, MapsWindowsAndBareNamesIntoTheRunFolder) {
  TestSysRoot root;
  const std::string run = root.path() + "/run/";
  // The last name is built with a length of 3, or the string would end at the NUL and "a" would be
  // accepted. "filer.one" shows that a single dot inside a name is allowed.
  struct Case {
    std::string name;
    std::string expected;  // empty: refused
  } cases[] = {
      {"\\\\.\\pipe\\fas01", run + "fas01"},
      {"\\\\.\\PIPE\\VarnelActiveNamedPipe", run + "VarnelActiveNamedPipe"},
      {"varnelzyrnamedpipe", run + "varnelzyrnamedpipe"},
      {"filer.one", run + "filer.one"},
      {"", ""},
      {"\\\\.\\pipe\\", ""},
      {"a/b", ""},
      {"..", ""},
      {".", ""},
      {"x..y", ""},
      {"\\\\.\\pipe\\..\\x", ""},
      {"a\\b", ""},
      {std::string("a\0b", 3), ""},
  };
  for (const Case& c : cases) {
    // The marker shows that a refused name leaves the caller's path as it was.
    std::string path = "unchanged";
    platform::Result r = PipePath(c.name, path);
    if (c.expected.empty()) {
      EXPECT_FALSE(r.ok()) << c.name;
      EXPECT_FALSE(r.error().empty());
      EXPECT_EQ(path, "unchanged");
    } else {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(path, c.expected);
    }
  }
}

TEST(PipeServer, RoundTripWithPeerCheckAndPrivateModes) {
  TestSysRoot root;
  PipeServer server;
  // The server takes the prefixed name and the client below the bare one, so the call succeeds
  // only if both lead to one file.
  ASSERT_TRUE(server.Listen("\\\\.\\pipe\\VarnelActiveNamedPipe").ok());
  EXPECT_EQ(server.path(), root.path() + "/run/VarnelActiveNamedPipe");
  EXPECT_EQ(ModeOf(root.path() + "/run"), 0700u);
  EXPECT_EQ(ModeOf(server.path()), 0600u);
  EXPECT_TRUE(S_ISSOCK([&] {
    struct stat st{};
    ::lstat(server.path().c_str(), &st);
    return st.st_mode;
  }()));

  // CallPipe blocks until the reply comes, so the server needs its own thread. The future is
  // declared after the server and its destructor waits for the task, so the server outlives the
  // task even if an assertion ends the test early.
  auto served = std::async(std::launch::async, [&] {
    auto conn = server.Accept(5s);
    if (!conn) return std::string("no client: ") + server.LastError();
    // Both ends belong to this process, so the peer's id must be our own.
    if (!conn->PeerIsRootOrSelf() || conn->PeerUid() != ::geteuid()) return std::string("peer check failed");
    std::string request;
    if (conn->ReadMessage(request, 1024, 5s) != IoStatus::kOk) return "read: " + conn->LastError();
    if (conn->WriteMessage(request + "Yes", 5s) != IoStatus::kOk) return "write: " + conn->LastError();
    // The result is either the request or a failure text, so the comparison with "Running" also
    // shows which step went wrong.
    return request;
  });
  std::string response;
  platform::Result r = CallPipe("VarnelActiveNamedPipe", "Running", response, 5s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(response, "RunningYes");
  EXPECT_EQ(served.get(), "Running");

  server.Close();
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/run/VarnelActiveNamedPipe"));
}

TEST(PipeServer, ConnectionAloneIsARequest) {
  // The stop handshake: the client writes nothing and waits for the reply.
  TestSysRoot root;
  PipeServer server;
  ASSERT_TRUE(server.Listen("fas01").ok());
  // The explicit length of 8 keeps the NUL bytes, which shows that a message is measured by its
  // size and not by a terminator.
  const std::string finished("F\0I\0N\0I\0", 8);
  std::thread t([&] {
    auto conn = server.Accept(5s);
    if (conn) conn->WriteMessage(finished, 5s);
  });
  std::string response;
  // With an empty request CallPipe skips the write and goes straight to reading, so the server
  // must reply without reading first.
  platform::Result r = CallPipe("\\\\.\\pipe\\fas01", "", response, 5s);
  // Joined before the assertion, because leaving the test with a running std::thread would end the
  // whole process.
  t.join();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(response, finished);
}

TEST(PipeConnection, MessagesStayWholeAndOverlongOnesAreRefused) {
  TestSysRoot root;
  PipeServer server;
  ASSERT_TRUE(server.Listen("whole").ok());
  PipeConnection client;
  // This succeeds before Accept is called, since the listening socket queues the connection. That
  // lets one thread hold both ends.
  ASSERT_TRUE(PipeConnection::Connect("whole", 1s, client).ok());
  auto conn = server.Accept(5s);
  ASSERT_TRUE(conn.has_value());

  // Larger than kDefaultMaxMessage (65536), so the read below passes its own limit.
  const std::string big(100000, 'z');
  // Five messages are queued before the first read, so a stream-like socket would run them
  // together.
  ASSERT_EQ(client.WriteMessage("abc", 1s), IoStatus::kOk);
  ASSERT_EQ(client.WriteMessage("defg", 1s), IoStatus::kOk);
  ASSERT_EQ(client.WriteMessage("0123456789", 1s), IoStatus::kOk);
  ASSERT_EQ(client.WriteMessage(big, 1s), IoStatus::kOk);
  ASSERT_EQ(client.WriteMessage("end", 1s), IoStatus::kOk);

  std::string msg;
  EXPECT_EQ(conn->ReadMessage(msg, 1024, 1s), IoStatus::kOk);
  EXPECT_EQ(msg, "abc");
  EXPECT_EQ(conn->ReadMessage(msg, 1024, 1s), IoStatus::kOk);
  EXPECT_EQ(msg, "defg");
  // Too long for the caller's limit: refused and discarded as a whole.
  EXPECT_EQ(conn->ReadMessage(msg, 4, 1s), IoStatus::kTooLarge);
  // msg still held "defg" before that call; ReadMessage clears it even when it fails.
  EXPECT_TRUE(msg.empty());
  // A message of exactly maxSize is accepted: the buffer has 100001 bytes, n is 100000, and only a
  // larger n is refused. It also shows that nothing of the refused message was left in the queue.
  EXPECT_EQ(conn->ReadMessage(msg, big.size(), 1s), IoStatus::kOk);
  EXPECT_EQ(msg, big);
  EXPECT_EQ(conn->ReadMessage(msg, 1024, 1s), IoStatus::kOk);
  EXPECT_EQ(msg, "end");

  EXPECT_EQ(client.WriteMessage("", 1s), IoStatus::kError);  // would read as a close
}

TEST(PipeConnection, TimeoutsAndPeerClose) {
  TestSysRoot root;
  PipeServer server;
  ASSERT_TRUE(server.Listen("slow").ok());

  EXPECT_FALSE(server.Accept(20ms).has_value());
  // Accept returns nullopt for a time-out and for a stop alike; Stopped() tells them apart.
  EXPECT_FALSE(server.Stopped());

  PipeConnection client;
  ASSERT_TRUE(PipeConnection::Connect("slow", 1s, client).ok());
  auto conn = server.Accept(5s);
  ASSERT_TRUE(conn.has_value());

  std::string msg;
  // A time-out leaves the connection open, and the same client is used again below.
  EXPECT_EQ(client.ReadMessage(msg, 64, 20ms), IoStatus::kTimeout);

  // A server that accepts and never answers: the call gives up.
  std::string response;
  // Nobody has accepted this connection yet. Connect and write still succeed through the kernel's
  // queues, so it is the read that runs out of its 50 ms.
  platform::Result r = CallPipe("slow", "ping", response, 50ms);
  EXPECT_FALSE(r.ok());
  // The caller has already closed its end, but its connection stays in the queue and must be taken
  // out.
  auto silent = server.Accept(5s);  // that caller's connection
  EXPECT_TRUE(silent.has_value());

  conn->Close();
  EXPECT_EQ(client.ReadMessage(msg, 64, 1s), IoStatus::kClosed);
  // Writing to a closed peer reports it instead of raising SIGPIPE.
  EXPECT_EQ(client.WriteMessage("x", 1s), IoStatus::kClosed);
}

TEST(PipeConnection, NameNobodyServesFailsAtOnce) {
  TestSysRoot root;
  PipeConnection client;
  // The missing socket file ends Connect at the first try, so the 10 s are not used.
  EXPECT_FALSE(PipeConnection::Connect("nobody", 10s, client).ok());
  std::string response;
  EXPECT_FALSE(CallPipe("nobody", "x", response, 10s).ok());
  // Refused by the name check, before a socket is made.
  EXPECT_FALSE(CallPipe("../escape", "x", response, 10s).ok());
}

TEST(PipeServer, StaleSocketFileIsReplaced) {
  TestSysRoot root;
  // The bind below bypasses Listen, which would otherwise have created the folder.
  ASSERT_TRUE(platform::paths::EnsureFolder(root.path() + "/run", 0700).ok());
  const std::string path = root.path() + "/run/stale";
  // A server that died without cleaning up: the file stays, nobody listens.
  {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  PipeServer server;
  // No lock is held on this name, so Listen may take it, unlink the old socket file and bind a new
  // one.
  platform::Result r = server.Listen("stale");
  ASSERT_TRUE(r.ok()) << r.error();
  std::thread t([&] {
    auto conn = server.Accept(5s);
    if (conn) conn->WriteMessage("alive", 5s);
  });
  std::string response;
  // EXPECT lets the test go on to the join after a failure, where ASSERT would return with the
  // thread still joinable.
  EXPECT_TRUE(CallPipe("stale", "", response, 5s).ok());
  t.join();
  EXPECT_EQ(response, "alive");
}

TEST(PipeServer, SomethingElseInThePlaceOfTheSocketIsKept) {
  TestSysRoot root;
  ASSERT_TRUE(platform::paths::EnsureFolder(root.path() + "/run", 0700).ok());
  const std::string path = root.path() + "/run/notasocket";
  // The temporary stream is closed at the end of this statement, so the data is in the file before
  // Listen looks at it.
  std::ofstream(path) << "data";
  PipeServer server;
  EXPECT_FALSE(server.Listen("notasocket").ok());
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "data");
}

TEST(PipeServer, SecondLiveServerIsRefusedWithoutDisturbingTheFirst) {
  TestSysRoot root;
  PipeServer first;
  ASSERT_TRUE(first.Listen("agent").ok());
  PipeServer second;
  // Two servers in one process still exclude each other, because an flock belongs to the opened
  // file and each Listen opens the lock file anew.
  platform::Result r = second.Listen("\\\\.\\pipe\\agent");
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  // The refused server did not show up as a client of the live one.
  EXPECT_FALSE(first.Accept(0ms).has_value());
  // The live one still serves.
  std::thread t([&] {
    auto conn = first.Accept(5s);
    if (conn) conn->WriteMessage("first", 5s);
  });
  std::string response;
  EXPECT_TRUE(CallPipe("agent", "", response, 5s).ok());
  t.join();
  EXPECT_EQ(response, "first");
  // Once the first is gone the name is free again.
  first.Close();
  // The refused Listen left `second` closed but usable, so the same object can try again.
  EXPECT_TRUE(second.Listen("agent").ok());
}

// A name that will not be served again (its service was deleted) leaves no
// lock file behind, but only once no server holds it.
TEST(PipeServer, UnusedNameLeavesNoLockFileButAServedOneKeepsIt) {
  TestSysRoot root;
  const std::string lock = root.path() + "/run/svc-gone.lock";
  PipeServer server;
  ASSERT_TRUE(server.Listen("svc-gone").ok());
  // The server holds the lock, so this call removes neither file. The round trip below shows that
  // the socket is still reachable by name.
  PipeServer::RemoveUnusedName("svc-gone");
  EXPECT_TRUE(std::filesystem::exists(lock));
  std::thread t([&] {
    auto conn = server.Accept(5s);
    if (conn) conn->WriteMessage("still", 5s);
  });
  std::string response;
  EXPECT_TRUE(CallPipe("svc-gone", "", response, 5s).ok());
  t.join();
  EXPECT_EQ(response, "still");
  // Close removes the socket file and releases the lock but leaves the lock file, which is why the
  // next call is needed.
  server.Close();
  PipeServer::RemoveUnusedName("svc-gone");
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/run/svc-gone"));
  // The name can be served again afterwards.
  EXPECT_TRUE(server.Listen("svc-gone").ok());
}

TEST(PipeServer, StopWakesAWaitingAccept) {
  TestSysRoot root;
  PipeServer server;
  ASSERT_TRUE(server.Listen("stoppable").ok());
  auto waiting = std::async(std::launch::async, [&] { return server.Accept(kWaitForever).has_value(); });
  // A time-out here means Accept has not returned. Should the thread not have reached Accept yet,
  // the test still holds, as the stop signal stays set until Close.
  EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
  server.Stop();
  EXPECT_FALSE(waiting.get());
  EXPECT_TRUE(server.Stopped());
  // With no time limit and no client, only the signal that is still set can make this return.
  EXPECT_FALSE(server.Accept(kWaitForever).has_value());  // stays stopped
  // Close and listen again: a fresh start.
  server.Close();
  ASSERT_TRUE(server.Listen("stoppable").ok());
  EXPECT_FALSE(server.Stopped());
}

}  // namespace
