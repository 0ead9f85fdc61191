#include "agent/TovikZyrAgentView.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "agent/AgentLog.h"
#include "agent/AgentNotices.h"
#include "agent/AgentSettingsFiles.h"
#include "agent/AgentViewMessage.h"
#include "agent/EventFilters.h"
#include "agent/FpolicyParameters.h"
#include "agent/JournalFiles.h"
#include "agent/RuleSetFile.h"
#include "agent/ScreenLookups.h"
#include "agent/TovikZyrAgentApp.h"
#include "platform/paths/Paths.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/Sid.h"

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

// The process's exit code when the stop had to give the worker up.
constexpr int kForcedEndExitCode = 99;

std::string Mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string Period(std::chrono::milliseconds period) {
  const long long ms = period.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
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
      journal_(agentFolder_, timings.journalSyncPeriod, nullptr, timings.journalSpareBytes),
      services_(services),
      pipeline_(timings, services, TempFolderPrefixes()),
      spool_(agentFolder_),
      workQueue_(timings.workQueueLimit),
      forcedEnd_([] {
        std::fflush(nullptr);
        std::_Exit(kForcedEndExitCode);
      }) {
  pipeline_.SetOverLimitHandler([this] { RequestEarlyFlush(); });
  // A repeat's drop is written at once: its original may be in the spool
  // already, and a start after a kill would store the repeat. The other
  // drops are made again by the same checks at the next start.
  pipeline_.SetDropSink([this](uint64_t seq, bool repeat) {
    if (repeat) {
      journal_.SettleNow(seq);
    } else {
      journal_.Settle(seq);
    }
  });
}

void CTovikZyrAgentView::RecoverJournal() {
  if (std::exchange(journalRecovered_, true)) return;
  CEventJournal::Recovery recovery;
  {
    std::lock_guard<std::mutex> guard(spoolLock_);
    recovery = journal_.Recover(spool_.Path());
  }
  if (recovery.found) {
    WriteAgentLog("The agent did not end cleanly: " + std::to_string(recovery.events.size()) +
                  " completed events that had not reached the spool are taken back from the crash journal");
  }
  recovered_ = std::move(recovery.events);
}

CTovikZyrAgentView::~CTovikZyrAgentView() {
  workQueue_.PostEnd();
  // A given-up worker may wake at any moment and use what is destroyed
  // here: the process ends first.
  if (workerGivenUp_ && forcedEnd_) forcedEnd_();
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
  // Its record in the journal stays unsettled: the next start brings it back.
  WriteAgentLog(std::string("Event handed over after the stop began; ") +
                (IsJournaled(node.journalSeq) ? "kept in the event journal for the next start: " : "not recorded: ") +
                node.path);
  return false;
}

void CTovikZyrAgentView::SendNotice(bool start) { SendAgentNotice(app_.ExchangeContext(timings_), start); }

void CTovikZyrAgentView::StartWorker() {
  worker_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "agent-worker");
    for (TmpEventNode& node : recovered_) {
      NameRecoveredUser(node);
      pipeline_.ProcessEvent(std::move(node));
    }
    recovered_.clear();
    while (std::optional<TmpEventNode> node = workQueue_.Take()) pipeline_.ProcessEvent(std::move(*node));
    {
      std::lock_guard<std::mutex> lock(workerMutex_);
      workerDone_ = true;
    }
    workerEnded_.notify_all();
  });
}

void CTovikZyrAgentView::NameRecoveredUser(TmpEventNode& node) {
  // An operation recorded before its completion and never finished carries
  // the request's SID text; its look-up is made now, as the screen worker
  // would have made it. A name found before stays as it is.
  const std::optional<platform::security::Sid> sid = platform::security::Sid::Parse(node.userName);
  if (!sid) return;
  // As in the screen path, a look-up that throws leaves the SID: the worker
  // must live on to take the rest.
  try {
    std::optional<std::string> name =
        NameOfSid(services_.accounts, FilerUncName(app_.GetFilerSettings().filerName), *sid);
    if (name && !name->empty()) node.userName = std::move(*name);
  } catch (const std::exception& e) {
    WriteAgentLog("A recovered operation keeps its user's SID, its look-up failed: " + std::string(e.what()) + ": " +
                  node.path);
  }
}

bool CTovikZyrAgentView::WaitForWorker(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(workerMutex_);
  return workerEnded_.wait_for(lock, limit, [&] { return workerDone_; });
}

