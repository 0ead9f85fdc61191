/*
 * Lists processes by walking the numeric folders of a proc tree and reading the exe link in each,
 * then sorting what was found. Entries that fail a step are skipped without an error, and a tree
 * that cannot be opened gives an empty list.
 */
#include "platform/process/Process.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform::process {
namespace {

// A process folder's name: decimal digits only.
bool PidOf(const char* name, int& pid) {
  if (*name == '\0') return false;
  long value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checked after each digit, so value is at most INT_MAX before the next multiplication by ten
    // and a long row of digits cannot overflow a 64-bit long.
    if (value > INT_MAX) return false;
  }
  pid = static_cast<int>(value);
  return true;
}

}  // namespace

std::vector<RunningProcess> EnumerateProcesses(const std::string& procRoot) {
  std::vector<RunningProcess> processes;
  DIR* dir = ::opendir(procRoot.c_str());
  if (dir == nullptr) return processes;
  while (const dirent* entry = ::readdir(dir)) {
    int pid = 0;
    if (!PidOf(entry->d_name, pid)) continue;
    const std::string link = procRoot + "/" + entry->d_name + "/exe";
    std::string target(PATH_MAX, '\0');
    // readlink adds no terminating NUL and cuts a long target silently, so the returned length
    // alone tells where the text ends and whether it may be cut.
    const ssize_t got = ::readlink(link.c_str(), target.data(), target.size());
    // Unreadable, gone, or a path too long for the buffer: left out.
    if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) continue;
    target.resize(static_cast<std::size_t>(got));
    // An executable replaced while it runs reads "<path> (deleted)".
    static constexpr std::string_view kDeleted = " (deleted)";
    // The strict > keeps a target that is nothing but the suffix from becoming an empty path.
    if (target.size() > kDeleted.size() && target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      target.resize(target.size() - kDeleted.size());
    processes.push_back({pid, std::move(target)});
  }
  ::closedir(dir);
  std::sort(processes.begin(), processes.end(),
            [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
  return processes;
}

std::string ExecutableName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::process
