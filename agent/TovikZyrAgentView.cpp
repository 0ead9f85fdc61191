#include "agent/TovikZyrAgentView.h"

#include <sys/stat.h>

#include <utility>

#include "agent/AgentLog.h"
#include "agent/AgentNotices.h"
#include "agent/AgentSettingsFiles.h"
#include "agent/AgentViewMessage.h"
#include "agent/EventFilters.h"
#include "agent/RuleSetFile.h"
#include "agent/TovikZyrAgentApp.h"
#include "platform/paths/Paths.h"

namespace {

// What identifies one version of the rule-set file. The modification time to
// the nanosecond, the size and the file's identity together notice a file
// rewritten within the same second (or replaced by a rename); empty when the
// file cannot be examined.
std::string FileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::string();
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

void JoinIfRunning(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

CTovikZyrAgentView::CTovikZyrAgentView(platform::msgloop::MessageLoop& loop, const CTovikZyrAgentApp& app,
                                       const AgentTimings& timings, FilerSecurityServices services)
    : loop_(loop),
      app_(app),
      timings_(timings),
      agentFolder_(app.AgentFolder()),
      programFolder_(app.ProgramFolder()),
      ruleSetPath_(platform::paths::Join(agentFolder_, kAgentRuleSetFileName)),
      pipeline_(timings, services, TempFolderPrefixes()),
      spool_(agentFolder_) {}

CTovikZyrAgentView::~CTovikZyrAgentView() {
  workQueue_.PostEnd();
  JoinIfRunning(worker_);
  EndPeriodicWork();
}

int64_t CTovikZyrAgentView::OnMessage(const platform::msgloop::MessageLoop::Message& msg) {
  switch (msg.id) {
    case AgentViewMessage::kStart:
      OnStart();
      return 0;
    case AgentViewMessage::kEvent:
      // Normally handed over by PostEvent without the loop; a record that
      // came through the loop all the same goes the same way.
      if (auto* node = static_cast<TmpEventNode*>(msg.payload.get())) PostEvent(std::move(*node));
      return 0;
    case AgentViewMessage::kStop:
      OnStop();
      return 0;
    case AgentViewMessage::kNotice:
      SendNotice(msg.lparam != 0);
      return 0;
    default:
      return 0;
  }
}

bool CTovikZyrAgentView::PostEvent(TmpEventNode node) {
  if (workQueue_.Post(std::move(node))) return true;
  WriteAgentLog("Event handed over after the stop began; not recorded: " + node.path);
  return false;
}

void CTovikZyrAgentView::SendNotice(bool start) { SendAgentNotice(app_.ExchangeContext(timings_), start); }

void CTovikZyrAgentView::StartWorker() {
  worker_ = std::thread([this] {
    while (std::optional<TmpEventNode> node = workQueue_.Take()) pipeline_.ProcessEvent(std::move(*node));
  });
}

void CTovikZyrAgentView::OnStart() {
  if (started_.exchange(true) || stopped_) return;

  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    platform::Result repaired = spool_.RepairOnStart();
    if (!repaired) WriteAgentLog("Event spool check failed: " + repaired.error());
  }

  Rearm(AgentViewTimer::kFlush, timings_.flushPeriod);
  Rearm(AgentViewTimer::kUpload, timings_.uploadPeriod);
  // The rules are in force before the worker takes its first event, so that
  // events handed over before the start are judged by them.
  ReloadRuleSet(/*rearm=*/true);
  StartWorker();

  if (!AgentUpdateMarkerExists(programFolder_)) {
    std::this_thread::sleep_for(timings_.startNoticeDelay);
    SendNotice(true);
  }
}

void CTovikZyrAgentView::OnStop() {
  if (stopped_.exchange(true)) return;

  // 1. The stop notice.
  if (!AgentUpdateMarkerExists(programFolder_)) SendNotice(false);

  // 2. The worker finishes every event handed over before the end marker. A
  // stop before the start still judges those events by the current rules.
  if (!started_) {
    ReloadRuleSet(/*rearm=*/false);
    StartWorker();
  }
  workQueue_.PostEnd();
  JoinIfRunning(worker_);

  // 3. No flush or upload runs any more.
  EndPeriodicWork();

  // 4., 5. The pending reads join the queue and the whole queue goes to the
  // spool, whatever the hold time.
  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    EventQueue& queue = pipeline_.QueueLocked();
    pipeline_.PendingReadsLocked().Reduce(queue);
    if (!queue.empty()) {
      platform::Result written =
          spool_.WriteDueNodes(queue, pipeline_.HoldSecondsLocked(), CurrentLocalOleDate(), /*ignoreHold=*/true);
      if (!written)
        WriteAgentLog("Events could not be written to the spool at stop (" + std::to_string(queue.size()) +
                      " lost): " + written.error());
    }
    // 6. Free.
    pipeline_.SetRuleSetLocked(CRulesSet{});
  }
  loop_.PostQuit(0);
}

