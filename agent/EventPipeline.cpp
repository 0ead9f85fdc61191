/*
 * Carries each file event from the raw node to the queue. An event is tidied and, for a permission
 * or owner change, coded; then the rules and file filters judge it without lock_, against an
 * atomically loaded rule set. Under lock_ it passes the duplicate check and is either parked as a
 * pending read or packed into the queue. While parked reads are being merged, events that passed
 * the rules wait in waiting_ and are admitted once the merge ends.
 */
#include "agent/EventPipeline.h"

#include <algorithm>
#include <utility>

#include "agent/AgentLog.h"
#include "agent/EventFilters.h"
#include "agent/EventTime.h"
#include "agent/MonitoringTime.h"
#include "platform/text/Text.h"

namespace {

using namespace EventOperation;

// Text before the last backslash; empty when there is none.
std::string_view FolderPart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A fixed ASCII set, so the result does not depend on the locale and bytes above 127 are never
// white space.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Trims white space at both ends in place (the text keeps its allocation).
void TrimInPlace(std::string& s) {
  // The tail goes first: an all-white text is empty by then, and the search from the front stops
  // at once.
  size_t end = s.size();
  while (end > 0 && IsWhite(s[end - 1])) --end;
  s.resize(end);
  size_t begin = 0;
  while (begin < s.size() && IsWhite(s[begin])) ++begin;
  if (begin > 0) s.erase(0, begin);
}

// The local time of day, read from the clock once per second at most: the
// monitoring times are whole seconds.
int NowSecondsOfDay() {
  // Each thread has its own cache, so no lock is needed; -1 makes a thread's first call read the
  // clock. A clock set back refreshes it too, as the test is for inequality.
  thread_local long long lastSecond = -1;
  thread_local int secondsOfDay = 0;
  const long long second = static_cast<long long>(std::time(nullptr));
  if (second != lastSecond) {
    lastSecond = second;
    secondsOfDay = CurrentLocalSecondsOfDay();
  }
  return secondsOfDay;
}

}  // namespace

CEventPipeline::CEventPipeline(const AgentTimings& timings, FilerSecurityServices services,
                               std::vector<std::string> tempPrefixes)
    : timings_(timings),
      services_(services),
      tempPrefixes_(std::move(tempPrefixes)),
      compiledRules_(CCompiledRuleSet::Compile(CRulesSet{})),
      pendingReads_(timings.pendingReadMergeWindow) {}

void CEventPipeline::SetRuleSetLocked(CRulesSet set) {
  // Compiled in its own statement because set is moved from in the next one.
  std::shared_ptr<const CCompiledRuleSet> compiled = CCompiledRuleSet::Compile(set);
  SetRuleSetLocked(std::move(set), std::move(compiled));
}

void CEventPipeline::SetRuleSetLocked(CRulesSet set, std::shared_ptr<const CCompiledRuleSet> compiled) {
  ruleSet_ = std::move(set);
  // FinalStage loads this pointer without lock_; an event being judged keeps the former set alive
  // through its own shared_ptr.
  compiledRules_.store(std::move(compiled));
}

void CEventPipeline::SetCommSettingsLocked(std::optional<int32_t> holdSeconds,
                                           std::optional<int32_t> renameAndDelete) {
  // An absent value leaves the setting alone, and 0 selects the default rather than no hold time.
  if (holdSeconds) holdSeconds_ = *holdSeconds == 0 ? kDefaultHoldSeconds : *holdSeconds;
  if (renameAndDelete) renameAndDelete_ = *renameAndDelete;
}

std::chrono::seconds CEventPipeline::LongestDuplicateWindowLocked() const {
  return std::max(std::chrono::seconds(holdSeconds_), timings_.copyDuplicateWindow);
}

