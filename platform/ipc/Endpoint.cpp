/*
 * Serves one caption on a Unix socket and passes incoming messages to the owner's handler. Open()
 * publishes the socket file and registers the endpoint for direct calls from its own thread.
 * HandlePending() then accepts connections until none waits, and HandleConnection() takes one
 * request from each, checks it, runs the handler and replies unless it was a post. The handler may
 * call Close() in the middle of this, so the code after it relies on copies and looks at fd_
 * again.
 */
#include "platform/ipc/Endpoint.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ipc/IpcWire.h"
#include "platform/net/FdWait.h"
#include "platform/paths/Paths.h"
#include "platform/pipe/PipeConnection.h"

namespace platform::ipc {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit as well. Open() checks the staging path too, which is four
  // characters longer and so reaches the limit first.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

Endpoint::Endpoint(const IpcTimings& timings) : timings_(timings) {}

Endpoint::~Endpoint() { Close(); }

// An endpoint that was open is closed first, even if the new caption is then refused. The members
// are set only after the rename succeeds, so a failed Open() leaves the endpoint closed.
platform::Result Endpoint::Open(const std::string& caption, IpcHandler handler) {
  Close();
  if (caption.empty() || caption.size() > kMaxCaption || caption.find('\0') != std::string::npos) {
    return platform::Result::Fail("invalid caption");
  }
  std::string folder;
  platform::Result made = detail::EnsureIpcFolder(folder);
  if (!made) return made;

  detail::EndpointName name{detail::CaptionHash(caption), detail::MonotonicNs(), ::getpid()};
  const std::string path = platform::paths::Join(folder, detail::FormatEndpointName(name));
  // Bound and listening under a temporary name first, so a sender never
  // meets the final name before it accepts (a refused connection marks a
  // dead endpoint).
  const std::string staging = path + ".new";
  sockaddr_un stagingAddress, finalAddress;
  if (!MakeAddress(staging, stagingAddress) || !MakeAddress(path, finalAddress)) {
    return platform::Result::Fail("socket path too long: " + path);
  }
  // Non-blocking, so that accept4 in HandlePending() reports EAGAIN when the queue is empty and
  // does not hang. SOCK_SEQPACKET keeps message borders.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::Result::Fail(std::string("socket failed: ") + std::strerror(errno));
  ::unlink(staging.c_str());
  // The mode is set before listen, and the rename comes last. Until then the name ends in ".new",
  // which ParseEndpointName refuses, so senders skip it.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&stagingAddress), sizeof(stagingAddress)) != 0 ||
      ::chmod(staging.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::rename(staging.c_str(), path.c_str()) != 0) {
    // Kept now because close and unlink may change errno.
    const int err = errno;
    ::close(fd);
    ::unlink(staging.c_str());
    return platform::Result::Fail("cannot serve " + path + ": " + std::strerror(err));
  }
  fd_ = fd;
  caption_ = caption;
  path_ = path;
  handler_ = std::move(handler);
  detail::RegisterLocalEndpoint(path_, caption_, handler_);
  return platform::Result::Ok();
}

// Does nothing when already closed, so the destructor and Open() can call it freely. The file goes
// before the socket, so new senders stop finding the name before connections to it are refused.
void Endpoint::Close() {
  if (fd_ < 0) return;
  detail::UnregisterLocalEndpoint(path_);
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  caption_.clear();
  handler_ = nullptr;
}

int Endpoint::HandlePending() {
  int handled = 0;
  // The handler may close the endpoint (the window goes away).
  while (fd_ >= 0) {
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      // Both concern one call or one connection that went away; others may still be waiting.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nothing more waits
    }
    HandleConnection(conn);
    // Counts accepted connections, including those HandleConnection() drops without calling the
    // handler.
    ++handled;
  }
  return handled;
}

int Endpoint::WaitAndHandle(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return 0;
  int err = 0;
  net::detail::Deadline deadline(timeout);
  if (net::detail::WaitFd(fd_, POLLIN, deadline, -1, &err) != net::detail::WaitResult::kReady) return 0;
  return HandlePending();
}

void Endpoint::HandleConnection(int fd) {
  pipe::PipeConnection conn(fd);
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
      cred.uid != ::geteuid()) {
    return;  // only this user's programs talk to our windows
  }
  std::string request;
  // requestWait limits how long a silent peer can hold up the endpoint's thread.
  if (conn.ReadMessage(request, detail::kMaxRequest, timings_.requestWait) != pipe::IoStatus::kOk) return;
  std::string caption;
  IpcMessage message;
  if (!detail::DecodeRequest(request, caption, message)) return;
  message.senderPid = static_cast<int>(cred.pid);
  // Two captions can share a hash and so a file name pattern. A post gets no reply here because
  // its sender does not read one.
  if (caption != caption_) {
    if (message.kind != IpcKind::kPost) {
      conn.WriteMessage(detail::EncodeReply(detail::ReplyStatus::kWrongCaption, 0), timings_.requestWait);
    }
    return;
  }
  // A copy: the handler may close this endpoint and so drop handler_.
  IpcHandler handler = handler_;
  // Without a handler the result is 0 and a waiting sender is still answered.
  const int64_t result = handler ? handler(message) : 0;
  if (message.kind != IpcKind::kPost) {
    conn.WriteMessage(detail::EncodeReply(detail::ReplyStatus::kHandled, result), timings_.requestWait);
  }
}

}  // namespace platform::ipc
