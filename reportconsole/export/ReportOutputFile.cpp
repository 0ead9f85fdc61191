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
  if (direct_ && fd_ >= 0) ::close(fd_);
}

bool ReportOutputFile::Open(const std::string& path) {
  Drop();
  errno_ = 0;
  path_ = path;
  committed_ = false;
  // A pipe or a device takes the report as it comes; it is never replaced.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) errno_ = errno;
    direct_ = fd_ >= 0;
    return direct_;
  }
  if (!replacement_.Begin(path, {.newFileMode = 0644})) {
    errno_ = replacement_.LastErrno();
    return false;
  }
  fd_ = replacement_.Fd();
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
  if (!Flush()) return false;
  if (!direct_) {
    // From here the replacement holds the file: put in place, or kept
    // aside for Remove.
    fd_ = -1;
    if (!replacement_.Commit()) {
      errno_ = replacement_.LastErrno();
      return false;
    }
    committed_ = true;
    return true;
  }
  // A close can report a write the kernel deferred: it counts as a failed
  // write.
  const int fd = fd_;
  fd_ = -1;
  direct_ = false;
  if (::close(fd) != 0) {
    errno_ = errno;
    return false;
  }
  return true;
}

void ReportOutputFile::Drop() {
  buffer_.clear();
  replacement_.Abandon();
  if (direct_ && fd_ >= 0) ::close(fd_);
  direct_ = false;
  fd_ = -1;
}

void ReportOutputFile::Remove() {
  Drop();
  if (!committed_) return;
  committed_ = false;
  // The path must still name the file put there itself: a symbolic link the
  // writer wrote through, or anything put in its place since, stays.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == replacement_.Device() &&
      st.st_ino == replacement_.Inode())
    ::unlink(path_.c_str());
}

bool CopyToReportFile(const std::string& source, const std::string& target, int& error) {
  platform::text::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    error = errno;
    return false;
  }
  ReportOutputFile out;
  if (!out.Open(target)) {
    error = out.LastErrno();
    return false;
  }
  std::string chunk;
  do {
    chunk.clear();
    if (!platform::text::ReadAll(in.get(), chunk, kFlushBytes)) {
      error = errno;
      out.Remove();
      return false;
    }
    if (!out.Write(chunk)) break;
  } while (chunk.size() == kFlushBytes);
  if (out.LastErrno() != 0 || !out.Close()) {
    error = out.LastErrno();
    out.Remove();
    return false;
  }
  return true;
}