void CEventPipeline::ProcessEvent(TmpEventNode node) {
  // Read before node is moved into Screen.
  const uint64_t seq = node.journalSeq;
  // False marks a drop by the screening. Screen returns true for a duplicate, which AdmitLocked
  // reports itself with true, so no event is reported twice.
  if (!Screen(std::move(node)) && seq != 0 && dropped_) dropped_(seq, false);
}

bool CEventPipeline::Screen(TmpEventNode node) {
  TrimInPlace(node.path);
  if (node.path.empty()) return false;

  if (node.eventTime == 0) {
    node.eventTime = CurrentFileTime();
    WriteAgentLog("Event without a time from the filer; the agent's clock is used: " + node.path);
  }

  if (node.daclChange == 1 || node.ownerChange == 1) {
    // Without the filer's services the object cannot be reached: the change
    // cannot be coded and is dropped, as for an unreachable object.
    if (!services_.objects || !services_.dacls || !services_.accounts) return false;
    // Runs before the node's fields move into work, so whatever the coder changes in the node is
    // carried on.
    CPermissionChangeCoder coder(*services_.objects, *services_.dacls, *services_.accounts,
                                 timings_.daclSettleDelay);
    if (node.daclChange == 1 && !coder.CodePermissionChange(node)) return false;
    if (node.ownerChange == 1 && !coder.CodeOwnerChange(node)) return false;
  }

  ST_EVENT_WORK work;
  work.operation = node.operation;
  work.eventTime = node.eventTime;
  if (node.result == EventResult::kAllowed) {
    work.isFile = node.isFile;
  } else {
    // A refused request may name an object that does not exist: guess from
    // a dot in the last component.
    const size_t cut = node.path.find_last_of("\\/");
    // Only the last component counts: "C:\v1.2\readme" gives "readme", no dot, so a folder;
    // "C:\v1\a.txt" gives a file. A path ending in a separator leaves an empty component, also a
    // folder.
    const std::string_view last = cut == std::string::npos ? std::string_view(node.path)
                                                           : std::string_view(node.path).substr(cut + 1);
    work.isFile = last.find('.') != std::string_view::npos ? 1 : 0;
  }
  work.result = node.result;
  work.processName = std::move(node.processName);
  work.path = std::move(node.path);
  work.newPath = std::move(node.newPath);
  work.userName = std::move(node.userName);
  work.clientHost = node.clientUnknown ? std::string("<Unknown>") : std::move(node.clientHost);
  work.securityText = std::move(node.securityText);
  work.securityText2 = std::move(node.securityText2);
  work.journalSeq = node.journalSeq;

  // Must precede FinalStage, whose file filters read savedOfficeRename_ for this same event.
  SaveOfficeRename(work, renameAndDelete_.load(), savedOfficeRename_);
  return FinalStage(work);
}

bool CEventPipeline::FinalStage(ST_EVENT_WORK& work) {
  Admission a;
  ST_EVENT_INFO& r = a.event;
  r.journalSeq = work.journalSeq;
  r.eventTime = FileTimeToLocalDateTime(work.eventTime);
  r.result = work.result;
  r.userName = std::move(work.userName);
  r.processName = std::move(work.processName);
  r.clientHost = std::move(work.clientHost);
  r.isFolder = work.isFile ? 0 : 1;
  r.operation = work.operation;
  if (r.operation == kRename) {
    // Compared before either path is moved away, and before the rules run, so they see the move.
    // "C:\a\x" to "C:\A\y" stays a rename; "C:\a\x" to "C:\b\x" becomes a move.
    if (!platform::text::EqualsNoCaseAscii(FolderPart(work.path), FolderPart(work.newPath))) r.operation = kMove;
    r.newPath = std::move(work.newPath);
  }
  r.path = std::move(work.path);

  // The set in force now; a reload meanwhile takes effect from the next event.
  const std::shared_ptr<const CCompiledRuleSet> rules = compiledRules_.load();
  RuleVerdict verdict = rules->Evaluate(r, NowSecondsOfDay(), ruleScratch_);
  if (!verdict.kept) return false;
  if (verdict.scope != RuleScope::kNone && !ApplyFileFilters(r, verdict.scope, savedOfficeRename_, tempPrefixes_))
    return false;
  a.ruleId = std::move(verdict.ruleId);
  a.scope = verdict.scope;
  if (r.operation == kSecurityPermissions || r.operation == kSecurityOwner) a.securityText = std::move(work.securityText);

  bool ask = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (merging_) {
      // Measured before the move, which would leave the texts empty and the count too low.
      waitingBytes_ += EstimatedBytes(a);
      waiting_.push_back(std::move(a));
    } else {
      AdmitLocked(std::move(a));
    }
    // overLimitAsked_ keeps this to one request until TakeOverLimitRequestLocked clears it,
    // however many events arrive over the limit.
    if (overLimit_ && !overLimitAsked_ && HeldBytesLocked() > timings_.heldEventBytesLimit) ask = overLimitAsked_ = true;
  }
  // Called after lock_ is released, so the handler can take it.
  if (ask) overLimit_();
  return true;
}

