/*
 * Start launches Run on the search thread, which first waits for the lister and falls back to
 * Browse when no name was counted. The dialog's thread reports through OnListerName and
 * OnListerFinished, which change state that Run reads under mutex_; the same mutex guards the
 * lister's process handle. The running and cancelled flags are atomic because they are also read
 * without it.
 */
#include "dbwizard_widgets/SqlServerSearch.h"

#include <unistd.h>

#include "auditdb/SQLInfoEnumerator.h"
#include "platform/paths/Paths.h"

CSqlServerSearch::CSqlServerSearch(const ServerSearchConstants& constants, Callbacks callbacks)
    : constants_(constants), callbacks_(std::move(callbacks)) {}

CSqlServerSearch::~CSqlServerSearch() {
  Cancel();
  // Run uses the members, so it must end before they are destroyed. The join is made without
  // holding mutex_, which Run needs in order to return from its wait.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (lister_.Valid()) lister_.Kill();
}

std::string CSqlServerSearch::ListerPath() const {
  if (!constants_.listerPath.empty()) return constants_.listerPath;
  return platform::paths::Join(platform::paths::ExecutableFolder(), "SqlServerLister");
}

bool CSqlServerSearch::ListerInstalled() const { return ::access(ListerPath().c_str(), X_OK) == 0; }

void CSqlServerSearch::Start() {
  // Set before the thread exists, so that a Cancel right after Start is not ignored. Start may be
  // called once per object: assigning to a thread that is still joinable terminates the program.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void CSqlServerSearch::OnListerName() {
  std::lock_guard<std::mutex> lock(mutex_);
  // No wake-up here, since a name does not end the wait; the count is read after it.
  ++listerNames_;
}

void CSqlServerSearch::OnListerFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  listerFinished_ = true;
  wake_.notify_all();
}

void CSqlServerSearch::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return;
  cancelled_ = true;
  if (lister_.Valid()) lister_.Kill();
  wake_.notify_all();
}

pid_t CSqlServerSearch::ListerPid() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lister_.Valid() && lister_.IsRunning() ? lister_.Pid() : 0;
}

void CSqlServerSearch::Run() {
  bool listed = false;
  if (ListerInstalled()) {
    // Held across the check and the spawn, so Cancel either sets its flag before the check or
    // finds a started lister to kill.
    std::unique_lock<std::mutex> lock(mutex_);
    platform::service::SpawnOptions options;
    options.program = ListerPath();
    // A lister that cannot start sends nothing: no reason to wait for it.
    if (!cancelled_ && platform::service::ChildProcess::Spawn(options, lister_)) {
      const auto deadline = std::chrono::steady_clock::now() + constants_.listerWait;
      // Its last message is handled before it can end, so a lister that has
      // ended has said all it will.
      while (!cancelled_ && !listerFinished_ && lister_.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        // Releases mutex_ while waiting, which lets the notices and Cancel in. Nothing signals the
        // lister's own exit, so it is looked for every 100 ms.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
      }
      if (lister_.Valid() && lister_.IsRunning()) lister_.Kill();  // gave up on it
    }
    // One name is enough: a lister that sent a single server and then ran out of time still keeps
    // Browse from running.
    listed = listerNames_ > 0;
  }
  if (!cancelled_ && !listed) Browse();
  if (cancelled_) {
    running_ = false;
    return;
  }
  // Cleared before the callback, so Running() is already false inside it.
  running_ = false;
  if (callbacks_.finished) callbacks_.finished();
}

void CSqlServerSearch::Browse() {
  CSQLInfoEnumerator enumerator;
  // A failed browse leaves the list empty; its error is not shown.
  if (!enumerator.EnumerateServers(constants_.odbcLoginTimeoutSeconds)) return;
  for (const std::string& name : enumerator.ServerList()) {
    if (cancelled_) return;
    if (callbacks_.browsedName) callbacks_.browsedName(name);
  }
}
