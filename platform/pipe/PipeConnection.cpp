/*
 * Carries whole messages between a client and a pipe server over one socket that a single object
 * owns. CallPipe runs the client's path: it connects by name, sends the request if there is one,
 * then reads one reply, and the connection closes when it returns. Connecting, reading and writing
 * use a non-blocking socket and retry in a loop against one deadline set on entry, so a retry does
 * not start the time-out anew. A failed read or write leaves its text in lastError_, which must be
 * fetched before the connection is destroyed.
 */
#include "platform/pipe/PipeConnection.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/net/FdWait.h"
#include "platform/pipe/PipeName.h"

namespace platform::pipe {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

PipeConnection::PipeConnection(int fd) : fd_(fd) {}

PipeConnection::~PipeConnection() { Close(); }

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
PipeConnection::PipeConnection(PipeConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(std::move(other.lastError_)) {}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
  // Without this test a self-move would close the connection it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

void PipeConnection::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second Close, such as the one in the destructor, do nothing. The kernel may by then
    // have given the same number to another file.
    fd_ = -1;
  }
}

platform::Result PipeConnection::Connect(const std::string& name, std::chrono::milliseconds timeout,
                                         PipeConnection& out) {
  // Closing first means a failed Connect leaves `out` closed, not still attached to an earlier
  // peer.
  out.Close();
  std::string path;
  sockaddr_un addr;
  platform::Result named = PipeAddress(name, path, addr);
  if (!named) return named;

  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::Result::Fail("socket failed: " + ErrnoText(errno));
  // From here conn owns the descriptor, so the error returns below close it.
  PipeConnection conn(fd);
  net::detail::Deadline deadline(timeout);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) break;
    // Saved at once, since building the error text could change errno.
    int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN) {
      // The server's queue is full: like a busy pipe, wait for room.
      if (deadline.RemainingMs() == 0) return platform::Result::Fail("pipe busy: " + path);
      // A socket that is not yet connected cannot be polled for room in the server's queue, so the
      // call is repeated. With a time-out of 12 ms the tries fall at about 0, 5, 10 and 15 ms, and
      // the last one gives up.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody listens
    // on it. Waiting is kept for a full queue.
    if (err == ENOENT || err == ECONNREFUSED) return platform::Result::Fail("pipe not served: " + path);
    // Code 5 (access denied) lets callers tell a refused caller from a missing server.
    return platform::Result::Fail("connect to " + path + " failed: " + ErrnoText(err),
                                  err == EACCES || err == EPERM ? 5 : 0);
  }
  out = std::move(conn);
  return platform::Result::Ok();
}

IoStatus PipeConnection::Fail(IoStatus status, const std::string& what, int err) {
  // An err of 0 means there is no system error to explain, so `what` stands alone, as in "read
  // timed out".
  lastError_ = err != 0 ? what + ": " + ErrnoText(err) : what;
  return status;
}

IoStatus PipeConnection::ReadMessage(std::string& out, size_t maxSize, std::chrono::milliseconds timeout) {
  out.clear();
  if (fd_ < 0) return Fail(IoStatus::kError, "read on a closed pipe", 0);
  net::detail::Deadline deadline(timeout);
  // One byte more than allowed tells an over-long message from a full one.
  std::vector<char> buf(maxSize + 1);
  for (;;) {
    int err = 0;
    net::detail::WaitResult w = net::detail::WaitFd(fd_, POLLIN, deadline, -1, &err);
    if (w == net::detail::WaitResult::kTimeout) return Fail(IoStatus::kTimeout, "read timed out", 0);
    if (w != net::detail::WaitResult::kReady) return Fail(IoStatus::kError, "read wait failed", err);
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0) {
      err = errno;
      // The socket can be reported ready and still have nothing to read. Waiting again uses what
      // is left of the deadline.
      if (err == EINTR || err == EAGAIN) continue;
      if (err == ECONNRESET || err == EPIPE) return Fail(IoStatus::kClosed, "peer closed the pipe", 0);
      return Fail(IoStatus::kError, "read failed", err);
    }
    if (n == 0) return Fail(IoStatus::kClosed, "peer closed the pipe", 0);
    // With maxSize 4 the buffer holds 5 bytes, so a message of 10 gives n = 5 and is refused. The
    // kernel drops the other 5, and the next read starts at the next message.
    if (static_cast<size_t>(n) > maxSize) return Fail(IoStatus::kTooLarge, "message longer than " + std::to_string(maxSize) + " bytes", 0);
    out.assign(buf.data(), static_cast<size_t>(n));
    return IoStatus::kOk;
  }
}

IoStatus PipeConnection::WriteMessage(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return Fail(IoStatus::kError, "write on a closed pipe", 0);
  if (bytes.empty()) return Fail(IoStatus::kError, "empty message", 0);
  net::detail::Deadline deadline(timeout);
  for (;;) {
    // Sending comes before waiting, so a message that fits goes out without a poll. MSG_NOSIGNAL
    // turns a closed peer into EPIPE, where SIGPIPE would by default end the process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return IoStatus::kOk;  // a seqpacket send is all or nothing
    int err = errno;
    if (err == EINTR) continue;
    if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return Fail(IoStatus::kClosed, "peer closed the pipe", 0);
    if (err == EMSGSIZE) return Fail(IoStatus::kTooLarge, "message too large", err);
    if (err != EAGAIN) return Fail(IoStatus::kError, "write failed", err);
    // Nothing was sent on EAGAIN, so the loop sends the whole message again once there is room.
    net::detail::WaitResult w = net::detail::WaitFd(fd_, POLLOUT, deadline, -1, &err);
    if (w == net::detail::WaitResult::kTimeout) return Fail(IoStatus::kTimeout, "write timed out", 0);
    if (w != net::detail::WaitResult::kReady) return Fail(IoStatus::kError, "write wait failed", err);
  }
}

std::optional<uid_t> PipeConnection::PeerUid() const {
  if (fd_ < 0) return std::nullopt;
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return std::nullopt;
  return cred.uid;
}

bool PipeConnection::PeerIsRootOrSelf() const {
  std::optional<uid_t> uid = PeerUid();
  // A peer whose user id cannot be read counts as a stranger.
  return uid.has_value() && (*uid == 0 || *uid == ::geteuid());
}

// The steps take their deadlines one after another, so a time-out of 5 s allows about 15 s in
// total.
platform::Result CallPipe(const std::string& name, std::string_view request, std::string& response,
                          std::chrono::milliseconds timeout, size_t maxResponse) {
  response.clear();
  PipeConnection conn;
  platform::Result connected = PipeConnection::Connect(name, timeout, conn);
  if (!connected) return connected;
  if (!request.empty() && conn.WriteMessage(request, timeout) != IoStatus::kOk) {
    return platform::Result::Fail("pipe write failed: " + conn.LastError());
  }
  if (conn.ReadMessage(response, maxResponse, timeout) != IoStatus::kOk) {
    return platform::Result::Fail("pipe read failed: " + conn.LastError());
  }
  return platform::Result::Ok();
}

}  // namespace platform::pipe