void CEventPipeline::AdmitLocked(Admission&& a) {
  ST_EVENT_INFO& r = a.event;
  if (queue_.IsDuplicate(r, holdSeconds_, timings_.copyDuplicateWindow)) {
    // Runs with lock_ held, and the mutex is not recursive: the handler must not take it again.
    if (r.journalSeq != 0 && dropped_) dropped_(r.journalSeq, true);
    return;
  }

  if (CPendingReads::IsPendingOperation(r.operation)) {
    pendingReads_.Park(std::move(r), a.ruleId);
    return;
  }

  // Packed into the queue straight from the event's texts.
  EventNodeView node;
  node.eventTime = r.eventTime;
  node.userName = r.userName;
  node.isFolder = r.isFolder;
  node.path = r.path;
  node.newPath = r.newPath;
  node.operation = r.operation;
  node.result = r.result;
  // Only kAllButShared gives 0; an event with scope kNone counts as shared.
  node.isShared = a.scope == RuleScope::kAllButShared ? 0 : 1;
  node.processName = r.processName;
  node.clientHost = r.clientHost;
  node.ruleId = a.ruleId;
  if (a.securityText) node.securityText = *a.securityText;
  node.journalSeq = r.journalSeq;
  queue_.push_back(node);
}

size_t CEventPipeline::EstimatedBytes(const Admission& a) {
  // The :: is needed to reach the free function, which this member's name hides. Capacities are
  // counted because the limit concerns memory held, not text length.
  return ::EstimatedBytes(a.event) + a.ruleId.capacity() + (a.securityText ? a.securityText->capacity() : 0);
}

ParkedReads CEventPipeline::BeginMergeLocked() {
  // From here FinalStage puts new events in waiting_, leaving the queue to the merge until
  // AdmitWaitingLocked.
  merging_ = true;
  return pendingReads_.TakeAll();
}

// Belongs before AdmitWaitingLocked, so that the merged events enter the queue ahead of those that
// waited.
void CEventPipeline::FinishMergeLocked(CPackedEvents merged) { queue_.Append(std::move(merged)); }

void CEventPipeline::AdmitWaitingLocked() {
  merging_ = false;
  // In order of arrival, and without a second look at the rules. The duplicate check was put off
  // until now, so each event is also compared with the waiting ones admitted before it.
  for (Admission& a : waiting_) AdmitLocked(std::move(a));
  waiting_.clear();
  waitingBytes_ = 0;
}

size_t CEventPipeline::HeldBytesLocked() const {
  return queue_.NodeBytes() + pendingReads_.Bytes() + waitingBytes_;
}

void CEventPipeline::SetOverLimitHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  overLimit_ = std::move(handler);
}

bool CEventPipeline::TakeOverLimitRequestLocked() { return std::exchange(overLimitAsked_, false); }
