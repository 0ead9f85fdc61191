#include "agent/EventPipeline.h"

#include <cmath>
#include <utility>

#include "agent/AgentLog.h"
#include "agent/EventFilters.h"
#include "agent/EventTime.h"
#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"
#include "platform/text/Text.h"

namespace {

using namespace EventOperation;

// Text before the last backslash; empty when there is none.
std::string_view FolderPart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

long long SecondsBetween(const EventDateTime& later, const EventDateTime& earlier) {
  return std::llround((later.value - earlier.value) * 86400.0);
}

}  // namespace

bool IsDuplicateEvent(const EventQueue& queue, const ST_EVENT_INFO& event, int32_t holdSeconds,
                      std::chrono::seconds copyWindow) {
  if (event.operation == kSecurityOwner) return false;
  // Without a valid time of its own the event cannot be placed in any window.
  if (!event.eventTime.valid()) return false;
  const long long window = event.operation == kCopy ? copyWindow.count() : holdSeconds;
  for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
    const ST_EVENT_NODE& node = *it;
    if (!node.eventTime.valid() || node.userName.empty()) return false;
    if (SecondsBetween(event.eventTime, node.eventTime) > window) return false;
    if (node.operation == event.operation && node.result == event.result && node.path == event.path &&
        node.processName == event.processName && node.newPath == event.newPath)
      return true;
  }
  return false;
}

CEventPipeline::CEventPipeline(const AgentTimings& timings, FilerSecurityServices services,
                               std::vector<std::string> tempPrefixes)
    : timings_(timings),
      services_(services),
      tempPrefixes_(std::move(tempPrefixes)),
      compiledRules_(CCompiledRuleSet::Compile(CRulesSet{})),
      pendingReads_(timings.pendingReadMergeWindow) {}

void CEventPipeline::SetRuleSetLocked(CRulesSet set) {
  std::shared_ptr<const CCompiledRuleSet> compiled = CCompiledRuleSet::Compile(set);
  SetRuleSetLocked(std::move(set), std::move(compiled));
}

void CEventPipeline::SetRuleSetLocked(CRulesSet set, std::shared_ptr<const CCompiledRuleSet> compiled) {
  ruleSet_ = std::move(set);
  compiledRules_.store(std::move(compiled));
}

void CEventPipeline::SetCommSettingsLocked(std::optional<int32_t> holdSeconds,
                                           std::optional<int32_t> renameAndDelete) {
  if (holdSeconds) holdSeconds_ = *holdSeconds == 0 ? kDefaultHoldSeconds : *holdSeconds;
  if (renameAndDelete) renameAndDelete_ = *renameAndDelete;
}

void CEventPipeline::ProcessEvent(TmpEventNode node) {
  node.path = platform::text::TrimWhite(node.path);
  if (node.path.empty()) return;

  if (node.eventTime == 0) {
    node.eventTime = CurrentFileTime();
    WriteAgentLog("Event without a time from the filer; the agent's clock is used: " + node.path);
  }

  const std::string client = node.clientUnknown ? std::string("<Unknown>") : node.clientHost;

  if (node.daclChange == 1 || node.ownerChange == 1) {
    // Without the filer's services the object cannot be reached: the change
    // cannot be coded and is dropped, as for an unreachable object.
    if (!services_.objects || !services_.dacls || !services_.accounts) return;
    CPermissionChangeCoder coder(*services_.objects, *services_.dacls, *services_.accounts,
                                 timings_.daclSettleDelay);
    if (node.daclChange == 1 && !coder.CodePermissionChange(node)) return;
    if (node.ownerChange == 1 && !coder.CodeOwnerChange(node)) return;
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
    const std::string_view last = cut == std::string::npos ? std::string_view(node.path)
                                                           : std::string_view(node.path).substr(cut + 1);
    work.isFile = last.find('.') != std::string_view::npos ? 1 : 0;
  }
  work.result = node.result;
  work.processName = std::move(node.processName);
  work.path = std::move(node.path);
  work.newPath = std::move(node.newPath);
  work.userName = std::move(node.userName);
  work.clientHost = client;
  work.securityText = std::move(node.securityText);
  work.securityText2 = std::move(node.securityText2);

  SaveOfficeRename(work, renameAndDelete_.load(), savedOfficeRename_);
  FinalStage(work);
}

void CEventPipeline::FinalStage(ST_EVENT_WORK& work) {
  ST_EVENT_INFO r;
  r.eventTime = FileTimeToLocalDateTime(work.eventTime);
  r.result = work.result;
  r.userName = work.userName;
  r.processName = work.processName;
  r.clientHost = work.clientHost;
  r.path = work.path;
  r.isFolder = work.isFile ? 0 : 1;
  r.operation = work.operation;
  if (r.operation == kRename) {
    r.newPath = work.newPath;
    if (!platform::text::EqualsNoCaseAscii(FolderPart(r.path), FolderPart(r.newPath))) r.operation = kMove;
  }

  const std::shared_ptr<const CCompiledRuleSet> rules = compiledRules_.load();
  const RuleVerdict verdict = rules->Evaluate(r, CurrentLocalSecondsOfDay(), ruleScratch_);
  std::lock_guard<std::mutex> guard(lock_);
  if (!verdict.kept) return;
  if (verdict.scope != RuleScope::kNone && !ApplyFileFilters(r, verdict.scope, savedOfficeRename_, tempPrefixes_))
    return;
  if (IsDuplicateEvent(queue_, r, holdSeconds_, timings_.copyDuplicateWindow)) return;

  if (CPendingReads::IsPendingOperation(r.operation)) {
    pendingReads_.Park(r, verdict.ruleId);
    return;
  }

  ST_EVENT_NODE node;
  node.eventTime = r.eventTime;
  node.userName = std::move(r.userName);
  node.isFolder = r.isFolder;
  node.path = std::move(r.path);
  node.newPath = std::move(r.newPath);
  node.operation = r.operation;
  node.result = r.result;
  node.isShared = verdict.scope == RuleScope::kAllButShared ? 0 : 1;
  node.processName = std::move(r.processName);
  node.clientHost = std::move(r.clientHost);
  node.ruleId = verdict.ruleId;
  if (node.operation == kSecurityPermissions || node.operation == kSecurityOwner)
    node.securityText = work.securityText;
  queue_.push_back(std::move(node));
}
