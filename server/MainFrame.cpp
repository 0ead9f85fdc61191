#include "server/MainFrame.h"

#include "server/ServerPaths.h"
#include "server/ServerRegistry.h"
#include "common/ServerSideFiles.h"

CMainFrame::CMainFrame(const ServerTimings& timings)
    : timings_(timings),
      errorLog_(server_paths::ProgramFolder()),
      dbSettings_(server_paths::AuditDbInfoPath()),
      savedBatches_(server_paths::SettingsConsoleFolder()),
      intake_(timings_, errorLog_, dbSettings_, identityCaches_, savedBatches_),
      socketServer_(timings_) {
  socketServer_.SetOwner(this);
  socketServer_.SetLog([this](const std::string& text) { errorLog_.WriteErrorLog(text); });
}

CMainFrame::~CMainFrame() {
  // Connection threads use the frame: they end before anything else goes.
  socketServer_.Stop(std::chrono::hours(24));
  if (listenerStart_.joinable()) listenerStart_.join();
  if (startupReplay_.joinable()) startupReplay_.join();
}

void CMainFrame::SetAlertSink(std::unique_ptr<AlertSink> sink) {
  sink_ = std::move(sink);
  intake_.SetAlertSink(sink_.get());
}

std::string CMainFrame::GetProgramFolder() const { return server_paths::ProgramFolder(); }

void CMainFrame::OnCreate() {
  if (!settings_.OpenDatabase(server_paths::SettingsDatabasePath())) errorLog_.WriteErrorLog(settings_.GetErrorText());
  // Before any connection can save a batch, and before the ".part" files
  // that tell a digest whose batch was never saved go.
  savedBatches_.RecoverLastBatches();
  savedBatches_.RemoveLeftovers();
  listenerStart_ = std::thread(&CMainFrame::StartAgentListener, this);
  startupReplay_ = std::thread(&CMainFrame::StartupReplay, this);
  loop_.SetTimer(kConnectionSweepTimer, timings_.databaseConnectionKeep, [this] { SweepConnections(); });
}

void CMainFrame::SweepConnections() {
  intake_.CloseIdleConnections();
  loop_.SetTimer(kConnectionSweepTimer, timings_.databaseConnectionKeep, [this] { SweepConnections(); });
}

void CMainFrame::StartupReplay() {
  intake_.ReplayAllSavedBatches();
  std::lock_guard<std::mutex> lock(threadsMutex_);
  startupReplayDone_ = true;
  threadsDone_.notify_all();
}

int CMainFrame::Run() { return loop_.Run(); }

void CMainFrame::Quit(int exitCode) { loop_.Quit(exitCode); }

bool CMainFrame::Shutdown() {
  const auto deadline = std::chrono::steady_clock::now() + timings_.stopGrace;
  if (listenerStart_.joinable()) listenerStart_.join();  // never waits for the peer
  if (!socketServer_.Stop(timings_.stopGrace)) return false;
  std::unique_lock<std::mutex> lock(threadsMutex_);
  if (startupReplay_.joinable() &&
      !threadsDone_.wait_until(lock, deadline, [this] { return startupReplayDone_; })) {
    return false;
  }
  lock.unlock();
  if (startupReplay_.joinable()) startupReplay_.join();
  return true;
}

void CMainFrame::StartAgentListener() {
  socketServer_.Start(CServerRegistry::AgentPort());
  intake_.SetHoldTime(CServerRegistry::ReadHoldTime());
}

bool CMainFrame::StoreFilerStatus(const std::string& name, const std::string& status) {
  return ::StoreFilerStatus(server_paths::NetAppsFolder(), name, status);
}

bool CMainFrame::PrepareAcknowledge(AgentMessage& message) {
  errorLog_.WriteErrorLog("SelHost  " + message.host + "//" + message.address);
  if (message.kind != AgentPayloadKind::kEventBatch) return true;
  switch (intake_.CheckSender(message.host, message.address, message.domain, message.peer)) {
    case CEventIntake::SenderVerdict::kRefused:
      // Acknowledged and dropped: an answer other than "ACKNOW" would make
      // the agent empty its rule set.
      message.refused = true;
      return true;
    case CEventIntake::SenderVerdict::kUnreadable:
      return false;
    case CEventIntake::SenderVerdict::kAccepted:
      break;
  }
  // Held until the "ACKNOW" went out or the copy was given up: a copy sent
  // again meanwhile waits, and is then known.
  message.turn = savedBatches_.TakeTurn(message.host);
  const SavedBatch batch{message.address, message.domain, message.payload};
  if (savedBatches_.IsResent(message.host, batch)) {
    // Its answer did not reach the agent; the first copy is saved or stored.
    errorLog_.WriteErrorLog("Batch of " + message.host + " sent again after its answer was lost: not stored again");
    message.resent = true;
    return true;
  }
  // The saved file and its digest are durable together.
  platform::Result saved = savedBatches_.SaveAsLast(message.host, batch, message.savedPath);
  if (!saved) {
    errorLog_.WriteErrorLog("Batch of " + message.host + " not acknowledged, it cannot be saved: " + saved.error());
    message.turn.reset();
    return false;
  }
  if (batchSavedHook_) batchSavedHook_();
  return true;
}

void CMainFrame::AbandonMessage(AgentMessage& message) {
  if (message.savedPath.empty()) {
    message.turn.reset();
    return;
  }
  // The agent did not hear the "ACKNOW" and keeps the batch for its next
  // upload: storing this copy too would store it twice.
  savedBatches_.AbandonLast(message.host, message.savedPath);
  savedBatches_.Release(message.savedPath);
  message.turn.reset();
}

void CMainFrame::Dispatch(AgentMessage& message) {
  AgentNotice notice;
  notice.host = message.host;
  notice.address = message.address;
  notice.domain = message.domain;
  switch (message.kind) {
    case AgentPayloadKind::kStartNotice:
    case AgentPayloadKind::kStopNotice:
      notice.kind = message.kind == AgentPayloadKind::kStartNotice ? AgentNoticeKind::kStarted
                                                                   : AgentNoticeKind::kStopped;
      notice.text = SingleByteText(message.payload);
      if (sink_) sink_->OnAgentNotice(notice);
      return;
    case AgentPayloadKind::kFilerStatus:
      notice.kind = AgentNoticeKind::kFilerStatus;
      notice.text = SingleByteText(message.payload);
      notice.statusStored =
          StoreFilerStatus(message.address, notice.text) || StoreFilerStatus(message.host, notice.text);
      if (sink_) sink_->OnAgentNotice(notice);
      return;
    case AgentPayloadKind::kEventBatch:
      break;
  }
  if (message.refused) return;
  if (sink_) sink_->OnBatchAccepted(message.host);
  if (message.resent) {
    message.turn.reset();
    return;
  }
  savedBatches_.NoteAcknowledged(message.host, message.savedPath);
  message.turn.reset();
  intake_.StoreInTurn(message.host, message.address, message.domain, std::move(message.payload), message.savedPath);
}
