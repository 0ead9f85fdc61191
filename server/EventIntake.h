#pragma once
// The event intake: stores the event batches of the agents in the audit
// database, exactly once each.
//
//  - Before the server acknowledges a batch, the sender is checked
//    (CheckSender) and the batch is saved (CSavedBatchStore).
//  - ProcessEventBatch stores it in one transaction. First as a set
//    (CEventSetStore): the events are staged in one statement, new names and
//    paths added before the transaction begins, repeated events dropped
//    (DuplicateFilter), and the rest inserted by one statement. When the set
//    fails, the batch is stored event by event to find the failing ones:
//    identities looked up (through the identity caches), each event inserted
//    under a savepoint of its own, with one retry on freshly looked-up
//    identities. A transaction that loses a deadlock is rolled back and the
//    batch tried again. After the
//    commit the saved file goes; the events that could not be stored stay in
//    it, alone, for another try, and dbErr.db says "SHOW" (else "CLOSE").
//    The stored events then go to the alert sink.
//  - Exactly once: the batch's key (its saved file's name) is recorded in
//    the same transaction (CStoredBatchKeys); a file taken again whose key
//    is recorded outlived its commit and is removed, not stored. The events
//    left aside go to a new saved file, with a key of their own.
//  - StoreInTurn stores the batches of one filer one after the other, in
//    the order they were handed in; different filers' batches side by side.
//  - Connections to the audit databases are kept between batches
//    (CAuditDbConnectionPool), one batch at a time on each.
//  - ReplaySavedBatches tries a host's saved batches again after one of its
//    batches was stored; ReplayAllSavedBatches does so for every host at
//    start-up, so nothing a stopped server had saved waits for new traffic.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/AuditDbConnectionPool.h"
#include "server/DuplicateFilter.h"
#include "server/EventBatch.h"
#include "server/IdentityCaches.h"
#include "server/SenderCheck.h"
#include "server/StoredBatchKeys.h"
#include "server/ServerTimings.h"

class AlertSink;
class CAuditDbAccess;
class CAuditDbSettingsCache;
class CSavedBatchStore;
class CServerErrorLog;
class OdbcConnection;

class CEventIntake {
 public:
  enum class SenderVerdict {
    kAccepted,   // a file server of the settings, from one of its addresses
    kRefused,    // logged; the batch is acknowledged and dropped
    kUnreadable  // the settings cannot be read: not acknowledged, the agent keeps it
  };

  CEventIntake(const ServerTimings& timings, CServerErrorLog& log, CAuditDbSettingsCache& dbSettings,
               CIdentityCaches& caches, CSavedBatchStore& store);
  CEventIntake(const CEventIntake&) = delete;
  CEventIntake& operator=(const CEventIntake&) = delete;

  // Set before the first batch; null: stored events go nowhere.
  void SetAlertSink(AlertSink* sink) { sink_.store(sink); }
  void SetAddressFacts(AddressFacts facts) { facts_ = std::move(facts); }
  // Paths of the settings database and dbErr.db (the program folder's by default).
  void SetSettingsDatabasePath(std::string path) { settingsPath_ = std::move(path); }
  void SetDbErrorStatePath(std::string path) { dbErrorStatePath_ = std::move(path); }

  // The hold time of the duplicate filter, in seconds.
  void SetHoldTime(int32_t seconds) { holdSeconds_.store(seconds); }
  int32_t HoldTime() const { return holdSeconds_.load(); }

  // host, address, domain: the three header texts; peer: the connection's
  // peer address. Refusals are logged with the peer address.
  SenderVerdict CheckSender(const std::string& host, const std::string& address, const std::string& domain,
                            const std::string& peer);

  // Stores a saved batch; savedPath is its file, marked busy by the caller
  // and released here. True when nothing is left set aside.
  bool ProcessEventBatch(const std::string& host, const std::string& address, const std::string& domain,
                         std::string_view payload, const std::string& savedPath);

  // Stores the batch after the filer's batches handed in before it, one at a
  // time per filer: batches of one filer share new folders and would wait
  // for each other's rows. The calling thread stores it at once when none of
  // the filer's is being stored, and then those handed in meanwhile; else
  // the batch is queued and the call returns. After each batch stored
  // whole, the filer's saved batches are replayed.
  void StoreInTurn(const std::string& host, const std::string& address, const std::string& domain,
                   std::string payload, const std::string& savedPath);

