/*
 * Opens a non-blocking listening socket and hands out its clients as TcpSocket objects. Accept
 * waits on the listening descriptor and the stop signal together, while AcceptNow takes only what
 * is already queued. Stop leaves fd_ alone and just signals, so a waiting thread returns by
 * itself. Close changes fd_ without a lock, so call it only once no other thread is inside Accept.
 */
#include "platform/net/TcpListener.h"

#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/HostInfo.h"
#include "platform/net/SockAddr.h"

namespace platform::net {

TcpListener::TcpListener() = default;

TcpListener::~TcpListener() { Close(); }

platform::Result TcpListener::Listen(const std::string& bindAddress, uint16_t port, int backlog) {
  // A repeated Listen starts afresh: the earlier descriptor is closed and a past Stop is cleared.
  Close();
  if (!stop_.Valid()) return platform::Result::Fail("cannot create the stop signal");
  detail::SockAddr addr;
  if (!detail::ParseLiteral(bindAddress.empty() ? "0.0.0.0" : bindAddress, port, addr)) {
    return platform::Result::Fail("not an address to listen on: " + bindAddress);
  }
  int fd = ::socket(addr.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::Result::Fail("socket failed: " + FormatError(errno));
  // A restarted server must not wait for the old connections' TIME_WAIT.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  const std::string where = (bindAddress.empty() ? "*" : bindAddress) + ":" + std::to_string(port);
  if (::bind(fd, addr.get(), addr.length) != 0 || ::listen(fd, backlog) != 0) {
    // Saved first, because close() may overwrite errno.
    int err = errno;
    ::close(fd);
    return platform::Result::Fail("cannot listen on " + where + ": " + FormatError(err));
  }
  // Set only after bind and listen both worked, so a failed Listen leaves the object closed.
  fd_ = fd;
  lastError_.clear();
  return platform::Result::Ok();
}

uint16_t TcpListener::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_storage storage{};
  socklen_t len = sizeof(storage);
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &len) != 0) return 0;
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
  return 0;
}

std::optional<TcpSocket> TcpListener::Accept(std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    lastError_ = "not listening";
    return std::nullopt;
  }
  // Made once, outside the loop, so retries after lost clients share one time limit.
  detail::Deadline deadline(timeout);
  for (;;) {
    int err = 0;
    detail::WaitResult w = detail::WaitFd(fd_, POLLIN, deadline, stop_.fd(), &err);
    if (w == detail::WaitResult::kStopped) {
      lastError_ = "stopped";
      return std::nullopt;
    }
    if (w == detail::WaitResult::kTimeout) {
      lastError_ = "accept timed out";
      return std::nullopt;
    }
    if (w == detail::WaitResult::kError) {
      lastError_ = "accept wait failed: " + FormatError(err);
      return std::nullopt;
    }
    // The client may vanish between the wait and this call; as the listening socket is
    // non-blocking, that gives EAGAIN instead of a hang. Linux does not pass the listener's flags
    // on to the new socket, so they are asked for again.
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client >= 0) return TcpSocket(client);
    err = errno;
    // A client that gave up before we took it, a spurious wake-up, or a
    // network error that Linux reports on the new connection.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED || err == EPROTO ||
        err == ENETDOWN || err == ENOPROTOOPT || err == EHOSTDOWN || err == ENONET || err == EHOSTUNREACH ||
        err == EOPNOTSUPP || err == ENETUNREACH) {
      continue;
    }
    lastError_ = "accept failed: " + FormatError(err);
    return std::nullopt;
  }
}

namespace {

// Failures that concern only the connection being taken (a client that gave
// up before it was taken, a network error Linux reports on the new
// connection), not the listener.
bool ConnectionOnlyError(int err) {
  return err == ECONNABORTED || err == EPROTO || err == ENETDOWN || err == ENOPROTOOPT || err == EHOSTDOWN ||
         err == ENONET || err == EHOSTUNREACH || err == EOPNOTSUPP || err == ENETUNREACH;
}

}  // namespace

std::optional<TcpSocket> TcpListener::AcceptNow() {
  acceptError_ = 0;
  if (fd_ < 0) {
    acceptError_ = EBADF;
    lastError_ = "not listening";
    return std::nullopt;
  }
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client >= 0) return TcpSocket(client);
    const int err = errno;
    if (err == EINTR || ConnectionOnlyError(err)) continue;
    // acceptError_ stays 0 here, which is how a caller tells an empty queue from a failure.
    if (err == EAGAIN || err == EWOULDBLOCK) return std::nullopt;
    // With an error such as EMFILE the client stays queued, so a level-triggered poller will
    // report the listener ready again.
    acceptError_ = err;
    lastError_ = "accept failed: " + FormatError(err);
    return std::nullopt;
  }
}

void TcpListener::Stop() { stop_.Signal(); }

bool TcpListener::Stopped() const { return stop_.Signalled(); }

void TcpListener::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Runs even when no descriptor was open, so a Stop given before Listen is cleared too.
  stop_.Reset();
}

}  // namespace platform::net
