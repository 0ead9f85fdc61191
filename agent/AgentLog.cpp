#include "agent/AgentLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"

namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

std::string& LogFolder() {
  static std::string folder;
  return folder;
}

std::string LocalStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string PathLocked() {
  std::string folder = LogFolder();
  if (folder.empty()) folder = platform::paths::ExecutableFolder();
  return platform::paths::Join(folder, kAgentLogFileName);
}

}  // namespace

void SetAgentLogFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogFolder() = folder;
}

std::string AgentLogPath() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return PathLocked();
}

void WriteAgentLog(std::string_view text) {
  std::lock_guard<std::mutex> lock(LogMutex());
  const std::string path = PathLocked();
  int flags = O_WRONLY | O_CREAT | O_APPEND;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > kAgentLogMaxBytes) flags |= O_TRUNC;
  // Its lines name paths and users: the owner's alone, whatever the umask.
  const int fd = platform::text::OpenWithMode(path, flags, kAgentPrivateFileMode);
  if (fd < 0) return;
  std::string line = LocalStamp();
  line += "  ";
  line.append(text);
  line += '\n';
  // One write per line with O_APPEND keeps lines whole even when another
  // process appends at the same time.
  platform::text::WriteAll(fd, line);
  ::close(fd);
}
