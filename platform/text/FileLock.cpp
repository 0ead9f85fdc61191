/*
 * Holds an exclusive flock for as long as its descriptor stays open.
 */
#include "platform/text/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/FileReplace.h"

namespace platform::text {

Result FileLock::Acquire(const std::string& path) {
  // An earlier lock must go first: flock treats a second open of the same file as a rival, so we
  // would wait for ourselves forever.
  Release();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Result::Fail(FormatErrno(errno) + ": " + path);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    return Result::Fail(FormatErrno(error) + ": " + path);
  }
  fd_ = fd;
  return Result::Ok();
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the descriptor ends the lock
  fd_ = -1;
}

}  // namespace platform::text
