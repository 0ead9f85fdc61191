#include "platform/text/FileReplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/text/FileIo.h"
#include "platform/text/Text.h"

namespace platform::text {
namespace {

Result Fail(int code, const std::string& path) { return Result::Fail(FormatErrno(code) + ": " + path); }

// Creates "<dir>/.tmp-<hex>" with O_EXCL so it is ours alone. The name holds
// no part of the target's: folder scans match on parts such as ".net".
int CreateTemp(const std::string& dir, unsigned mode, std::string& tempPath) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    tempPath = dir + "/.tmp-" + suffix;
    int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string FormatErrno(int code) {
  char buf[256];
  const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU form: may return a static text
  return "Error: " + std::to_string(code) + " " + TrimWhite(text);
}

Result ReplaceFileContents(const std::string& target, std::string_view bytes, const ReplaceOptions& options) {
  // Replace the file a link points to, not the link.
  std::string path = target;
  if (char resolved[PATH_MAX]; ::realpath(target.c_str(), resolved)) path = resolved;

  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));

  std::string tempPath;
  const int fd = CreateTemp(dir, exists || options.exactMode ? 0600 : options.newFileMode, tempPath);
  if (fd < 0) return Fail(errno, target);
  auto abandon = [&](int code) {
    ::unlink(tempPath.c_str());
    ::close(fd);
    return Fail(code, target);
  };
  if (!WriteAll(fd, bytes)) return abandon(errno);
  // Keep the owner where we may (root writing a user's file); without the
  // right to, the writer owns the new file, as with any replacing save.
  // A member of the file's group keeps at least the group (a file several
  // accounts share through it).
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  if (options.exactMode) {
    if (::fchmod(fd, options.newFileMode) != 0) return abandon(errno);
  } else if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
    return abandon(errno);
  }
  if (options.keepLockedFd && ::flock(fd, LOCK_EX | LOCK_NB) != 0) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return abandon(errno);
  // Make the rename itself durable.
  SyncFolder(dir);
  if (options.keepLockedFd)
    *options.keepLockedFd = fd;
  else
    ::close(fd);
  return Result::Ok();
}

}  // namespace platform::text
