/*
 * Wraps POSIX descriptors so that each failure reaches the caller as a return value with errno
 * describing it. The read and write loops carry on after EINTR and short transfers, and the
 * path-based helpers hold their descriptor in a UniqueFd or close it by hand when a later step
 * fails.
 */
#include "platform/text/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::text {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

bool UniqueFd::Close() {
  const int fd = fd_;
  // Cleared before closing, so the destructor cannot close the same number again, even after a
  // failed close.
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

int OpenWithMode(const std::string& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // The mode given to open counts only for a file it creates, and the umask cuts it; fchmod sets
  // it in both cases.
  if (::fchmod(fd, mode) != 0) {
    // close may overwrite errno, so the code of the real failure is kept across it.
    const int code = errno;
    ::close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

std::FILE* OpenStream(const std::string& path, const char* how, mode_t mode) {
  // A null or empty mode string ends in the default case as EINVAL.
  const std::string_view text = how != nullptr ? how : "";
  const bool update = text.find('+') != std::string_view::npos;
  int flags = 0;
  switch (text.empty() ? '\0' : text.front()) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  std::FILE* stream = ::fdopen(fd, how);
  if (stream == nullptr) {
    const int code = errno;
    ::close(fd);
    errno = code;
  }
  return stream;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    // After a short write, only the rest is tried again.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ReadAll(int fd, std::string& out, size_t limit) {
  char buf[65536];
  size_t total = 0;
  while (total < limit) {
    // The last request is cut to what the limit leaves: for 100000 bytes, at most 65536 and then
    // 34464.
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  std::string bytes;
  if (!fd.valid() || !ReadAll(fd.get(), bytes)) return std::nullopt;
  return bytes;
}

bool Preallocate(int fd, uint64_t length) {
  if (length == 0) return true;
  // posix_fallocate falls back to writing where the file system has no
  // fallocate of its own; it answers with the code rather than errno.
  const int code = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  if (code == 0) return true;
  errno = code;
  return false;
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool SyncFolder(const std::string& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.valid() && ::fsync(dir.get()) == 0;
}

}  // namespace platform::text
