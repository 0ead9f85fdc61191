#pragma once
// The server list dialog's search, without widgets: on its own thread it
// starts the lister beside the program and waits until the lister says
// "FINISH" (the dialog hands the lister's names and the end over), the
// lister ends, or the wait runs out; when nothing came from the lister it
// lists the configured servers (CSQLInfoEnumerator). Cancel kills the lister
// and wakes the thread at once; the destructor cancels and joins.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service/ChildProcess.h"

struct ServerSearchConstants {
  std::chrono::milliseconds listerWait{150000};
  int odbcLoginTimeoutSeconds = 40;
  // Empty: "SqlServerLister" in the folder of the running program.
  std::string listerPath;
};

class CSqlServerSearch {
 public:
  struct Callbacks {
    // A configured server, in list order (called on the search thread).
    std::function<void(const std::string& name)> browsedName;
    // The search ended (not called after Cancel).
    std::function<void()> finished;
  };

  CSqlServerSearch(const ServerSearchConstants& constants, Callbacks callbacks);
  ~CSqlServerSearch();
  CSqlServerSearch(const CSqlServerSearch&) = delete;
  CSqlServerSearch& operator=(const CSqlServerSearch&) = delete;

  void Start();
  // From the dialog's thread as the lister's messages arrive.
  void OnListerName();
  void OnListerFinished();
  void Cancel();

  bool Running() const { return running_; }
  bool Cancelled() const { return cancelled_; }
  // The lister's process id while it runs, else 0.
  pid_t ListerPid();

  std::string ListerPath() const;
  // The lister program is there to start (without it the configured
  // servers are listed at once).
  bool ListerInstalled() const;

 private:
  void Run();
  void Browse();

  ServerSearchConstants constants_;
  Callbacks callbacks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  platform::service::ChildProcess lister_;
  bool listerFinished_ = false;
  int listerNames_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};
