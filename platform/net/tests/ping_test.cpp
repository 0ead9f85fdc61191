#include "platform/net/Ping.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/net/TcpListener.h"

using namespace platform::net;
using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 that nobody listens on: taken and given back.
uint16_t ClosedPort() {
  TcpListener listener;
  EXPECT_TRUE(listener.Listen("127.0.0.1", 0, 1).ok());
  return listener.LocalPort();
}

TEST(PingTest, TcpFallbackCountsOnlyACompletedConnection) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 4).ok());
  EXPECT_TRUE(TcpAnswers("127.0.0.1", listener.LocalPort(), 1000ms));
  EXPECT_FALSE(TcpAnswers("127.0.0.1", ClosedPort(), 1000ms));
  EXPECT_FALSE(TcpAnswers("not-an-address", 22, 300ms));
}

TEST(PingTest, DottedAddressIsUsedAsGivenAndNamesMustResolve) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.2", 0, 4).ok());
  // 127.0.0.2 has no name in the resolver, yet it answers.
  EXPECT_TRUE(Ping("127.0.0.2", listener.LocalPort(), 1000ms));
  TcpListener onLocalhost;
  ASSERT_TRUE(onLocalhost.Listen("127.0.0.1", 0, 4).ok());
  EXPECT_TRUE(Ping("localhost", onLocalhost.LocalPort(), 1000ms));
  EXPECT_FALSE(Ping("no-such-host.invalid", listener.LocalPort(), 1000ms));
  EXPECT_FALSE(Ping("", listener.LocalPort(), 1000ms));
}

// The echo itself needs ICMP datagram sockets, which the host may refuse
// (net.ipv4.ping_group_range). A private network namespace of a child has
// its own setting: there loopback answers the echo and the refused socket is
// told apart from a silent host.
TEST(PingTest, IcmpEchoInAPrivateNetworkNamespace) {
  if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(10);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) ::_exit(11);
    ifr.ifr_flags |= IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) ::_exit(12);
    ::close(s);
    auto setRange = [](const char* range) {
      std::ofstream out("/proc/sys/net/ipv4/ping_group_range");
      out << range;
      out.close();
      return bool(out);
    };
    if (!setRange("1 0")) ::_exit(13);
    if (IcmpEcho("127.0.0.1", 1000ms) != EchoResult::kUnavailable) ::_exit(1);
    if (!setRange("0 2147483647")) ::_exit(14);
    if (IcmpEcho("127.0.0.1", 1000ms) != EchoResult::kAnswered) ::_exit(2);
    if (IcmpEcho("127.0.0.9", 1000ms) != EchoResult::kAnswered) ::_exit(3);
    // No route out of the namespace: nothing answers.
    if (IcmpEcho("192.0.2.1", 300ms) != EchoResult::kSilent) ::_exit(4);
    if (!Ping("127.0.0.1", 9, 1000ms)) ::_exit(5);
    if (Ping("192.0.2.1", 9, 300ms)) ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  if (code >= 10) GTEST_SKIP() << "cannot set up a network namespace here (step " << code << ")";
  EXPECT_EQ(code, 0) << "failed check " << code;
}

}  // namespace
