/*
 * Appends time-stamped lines to a log file and moves the file aside once it has grown too large.
 * Each entry takes the lock, checks the size, then opens, writes and closes the file, so no
 * descriptor stays open across a rotation.
 */
#include "server/ServerErrorLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"

CServerErrorLog::CServerErrorLog(std::string folder)
    : folder_(std::move(folder)), path_(platform::paths::Join(folder_, "ZyrErrLog.txt")) {}

std::string CServerErrorLog::LineTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (::localtime_r(&now, &tm) == nullptr) return "Invalid DateTime";
  char buf[40];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "Invalid DateTime";
  return buf;
}

void CServerErrorLog::RotateIfFull() {
  struct stat st{};
  // A log that does not exist yet needs no rotation, and one of exactly kRotateAboveBytes still
  // takes another entry.
  if (::stat(path_.c_str(), &st) != 0 || st.st_size <= kRotateAboveBytes) return;
  // link() never replaces an existing file, so a rotated log is never lost;
  // when no move is possible the entries go on into the full log.
  for (int n = 1; n < 100000; ++n) {
    const std::string rotated = platform::paths::Join(folder_, "ZyrErrLog_" + std::to_string(n) + ".txt");
    if (::link(path_.c_str(), rotated.c_str()) == 0) {
      ::unlink(path_.c_str());
      return;
    }
    // EEXIST only means that this number is taken: with _1 and _2 present, the loop ends at _3.
    // Other errors end the search.
    if (errno != EEXIST) return;
  }
}

bool CServerErrorLog::WriteErrorLog(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  RotateIfFull();
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string line = LineTime();
  line += "  ";
  line.append(text);
  line += "\r\n";
  platform::text::WriteAll(fd, line);
  ::close(fd);
  return true;
}
