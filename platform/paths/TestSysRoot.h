#pragma once
// Test support: a fresh, private system root for one test. The folder name is
// short on purpose: Unix socket paths under <root>/run must stay below 108
// bytes (scripts/test's private temporary folder is short too).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "platform/paths/Paths.h"

namespace platform::paths {

// A mkdtemp template for a test's folder: "<temporary folder>/<prefix>XXXXXX",
// the temporary folder being $TMPDIR when set, else /tmp. scripts/test gives
// each run a private $TMPDIR and fails when anything is left in it.
inline std::string TestTempTemplate(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/" + prefix + "XXXXXX";
}

// Sets an environment variable for its own life; a null value removes it
// for that time.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sets the process's umask for its own life (a test's creators under the mask
// an administrator happens to have).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(before_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t before_;
};

// The permission bits of path (a link's own), or -1 when it is missing.
inline int PermissionBits(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The permission bits of every file and folder below `root`, by path
// relative to it; links and sockets (whose modes guard nothing) are left
// out, and so are the trees of the top-level names in `skipAtTop`.
inline std::map<std::string, mode_t> ModesBelow(const std::string& root,
                                                const std::set<std::string>& skipAtTop = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, mode_t> modes;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it.depth() == 0 && skipAtTop.count(relative) != 0) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode) || S_ISSOCK(st.st_mode)) continue;
    modes[relative] = st.st_mode & 07777;
  }
  return modes;
}

// Each path of `exact` that `modes` lacks or holds with another mode, a line
// each ("" when all are as expected).
inline std::string ModesOtherThan(const std::map<std::string, mode_t>& modes,
                                  const std::map<std::string, mode_t>& exact) {
  std::string wrong;
  for (const auto& [path, mode] : exact) {
    const auto found = modes.find(path);
    if (found == modes.end()) {
      wrong += path + " is missing\n";
    } else if (found->second != mode) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(found->second));
      wrong += path + " is " + octal + "\n";
    }
  }
  return wrong;
}

class TestSysRoot {
 public:
  TestSysRoot() {
    std::string tmpl = TestTempTemplate("vsr");
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("TestSysRoot: mkdtemp failed");
    path_ = tmpl;
    if (const char* prev = std::getenv(kSysRootEnv)) previous_ = prev;
    ::setenv(kSysRootEnv, path_.c_str(), 1);
  }
  ~TestSysRoot() {
    if (previous_) {
      ::setenv(kSysRootEnv, previous_->c_str(), 1);
    } else {
      ::unsetenv(kSysRootEnv);
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestSysRoot(const TestSysRoot&) = delete;
  TestSysRoot& operator=(const TestSysRoot&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> previous_;
};

}  // namespace platform::paths
