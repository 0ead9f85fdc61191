/*
 * Ties the alert parts of the server together: it repeats the settings reload and the agent poll
 * on background threads, and turns stored events into alert jobs for delivery. Each run sets the
 * message loop timer that launches its successor, so the two cycles keep themselves going until
 * Stop. runMutex_ guards the threads, the loop pointer and the stopping flag, and is never held
 * while a thread is joined. Reload and watch share one settings reader and one rule set.
 */
#include "server/AlertCenter.h"

#include "platform/ssh/HostKeys.h"

namespace {

// The general agentSilence setting replaces any silence value given in options.watch.
CAgentWatch::Timings WatchTimings(const CAlertCenter::Options& options) {
  CAgentWatch::Timings t = options.watch;
  t.silence = options.timings.agentSilence;
  return t;
}

// The common error log is only a fallback; a log set for delivery itself is kept.
CAlertDelivery::Options DeliveryOptions(const CAlertCenter::Options& options) {
  CAlertDelivery::Options d = options.delivery;
  if (!d.errorLog) d.errorLog = options.errorLog;
  return d;
}

}  // namespace

// The parts are built from options_, as the parameter has already been moved from.
CAlertCenter::CAlertCenter(Options options)
    : options_(std::move(options)),
      reload_(reader_, rules_,
              CAlertSettingsReload::Hooks{options_.auditDbInfoChanged, options_.setHoldTime, options_.errorLog}),
      delivery_(sms_, DeliveryOptions(options_)),
      watch_(reader_, rules_, WatchTimings(options_), CAgentWatch::Hooks{options_.errorLog, options_.logLock}) {}

// The threads use this object, so they must be joined before its members go away.
CAlertCenter::~CAlertCenter() { Stop(); }

// Does nothing on a second call or after Stop. The loop is kept by pointer and must live until
// Stop has killed the timers. The lock is released before Launch, which takes the same
// non-recursive mutex.
void CAlertCenter::Start(platform::msgloop::MessageLoop& loop) {
  {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (stopping_ || loop_ != nullptr) return;
    loop_ = &loop;
    if (options_.mailLogToErrorLog && options_.errorLog) {
      CTovikSendEmail::SetLogSink(options_.errorLog);
      mailLogInstalled_ = true;
    }
    if (options_.sshLogToErrorLog && options_.errorLog) {
      platform::ssh::SetLogSink(options_.errorLog);
      sshLogInstalled_ = true;
    }
  }
  delivery_.Start();
  Launch(Run::kReload);
  Launch(Run::kPoll);
}

void CAlertCenter::Launch(Run run) {
  std::thread previous;
  {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (stopping_) return;
    std::thread& slot = run == Run::kReload ? reloadThread_ : pollThread_;
    // Empties the slot first: assigning to a std::thread that is still joinable terminates the
    // program. The join waits until the lock is released, because the old run may still need it to
    // finish.
    previous.swap(slot);
    slot = std::thread([this, run] { RunBody(run); });
  }
  // The previous run armed this timer as its last step: it has ended or is
  // just returning.
  if (previous.joinable()) previous.join();
}

void CAlertCenter::RunBody(Run run) {
  if (run == Run::kReload) {
    reload_.RunOnce();
  } else {
    watch_.PollAgents();
  }
  // stopping_ is checked and the timer set under one lock. Stop sets the flag and kills the timers
  // under it too, so no timer can appear after they are killed.
  std::lock_guard<std::mutex> lock(runMutex_);
  if (stopping_ || loop_ == nullptr) return;
  if (run == Run::kReload) {
    loop_->SetTimer(kSettingsReloadTimer, options_.timings.settingsReloadPeriod, [this] { Launch(Run::kReload); });
  } else {
    loop_->SetTimer(kAgentPollTimer, options_.timings.agentPollPeriod, [this] { Launch(Run::kPoll); });
  }
}

// The threads are moved out and joined without the lock, which RunBody needs for its last step.
// stopping_ is never cleared, so a stopped center cannot be started again.
void CAlertCenter::Stop() {
  std::thread reload;
  std::thread poll;
  {
    std::lock_guard<std::mutex> lock(runMutex_);
    stopping_ = true;
    // Comes before the join, which would otherwise wait for every remaining host.
    watch_.Cancel();
    if (loop_ != nullptr) {
      loop_->KillTimer(kSettingsReloadTimer);
      loop_->KillTimer(kAgentPollTimer);
    }
    reload.swap(reloadThread_);
    poll.swap(pollThread_);
  }
  if (reload.joinable()) reload.join();
  if (poll.joinable()) poll.join();
  delivery_.Stop();
  std::lock_guard<std::mutex> lock(runMutex_);
  // Removed last, so lines logged while the threads wind down still reach the error log, and only
  // if Start installed the sink.
  if (mailLogInstalled_) CTovikSendEmail::SetLogSink({});
  mailLogInstalled_ = false;
  if (sshLogInstalled_) platform::ssh::SetLogSink({});
  sshLogInstalled_ = false;
}

std::unique_ptr<ST_ALERT_JOB> CAlertCenter::JobFromEvent(const StoredEvent& event) {
  auto job = std::make_unique<ST_ALERT_JOB>();
  job->fileServer = event.fileServer;
  job->fileServerAddress = event.fileServerAddress;
  job->user = event.user;
  job->process = event.process;
  job->path = event.path;
  job->eventText = event.eventCode;
  job->ruleId = event.ruleId;
  job->time = event.time;
  job->clientHost = event.clientHost;
  job->securityInfo = event.security;
  job->folderFlag = event.folderFlag;
  return job;
}

void CAlertCenter::OnBatchAccepted(const std::string& host) { watch_.RecordHostTime(host); }

// With no rules the batch costs nothing further. Otherwise each event gets its own job, which
// passes to delivery on a match and is destroyed at the end of its turn if not.
void CAlertCenter::OnEventsStored(const std::vector<StoredEvent>& events) {
  // One rule set for the whole batch.
  const std::shared_ptr<const AlertRuleSnapshot> rules = rules_.Current();
  if (rules->rules.empty()) return;
  for (const StoredEvent& event : events) {
    std::unique_ptr<ST_ALERT_JOB> job = JobFromEvent(event);
    if (MatchAlertRules(rules, *job)) delivery_.Post(std::move(job));
  }
}

// Notices of other kinds are ignored. These mails go out through watch_ directly, not through the
// delivery queue.
void CAlertCenter::OnAgentNotice(const AgentNotice& notice) {
  if (notice.kind == AgentNoticeKind::kStarted) watch_.SendAgentStateNotice(notice.host, true);
  if (notice.kind == AgentNoticeKind::kStopped) watch_.SendAgentStateNotice(notice.host, false);
}
