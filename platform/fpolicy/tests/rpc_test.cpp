#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fpolicy/Binding.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/RpcServer.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

using namespace platform::fpolicy;
using namespace std::chrono_literals;

namespace {

// Log lines of a server, for checking that refusals were logged.
struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  RpcServer::LogSink Sink() {
    return [this](const std::string& l) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(l);
    };
  }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Echoes its parameters after the opnum; opnum 9 faults with the first int.
CallResult Echo(const RpcServer::CallInfo& info, const FieldList& in) {
  if (info.opnum == 9) return CallResult::Faulted(static_cast<uint32_t>(in.at(0).number));
  FieldList out{Field::Int32(info.opnum)};
  out.insert(out.end(), in.begin(), in.end());
  return CallResult::Returned(out);
}

// The tests look for each kind of line a peer causes, so none is throttled
// (PeerLogThrottle's own tests and the agent's strangers test cover that).
RpcServer::Options EveryLine(RpcServer::Options options) {
  options.peerLogInterval = std::chrono::milliseconds(0);
  return options;
}

struct EchoServer {
  RpcServer server;
  LogLines log;
  explicit EchoServer(std::optional<std::string> key = std::nullopt, RpcServer::Options options = {})
      : server(EveryLine(options)) {
    server.SetLog(log.Sink());
    EXPECT_EQ(server.RegisterInterface(CallbackInterface(), Echo, key), 0u);
    EXPECT_EQ(server.UseEndpoint("127.0.0.1", 0), 0u) << server.LastError();
  }
  uint16_t port() { return server.Port(); }
};

Binding::Timeouts Short() { return Binding::Timeouts{2000ms, 2000ms}; }

