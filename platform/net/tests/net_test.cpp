/*
 * Runs real sockets and listeners against each other on this machine, then checks the HostInfo
 * helpers. Most socket tests begin with MakePair, which links a client and a server through a
 * listener on a port the kernel picks. Time-outs that are meant to expire are short; the longer
 * ones only keep a broken run from hanging.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/net/HostInfo.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

using namespace platform::net;
using namespace std::chrono_literals;

namespace {

// A listener on 127.0.0.1 and a connected pair through it.
struct Pair {
  TcpListener listener;
  TcpSocket client;
  TcpSocket server;
};

// ASSERT macros return only from the function they stand in, so callers wrap this in
// ASSERT_NO_FATAL_FAILURE to stop their own test as well.
void MakePair(Pair& p) {
  ASSERT_TRUE(p.listener.Listen("127.0.0.1", 0, 16).ok());
  ASSERT_NE(p.listener.LocalPort(), 0);
  // Connect can finish before Accept is called, because the kernel completes the handshake and
  // queues the connection. One thread is therefore enough.
  p.client = TcpSocket::Connect("127.0.0.1", p.listener.LocalPort(), 5s);
  ASSERT_TRUE(p.client.IsOpen()) << p.client.ErrorText();
  auto accepted = p.listener.Accept(5s);
  ASSERT_TRUE(accepted.has_value()) << p.listener.LastError();
  p.server = std::move(*accepted);
}

TEST(TcpSocket, RoundTripBothWays) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  const char length[4] = {59, 0, 0, 0};
  ASSERT_TRUE(p.client.SendAll(length, 4, 1s));
  char got[4];
  ASSERT_TRUE(p.server.RecvExact(got, 4, 1s));
  EXPECT_EQ(std::memcmp(got, length, 4), 0);
  // Six letters and six zero bytes: all 12 are sent, so a zero must not end the transfer early.
  const char ack[12] = "ACKNOW";
  ASSERT_TRUE(p.server.SendAll(ack, sizeof(ack), 1s));
  char reply[64];
  int n = p.client.Recv(reply, sizeof(reply), 1s);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(std::memcmp(reply, ack, 12), 0);
}

TEST(TcpSocket, PeerAddressOfBothEnds) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  EXPECT_EQ(p.server.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(p.client.PeerAddress(), "127.0.0.1");
  p.server.Close();
  EXPECT_EQ(p.server.PeerAddress(), "");
  EXPECT_EQ(TcpSocket().PeerAddress(), "");
}

TEST(TcpSocket, ConnectByNameAndZeroBytes) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen("", 0, 4).ok());  // every IPv4 address
  // Not a literal, so this goes through the lookup, which tries IPv4 first and so suits a listener
  // on IPv4 only.
  TcpSocket s = TcpSocket::Connect("localhost", listener.LocalPort(), 5s);
  ASSERT_TRUE(s.IsOpen()) << s.ErrorText();
  // With length 0 the send loop never runs and the call succeeds.
  EXPECT_TRUE(s.SendAll("", 0, 1s));
}

TEST(TcpSocket, ConnectFailures) {
  // A bound port without a listener answers with a reset.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The bind used port 0, so the port the kernel chose has to be read back. Keeping `held` open
  // stops another program from listening on it meanwhile.
  socklen_t len = sizeof(addr);
  ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  TcpSocket refused = TcpSocket::Connect("127.0.0.1", ntohs(addr.sin_port), 5s);
  ::close(held);
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.LastError(), ECONNREFUSED);
  EXPECT_NE(refused.ErrorText().find(FormatError(ECONNREFUSED)), std::string::npos) << refused.ErrorText();

  // An empty host fails before any socket is made; there is no errno, only a text.
  TcpSocket empty = TcpSocket::Connect("", 80, 1s);
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_FALSE(empty.ErrorText().empty());
}

TEST(TcpSocket, ConnectTimesOutOnAListenerWithAFullQueue) {
  // Nobody accepts and the queue holds at most one: the kernel drops further
  // handshakes, so a later connect cannot finish.
  TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 0).ok());
  std::vector<TcpSocket> queued;
  bool timedOut = false;
  // The loop ends at the first failed connect, so only one 200 ms time-out is spent; 16 tries are
  // the upper limit.
  for (int i = 0; i < 16 && !timedOut; ++i) {
    TcpSocket s = TcpSocket::Connect("127.0.0.1", listener.LocalPort(), 200ms);
    if (s.IsOpen()) {
      queued.push_back(std::move(s));
      continue;
    }
    EXPECT_EQ(s.LastError(), ETIMEDOUT) << s.ErrorText();
    timedOut = true;
  }
  EXPECT_TRUE(timedOut);
}

TEST(TcpSocket, ReceiveTimesOutAndStaysUsable) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  char buf[8];
  // The server has sent nothing, so only the time-out can end this call.
  EXPECT_EQ(p.client.Recv(buf, sizeof(buf), 20ms), -1);
  EXPECT_EQ(p.client.LastError(), ETIMEDOUT);
  EXPECT_FALSE(p.client.RecvExact(buf, 4, 20ms));
  EXPECT_EQ(p.client.LastError(), ETIMEDOUT);
  // A time-out does not spoil the connection.
  ASSERT_TRUE(p.server.SendAll("abcd", 4, 1s));
  ASSERT_TRUE(p.client.RecvExact(buf, 4, 1s));
  EXPECT_EQ(std::string(buf, 4), "abcd");
}

TEST(TcpSocket, PeerClosingMidReceive) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  ASSERT_TRUE(p.server.SendAll("12345", 5, 1s));
  p.server.Close();
  char buf[10];
  // Ten bytes are asked for and five arrive, then Recv returns 0. RecvExact reports that as a
  // failure with error code 0, which tells a closed peer from a system error.
  EXPECT_FALSE(p.client.RecvExact(buf, sizeof(buf), 1s));
  EXPECT_EQ(p.client.LastError(), 0);
  EXPECT_FALSE(p.client.ErrorText().empty());
  EXPECT_EQ(std::string(buf, 5), "12345");  // what came before the close is kept
  // The end of the stream lasts: receiving again still gives 0, not an error.
  EXPECT_EQ(p.client.Recv(buf, sizeof(buf), 1s), 0);
}

TEST(TcpSocket, SendingToAClosedPeerFailsWithoutSignal) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  p.server.Close();
  // 200 chunks of 64 KiB make 12.5 MiB at most, leaving the reset ample time to arrive.
  std::vector<char> chunk(65536, 'x');
  bool failed = false;
  // The first sends may still be taken by the kernel; the reset then fails one.
  for (int i = 0; i < 200 && !failed; ++i) failed = !p.client.SendAll(chunk.data(), chunk.size(), 1s);
  EXPECT_TRUE(failed);
  // Which of the two appears depends on whether the reset is reported by this send or was already
  // noted before it.
  EXPECT_TRUE(p.client.LastError() == EPIPE || p.client.LastError() == ECONNRESET) << p.client.ErrorText();
}

TEST(TcpSocket, SendTimesOutWhenThePeerDoesNotRead) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  // Up to 256 chunks of 1 MiB are offered, far more than the socket buffers normally hold, so one
  // send has to stall for 50 ms.
  std::vector<char> chunk(1 << 20, 'y');
  bool failed = false;
  for (int i = 0; i < 256 && !failed; ++i) failed = !p.client.SendAll(chunk.data(), chunk.size(), 50ms);
  EXPECT_TRUE(failed);
  EXPECT_EQ(p.client.LastError(), ETIMEDOUT);
}

TEST(TcpSocket, LargeTransferArrivesIntact) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(MakePair(p));
  std::vector<unsigned char> data(8 << 20);
  // The product alone repeats every 256 bytes. The shifted index changes the pattern every 2048
  // bytes, so byte 0 is 0 and byte 2048 is 1, and a lost or misplaced block shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 131) ^ (i >> 11));
  // Sending needs its own thread: the socket buffers may not hold 8 MiB, and SendAll would then
  // stall with nobody reading. If the assertion below returns early, the future's destructor still
  // waits for the thread before `data` and `p` go away.
  auto sender = std::async(std::launch::async, [&] { return p.client.SendAll(data.data(), data.size(), 5s); });
  std::vector<unsigned char> got(data.size());
  ASSERT_TRUE(p.server.RecvExact(got.data(), got.size(), 5s)) << p.server.ErrorText();
  EXPECT_TRUE(sender.get());
  EXPECT_TRUE(got == data);
}

TEST(TcpSocket, Ipv6LoopbackWhereAvailable) {
  TcpListener listener;
  if (!listener.Listen("::1", 0, 4).ok()) GTEST_SKIP() << "no IPv6 loopback here";
  TcpSocket s = TcpSocket::Connect("::1", listener.LocalPort(), 5s);
  ASSERT_TRUE(s.IsOpen()) << s.ErrorText();
  auto server = listener.Accept(5s);
  ASSERT_TRUE(server.has_value());
  ASSERT_TRUE(s.SendAll("v6", 2, 1s));
  char buf[2];
  ASSERT_TRUE(server->RecvExact(buf, 2, 1s));
  EXPECT_EQ(std::string(buf, 2), "v6");
}

TEST(TcpListener, AcceptTimesOutAndStopWakesIt) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 4).ok());
  EXPECT_FALSE(listener.Accept(20ms).has_value());
  // A time-out must not look like a stop, since both make Accept return nullopt.
  EXPECT_FALSE(listener.Stopped());
  auto waiting = std::async(std::launch::async, [&] { return listener.Accept(kWaitForever).has_value(); });
  // Still waiting after 20 ms, so the negative time-out did not expire at once.
  EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
  listener.Stop();
  EXPECT_FALSE(waiting.get());
  EXPECT_TRUE(listener.Stopped());
  // The signal stays set until Close, so even an Accept without a time limit returns.
  EXPECT_FALSE(listener.Accept(kWaitForever).has_value());
}

TEST(TcpListener, RefusesBadAddressesAndBusyPorts) {
  TcpListener first;
  ASSERT_TRUE(first.Listen("127.0.0.1", 0, 4).ok());
  TcpListener second;
  // SO_REUSEADDR does not let two sockets listen on the same address and port.
  EXPECT_FALSE(second.Listen("127.0.0.1", first.LocalPort(), 4).ok());
  EXPECT_FALSE(second.Listen("not-an-address", 0, 4).ok());
  EXPECT_EQ(second.LocalPort(), 0);
}

TEST(HostInfo, ErrorTexts) {
  EXPECT_EQ(FormatError(ECONNREFUSED), "Connection refused");
  EXPECT_EQ(FormatError(ETIMEDOUT), "Connection timed out");
  // Not a number Linux uses for an error, yet it must give a text, without a trailing newline or
  // space.
  std::string unknown = FormatError(99999);
  EXPECT_FALSE(unknown.empty());
  EXPECT_NE(unknown.back(), '\n');
  EXPECT_NE(unknown.back(), ' ');
}

TEST(HostInfo, NamesAndAddresses) {
  EXPECT_EQ(ResolveIPv4("127.0.0.1"), "127.0.0.1");
  // This address has the same bits as INADDR_NONE, the failure value of inet_addr, and must not be
  // taken for an error.
  EXPECT_EQ(ResolveIPv4("255.255.255.255"), "255.255.255.255");
  EXPECT_EQ(ResolveIPv4("localhost"), "127.0.0.1");
  EXPECT_EQ(ResolveIPv4(""), "");
  EXPECT_EQ(ResolveAllIPv4("10.1.2.3"), std::vector<std::string>{"10.1.2.3"});
  EXPECT_EQ(ResolveAllIPv4(""), std::vector<std::string>{});
  const std::vector<std::string> local = ResolveAllIPv4("localhost");
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.front(), ResolveIPv4("localhost"));
  // The .invalid domain is reserved and never resolves.
  EXPECT_TRUE(ResolveAllIPv4("no-such-host.invalid").empty());

  for (const std::string& a : LocalIPv4Addresses()) {
    in_addr parsed{};
    EXPECT_EQ(::inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
    // Loopback addresses must be left out of the list.
    EXPECT_NE(a.rfind("127.", 0), 0u) << a;
  }

  // The zeroed buffer is one byte longer than the size passed, so the name is terminated even if
  // it was cut.
  char full[256] = {0};
  ASSERT_EQ(::gethostname(full, sizeof(full) - 1), 0);
  std::string shortName = ShortHostName();
  EXPECT_FALSE(shortName.empty());
  EXPECT_EQ(shortName.find('.'), std::string::npos);
  // The short name has to be the start of the full one, as "web1" is of "web1.example.com".
  EXPECT_EQ(std::string(full).rfind(shortName, 0), 0u);

  EXPECT_EQ(ServicePort(""), 0);
  EXPECT_EQ(ServicePort("no-such-service-name"), 0);
  // Small systems may lack this file, so the known port is checked only where it can be read.
  if (::access("/etc/services", R_OK) == 0) {
    EXPECT_EQ(ServicePort("http"), 80);
  }
}

}  // namespace
