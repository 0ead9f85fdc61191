#pragma once
// An exclusive lock on a lock file, waited for: several processes that
// read, change and rewrite one shared file take it around the whole step.
// The lock file itself holds nothing and is never removed.
#include <string>

#include "platform/base/Result.h"

namespace platform::text {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Creates the lock file when missing (mode 0600) and waits until the lock
  // is ours. Errors read "Error: %d %s: <path>".
  Result Acquire(const std::string& path);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::text
