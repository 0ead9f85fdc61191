#include "reportconsole/export/ReportOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/FileIo.h"

namespace {
constexpr size_t kFlushBytes = 64 * 1024;
}

ReportOutputFile::~ReportOutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReportOutputFile::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  buffer_.clear();
  errno_ = 0;
  path_ = path;
  opened_ = false;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) {
    errno_ = errno;
    return false;
  }
  // Only a regular file this object made or emptied is ever deleted, never
  // a device or pipe the path named: its identity is kept for Remove.
  struct stat st {};
  opened_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

bool ReportOutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    if (errno_ == 0) errno_ = EBADF;
    return false;
  }
  if (errno_ != 0) return false;
  buffer_.append(bytes);
  return buffer_.size() < kFlushBytes || Flush();
}

bool ReportOutputFile::Flush() {
  if (fd_ < 0) {
    if (errno_ == 0) errno_ = EBADF;
    return false;
  }
  if (errno_ != 0) return false;
  if (buffer_.empty()) return true;
  const bool ok = platform::text::WriteAll(fd_, buffer_);
  if (!ok) errno_ = errno;
  buffer_.clear();
  return ok;
}

bool ReportOutputFile::Close() {
  if (fd_ < 0) return errno_ == 0;
  bool ok = Flush();
  // A close can report a write the kernel deferred (quota, network file
  // systems): it counts as a failed write.
  if (::close(fd_) != 0 && ok) {
    errno_ = errno;
    ok = false;
  }
  fd_ = -1;
  return ok;
}

void ReportOutputFile::Remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  // The path must still name that very file itself: a symbolic link the
  // writer wrote through, or anything put in its place since, stays.
  struct stat st {};
  if (opened_ && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
      st.st_ino == inode_)
    ::unlink(path_.c_str());
  opened_ = false;
}
