#pragma once
// Test support: a fresh, private system root for one test. The folder name is
// short on purpose: Unix socket paths under <root>/run must stay below 108
// bytes.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/paths/Paths.h"

namespace platform::paths {

class TestSysRoot {
 public:
  TestSysRoot() {
    char tmpl[] = "/tmp/vsrXXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("TestSysRoot: mkdtemp failed");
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
