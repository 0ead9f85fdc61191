#pragma once
// The "Refresh Agent" worker: the agent state refresh of every file server
// (CAgentActions::RefreshAgentStates) on a thread of its own while the
// window waits behind its "Refreshing..." dialog. Stop takes effect after
// the server being probed. Progress and the end reach the window as
// signals, queued to the thread the worker object lives in.
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

#include "settingsconsole/shell/AgentActions.h"

class CAgentRefreshWorker : public QObject {
  Q_OBJECT

 public:
  explicit CAgentRefreshWorker(CSettingDBManagement& store, console::AgentProber prober = nullptr,
                               QObject* parent = nullptr);
  // Stops the refresh and waits for its thread.
  ~CAgentRefreshWorker() override;

  // Clears the stop flag and starts the refresh; false while one runs.
  bool Start();
  // The Stop button: the worker ends after the server it probes.
  void Stop() { stop_.store(true); }
  bool IsRunning() const { return running_.load(); }

 signals:
  void serverProbed(const QString& host);
  // readOk false: the file servers could not be read.
  void finished(bool readOk);

 private:
  CSettingDBManagement& store_;
  console::AgentProber prober_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::jthread thread_;
};
