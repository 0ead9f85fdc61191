/*
 * Polls a state file on a worker thread and turns each detected change into a queued signal. Start
 * takes the first stamp and launches Run, which waits one period and then calls CheckOnce; Stop,
 * also run by the destructor, wakes and joins the thread. The mutex guards only the stop flag.
 */
#include "settingsconsole/shell/DbErrorWatch.h"

#include <sys/stat.h>

#include <QMetaObject>

#include "platform/paths/Paths.h"

bool CFileChangeStamp::HasFileChanged(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Until known_ is set, the first successful stat counts as a change.
  if (known_ && st.st_mtim.tv_sec == modified_.tv_sec && st.st_mtim.tv_nsec == modified_.tv_nsec &&
      st.st_size == size_) {
    return false;
  }
  known_ = true;
  modified_ = st.st_mtim;
  size_ = st.st_size;
  return true;
}

std::string DbErrorStatePath() { return platform::paths::Join(platform::paths::SystemRoot(), kDbErrorStateFileName); }

CDbErrorWatcher::CDbErrorWatcher(QObject* parent, const DbErrorWatchTimings& timings, std::string path)
    : QObject(parent), timings_(timings), path_(std::move(path)) {}

CDbErrorWatcher::~CDbErrorWatcher() { Stop(); }

void CDbErrorWatcher::Start() {
  if (worker_.joinable()) return;
  // Must come before the thread starts, since stamp_ has no lock.
  stamp_.HasFileChanged(path_);
  worker_ = std::thread([this] { Run(); });
}

void CDbErrorWatcher::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so the worker can't miss it between testing the flag and going to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void CDbErrorWatcher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (wake_.wait_for(lock, timings_.period, [this] { return stopping_; })) return;
    // Lets Stop set the flag during the file work; its join still waits for the check to end.
    lock.unlock();
    CheckOnce();
    lock.lock();
  }
}

void CDbErrorWatcher::CheckOnce() {
  if (!stamp_.HasFileChanged(path_)) return;
  ReadDbErrorState(path_, last_);  // unreadable: the previous round's texts
  std::string state = last_.state;
  for (char& c : state) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const bool show = state == kDbStateShow;
  // Emitted on the watcher's own thread; dropped if the watcher is gone.
  QMetaObject::invokeMethod(
      this, [this, show] { emit agentUpdateNoticeRequested(show, show); }, Qt::QueuedConnection);
}
