#pragma once
// A named mutex used only to tell whether a program already runs: an flock
// held on <root>/run/ipc/<name>.lock for the life of the object. The second
// holder learns that the name exists (the old error 183) and carries on
// without the lock.
#include <string>

#include "platform/base/Result.h"

namespace platform::ipc {

class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Fails only when the lock file cannot be made; a lock held elsewhere is
  // success with AlreadyExists() true.
  platform::Result Acquire(const std::string& mutexName);
  bool AlreadyExists() const { return alreadyExists_; }
  void Release();

  // The lock file's name for a mutex name: characters that cannot stand in a
  // file name ("/", NUL) become "_", and "." or ".." are spelt out.
  static std::string LockFileName(const std::string& mutexName);

 private:
  int fd_ = -1;
  bool alreadyExists_ = false;
};

}  // namespace platform::ipc
