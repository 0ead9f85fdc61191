#pragma once
// The console's side of the files the central server writes for it
// (common/ServerSideFiles.h holds their one codec): the watch of dbErr.db,
// which drives the views' "Service could not enter data in database." notice.
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "common/ServerSideFiles.h"

// Whether a file changed since it was last looked at: its modification time
// to the nanosecond and its size (a rewrite within the same second counts).
class CFileChangeStamp {
 public:
  // True when the file exists and its stamp differs from the remembered one,
  // which it then becomes; false when equal or the file is missing (the
  // remembered stamp stays).
  bool HasFileChanged(const std::string& path);

 private:
  bool known_ = false;
  timespec modified_{};
  off_t size_ = 0;
};

struct DbErrorWatchTimings {
  std::chrono::milliseconds period{150000};
};

// <system root>/dbErr.db.
std::string DbErrorStatePath();

// The watcher thread: every period, when dbErr.db changed, reads its three
// texts (an unreadable file, a text over 259 units included, leaves the
// previous round's, empty at first) and asks for the notice: shown with the
// service-failure text when the third text is "SHOW" (any case), hidden
// otherwise. The request reaches the windows only as a queued signal emitted
// on the thread the watcher object lives in (the GUI thread), never from the
// worker, so the notice and the settings connection stay on that thread.
class CDbErrorWatcher : public QObject {
  Q_OBJECT

 public:
  explicit CDbErrorWatcher(QObject* parent = nullptr, const DbErrorWatchTimings& timings = {},
                           std::string path = DbErrorStatePath());
  ~CDbErrorWatcher() override;  // Stop()

  // Remembers the file's present stamp (only later changes count), then
  // starts the worker. Once.
  void Start();
  // Ends the worker; a request it already queued may still arrive.
  void Stop();

 signals:
  // For CMainFrame::ShowAgentUpdateNotice(show, serviceFailure).
  void agentUpdateNoticeRequested(bool show, bool serviceFailure);

 private:
  void Run();
  void CheckOnce();

  DbErrorWatchTimings timings_;
  std::string path_;
  CFileChangeStamp stamp_;  // the worker's alone once it runs
  DbErrorState last_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread worker_;
};