  // Tests only: run in the batch's open transaction just before its commit.
  void SetBeforeCommitHook(std::function<void()> hook) { beforeCommit_ = std::move(hook); }
  // Tests only: run right after a commit, before the saved file is removed.
  void SetAfterCommitHook(std::function<void()> hook) { afterCommit_ = std::move(hook); }
  // Tests only: false stores every batch event by event, as the fallback does.
  void SetStoreAsSet(bool asSet) { storeAsSet_ = asSet; }
  // Batches stored as a set, and those that went event by event.
  uint64_t BatchesStoredAsSet() const { return setBatches_.load(); }
  uint64_t BatchesStoredEventByEvent() const { return eventByEventBatches_.load(); }

  // Closes the audit-database connections kept unused longer than
  // databaseConnectionKeep (the frame's timer calls it).
  void CloseIdleConnections() { connections_.CloseExpired(); }

  // Under the pending-batch lock; a replay never starts another on its
  // thread.
  void ReplaySavedBatches(const std::string& host);
  void ReplayAllSavedBatches();

 private:
  struct Lookup;
  enum class SetOutcome {
    kStored,      // every event inserted; the transaction is open
    kConflicted,  // lost its transaction's conflicts every time; rolled back
    kFallback     // store event by event
  };
  SetOutcome StoreAsSet(Lookup& lookup, const std::vector<EventNode>& events, BatchMap& batch,
                        std::vector<const EventNode*>& stored);
  // The event-by-event road; false when no transaction could begin.
  bool StoreEventByEvent(Lookup& lookup, std::vector<EventNode>& events, BatchMap& batch,
                         std::vector<EventNode>& failed, std::vector<const EventNode*>& stored, bool& conflict);
  bool ResolveIdentities(Lookup& lookup, EventNode& node, bool bypassCaches);
  std::optional<int32_t> LookupIdentity(Lookup& lookup, IdentityKind kind, const std::string& second,
                                        const std::string& name, bool bypassCaches);
  bool InsertEvent(Lookup& lookup, const EventNode& node);
  // Adds the batch's paths and parent paths the database lacks, each
  // committed on its own, before the batch's transaction.
  void AddPaths(Lookup& lookup, const BatchMap& batch);
  // Inserts the events under their savepoints in the open transaction: the
  // stored ones go to stored, the others to failed. False on a deadlock or
  // serialization failure: the transaction must be rolled back as a whole.
  bool StoreEvents(Lookup& lookup, BatchMap& batch, std::vector<EventNode>& failed,
                   std::vector<const EventNode*>& stored);
  void Finish(const std::string& host, const std::string& address, const std::string& savedPath, bool keptAside);

  const ServerTimings timings_;
  CServerErrorLog& log_;
  CAuditDbSettingsCache& dbSettings_;
  CIdentityCaches& caches_;
  CSavedBatchStore& store_;
  std::atomic<AlertSink*> sink_{nullptr};
  AddressFacts facts_ = AddressFacts::System();
  std::string settingsPath_;
  std::string dbErrorStatePath_;
  std::atomic<int32_t> holdSeconds_{10};
  std::mutex pendingMutex_;  // the pending-batch lock: replays of saved batches
  struct QueuedBatch {
    std::string address;
    std::string domain;
    std::string payload;
    std::string savedPath;
  };
  std::mutex turnsMutex_;
  // Per filer being stored: the batches handed in meanwhile, in order.
  std::map<std::string, std::deque<QueuedBatch>> turns_;
  std::function<void()> beforeCommit_;
  std::function<void()> afterCommit_;
  CStoredBatchKeys batchKeys_{timings_, log_};
  CAuditDbConnectionPool connections_{timings_.databaseConnectionKeep, timings_.maxConnections,
                                      timings_.databaseLoginTimeoutSeconds, timings_.databaseQueryTimeoutSeconds};
  bool storeAsSet_ = true;
  std::atomic<uint64_t> setBatches_{0};
  std::atomic<uint64_t> eventByEventBatches_{0};
};
