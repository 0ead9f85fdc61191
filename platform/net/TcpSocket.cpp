/*
 * Moves bytes over one TCP connection whose descriptor this object owns. Connect resolves the
 * host, starts a non-blocking connect and waits for its outcome. SendAll and Recv try the kernel
 * call first and wait only when it would block; RecvExact is built on Recv, while RecvNow and
 * SendNow return kWouldBlock instead of waiting. Failures are kept by SetError and a later success
 * does not clear them, so read the error only after a failed call.
 */
#include "platform/net/TcpSocket.h"

#include <cerrno>
#include <climits>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/FdWait.h"
#include "platform/net/HostInfo.h"
#include "platform/net/SockAddr.h"

namespace platform::net {

TcpSocket::TcpSocket(int fd) : fd_(fd) {}

TcpSocket::~TcpSocket() { Close(); }

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lastError_(other.lastError_),
      errorText_(std::move(other.errorText_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  // Without this check a self-move would close the very descriptor it should keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    lastError_ = other.lastError_;
    errorText_ = std::move(other.errorText_);
  }
  return *this;
}

void TcpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::string TcpSocket::PeerAddress() const {
  if (fd_ < 0) return std::string();
  sockaddr_storage storage{};
  socklen_t len = sizeof(storage);
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&storage), &len) != 0) return std::string();
  char text[INET6_ADDRSTRLEN] = {0};
  if (storage.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
    return ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text)) ? std::string(text) : std::string();
  }
  if (storage.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
      return ::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof(text)) ? std::string(text) : std::string();
    }
    return ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text)) ? std::string(text) : std::string();
  }
  return std::string();
}

// ETIMEDOUT with "send failed" gives "send failed: Connection timed out"; with err 0 the text
// stands alone.
void TcpSocket::SetError(int err, const std::string& what) {
  lastError_ = err;
  errorText_ = err != 0 ? what + ": " + FormatError(err) : what;
}

TcpSocket TcpSocket::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
  TcpSocket result;
  detail::SockAddr addr;
  std::string resolveError;
  // The deadline is made only later, so time spent on the name lookup does not count against
  // `timeout`.
  if (!detail::Resolve(host, port, addr, resolveError)) {
    result.SetError(0, resolveError);
    return result;
  }
  int fd = ::socket(addr.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.SetError(errno, "socket failed");
    return result;
  }
  // From here on sock owns fd. The failure paths return `result`, which stays closed, and sock's
  // destructor closes the unfinished connection.
  TcpSocket sock(fd);
  const std::string target = host + ":" + std::to_string(port);
  if (::connect(fd, addr.get(), addr.length) != 0) {
    int err = errno;
    if (err != EINPROGRESS && err != EINTR) {
      result.SetError(err, "connect to " + target + " failed");
      return result;
    }
    // Still connecting (an interrupted connect goes on in the background).
    detail::Deadline deadline(timeout);
    detail::WaitResult w = detail::WaitFd(fd, POLLOUT, deadline, -1, &err);
    if (w == detail::WaitResult::kTimeout) {
      result.SetError(ETIMEDOUT, "connect to " + target + " failed");
      return result;
    }
    if (w != detail::WaitResult::kReady) {
      result.SetError(err, "connect to " + target + " failed");
      return result;
    }
    // Writable only means that the attempt has ended. SO_ERROR tells how: 0 when connected,
    // ECONNREFUSED when the peer refused.
    socklen_t len = sizeof(err);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      result.SetError(err, "connect to " + target + " failed");
      return result;
    }
  }
  return sock;
}

bool TcpSocket::SendAll(const void* bytes, size_t len, std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    SetError(EBADF, "send on a closed socket");
    return false;
  }
  const char* p = static_cast<const char*>(bytes);
  while (len > 0) {
    ssize_t n = ::send(fd_, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    // A send that took nothing is handled like a full buffer: wait for room, then try again.
    int err = n < 0 ? errno : EAGAIN;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK && err != ENOBUFS) {
      SetError(err, "send failed");
      return false;
    }
    // Each wait gets a new deadline. With a 5 s time-out, a peer that makes room every 4 s is
    // never cut off.
    detail::WaitResult w = detail::WaitFd(fd_, POLLOUT, detail::Deadline(timeout), -1, &err);
    if (w == detail::WaitResult::kTimeout) {
      SetError(ETIMEDOUT, "send failed");
      return false;
    }
    if (w != detail::WaitResult::kReady) {
      SetError(err, "send failed");
      return false;
    }
  }
  return true;
}

int TcpSocket::Recv(void* buf, size_t max, std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    SetError(EBADF, "receive on a closed socket");
    return -1;
  }
  // The count is returned as an int, so one receive must not exceed INT_MAX bytes.
  if (max > static_cast<size_t>(INT_MAX)) max = INT_MAX;
  detail::Deadline deadline(timeout);
  for (;;) {
    ssize_t n = ::recv(fd_, buf, max, MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) {
      SetError(err, "receive failed");
      return -1;
    }
    // Readiness is only a hint: the loop calls recv again and, if there is still nothing, waits
    // for the rest of the same deadline.
    detail::WaitResult w = detail::WaitFd(fd_, POLLIN, deadline, -1, &err);
    if (w == detail::WaitResult::kTimeout) {
      SetError(ETIMEDOUT, "receive failed");
      return -1;
    }
    if (w != detail::WaitResult::kReady) {
      SetError(err, "receive failed");
      return -1;
    }
  }
}

// Each Recv asks only for the bytes still missing and has the full time-out to itself. On failure
// the bytes that did arrive stay in buf, but their number is not reported.
bool TcpSocket::RecvExact(void* buf, size_t n, std::chrono::milliseconds timeout) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    int got = Recv(p, n, timeout);
    if (got < 0) return false;
    if (got == 0) {
      SetError(0, "connection closed by peer");
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

long TcpSocket::RecvNow(void* buf, size_t max) {
  if (fd_ < 0) {
    SetError(EBADF, "receive on a closed socket");
    return -1;
  }
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, max, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    const int err = errno;
    if (err == EINTR) continue;
    // Not an error, so the stored error is left as it was.
    if (err == EAGAIN || err == EWOULDBLOCK) return kWouldBlock;
    SetError(err, "receive failed");
    return -1;
  }
}

// May take fewer than len bytes; the caller has to keep the rest and send it from there.
long TcpSocket::SendNow(const void* bytes, size_t len) {
  if (fd_ < 0) {
    SetError(EBADF, "send on a closed socket");
    return -1;
  }
  for (;;) {
    const ssize_t n = ::send(fd_, bytes, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK || err == ENOBUFS) return kWouldBlock;
    SetError(err, "send failed");
    return -1;
  }
}

}  // namespace platform::net
