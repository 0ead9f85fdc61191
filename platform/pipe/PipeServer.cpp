#include "platform/pipe/PipeServer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/pipe/PipeName.h"

namespace platform::pipe {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

PipeServer::PipeServer() = default;

PipeServer::~PipeServer() { Close(); }

platform::Result PipeServer::Listen(const std::string& name) {
  Close();
  if (!stop_.Valid()) return platform::Result::Fail("cannot create the stop signal");
  std::string path;
  sockaddr_un addr;
  platform::Result named = PipeAddress(name, path, addr);
  if (!named) return named;

  platform::Result folder = platform::paths::EnsureFolder(platform::paths::RunFolder(), 0700);
  if (!folder) return folder;

  // The lock file goes only with a name that is no longer served
  // (RemoveUnusedName); a lock taken on a file removed meanwhile is no lock,
  // or two servers could each hold one on a different file of the same name.
  std::string lockPath = path + ".lock";
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return platform::Result::Fail("cannot open " + lockPath + ": " + ErrnoText(errno));
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lockFd);
    if (err == EWOULDBLOCK) return platform::Result::Fail("pipe in use by another server: " + path);
    return platform::Result::Fail("cannot lock " + lockPath + ": " + ErrnoText(err));
  }
  struct stat held{};
  struct stat atName{};
  if (::fstat(lockFd, &held) != 0 || ::stat(lockPath.c_str(), &atName) != 0 || held.st_ino != atName.st_ino ||
      held.st_dev != atName.st_dev) {
    ::close(lockFd);
    return platform::Result::Fail("pipe name removed while it was taken: " + path);
  }

  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ::close(lockFd);
    return platform::Result::Fail("socket failed: " + ErrnoText(errno));
  }
  auto fail = [&](const std::string& text) {
    ::close(fd);
    ::close(lockFd);
    return platform::Result::Fail(text);
  };

  // We hold the name, so a socket file already there was left by a server
  // that is gone. Anything else in its place is not ours to remove.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail("cannot serve pipe, not a socket: " + path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove stale " + path + ": " + ErrnoText(errno));
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    return fail("bind " + path + " failed: " + ErrnoText(errno));
  }
  // The run folder is 0700 already; 0600 keeps the socket private even where
  // the folder was made by someone else.
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return fail("cannot serve " + path + ": " + ErrnoText(err));
  }
  fd_ = fd;
  lockFd_ = lockFd;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  path_ = path;
  lastError_.clear();
  return platform::Result::Ok();
}

void PipeServer::RemoveUnusedName(const std::string& name) {
  std::string path;
  sockaddr_un addr;
  if (!PipeAddress(name, path, addr)) return;
  const std::string lockPath = path + ".lock";
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd < 0) return;
  if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    ::unlink(lockPath.c_str());
  }
  ::close(lockFd);
}

std::optional<PipeConnection> PipeServer::Accept(std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    lastError_ = "pipe server is not listening";
    return std::nullopt;
  }
  net::detail::Deadline deadline(timeout);
  for (;;) {
    int err = 0;
    net::detail::WaitResult w = net::detail::WaitFd(fd_, POLLIN, deadline, stop_.fd(), &err);
    if (w == net::detail::WaitResult::kStopped) {
      lastError_ = "stopped";
      return std::nullopt;
    }
    if (w == net::detail::WaitResult::kTimeout) {
      lastError_ = "accept timed out";
      return std::nullopt;
    }
    if (w == net::detail::WaitResult::kError) {
      lastError_ = "accept wait failed: " + ErrnoText(err);
      return std::nullopt;
    }
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client >= 0) return PipeConnection(client);
    err = errno;
    // A client that gave up before we took it, or a spurious wake-up.
    if (err == EAGAIN || err == EINTR || err == ECONNABORTED) continue;
    lastError_ = "accept failed: " + ErrnoText(err);
    return std::nullopt;
  }
}

void PipeServer::Stop() { stop_.Signal(); }

bool PipeServer::Stopped() const { return stop_.Signalled(); }

void PipeServer::Close() {
  if (fd_ >= 0) {
    // Remove the file only if it is still the one we bound.
    struct stat st;
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  path_.clear();
  stop_.Reset();
}

}  // namespace platform::pipe
