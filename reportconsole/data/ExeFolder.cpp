/*
 * Answers the program's folder, taking the override from SetExeFolder when one is set and asking
 * the platform otherwise; the mutex guards only the override.
 */
#include "reportconsole/data/ExeFolder.h"

#include <mutex>

#include "platform/paths/Paths.h"

namespace {

std::mutex g_mutex;
std::string g_folder;

std::string WithSlash(std::string folder) {
  // An empty folder stays empty, because a lone "/" would name the root and count as an override.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string GetExeFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_folder.empty()) return g_folder;
  }
  return WithSlash(platform::paths::ExecutableFolder());
}

void SetExeFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_folder = WithSlash(folder);
}
