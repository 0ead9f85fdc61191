/*
 * Runs one child program for a service and keeps it alive. Service control calls, the watchdog
 * thread and the liveness thread all reach child_ through mu_, and the methods ending in Locked
 * expect their caller to hold it. The wake-up flag quit_ has its own mutex, so Sleep can be used
 * with mu_ held or free. Once StopService has set ended_, a late start, restart or thread pass no
 * longer starts a child.
 */
#include "servicehost/WinAgentHost.h"

#include "platform/paths/Paths.h"
#include "platform/service/ProcessTable.h"
#include "platform/text/Int32File.h"
#include "servicehost/ChildStart.h"
#include "servicehost/LivenessCheck.h"

WinAgentHost::WinAgentHost(std::string agentRoot, ServiceHostTimings timings)
    : agentRoot_(std::move(agentRoot)),
      program_(platform::paths::Join(agentRoot_, kWinAgentProgram)),
      timings_(timings) {}

// StopService comes first so that ended_ already bars a restart while the threads wind down. The
// threads are joinable only if StartThreads ran.
WinAgentHost::~WinAgentHost() {
  StopService();
  {
    std::lock_guard<std::mutex> lock(quitMu_);
    quit_ = true;
  }
  quitCv_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  if (liveness_.joinable()) liveness_.join();
}

void WinAgentHost::StartThreads() {
  watchdog_ = std::thread([this] { Watchdog(); });
  liveness_ = std::thread([this] { Liveness(); });
}

// The predicate also catches a quit_ set before the wait began, and it ignores spurious wake-ups.
bool WinAgentHost::Sleep(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(quitMu_);
  return !quitCv_.wait_for(lock, period, [this] { return quit_; });
}

void WinAgentHost::ServiceStart() {
  std::lock_guard<std::mutex> lock(mu_);
  if (ended_) return;
  // A Windows agent program that already runs is asked to stop first.
  AskToStop(kAgentServiceStopPipe, timings_);
  // StartChildLocked leaves child_ untouched when a start fails, so the old entry is cleared
  // beforehand.
  child_ = platform::service::ChildProcess();
  StartChildLocked();
}

bool WinAgentHost::MayStop(platform::service::ControlSource source) {
  if (source == platform::service::ControlSource::kSystem) return true;
  const std::string gate = platform::paths::Join(agentRoot_, kStopGateFile);
  // A gate file that yields no value counts as 0 and permits the stop; a value of 1 refuses it.
  return platform::text::ReadInt32File(gate).value_or(0) == 0;
}

void WinAgentHost::StopService() {
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  StopChildLocked();
}

void WinAgentHost::RestartChildren() {
  std::lock_guard<std::mutex> lock(mu_);
  StopChildLocked();
  StartChildLocked();
}

pid_t WinAgentHost::ChildPid() {
  std::lock_guard<std::mutex> lock(mu_);
  return child_.Valid() ? child_.Pid() : -1;
}

void WinAgentHost::StartChildLocked() {
  if (ended_) return;
  platform::service::EndProcessesByExecutable(program_);
  platform::service::ChildProcess started;
  if (!StartChild(program_, started)) return;  // entry 0 stays free: the watchdog does not retry
  child_ = std::move(started);
  // The pause runs with mu_ held, so a stop or restart waits until it is over.
  Sleep(timings_.childStartPause);
}

void WinAgentHost::StopChildLocked() {
  if (!child_.Valid()) return;
  StopHandshake(kAgentServiceStopPipe, child_, timings_);
}

void WinAgentHost::Watchdog() {
  while (Sleep(timings_.watchdogPeriod)) {
    std::lock_guard<std::mutex> lock(mu_);
    if (child_.Valid() && !child_.IsRunning()) {
      child_ = platform::service::ChildProcess();
      StartChildLocked();
    }
  }
}

void WinAgentHost::Liveness() {
  while (Sleep(timings_.livenessPeriod)) {
    pid_t checked = -1;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!child_.Valid() || !child_.IsRunning()) continue;
      checked = child_.Pid();
    }
    // mu_ is free during the check, so a stop need not wait for its tries and pauses.
    if (CheckLiveness(kAgentLivenessPipe, timings_)) continue;
    std::lock_guard<std::mutex> lock(mu_);
    // Only the child that failed the check is restarted: a stop or restart in
    // between has dealt with it already.
    if (ended_ || !child_.Valid() || child_.Pid() != checked) continue;
    StopChildLocked();
    StartChildLocked();
  }
}
