#include "platform/text/FileReplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/text/FileIo.h"
#include "platform/text/Text.h"

namespace platform::text {
namespace {

Result Fail(int code, const std::string& path) { return Result::Fail(FormatErrno(code) + ": " + path); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The path with its symbolic links followed one by one, so that a link to a
// file not made yet names that file; empty (errno ELOOP) for a loop.
std::string FollowLinks(const std::string& target) {
  std::string path = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return path;
    std::string next(buf, static_cast<size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  errno = ELOOP;
  return {};
}

// The process's umask, read without changing it (umask(2) would, for a
// moment, for every thread).
mode_t CurrentUmask() {
  if (auto status = ReadWholeFile("/proc/self/status")) {
    const auto at = status->find("\nUmask:");
    if (at != std::string::npos) return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8));
  }
  return 022;
}

// Creates "<dir>/.tmp-<hex>" with O_EXCL so it is ours alone. The name holds
// no part of the target's: folder scans match on parts such as ".net".
int CreateTemp(const std::string& dir, std::string& tempPath) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    tempPath = dir + "/.tmp-" + suffix;
    int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  tempPath.clear();
  return -1;
}

}  // namespace

std::string FormatErrno(int code) {
  char buf[256];
  const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU form: may return a static text
  return "Error: " + std::to_string(code) + " " + TrimWhite(text);
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail() {
  errno_ = errno != 0 ? errno : EIO;
  errno = errno_;
  return false;
}

bool FileReplacement::Begin(const std::string& target, const ReplaceOptions& options) {
  Abandon();
  errno_ = 0;
  options_ = options;
  device_ = 0;
  inode_ = 0;
  path_ = FollowLinks(target);
  if (path_.empty()) return Fail();
  struct stat st {};
  existed_ = ::stat(path_.c_str(), &st) == 0;
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  folder_ = FolderOf(path_);
  fd_ = CreateTemp(folder_, tempPath_);
  return fd_ >= 0 || Fail();
}

bool FileReplacement::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail();
  }
  // Keep the owner where we may (root writing a user's file); without the
  // right to, the writer owns the new file, as with any replacing save.
  // A member of the file's group keeps at least the group (a file several
  // accounts share through it).
  if (existed_ && (uid_ != ::geteuid() || gid_ != ::getegid()) && ::fchown(fd_, uid_, gid_) != 0) {
    (void)::fchown(fd_, static_cast<uid_t>(-1), gid_);
  }
  // The mode is set after the owner: a change of owner clears set-id bits.
  // Only a mode that must keep the file private fails the write; a folder
  // that keeps no modes (a FAT stick) takes the report as it can.
  const mode_t mode = options_.exactMode ? options_.newFileMode
                      : existed_         ? mode_
                                         : (options_.newFileMode & ~CurrentUmask() & 07777);
  if (::fchmod(fd_, mode) != 0 && options_.exactMode) return Fail();
  if (options_.keepLockedFd && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail();
  if (::fsync(fd_) != 0) return Fail();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail();
  if (!options_.keepLockedFd) {
    // A failed close can report a write the kernel deferred.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail();
  }
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) return Fail();
  tempPath_.clear();
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // Make the rename itself durable.
  SyncFolder(folder_);
  if (options_.keepLockedFd) {
    *options_.keepLockedFd = fd_;
    fd_ = -1;
  }
  return true;
}

void FileReplacement::Abandon() {
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result ReplaceFileContents(const std::string& target, std::string_view bytes, const ReplaceOptions& options) {
  FileReplacement replacement;
  if (!replacement.Begin(target, options)) return Fail(replacement.LastErrno(), target);
  if (!WriteAll(replacement.Fd(), bytes)) return Fail(errno, target);
  if (!replacement.Commit()) return Fail(replacement.LastErrno(), target);
  return Result::Ok();
}

}  // namespace platform::text