void CTovikZyrAgentView::OnStart() {
  if (started_.exchange(true) || stopped_) return;

  RecoverJournal();
  {
    std::lock_guard<std::mutex> guard(spoolLock_);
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
    RecoverJournal();
    ReloadRuleSet(/*rearm=*/false);
    StartWorker();
  }
  workQueue_.PostEnd();
  if (worker_.joinable()) {
    if (WaitForWorker(timings_.workerStopWait)) {
      worker_.join();
    } else {
      const size_t dropped = workQueue_.size();
      workQueue_.Abandon();
      workerGivenUp_ = true;
      WriteAgentLog("The event worker did not finish within " + Period(timings_.workerStopWait) +
                    " of the stop; it is given up (" + std::to_string(dropped) + " events it had not taken " +
                    (journal_.IsOn() ? "stay in the event journal for the next start" : "are lost") +
                    ") and the agent ends");
    }
  }

  // 3. No flush or upload runs any more.
  EndPeriodicWork();

  // 4., 5. The pending reads join the queue and the whole queue goes to the
  // spool, whatever the hold time.
  FlushQueue(/*atStop=*/true);
  journal_.Close();
  {
    // 6. Free.
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    pipeline_.SetRuleSetLocked(CRulesSet{});
  }
  loop_.PostQuit(workerGivenUp_ ? kForcedEndExitCode : 0);
}

bool CTovikZyrAgentView::FlushQueue(bool atStop) {
  const std::chrono::seconds mergeWindow = timings_.pendingReadMergeWindow;
  ParkedReads parked;
  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    pipeline_.TakeOverLimitRequestLocked();
    parked = pipeline_.BeginMergeLocked();
  }
  // The merge runs outside the lock; the worker goes on meanwhile.
  std::vector<uint64_t> parkedSeqs;
  for (const ST_EVENT_INFO& read : parked)
    if (read.journalSeq != 0) parkedSeqs.push_back(read.journalSeq);
  CPackedEvents merged = MergePendingReads(std::move(parked), mergeWindow);
  SettleMergedReads(parkedSeqs, merged);

  CPackedEvents taken;
  const double now = CurrentLocalOleDate();
  const size_t limit = timings_.heldEventBytesLimit;
  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    pipeline_.FinishMergeLocked(std::move(merged));
    EventQueue& queue = pipeline_.QueueLocked();
    // The entries of events written early are bounded too: a quarter of
    // the limit at most.
    queue.ExpireSpooled(now, pipeline_.LongestDuplicateWindowLocked(), limit / 4 / CEventQueue::kEntryBytes + 1);
    const size_t due = atStop ? queue.size() : CountDueForSpool(queue, pipeline_.HoldSecondsLocked(), now);
    taken = queue.TakeFront(due, /*early=*/false);

    // Past the limit, events leave before their hold time is up.
    size_t held = pipeline_.HeldBytesLocked();
    if (!atStop && held > limit) {
      const size_t target = limit / 4 * 3;
      size_t early = 0;
      while (held > target && early < queue.size()) held -= queue.NodeBytes(early++);
      if (!overLimitEpisode_) {
        overLimitEpisode_ = true;
        WriteAgentLog("Events held in memory passed " + Mebibytes(limit) +
                      ": queued events are written to the spool before their hold time is up until they fall "
                      "below " + Mebibytes(target) + " (repeats are still dropped)");
      }
      taken.Append(queue.TakeFront(early, /*early=*/true));
    } else if (overLimitEpisode_ && held <= limit / 4 * 3) {
      overLimitEpisode_ = false;
      WriteAgentLog("Events held in memory are below " + Mebibytes(limit / 4 * 3) +
                    " again: events wait for their hold time");
    }
    // Events the worker finished during the merge go in now, as if it had
    // waited for the merge and the spool writer.
    pipeline_.AdmitWaitingLocked();
  }
  if (taken.empty()) {
    journal_.Checkpoint();
    WatchJournalBacklog();
    LogMemoryOnly();
    return true;
  }

  size_t written = 0;
  platform::Result result;
  {
    std::lock_guard<std::mutex> guard(spoolLock_);
    result = AppendJournaled(spool_, journal_, taken, written);
  }
  journal_.Checkpoint();
  WatchJournalBacklog();
  if (result) {
    LogMemoryOnly();
    return true;
  }
  size_t lost = 0;
  for (size_t i = written; i < taken.size(); ++i) lost += IsJournaled(taken[i].journalSeq) ? 0 : 1;
  const size_t kept = taken.size() - written - lost;
  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    pipeline_.QueueLocked().PutBackFront(taken, written);
  }
  if (atStop) {
    WriteAgentLog("Events could not be written to the spool at stop (" + std::to_string(kept) +
                  " kept in the event journal for the next start, " + std::to_string(lost) + " lost): " +
                  result.error());
  } else {
    WriteAgentLog("Events kept in memory, the spool cannot be written: " + result.error());
    LogMemoryOnly();
  }
  return false;
}

void CTovikZyrAgentView::LogMemoryOnly() {
  const uint64_t held = journal_.MemoryOnly();
  if (held != 0) {
    memoryOnlyLogged_ = true;
    WriteAgentLog(std::to_string(held) +
                  " completed operations are held only in memory (the event journal could not take them); they "
                  "are written to the spool as soon as it can be written");
  } else if (std::exchange(memoryOnlyLogged_, false)) {
    WriteAgentLog("The completed operations held only in memory are all written to the spool or dropped");
  }
}

