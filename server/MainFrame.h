#pragma once
// CMainFrame: the hub of the central server. It owns every long-lived object
// of the server, runs the message loop that delivers the frame's timers, and
// starts the server's threads: the agents' endpoint with its intake and
// serving threads, and the replay of batches an earlier run left saved.
//
// Per agent message (on its serving thread), before the final "ACKNOW":
// "SelHost" is logged; an event batch has its sender checked and is saved.
// After the connection closed: notices and filer status go to the alert
// sink (a filer status is stored first), a batch goes to the event intake,
// after the batches of its filer handed in before it, and once it is stored
// the sender's saved batches are replayed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/msgloop/MessageLoop.h"
#include "server/AlertSink.h"
#include "server/AuditDbSettingsCache.h"
#include "server/EventIntake.h"
#include "server/IdentityCaches.h"
#include "server/SavedBatchStore.h"
#include "server/ServerErrorLog.h"
#include "server/ServerTimings.h"
#include "server/SettingDBManagement.h"
#include "server/TovikSocketCommServer.h"

class CMainFrame : public AgentMessageOwner {
 public:
  // The frame's one-shot timers (re-armed by the run they start).
  static constexpr uint32_t kSettingsReloadTimer = 14;
  static constexpr uint32_t kAgentPollTimer = 16;
  // Closes the audit-database connections kept unused too long.
  static constexpr uint32_t kConnectionSweepTimer = 18;

  explicit CMainFrame(const ServerTimings& timings = ServerTimings{});
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Set before OnCreate; the frame owns it. Without one, stored events and
  // notices go nowhere.
  void SetAlertSink(std::unique_ptr<AlertSink> sink);
  AlertSink* GetAlertSink() const { return sink_.get(); }

  // Opens the settings database (a failure is logged; later reads try
  // again), removes what an interrupted save left, starts the listener-start
  // thread and the replay of the batches an earlier run left saved.
  void OnCreate();
  // The message loop on the calling thread, until Quit.
  int Run();
  // Any thread.
  void Quit(int exitCode = 0);
  // Stops accepting agents and gives the messages in flight the stop grace to
  // be stored or left saved. True when every thread of the frame ended; false
  // when some still run (the process must then end without destroying the
  // frame).
  bool Shutdown();

  std::string GetProgramFolder() const;
  const ServerTimings& Timings() const { return timings_; }
  platform::msgloop::MessageLoop& Loop() { return loop_; }
  CServerErrorLog& ErrorLog() { return errorLog_; }
  bool WriteErrorLog(std::string_view text) { return errorLog_.WriteErrorLog(text); }
  CSettingDBManagement& Settings() { return settings_; }
  CAuditDbSettingsCache& AuditDbSettings() { return dbSettings_; }
  CIdentityCaches& IdentityCaches() { return identityCaches_; }
  CSavedBatchStore& SavedBatches() { return savedBatches_; }
  CEventIntake& Intake() { return intake_; }
  CTovikSocketCommServer& SocketServer() { return socketServer_; }

  bool GetAuditDbSettings(const std::string& host, const std::string& address, AuditDbSettingsRecord& out) {
    return dbSettings_.GetAuditDbSettings(host, address, out);
  }
  // The listener-start thread: agent port from the registry ("3000" when
  // missing), the endpoint, then the hold time.
  void StartAgentListener();
  // FilerErr.db of a filer; false when its folder is missing.
  bool StoreFilerStatus(const std::string& name, const std::string& status);
  void ReplaySavedBatches(const std::string& host) { intake_.ReplaySavedBatches(host); }

  // Tests only: run on the serving thread right after a batch (and its
  // digest) is saved, before its "ACKNOW".
  void SetBatchSavedHook(std::function<void()> hook) { batchSavedHook_ = std::move(hook); }

  // AgentMessageOwner
  bool PrepareAcknowledge(AgentMessage& message) override;
  void AbandonMessage(AgentMessage& message) override;
  void Dispatch(AgentMessage& message) override;

 private:
  void StartupReplay();
  void SweepConnections();

  const ServerTimings timings_;
  platform::msgloop::MessageLoop loop_;
  CServerErrorLog errorLog_;
  CSettingDBManagement settings_;
  CAuditDbSettingsCache dbSettings_;
  CIdentityCaches identityCaches_;
  CSavedBatchStore savedBatches_;
  CEventIntake intake_;
  std::unique_ptr<AlertSink> sink_;
  CTovikSocketCommServer socketServer_;

  std::thread listenerStart_;
  std::thread startupReplay_;
  std::mutex threadsMutex_;
  std::condition_variable threadsDone_;
  bool startupReplayDone_ = false;
  std::function<void()> batchSavedHook_;
};
