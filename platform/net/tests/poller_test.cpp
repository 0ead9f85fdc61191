// Readiness of many connections on one thread, and the non-waiting calls
// that go with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

#include "platform/net/ReadinessPoller.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

using namespace platform::net;
using namespace std::chrono_literals;

namespace {

// Each registration carries a key that comes back with the event: 0 for the listener, i + 1 for
// served[i]. A listener counts as readable when a connection waits to be accepted.
TEST(ReadinessPoller, OnlyTheConnectionsWithBytesAreReported) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 256).ok());
  ReadinessPoller poller;
  ASSERT_TRUE(poller.Valid());
  ASSERT_TRUE(poller.Add(listener.Descriptor(), ReadinessPoller::kRead, 0).ok());

  std::vector<TcpSocket> clients, served;
  for (int i = 0; i < 100; ++i) clients.push_back(TcpSocket::Connect("127.0.0.1", listener.LocalPort(), 5s));
  std::vector<ReadinessPoller::Ready> ready;
  // One wake-up can stand for several pending connections, so the inner loop accepts until nothing
  // is left before waiting again.
  while (served.size() < clients.size()) {
    ASSERT_TRUE(poller.Wait(ready, 5s));
    ASSERT_FALSE(ready.empty());
    while (auto s = listener.AcceptNow()) served.push_back(std::move(*s));
    EXPECT_EQ(listener.AcceptError(), 0);
  }
  // Starting at 1 keeps these keys apart from the listener's 0, which stays registered.
  for (size_t i = 0; i < served.size(); ++i) {
    ASSERT_TRUE(poller.Add(served[i].Descriptor(), ReadinessPoller::kRead, i + 1).ok());
  }
  // Nothing sent yet: a wait with all of them registered times out empty.
  ASSERT_TRUE(poller.Wait(ready, 50ms));
  EXPECT_TRUE(ready.empty());

  // The clients connected one after another, so clients[17] is taken to be the peer of served[17],
  // whose key is 18. Closing clients[42] makes served[42], key 43, readable as well, because the
  // end of the stream counts as something to read.
  ASSERT_TRUE(clients[17].SendAll("abc", 3, 1s));
  clients[42].Close();
  std::vector<uint64_t> keys;
  // The bytes and the close may surface in different waits, so keys are gathered over up to ten
  // rounds.
  for (int round = 0; round < 10 && keys.size() < 2; ++round) {
    ASSERT_TRUE(poller.Wait(ready, 1s));
    for (const auto& r : ready) {
      EXPECT_TRUE(r.readable);
      keys.push_back(r.key);
    }
  }
  // The order in which ready connections are reported is not part of the check.
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(keys, (std::vector<uint64_t>{18, 43}));
  // What is ready reads without waiting: bytes, the end, then nothing.
  char buf[8];
  EXPECT_EQ(served[17].RecvNow(buf, sizeof buf), 3);
  // The peer is still open, so an emptied socket must give kWouldBlock and not the 0 that
  // served[42] gives for the end of the stream.
  EXPECT_EQ(served[17].RecvNow(buf, sizeof buf), TcpSocket::kWouldBlock);
  EXPECT_EQ(served[42].RecvNow(buf, sizeof buf), 0);
  EXPECT_EQ(served[0].SendNow("x", 1), 1);
}

TEST(ReadinessPoller, WakeEndsAWaitAndWriteInterestReportsRoom) {
  ReadinessPoller poller;
  // The wait may last 10 s but must return in under 5 s, so a timeout cannot pass for a wake-up.
  auto waiting = std::async(std::launch::async, [&] {
    std::vector<ReadinessPoller::Ready> ready;
    const auto start = std::chrono::steady_clock::now();
    poller.Wait(ready, 10s);
    return std::chrono::steady_clock::now() - start;
  });
  // Gives the other thread time to get into Wait before Wake is called.
  std::this_thread::sleep_for(50ms);
  poller.Wake();
  EXPECT_LT(waiting.get(), 5s);

  TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 4).ok());
  TcpSocket client = TcpSocket::Connect("127.0.0.1", listener.LocalPort(), 5s);
  auto server = listener.Accept(5s);
  ASSERT_TRUE(server.has_value());
  // The single pending connection is already taken; error 0 tells "none waiting" from a failed
  // accept.
  EXPECT_FALSE(listener.AcceptNow().has_value());
  EXPECT_EQ(listener.AcceptError(), 0);
  // With interest 0 the socket is registered but its free send buffer is not reported.
  ASSERT_TRUE(poller.Add(server->Descriptor(), 0, 7).ok());
  std::vector<ReadinessPoller::Ready> ready;
  ASSERT_TRUE(poller.Wait(ready, 20ms));
  EXPECT_TRUE(ready.empty());
  // The same descriptor and key now ask for room to write, which an idle connection has at once.
  // The client sent nothing, so readable must stay false.
  ASSERT_TRUE(poller.Change(server->Descriptor(), ReadinessPoller::kWrite, 7).ok());
  ASSERT_TRUE(poller.Wait(ready, 1s));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].key, 7u);
  EXPECT_TRUE(ready[0].writable);
  EXPECT_FALSE(ready[0].readable);
}

}  // namespace