// Sends raw bytes on a fresh connection and says whether the server closed it.
bool ServerClosesAfter(uint16_t port, const std::string& bytes) {
  auto s = platform::net::TcpSocket::Connect("127.0.0.1", port, 2s);
  if (!s.IsOpen()) return false;
  s.SendAll(bytes.data(), bytes.size(), 2s);
  char buf[256];
  for (;;) {
    int n = s.Recv(buf, sizeof buf, 5s);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

std::string Framed(const Frame& f) {
  std::string out, error;
  EncodeFrame(f, &out, &error);
  return out;
}

}  // namespace

TEST(RpcTest, CallsReturnFieldsOrFaults) {
  EchoServer s;
  s.server.StartListening();
  Binding b("127.0.0.1", s.port(), CallbackInterface(), std::nullopt, Short());
  CallResult r = b.Call(4, {Field::Int32(7), Field::String("x")});
  ASSERT_FALSE(r.fault) << r.code;
  EXPECT_EQ(r.ReturnValue(), 4);
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_EQ(*r.out[2].text, "x");

  r = b.Call(9, {Field::Int32(static_cast<int32_t>(0xC00000BD))});
  EXPECT_TRUE(r.fault);
  EXPECT_EQ(r.code, 0xC00000BDu);
  EXPECT_FALSE(r.ReturnValue());
  // The connection is kept and used again.
  EXPECT_FALSE(b.Call(1, {}).fault);
}

TEST(RpcTest, HelloIsCheckedForInterfaceVersionKeyAndListening) {
  EchoServer s(std::string("secret"));
  // Not listening yet: the hello is refused.
  Binding keyed("127.0.0.1", s.port(), CallbackInterface(), std::string("secret"), Short());
  EXPECT_EQ(keyed.Call(1, {}).code, Status::kNotListening);
  s.server.StartListening();
  EXPECT_FALSE(keyed.Call(1, {}).fault);

  Binding noKey("127.0.0.1", s.port(), CallbackInterface(), std::nullopt, Short());
  EXPECT_EQ(noKey.Call(1, {}).code, Status::kAccessDenied);
  Binding wrongKey("127.0.0.1", s.port(), CallbackInterface(), std::string("secreT"), Short());
  EXPECT_EQ(wrongKey.Call(1, {}).code, Status::kAccessDenied);
  EXPECT_TRUE(s.log.Has("wrong key"));

  Binding otherIf("127.0.0.1", s.port(), FilerInterface(2), std::nullopt, Short());
  EXPECT_EQ(otherIf.Call(1, {}).code, Status::kUnknownInterface);
  InterfaceId newerMinor = CallbackInterface();
  newerMinor.minor = 1;
  Binding minor("127.0.0.1", s.port(), newerMinor, std::string("secret"), Short());
  EXPECT_EQ(minor.Call(1, {}).code, Status::kUnknownInterface);
  EXPECT_TRUE(s.log.Has("unknown interface"));
}

TEST(RpcTest, TransportFailuresBecomeRpcFaults) {
  // Nobody listens on the port of a closed listener.
  uint16_t closedPort = 0;
  {
    platform::net::TcpListener l;
    ASSERT_TRUE(l.Listen("127.0.0.1", 0, 1).ok());
    closedPort = l.LocalPort();
  }
  Binding none("127.0.0.1", closedPort, CallbackInterface(), std::nullopt, Short());
  EXPECT_EQ(none.Call(1, {}).code, Status::kServerUnavailable);
  Binding noEndpoint("", 0, CallbackInterface());
  EXPECT_EQ(noEndpoint.Call(1, {}).code, Status::kServerUnavailable);

  // A server that acknowledges the hello and then never answers.
  platform::net::TcpListener mute;
  ASSERT_TRUE(mute.Listen("127.0.0.1", 0, 1).ok());
  std::thread peer([&] {
    auto c = mute.Accept(5s);
    if (!c) return;
    char buf[64];
    c->Recv(buf, sizeof buf, 5s);  // the hello
    const std::string ack = Framed(Frame::HelloAck(0));
    c->SendAll(ack.data(), ack.size(), 5s);
    c->Recv(buf, sizeof buf, 5s);  // the call, left unanswered
    c->Recv(buf, sizeof buf, 5s);  // until the client gives up
  });
  Binding slow("127.0.0.1", mute.LocalPort(), CallbackInterface(), std::nullopt, Binding::Timeouts{2000ms, 300ms});
  EXPECT_EQ(slow.Call(4, {}).code, Status::kCallFailed);
  peer.join();
}

TEST(RpcTest, BadPeersAreLoggedAndTheServerGoesOn) {
  EchoServer s;
  s.server.StartListening();
  const std::string hello = Framed(Frame::Hello(CallbackInterface(), std::nullopt));
  EXPECT_TRUE(ServerClosesAfter(s.port(), std::string("\xff\xff\xff\xff", 4)));                 // overlong
  EXPECT_TRUE(ServerClosesAfter(s.port(), std::string("\x02\x00\x00\x00\x09\x00", 6)));         // unknown type
  EXPECT_TRUE(ServerClosesAfter(s.port(), Framed(Frame::Call(1, 1, {}))));                       // call before hello
  EXPECT_TRUE(ServerClosesAfter(s.port(), hello + std::string("\x03\x00\x00\x00\x03\x01\x00", 7)));  // truncated call
  EXPECT_TRUE(ServerClosesAfter(s.port(), hello + Framed(Frame::HelloAck(0))));                  // not a call
  // A peer that sends a call and goes away before the reply.
  {
    auto c = platform::net::TcpSocket::Connect("127.0.0.1", s.port(), 2s);
    const std::string bytes = hello + Framed(Frame::Call(5, 1, {}));
    c.SendAll(bytes.data(), bytes.size(), 2s);
  }
  EXPECT_TRUE(s.log.Has("connection refused"));
  EXPECT_TRUE(s.log.Has("connection closed"));
  Binding b("127.0.0.1", s.port(), CallbackInterface(), std::nullopt, Short());
  EXPECT_FALSE(b.Call(1, {}).fault);
}

TEST(RpcTest, StopListeningEndsListenAfterTheCallInProgress) {
  RpcServer server;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  server.RegisterInterface(CallbackInterface(), [&](const RpcServer::CallInfo&, const FieldList&) {
    if (first.exchange(false)) {
      entered.set_value();
      released.wait();
    }
    return CallResult::Returned({Field::Int32(0)});
  });
  ASSERT_EQ(server.UseEndpoint("127.0.0.1", 0), 0u);
  EXPECT_EQ(server.StopListening(), Status::kNotListening);
  std::atomic<bool> listenReturned{false};
  std::thread listener([&] {
    EXPECT_EQ(server.Listen(), 0u);
    listenReturned = true;
  });
  Binding b("127.0.0.1", server.Port(), CallbackInterface(), std::nullopt, Short());
  // Listen may not have begun yet; retry the first call until it has.
  std::future<CallResult> slow = std::async(std::launch::async, [&] {
    for (;;) {
      CallResult r = b.Call(1, {});
      if (!(r.fault && r.code == Status::kNotListening)) return r;
      std::this_thread::sleep_for(10ms);
    }
  });
  entered.get_future().wait();
  EXPECT_EQ(server.StopListening(), 0u);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(listenReturned);  // the call in progress holds Listen
  release.set_value();
  EXPECT_FALSE(slow.get().fault);  // and still gets its reply
  listener.join();
  EXPECT_TRUE(listenReturned);
  // Not listening: a new connection is refused.
  Binding fresh("127.0.0.1", server.Port(), CallbackInterface(), std::nullopt, Short());
  EXPECT_EQ(fresh.Call(1, {}).code, Status::kNotListening);
  // Listening again on the same endpoint.
  std::thread again([&] { server.Listen(); });
  CallResult r;
  for (int i = 0; i < 200; ++i) {
    r = fresh.Call(1, {});
    if (!r.fault) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(r.fault);
  server.StopListening();
  again.join();
}

TEST(RpcTest, CallsRunInParallelUpToTheLimit) {
  RpcServer::Options options;
  options.maxCalls = 2;
  RpcServer server(options);
  LogLines log;
  server.SetLog(log.Sink());
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  bool open = false;
  server.RegisterInterface(CallbackInterface(), [&](const RpcServer::CallInfo&, const FieldList&) {
    std::unique_lock<std::mutex> lock(m);
    ++inside;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return CallResult::Returned({Field::Int32(0)});
  });
  ASSERT_EQ(server.UseEndpoint("127.0.0.1", 0), 0u);
  server.StartListening();
  Binding b("127.0.0.1", server.Port(), CallbackInterface(), std::nullopt, Binding::Timeouts{2000ms, 10000ms});
  // Two calls on one binding are inside the handler at the same time.
  auto c1 = std::async(std::launch::async, [&] { return b.Call(1, {}); });
  auto c2 = std::async(std::launch::async, [&] { return b.Call(1, {}); });
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return inside == 2; }));
  }
  // A third is beyond the limit.
  EXPECT_EQ(b.Call(1, {}).code, Status::kServerTooBusy);
  EXPECT_TRUE(log.Has("too many calls"));
  {
    std::lock_guard<std::mutex> lock(m);
    open = true;
  }
  cv.notify_all();
  EXPECT_FALSE(c1.get().fault);
  EXPECT_FALSE(c2.get().fault);
}

