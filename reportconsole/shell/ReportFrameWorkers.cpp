/*
 * Runs one job at a time on a thread; Start refuses while running_ is set and joins an ended
 * thread before replacing it.
 */
#include "reportconsole/shell/ReportFrameWorkers.h"

FrameWorker::FrameWorker(QObject* parent) : QObject(parent) {}

FrameWorker::~FrameWorker() { Wait(); }

bool FrameWorker::Start(std::function<void()> work) {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  thread_ = std::thread([this, work = std::move(work)] {
    work();
    // Cleared before the signal, so a slot of finished() can call Start again.
    running_.store(false);
    // Queued: the receiver's slots run on its own thread.
    emit finished();
  });
  return true;
}

void FrameWorker::Wait() {
  if (thread_.joinable()) thread_.join();
}