void CTovikZyrAgentView::WatchJournalBacklog() {
  const uint64_t oldest = journal_.OldestUnsettled();
  const auto now = std::chrono::steady_clock::now();
  if (oldest != backlogSeq_) {
    backlogSeq_ = oldest;
    backlogSince_ = now;
    backlogLogged_ = false;
    return;
  }
  if (backlogLogged_) return;
  // Nothing in memory waits longer than its duplicate window, a parked
  // read's merge window and a flush or two; an operation unsettled for
  // twice that keeps every later segment.
  std::chrono::milliseconds longest;
  {
    std::lock_guard<std::mutex> guard(pipeline_.AgentLock());
    longest = pipeline_.LongestDuplicateWindowLocked();
  }
  longest = 2 * (longest + timings_.pendingReadMergeWindow) + 4 * timings_.flushPeriod;
  if (now - backlogSince_ < longest) return;
  // With nothing unsettled the journal is its current segment alone.
  const size_t segments = CJournalFiles::List(agentFolder_, kEventJournalPrefix).size();
  if (segments <= 2) return;
  backlogLogged_ = true;
  WriteAgentLog("Event journal keeps " + std::to_string(segments) + " segments: its operation " +
                std::to_string(oldest) + " has been neither spooled nor dropped for " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - backlogSince_).count()) +
                " s, so no later segment is removed");
}

void CTovikZyrAgentView::SettleMergedReads(std::vector<uint64_t>& parkedSeqs, const CPackedEvents& merged) {
  if (parkedSeqs.empty()) return;
  // A read absorbed by another is settled: the one it merged into stands
  // for it, and alone makes the same event again after a crash.
  std::vector<uint64_t> kept;
  kept.reserve(merged.size());
  for (const EventNodeView& node : merged)
    if (node.journalSeq != 0) kept.push_back(node.journalSeq);
  std::sort(kept.begin(), kept.end());
  for (const uint64_t seq : parkedSeqs)
    if (!std::binary_search(kept.begin(), kept.end(), seq)) journal_.Settle(seq);
}

void CTovikZyrAgentView::RequestEarlyFlush() {
  std::lock_guard<std::mutex> lock(timerMutex_);
  if (timersEnded_) return;
  earlyFlushWanted_ = true;
  // A flush under way takes the request when it ends.
  if (!flushRunning_) loop_.SetTimer(AgentViewTimer::kFlush, std::chrono::milliseconds(0), [this] { OnFlushTimer(); });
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
    if (loaded.status == RuleSetLoadStatus::kFailed || loaded.status == RuleSetLoadStatus::kRefused)
      WriteAgentLog("Rule set file could not be read, the previous rules stay in force: " + loaded.error);
    // A damaged file's stamp is kept too, so it is parsed (and logged) again
    // only once it changes; a file that could not be read is tried each tick.
    if (loaded.status != RuleSetLoadStatus::kFailed) ruleSetStamp_ = stamp;
  }
  if (rearm) Rearm(AgentViewTimer::kRuleReload, timings_.ruleReloadPeriod);
}

void CTovikZyrAgentView::OnUploadTimer() {
  // A journal note without its end is settled from the spool's bytes at the
  // next start: the spool stays until the journal can write that end.
  if (!IsUploadEnabled(agentFolder_) || journal_.SpoolMustStay()) {
    Rearm(AgentViewTimer::kUpload, timings_.uploadPeriod);
    return;
  }
  // The previous run re-armed the timer as its last step, so it has ended.
  JoinIfRunning(uploadThread_);
  uploadThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "agent-upload");
    RunUpload();
  });
}

void CTovikZyrAgentView::RunUpload() {
  UploadEventSpool(spool_, spoolLock_, app_.ExchangeContext(timings_));
  Rearm(AgentViewTimer::kUpload, timings_.uploadPeriod);
}

void CTovikZyrAgentView::OnFlushTimer() {
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    if (timersEnded_ || flushRunning_) return;
    flushRunning_ = true;
    earlyFlushWanted_ = false;
  }
  // The previous run re-armed the timer as its last step, so it has ended.
  JoinIfRunning(flushThread_);
  flushThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "agent-flush");
    RunFlush();
  });
}

void CTovikZyrAgentView::RunFlush() {
  FlushQueue(/*atStop=*/false);
  // The blocks of the events written are back in the pool; what the pool
  // did not lend since the last flush goes back to the system.
  CEventBlockPool::Instance().TrimToRecentUse();
  std::lock_guard<std::mutex> lock(timerMutex_);
  flushRunning_ = false;
  if (timersEnded_) return;
  loop_.SetTimer(AgentViewTimer::kFlush, earlyFlushWanted_ ? std::chrono::milliseconds(0) : timings_.flushPeriod,
                 [this] { OnFlushTimer(); });
}
