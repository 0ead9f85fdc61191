#pragma once
// CAlertCenter: the alert and watch half of the server behind the intake's
// AlertSink. It owns the rules in force, the settings reload, the alert
// workers with the server's one modem, and the agent watch, and runs the two
// timed jobs of the server on the frame's message loop:
//   timer 14  settings reload, 30 s after the previous run ended;
//   timer 16  agent poll, 300 s after the previous run ended.
// Each run takes a worker thread of its own and re-arms its timer as its
// last step, so runs of one kind never overlap; the first of each runs at
// Start.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgloop/MessageLoop.h"
#include "server/AgentWatch.h"
#include "server/AlertDelivery.h"
#include "server/AlertRules.h"
#include "server/AlertSettingsReload.h"
#include "server/AlertSink.h"
#include "server/ServerSettingsReader.h"
#include "server/ServerTimings.h"
#include "server/Sms.h"

class CAlertCenter : public AlertSink {
 public:
  static constexpr uint32_t kSettingsReloadTimer = 14;
  static constexpr uint32_t kAgentPollTimer = 16;

  struct Options {
    ServerTimings timings;  // the reload and poll periods and the silence
    CAgentWatch::Timings watch;  // its silence is taken from timings
    CAlertDelivery::Options delivery;
    // Empties the intake's audit database settings cache.
    std::function<void()> auditDbInfoChanged;
    // Gives the intake's duplicate filter its hold time.
    std::function<void(int holdSeconds)> setHoldTime;
    std::function<void(const std::string& line)> errorLog;
    std::mutex* logLock = nullptr;  // the error log's lock, shared by the service log
    // From Start to Stop the e-mail sender's lines ("Msg Err: ") go to errorLog
    // (the sender's log is one per process).
    bool mailLogToErrorLog = false;
    // Likewise the SSH transport's lines (the agent watch reaches hosts over
    // it; "the console must connect once" belongs in the server's log).
    bool sshLogToErrorLog = false;
  };

  explicit CAlertCenter(Options options);
  ~CAlertCenter() override;  // Stop()
  CAlertCenter(const CAlertCenter&) = delete;
  CAlertCenter& operator=(const CAlertCenter&) = delete;

  // Starts the alert workers and the first reload and poll; the loop must
  // outlive Stop().
  void Start(platform::msgloop::MessageLoop& loop);
  // Cancels the timers, waits for runs in progress, delivers what is queued.
  void Stop();

  // AlertSink.
  void OnBatchAccepted(const std::string& host) override;
  void OnEventsStored(const std::vector<StoredEvent>& events) override;
  void OnAgentNotice(const AgentNotice& notice) override;

  static std::unique_ptr<ST_ALERT_JOB> JobFromEvent(const StoredEvent& event);

  CAlertRules& Rules() { return rules_; }
  CAlertSettingsReload& Reload() { return reload_; }
  CAgentWatch& Watch() { return watch_; }
  CAlertDelivery& Delivery() { return delivery_; }

 private:
  enum class Run { kReload, kPoll };
  // On the loop thread (timer) or in Start: a new worker thread for the run.
  void Launch(Run run);
  void RunBody(Run run);

  Options options_;
  CServerSettingsReader reader_;
  CAlertRules rules_;
  CSms sms_;
  CAlertSettingsReload reload_;
  CAlertDelivery delivery_;
  CAgentWatch watch_;

  std::mutex runMutex_;
  platform::msgloop::MessageLoop* loop_ = nullptr;
  bool stopping_ = false;
  bool mailLogInstalled_ = false;
  bool sshLogInstalled_ = false;
  std::thread reloadThread_;
  std::thread pollThread_;
};
