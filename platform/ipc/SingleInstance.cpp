/*
 * Turns a mutex name into a lock file in the IPC folder and tries for an exclusive flock on it
 * without blocking. Acquire first drops whatever an earlier call took, then ends in one of two
 * successes: the descriptor is kept in fd_, or alreadyExists_ is set and no descriptor is held.
 * Closing the descriptor in Release, which the destructor also calls, gives the lock up.
 */
#include "platform/ipc/SingleInstance.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/ipc/IpcWire.h"
#include "platform/paths/Paths.h"

namespace platform::ipc {

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::LockFileName(const std::string& mutexName) {
  std::string name = mutexName;
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  // Long names would not fit a file name; their hash does.
  if (name.size() > 200) name = name.substr(0, 100) + "-" + detail::CaptionHash(mutexName);
  if (name.empty() || name == "." || name == "..") name = "mutex-" + detail::CaptionHash(mutexName);
  return name + ".lock";
}

platform::Result SingleInstance::Acquire(const std::string& mutexName) {
  Release();
  std::string folder;
  platform::Result made = detail::EnsureIpcFolder(folder);
  if (!made) return made;
  const std::string path = platform::paths::Join(folder, LockFileName(mutexName));
  // The lock file stays: removing it would let two holders lock two files.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return platform::Result::Fail("cannot open " + path + ": " + std::strerror(errno));
  // The lock belongs to this open file description, so a second object in the same process is
  // refused just as another process is.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      alreadyExists_ = true;
      return platform::Result::Ok();
    }
    return platform::Result::Fail("cannot lock " + path + ": " + std::strerror(err));
  }
  fd_ = fd;
  return platform::Result::Ok();
}

void SingleInstance::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  alreadyExists_ = false;
}

}  // namespace platform::ipc
