/*
 * Keeps one child program running, with two locks. The child and ended_ are touched only under
 * mu_, which the functions ending in Locked expect to be held already. The quit flag has its own
 * lock, so the watchdog's sleep between checks does not hold up a start or stop.
 */
#include "servicehost/ServerHost.h"

#include <csignal>

#include "platform/paths/Paths.h"
#include "servicehost/ChildStart.h"

ServerHost::ServerHost(std::string programFolder, ServiceHostTimings timings)
    : program_(platform::paths::Join(programFolder, kCentralServerProgram)), timings_(timings) {}

ServerHost::~ServerHost() {
  // This comes first because it sets ended_: the watchdog, still alive until the join below, can
  // then start no new child.
  StopService();
  {
    std::lock_guard<std::mutex> lock(quitMu_);
    quit_ = true;
  }
  quitCv_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

void ServerHost::StartThreads() { watchdog_ = std::thread([this] { Watchdog(); }); }

bool ServerHost::Sleep(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(quitMu_);
  return !quitCv_.wait_for(lock, period, [this] { return quit_; });
}

void ServerHost::ServiceStart() {
  std::lock_guard<std::mutex> lock(mu_);
  child_ = platform::service::ChildProcess();
  StartChildLocked();
}

void ServerHost::StopService() {
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  StopChildLocked();
}

void ServerHost::RestartChildren() {
  std::lock_guard<std::mutex> lock(mu_);
  StopChildLocked();
  StartChildLocked();
}

pid_t ServerHost::ChildPid() {
  std::lock_guard<std::mutex> lock(mu_);
  return child_.Valid() ? child_.Pid() : -1;
}

void ServerHost::StartChildLocked() {
  if (ended_) return;
  platform::service::ChildProcess started;
  if (!StartChild(program_, started)) return;
  child_ = std::move(started);
  // mu_ stays held through this pause, so no stop, restart or check touches the new child before
  // it is over.
  Sleep(timings_.childStartPause);
}

void ServerHost::StopChildLocked() {
  if (!child_.Valid()) return;
  child_.Signal(SIGTERM);
  if (!child_.WaitForExit(timings_.serverGrace)) child_.Kill();
  child_ = platform::service::ChildProcess();
}

void ServerHost::Watchdog() {
  while (Sleep(timings_.watchdogPeriod)) {
    std::lock_guard<std::mutex> lock(mu_);
    // A child stopped on purpose has been replaced by an empty one, so only a child that ended by
    // itself is started again.
    if (child_.Valid() && !child_.IsRunning()) {
      child_ = platform::service::ChildProcess();
      StartChildLocked();
    }
  }
}
