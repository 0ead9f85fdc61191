#pragma once
// Test support: a fresh, private system root for one test. The folder name is
// short on purpose: Unix socket paths under <root>/run must stay below 108
// bytes (scripts/test's private temporary folder is short too).
#include <cstdlib>
#include <filesystem>
#include <optional>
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
