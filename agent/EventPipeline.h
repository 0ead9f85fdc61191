#pragma once
// The event pipeline's state and its steps from a screened operation to a
// queued event: permission and owner coding, rule evaluation, file filters,
// duplicate check, pending reads and the queue. Everything here that the
// flush, the upload, the rule reload and the stop share is guarded by one
// mutex, the agent lock; the caller of a *Locked member holds it.
//
// Only one worker calls ProcessEvent, so events are queued in arrival order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentTimings.h"
#include "agent/EventRecords.h"
#include "agent/PendingReads.h"
#include "agent/PermissionChangeCoder.h"
#include "agent/RuleEvaluation.h"
#include "agent/RulesSet.h"

namespace platform::security {
class AccountResolver;
class DaclReader;
class ObjectProbe;
}  // namespace platform::security

// Where the worker asks about the filer's objects and accounts.
struct FilerSecurityServices {
  platform::security::ObjectProbe* objects = nullptr;
  platform::security::DaclReader* dacls = nullptr;
  platform::security::AccountResolver* accounts = nullptr;
};

using EventQueue = std::deque<ST_EVENT_NODE>;

// Hold time when the settings give 0 or were never read.
inline constexpr int32_t kDefaultHoldSeconds = 10;

// True when `event` repeats a queued event within the window: same
// operation, result, path, process and new path (the user is not compared).
// Owner changes (11) never repeat. The walk goes from the newest node back
// and stops at a node without a valid time or user, or one more than the
// window older than the event.
bool IsDuplicateEvent(const EventQueue& queue, const ST_EVENT_INFO& event, int32_t holdSeconds,
                      std::chrono::seconds copyWindow);

class CEventPipeline {
 public:
  CEventPipeline(const AgentTimings& timings, FilerSecurityServices services, std::vector<std::string> tempPrefixes);
  CEventPipeline(const CEventPipeline&) = delete;
  CEventPipeline& operator=(const CEventPipeline&) = delete;

  std::mutex& AgentLock() { return lock_; }

  // Worker: one screened operation from hand-over to the queue or the
  // pending reads (or nowhere, when something drops it).
  void ProcessEvent(TmpEventNode node);

  // The rule set in force. The worker evaluates its compiled form outside
  // the lock; a new set is compiled before it replaces the old one, which
  // the worker may still be using for the event in hand.
  const CRulesSet& RuleSetLocked() const { return ruleSet_; }
  void SetRuleSetLocked(CRulesSet set);
  // The same, compiled by the caller (outside the lock).
  void SetRuleSetLocked(CRulesSet set, std::shared_ptr<const CCompiledRuleSet> compiled);

  // The queue, the pending reads and the hold time.
  EventQueue& QueueLocked() { return queue_; }
  CPendingReads& PendingReadsLocked() { return pendingReads_; }
  int32_t HoldSecondsLocked() const { return holdSeconds_; }
  // From "CommSett.txt": a hold time of 0 stands for 10. A value the file
  // lacks (nullopt) leaves the current one.
  void SetCommSettingsLocked(std::optional<int32_t> holdSeconds, std::optional<int32_t> renameAndDelete);
  int32_t RenameAndDelete() const { return renameAndDelete_.load(); }

 private:
  void FinalStage(ST_EVENT_WORK& work);

  AgentTimings timings_;
  FilerSecurityServices services_;
  std::vector<std::string> tempPrefixes_;  // fixed after construction

  std::mutex lock_;  // the agent lock
  CRulesSet ruleSet_;
  std::atomic<std::shared_ptr<const CCompiledRuleSet>> compiledRules_;
  EventQueue queue_;  // oldest first
  CPendingReads pendingReads_;
  int32_t holdSeconds_ = kDefaultHoldSeconds;
  std::atomic<int32_t> renameAndDelete_{0};

  // The worker's own.
  ST_EVENT_WORK savedOfficeRename_;
  RuleEventScratch ruleScratch_;
};