void CTovikZyrAgentView::Rearm(uint32_t timerId, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(timerMutex_);
  if (timersEnded_) return;
  switch (timerId) {
    case AgentViewTimer::kRuleReload:
      loop_.SetTimer(timerId, delay, [this] { ReloadRuleSet(/*rearm=*/true); });
      break;
    case AgentViewTimer::kUpload:
      loop_.SetTimer(timerId, delay, [this] { OnUploadTimer(); });
      break;
    case AgentViewTimer::kFlush:
      loop_.SetTimer(timerId, delay, [this] { OnFlushTimer(); });
      break;
    default:
      break;
  }
}

void CTovikZyrAgentView::EndPeriodicWork() {
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    timersEnded_ = true;
  }
  for (uint32_t id : {AgentViewTimer::kRuleReload, AgentViewTimer::kUpload, AgentViewTimer::kFlush})
    loop_.KillTimer(id);
  JoinIfRunning(flushThread_);
  JoinIfRunning(uploadThread_);
}

void CTovikZyrAgentView::ReloadRuleSet(bool rearm) {
  const std::string stamp = FileStamp(ruleSetPath_);
  if (stamp.empty() || stamp != ruleSetStamp_) {
    // Parsed outside the lock; the set in force changes only when the whole
    // file read cleanly.
    CRulesSet fresh;
    const RuleSetLoadResult loaded = LoadRuleSetFile(ruleSetPath_, fresh);
    std::shared_ptr<const CCompiledRuleSet> compiled;
    if (loaded.status == RuleSetLoadStatus::kLoaded) compiled = CCompiledRuleSet::Compile(fresh);
    const std::optional<AgentCommSettings> comm = ReadAgentCommSettings(agentFolder_);
    {
      std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
      if (compiled) pipeline_.SetRuleSetLocked(std::move(fresh), std::move(compiled));
      if (comm) {
        std::optional<int32_t> hold;
        if (comm->duplicateEntry) hold = comm->HoldSeconds();
        pipeline_.SetCommSettingsLocked(hold, comm->renameDelete);
      }
    }
    if (loaded.status == RuleSetLoadStatus::kFailed) {
      // The stamp stays, so every tick tries again until a parse succeeds.
      WriteAgentLog("Rule set file could not be read, the previous rules stay in force: " + loaded.error);
    } else {
      ruleSetStamp_ = stamp;
    }
  }
  if (rearm) Rearm(AgentViewTimer::kRuleReload, timings_.ruleReloadPeriod);
}

void CTovikZyrAgentView::OnUploadTimer() {
  if (!IsUploadEnabled(agentFolder_)) {
    Rearm(AgentViewTimer::kUpload, timings_.uploadPeriod);
    return;
  }
  // The previous run re-armed the timer as its last step, so it has ended.
  JoinIfRunning(uploadThread_);
  uploadThread_ = std::thread([this] { RunUpload(); });
}

void CTovikZyrAgentView::RunUpload() {
  UploadEventSpool(spool_, pipeline_.AgentLock(), app_.ExchangeContext(timings_));
  Rearm(AgentViewTimer::kUpload, timings_.uploadPeriod);
}

void CTovikZyrAgentView::OnFlushTimer() {
  JoinIfRunning(flushThread_);
  flushThread_ = std::thread([this] { RunFlush(); });
}

void CTovikZyrAgentView::RunFlush() {
  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    EventQueue& queue = pipeline_.QueueLocked();
    pipeline_.PendingReadsLocked().Reduce(queue);
    if (!queue.empty()) {
      platform::Result written =
          spool_.WriteDueNodes(queue, pipeline_.HoldSecondsLocked(), CurrentLocalOleDate(), /*ignoreHold=*/false);
      if (!written) WriteAgentLog("Events kept in memory, the spool cannot be written: " + written.error());
    }
  }
  Rearm(AgentViewTimer::kFlush, timings_.flushPeriod);
}
