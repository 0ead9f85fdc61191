/*
 * Decides whether a host answers, by an ICMP echo or, failing the right to send one, by a TCP
 * connect. Ping() turns the name into a dotted address first, since both probes accept nothing
 * else. Each probe opens its own non-blocking socket and leaves the waiting to WaitFd, so the
 * time-out bounds the probe but not the name lookup.
 */
#include "platform/net/Ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/net/FdWait.h"
#include "platform/net/HostInfo.h"

namespace platform::net {

namespace {

// Sole owner of a descriptor, closing it on every return path; a copy would close it twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Leaves the port at 0, so a caller that connects must set it afterwards.
bool ParseDotted(const std::string& address, sockaddr_in& out) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

EchoResult IcmpEcho(const std::string& address, std::chrono::milliseconds timeout) {
  sockaddr_in to{};
  if (!ParseDotted(address, to)) return EchoResult::kSilent;
  Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
  if (sock.get() < 0) {
    // Only these errors mean that ICMP is refused or unsupported here, and only they let Ping()
    // try TCP. Others count as silence.
    return (errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT || errno == EAFNOSUPPORT)
               ? EchoResult::kUnavailable
               : EchoResult::kSilent;
  }
  // The kernel fills in the identifier (the socket's port) and the checksum.
  static std::atomic<unsigned short> sequence{0};
  icmphdr request{};
  request.type = ICMP_ECHO;
  request.code = 0;
  // The counter is shared by all calls in the process and wraps from 65535 to 0.
  request.un.echo.sequence = htons(static_cast<unsigned short>(++sequence));
  const unsigned short sent = request.un.echo.sequence;
  if (::sendto(sock.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    return EchoResult::kSilent;
  }
  // Made once, outside the loop, so unrelated packets cannot prolong the wait.
  const detail::Deadline deadline(timeout);
  for (;;) {
    if (detail::WaitFd(sock.get(), POLLIN, deadline, -1, nullptr) != detail::WaitResult::kReady) {
      return EchoResult::kSilent;
    }
    unsigned char reply[1500];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(sock.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return EchoResult::kSilent;  // an ICMP error (host unreachable) came back
    }
    if (size_t(n) < sizeof(icmphdr)) continue;
    icmphdr header{};
    std::memcpy(&header, reply, sizeof header);
    // Both sequence numbers are in network order and compare without conversion. A late reply to
    // another request or one from another address is skipped.
    if (header.type == ICMP_ECHOREPLY && header.un.echo.sequence == sent &&
        from.sin_addr.s_addr == to.sin_addr.s_addr) {
      return EchoResult::kAnswered;
    }
  }
}

bool TcpAnswers(const std::string& address, uint16_t port, std::chrono::milliseconds timeout) {
  sockaddr_in to{};
  if (!ParseDotted(address, to)) return false;
  to.sin_port = htons(port);
  Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (sock.get() < 0) return false;
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINPROGRESS) return false;
  int err = 0;
  // Writable means only that the connect attempt is over, so SO_ERROR below must tell success
  // from, say, a refusal.
  if (detail::WaitFd(sock.get(), POLLOUT, detail::Deadline(timeout), -1, &err) != detail::WaitResult::kReady) {
    return false;
  }
  socklen_t length = sizeof err;
  if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0) return false;
  return err == 0;
}

bool Ping(const std::string& host, uint16_t fallbackPort, std::chrono::milliseconds timeout) {
  sockaddr_in probe{};
  const std::string address = ParseDotted(host, probe) ? host : ResolveIPv4(host);
  if (address.empty()) return false;
  const EchoResult echo = IcmpEcho(address, timeout);
  // A silent host is final; falling through to TCP happens only when no echo could be tried.
  if (echo != EchoResult::kUnavailable) return echo == EchoResult::kAnswered;
  return TcpAnswers(address, fallbackPort, timeout);
}

}  // namespace platform::net
