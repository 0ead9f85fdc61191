/*
 * Holds the process's one dialog implementation behind a mutex and hands out shared ownership, so
 * a replaced implementation lives on until its last caller lets go.
 */
#include "remoteadmin/DirectoryDialogHook.h"

#include <mutex>

namespace {

std::mutex& DialogsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<IDirectoryDialogs>& Dialogs() {
  static std::shared_ptr<IDirectoryDialogs> dialogs;
  return dialogs;
}

}  // namespace

void SetDirectoryDialogs(std::shared_ptr<IDirectoryDialogs> dialogs) {
  std::lock_guard<std::mutex> lock(DialogsMutex());
  Dialogs() = std::move(dialogs);
}

std::shared_ptr<IDirectoryDialogs> GetDirectoryDialogs() {
  std::lock_guard<std::mutex> lock(DialogsMutex());
  return Dialogs();
}
