#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::paths {

std::string ExecutableFolder() {
  // The kernel hands back the executable's real path, links already resolved
  // (with " (deleted)" appended to the file name when it was removed, which
  // cutting at the last '/' drops).
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

std::string SystemRoot() {
  const char* env = std::getenv(kSysRootEnv);
  if (env != nullptr && *env != '\0') return env;
  return kDefaultSysRoot;
}

std::string AgentRoot() { return Join(SystemRoot(), "QvrAgent"); }
std::string RunFolder() { return Join(SystemRoot(), "run"); }
std::string SettingsConsoleFolder() { return Join(SystemRoot(), "SettingsConsole"); }
std::string DbSettingFolder() { return Join(SystemRoot(), "DBSetting"); }
std::string NetAppsFolder() { return Join(SystemRoot(), "VarnelZyrNettApps"); }
std::string RegistryFolder() { return Join(SystemRoot(), "registry"); }

namespace {

// Gives an existing folder exactly `mode`; a folder that has it already is
// left alone (it may belong to another account).
platform::Result SetFolderMode(const std::string& folder, mode_t mode) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    return platform::Result::Fail("EnsureFolder: cannot read the mode of " + folder + ": " + std::strerror(errno));
  }
  if ((st.st_mode & 07777) == (mode & 07777)) return platform::Result::Ok();
  if (::chmod(folder.c_str(), mode & 07777) != 0) {
    return platform::Result::Fail("EnsureFolder: cannot set the mode of " + folder + ": " + std::strerror(errno));
  }
  return platform::Result::Ok();
}

}  // namespace

platform::Result EnsureFolder(const std::string& path, mode_t mode, ExistingFolder existing) {
  if (path.empty()) return platform::Result::Fail("EnsureFolder: empty path");
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    // Skip the empty pieces of "//" and a trailing '/'.
    if (part.empty() || part.back() == '/') continue;
    bool last = pos == std::string::npos || path.find_first_not_of('/', pos) == std::string::npos;
    const mode_t want = last ? mode : 0755;
    // mkdir's mode loses the umask's bits, never gains any: the folder is
    // never wider than `want` before its mode is set.
    if (::mkdir(part.c_str(), want) == 0) {
      if (platform::Result set = SetFolderMode(part, want); !set) return set;
      if (last) break;
      continue;
    }
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (last) {
        if (existing == ExistingFolder::kSetMode) return SetFolderMode(part, want);
        break;
      }
      continue;
    }
    if (err == EEXIST) return platform::Result::Fail("EnsureFolder: " + part + " exists and is not a folder");
    return platform::Result::Fail("EnsureFolder: cannot create " + part + ": " + std::strerror(err));
  }
  return platform::Result::Ok();
}

platform::Result EnsureProgramFolder(const std::string& path) {
  std::string root = SystemRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/') {
    return platform::Result::Fail("EnsureProgramFolder: " + path + " is not below the system root " + root);
  }
  if (platform::Result made = EnsureFolder(root); !made) return made;
  // Each folder below the root in turn, so none of them stays writable by
  // others.
  size_t pos = root.size();
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (part.back() == '/') continue;
    if (platform::Result made = EnsureFolder(part, 0755, ExistingFolder::kSetMode); !made) return made;
  }
  return platform::Result::Ok();
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  size_t aEnd = a.find_last_not_of('/');
  std::string head = aEnd == std::string::npos ? std::string() : a.substr(0, aEnd + 1);
  size_t bStart = b.find_first_not_of('/');
  std::string tail = bStart == std::string::npos ? std::string() : b.substr(bStart);
  return head + "/" + tail;
}

std::string FromWindowsPiece(const std::string& piece) {
  std::string out = piece;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace platform::paths
