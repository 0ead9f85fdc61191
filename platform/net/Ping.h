#pragma once
// Whether a host answers: one ICMP echo request through an ICMP datagram
// socket (no raw socket, so no privilege), and where the kernel refuses
// those (net.ipv4.ping_group_range), a TCP connect to a port the host serves.
#include <chrono>
#include <cstdint>
#include <string>

namespace platform::net {

enum class EchoResult {
  kAnswered,     // an echo reply came back
  kSilent,       // no reply within the time-out, or the address is not reachable
  kUnavailable,  // this process may not open an ICMP datagram socket
};

// One echo request without data to a dotted IPv4 address.
EchoResult IcmpEcho(const std::string& address, std::chrono::milliseconds timeout);

// A TCP connect to address:port that completes within the time-out. A
// refusal does not count: firewalls refuse for hosts that are not there.
bool TcpAnswers(const std::string& address, uint16_t port, std::chrono::milliseconds timeout);

// A dotted IPv4 address is used as given; a name is resolved to its first
// IPv4 address first (false when it has none). Then IcmpEcho, and TcpAnswers
// on fallbackPort only when ICMP is unavailable.
bool Ping(const std::string& host, uint16_t fallbackPort, std::chrono::milliseconds timeout);

}  // namespace platform::net
