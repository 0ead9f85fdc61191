/*
 * Formats a message once and sends it to stderr, to a log file with a time in front, and to the
 * agent log. One mutex guards the folder setting and the three writes, which keeps entries from
 * different threads whole and in the same order everywhere.
 */
#include "agent/FpolicyLog.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "agent/AgentLog.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"

namespace {

std::mutex& LogLock() {
  static std::mutex m;
  return m;
}

std::string& Folder() {
  static std::string folder;
  return folder;
}

// The caller must already hold LogLock; the mutex is not recursive, so locking it here would
// deadlock.
std::string PathLocked() {
  return Folder().empty() ? std::string(kFpolicyLogFileName) : platform::paths::Join(Folder(), kFpolicyLogFileName);
}

}  // namespace

void SetFpolicyLogFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(LogLock());
  Folder() = folder;
}

std::string FpolicyLogPath() {
  std::lock_guard<std::mutex> lock(LogLock());
  return PathLocked();
}

std::string FpolicyLogTime(long long unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &tm);
  return buf;
}

void LogFpolicy(const char* format, ...) {
  char entry[kFpolicyLogMaxEntry + 1];
  va_list args;
  va_start(args, format);
  // A message longer than kFpolicyLogMaxEntry bytes is cut, and its closing newline is lost with
  // the rest.
  std::vsnprintf(entry, sizeof entry, format, args);
  va_end(args);

  std::lock_guard<std::mutex> lock(LogLock());
  // Taken under the lock, so times are read in the order the entries are written.
  const std::string time = FpolicyLogTime(static_cast<long long>(std::time(nullptr)));
  std::fputs(entry, stderr);
  std::fflush(stderr);
  if (platform::text::UniqueFd file(
          platform::text::OpenWithMode(PathLocked(), O_WRONLY | O_CREAT | O_APPEND, kAgentPrivateFileMode));
      file.valid()) {
    platform::text::WriteAll(file.get(), time + ": " + entry);
  } else {
    std::fputs("Couldn't open log for stderr (fpserver_stderr.log), exiting\n", stderr);
  }
  // The agent log ends each line itself.
  std::string text(entry);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  WriteAgentLog(text);
}
