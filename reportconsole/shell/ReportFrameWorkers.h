#pragma once
// The frame's worker threads (the start-up connection, the deletion of
// records). A worker touches only its database and the values copied into
// it; its end reaches the GUI thread as a queued signal, and nothing here
// touches a widget or opens a dialog.
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>


// Runs one piece of work on a thread of its own; finished() is delivered on
// the thread this object lives in (queued), after the work returned.
class FrameWorker : public QObject {
  Q_OBJECT

 public:
  explicit FrameWorker(QObject* parent = nullptr);
  // Waits for a work still running.
  ~FrameWorker() override;

  // False when a work is still running.
  bool Start(std::function<void()> work);
  bool Running() const { return running_.load(); }
  void Wait();

 signals:
  void finished();

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
};
