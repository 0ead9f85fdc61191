#pragma once
// The event pipeline's state and its steps from a screened operation to a
// queued event: permission and owner coding, rule evaluation, file filters,
// duplicate check, pending reads and the queue. The queue, the pending reads
// and the hold time are guarded by one mutex, the agent lock; the caller of
// a *Locked member holds it.
//
// Only one worker calls ProcessEvent, so events are queued in arrival order.
// The worker evaluates the rules and the filters outside the lock (on the
// compiled rule set in force) and takes the lock only for the duplicate check
// and the queue or the pending reads.
//
// The flush merges the parked reads outside the lock: BeginMergeLocked takes
// them out; events the worker finishes meanwhile wait beside the queue,
// because their duplicate check must see the merged reads, as it did when the
// worker waited for the merge; FinishMergeLocked appends the survivors; the
// flush takes what is due for the spool; AdmitWaitingLocked lets the waiting
// events in, in their order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentTimings.h"
#include "agent/EventQueue.h"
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

using EventQueue = CEventQueue;

// Hold time when the settings give 0 or were never read.
inline constexpr int32_t kDefaultHoldSeconds = 10;

class CEventPipeline {
 public:
  CEventPipeline(const AgentTimings& timings, FilerSecurityServices services, std::vector<std::string> tempPrefixes);
  CEventPipeline(const CEventPipeline&) = delete;
  CEventPipeline& operator=(const CEventPipeline&) = delete;

  std::mutex& AgentLock() { return lock_; }

  // Worker: one screened operation from hand-over to the queue or the
  // pending reads (or nowhere, when something drops it).
  void ProcessEvent(TmpEventNode node);
  // Told the journal record of every operation that a check, a rule, a
  // filter or the duplicate check drops (the worker's thread, or the
  // flush's under the agent lock). `repeat`: the duplicate check dropped it,
  // a verdict the next start cannot give again once its original is in the
  // spool. Set before the worker starts.
  void SetDropSink(std::function<void(uint64_t journalSeq, bool repeat)> sink) { dropped_ = std::move(sink); }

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
  // The longest window of the duplicate check (the hold time or the copies').
  std::chrono::seconds LongestDuplicateWindowLocked() const;

  // The flush's merge (see above).
  ParkedReads BeginMergeLocked();
  void FinishMergeLocked(CPackedEvents merged);
  void AdmitWaitingLocked();

  // What the queue, the parked reads and the events waiting for a merge hold
  // in memory (estimated).
  size_t HeldBytesLocked() const;
  // Called by the worker, outside the lock, when the held bytes pass the
  // limit of the constants record; once, until the flush clears the request.
  void SetOverLimitHandler(std::function<void()> handler);
  // True when the worker asked since the last call.
  bool TakeOverLimitRequestLocked();

 private:
  // A kept event on its way to the duplicate check.
  struct Admission {
    ST_EVENT_INFO event;
    std::string ruleId;
    int32_t scope = 0;
    std::optional<std::string> securityText;
  };
  static size_t EstimatedBytes(const Admission& a);

  // False when the operation was dropped before the duplicate check.
  bool Screen(TmpEventNode node);
  bool FinalStage(ST_EVENT_WORK& work);
  void AdmitLocked(Admission&& a);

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
  bool merging_ = false;
  std::deque<Admission> waiting_;  // finished during a merge
  size_t waitingBytes_ = 0;
  std::function<void()> overLimit_;
  bool overLimitAsked_ = false;
  std::function<void(uint64_t, bool)> dropped_;

  // The worker's own.
  ST_EVENT_WORK savedOfficeRename_;
  RuleEventScratch ruleScratch_;
};