namespace {

// Bytes the process holds in memory.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Sends `prefix` at once, then `drip` a byte every 100 ms; how many bytes of
// the drip went out before the server closed the connection.
size_t DripUntilClosed(uint16_t port, const std::string& prefix, const std::string& drip) {
  auto s = platform::net::TcpSocket::Connect("127.0.0.1", port, 2s);
  if (!s.IsOpen() || !s.SendAll(prefix.data(), prefix.size(), 2s)) return 0;
  char buf[256];
  for (size_t i = 0; i < drip.size(); ++i) {
    if (s.Recv(buf, sizeof buf, 100ms) == 0 || !s.SendAll(&drip[i], 1, 2s)) return i;
  }
  return drip.size();
}

bool ClosedWithin(platform::net::TcpSocket& s, std::chrono::milliseconds wait) {
  char buf[256];
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    const int n = s.Recv(buf, sizeof buf, 100ms);
    if (n == 0 || (n < 0 && s.LastError() != ETIMEDOUT)) return true;
  }
  return false;
}

}  // namespace

// Strangers that connect and stall before or inside their hello, and keyed
// peers that stall inside a frame, neither keep the filer out nor cost memory
// for what they only declared; every frame has its own deadline.
TEST(RpcTest, FpolicyPortSurvivesSlowPeers) {
  RpcServer::Options options;
  options.ioTimeout = 1000ms;
  options.helloTimeout = 3000ms;
  const std::string key(40, 'k');
  EchoServer s(key, options);
  s.server.StartListening();
  const std::string hello = Framed(Frame::Hello(CallbackInterface(), key));
  const std::string declared("\x00\x00\x10\x00", 4);  // a 1 MiB body follows, it says

  // More strangers than may wait for their hello; half declare a first frame
  // of 1 MiB.
  std::vector<platform::net::TcpSocket> strangers;
  for (int i = 0; i < 130; ++i) {
    strangers.push_back(platform::net::TcpSocket::Connect("127.0.0.1", s.port(), 2s));
    ASSERT_TRUE(strangers.back().IsOpen());
    if (i % 2 == 0) strangers.back().SendAll(declared.data(), declared.size(), 2s);
  }
  // The filer comes while they hold every place and have had time for a hello.
  std::this_thread::sleep_for(1200ms);
  Binding filer("127.0.0.1", s.port(), CallbackInterface(), key, Short());
  CallResult r = filer.Call(4, {Field::Int32(7)});
  EXPECT_FALSE(r.fault) << r.code;
  // No stranger outlives the hello's deadline.
  for (auto& p : strangers) EXPECT_TRUE(ClosedWithin(p, 5s));

  // A hello dripped a byte at a time, and a call's body after an accepted hello.
  const std::string call = Framed(Frame::Call(1, 1, {Field::String(std::string(60, 'x'))}));
  auto drippedHello = std::async(std::launch::async, [&] { return DripUntilClosed(s.port(), "", hello); });
  auto drippedCall = std::async(std::launch::async,
                                [&] { return DripUntilClosed(s.port(), hello + call.substr(0, 4), call.substr(4)); });

  // Keyed peers stalled after declaring a long call.
  const long before = ResidentBytes();
  std::vector<platform::net::TcpSocket> stalled;
  for (int i = 0; i < 24; ++i) {
    stalled.push_back(platform::net::TcpSocket::Connect("127.0.0.1", s.port(), 2s));
    const std::string bytes = hello + declared;
    ASSERT_TRUE(stalled.back().SendAll(bytes.data(), bytes.size(), 2s));
    char ack[64];
    ASSERT_GT(stalled.back().Recv(ack, sizeof ack, 2s), 0);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(ResidentBytes() - before, 8L << 20);
  for (auto& p : stalled) EXPECT_TRUE(ClosedWithin(p, 5s));

  // The drips were cut off at their deadlines, long before they were done.
  EXPECT_LT(drippedHello.get(), hello.size() / 2);
  EXPECT_LT(drippedCall.get(), (call.size() - 4) / 2);
  EXPECT_TRUE(s.log.Has("within the time-out"));

  Binding later("127.0.0.1", s.port(), CallbackInterface(), key, Short());
  EXPECT_FALSE(later.Call(1, {}).fault);
  EXPECT_FALSE(filer.Call(1, {}).fault);
}
