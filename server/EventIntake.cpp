/*
 * Checks who sent a batch, stores its events in the audit database and keeps what could not be
 * stored in the saved file for another try. ProcessEventBatch settles whether the file was stored
 * before, tries the whole batch as one set and falls back to storing event by event. The batch's
 * key is committed together with the events, the remainder file is prepared before the commit, and
 * ids reach the shared caches and events the alert sink only after it. StoreInTurn keeps the
 * incoming batches of one host in order, and a fully stored batch triggers a replay of that host's
 * saved ones.
 */
#include "server/EventIntake.h"

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "auditdb/OdbcConnection.h"
#include "server/AlertSink.h"
#include "auditdb/AuditDbAccess.h"
#include "server/AuditDbSettingsCache.h"
#include "server/DuplicateFilter.h"
#include "server/EventSetStore.h"
#include "server/SavedBatchStore.h"
#include "server/StoredBatchKeys.h"
#include "server/ServerErrorLog.h"
#include "server/ServerPaths.h"
#include "common/ServerSideFiles.h"
#include "server/SettingDBManagement.h"

namespace {

// Every event is inserted under this savepoint, released when it is stored.
constexpr const char* kSavepoint = "SAVEPOINT varnel_event";
// Rolling back to a savepoint leaves it in place, which lets StoreEvents retry an event without
// setting a new one; only the release removes it.
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT varnel_event";
constexpr const char* kReleaseSavepoint = "RELEASE SAVEPOINT varnel_event";

// A batch whose transaction lost a deadlock or a serialization conflict is
// rolled back as a whole and tried again, at most this often, after a short
// random pause; then it is set aside.
constexpr int kMaxBatchAttempts = 5;

// Only a rolled-back transaction frees the locks the conflict was about:
// PostgreSQL cancels the failed statement alone.
bool IsTransactionConflict(const std::string& state) { return state == "40P01" || state == "40001"; }

// The upper bound grows with the attempt: 20 to 100 ms after the first, 20 to 400 ms after the
// fourth. The randomness keeps two conflicting batches from meeting again in step.
void PauseBeforeRetry(int attempt) {
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> ms(20, 100 * attempt);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

std::string Unquoted(const std::string& time) {
  std::string out;
  for (char c : time) {
    if (c != '\'') out += c;
  }
  return out;
}

// Inner quotes are doubled as in an SQL literal, so a'b is logged as 'a''b'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The call as it was tried, for the error log.
std::string DescribeInsert(const EventNode& node) {
  return "InsertEventInfo(" + Quoted(Unquoted(node.time)) + ", " + std::to_string(node.hostId) + ", " +
         std::to_string(node.processId) + ", " + std::to_string(node.clientHostId) + ", " +
         std::to_string(node.userId) + ", " + Quoted(node.path) + ", " + Quoted(node.parentPath) + ", " +
         Quoted(node.renamePath) + ", " + Quoted(node.eventCode) + ", " + Quoted(node.status) + ", " +
         Quoted(node.security) + ")";
}

StoredEvent ToStoredEvent(const EventNode& node, const std::string& host, const std::string& address) {
  StoredEvent e;
  e.fileServer = host;
  e.fileServerAddress = address;
  e.user = node.user;
  e.process = node.process;
  e.clientHost = node.clientHost;
  e.path = node.path;
  e.parentPath = node.parentPath;
  e.renamePath = node.renamePath;
  e.eventCode = node.eventCode;
  e.status = node.status;
  e.ruleId = node.ruleId;
  e.time = node.time;
  e.security = node.security;
  e.folderFlag = node.folderFlag;
  return e;
}

}  // namespace

// What the helpers need while one batch is stored. It holds references only, so the connection,
// the overlay and the host strings must outlive it. Ids found for this batch collect in the
// overlay and stay out of the shared caches until the commit.
struct CEventIntake::Lookup {
  CAuditDbAccess& access;
  OdbcConnection& connection;
  IdentityOverlay& overlay;
  const std::string& host;
  const std::string& address;
  std::string firstError;  // of the batch's first failed lookup
};

CEventIntake::CEventIntake(const ServerTimings& timings, CServerErrorLog& log, CAuditDbSettingsCache& dbSettings,
                           CIdentityCaches& caches, CSavedBatchStore& store)
    : timings_(timings),
      log_(log),
      dbSettings_(dbSettings),
      caches_(caches),
      store_(store),
      settingsPath_(server_paths::SettingsDatabasePath()),
      dbErrorStatePath_(server_paths::DbErrorStatePath()) {}

// Accepts a batch only if the sender is known under its host name or its address and the peer
// address also belongs to it. An unreadable settings database gets a verdict of its own, because
// it says nothing about the sender.
CEventIntake::SenderVerdict CEventIntake::CheckSender(const std::string& host, const std::string& address,
                                                      const std::string& domain, const std::string& peer) {
  const SenderField sender = ParseSenderField(domain);
  CSettingDBManagement settings;
  settings.OpenDatabase(settingsPath_);
  using Check = CSettingDBManagement::HostCheck;
  const bool agentHere = IsAgentOnThisMachine(sender, peer, facts_);
  Check check = settings.CheckAgentHost(host, sender.agentName, sender.agentAddress, agentHere);
  if (check != Check::kKnown) {
    const Check second = settings.CheckAgentHost(address, sender.agentName, sender.agentAddress, agentHere);
    // A refusal needs a clear "unknown" for both names. If the host check was unreadable and the
    // address check says unknown, the result stays unreadable; if either check says known, the
    // sender is known.
    if (second == Check::kKnown || check == Check::kUnknown) check = second;
  }
  const std::string who = host + "(" + sender.agentName + ")";
  if (check == Check::kUnreadable) {
    log_.WriteErrorLog("Settings database not readable; batch of " + who + " from " + peer +
                       " not acknowledged: " + settings.GetErrorText());
    return SenderVerdict::kUnreadable;
  }
  if (check == Check::kUnknown) {
    log_.WriteErrorLog("Not Valied Agent " + who + " from " + peer);
    return SenderVerdict::kRefused;
  }
  if (!IsPeerOfSender(peer, host, address, sender, facts_)) {
    log_.WriteErrorLog("Not Valied Agent " + who + " from " + peer + ": not an address of the agent");
    return SenderVerdict::kRefused;
  }
  return SenderVerdict::kAccepted;
}

// Looks in the batch's overlay, then in the shared caches, then asks the database. With
// bypassCaches both memories are skipped, which a retry needs when the remembered id itself may be
// wrong. The parameter second is used only for the host and client host kinds.
std::optional<int32_t> CEventIntake::LookupIdentity(Lookup& lookup, IdentityKind kind, const std::string& second,
                                                    const std::string& name, bool bypassCaches) {
  // Only a file server's id is its own; the other names are shared by all.
  const IdentityKey key{kind == IdentityKind::kHost ? lookup.host : std::string(), name};
  if (!bypassCaches) {
    if (auto id = lookup.overlay.Find(kind, key)) return id;
    if (auto id = caches_.Find(kind, key)) return id;
  }
  int id = -1;
  bool ok = false;
  switch (kind) {
    case IdentityKind::kUser:
      ok = lookup.access.GetUserId(&lookup.connection, name, id);
      break;
    case IdentityKind::kProcess:
      ok = lookup.access.GetProcessId(&lookup.connection, name, id);
      break;
    case IdentityKind::kHost:
      ok = lookup.access.GetHostId(&lookup.connection, lookup.host, second, name, id);
      break;
    case IdentityKind::kClientHost:
      ok = lookup.access.GetClientHostId(&lookup.connection, second, name, "", id);
      break;
  }
  if (!ok || id <= 0) {
    // Only the first error is kept, since later lookups may fail merely as a consequence of it.
    if (lookup.firstError.empty()) lookup.firstError = lookup.access.GetErrorText();
    return std::nullopt;
  }
  // The id may come from a transaction that is still open, so it goes into the overlay, which can
  // be rolled back, and not into the shared caches.
  lookup.overlay.Insert(kind, key, id);
  return id;
}

// All four names are looked up even if an early one fails. A missing id is left as 0, and the node
// may be stored only when the result is true.
bool CEventIntake::ResolveIdentities(Lookup& lookup, EventNode& node, bool bypassCaches) {
  auto host = LookupIdentity(lookup, IdentityKind::kHost, lookup.address, lookup.address, bypassCaches);
  auto client = LookupIdentity(lookup, IdentityKind::kClientHost, node.clientHost, node.clientHost, bypassCaches);
  auto user = LookupIdentity(lookup, IdentityKind::kUser, lookup.address, node.user, bypassCaches);
  auto process = LookupIdentity(lookup, IdentityKind::kProcess, lookup.address, node.process, bypassCaches);
  node.hostId = host.value_or(0);
  node.clientHostId = client.value_or(0);
  node.userId = user.value_or(0);
  node.processId = process.value_or(0);
  return host && client && user && process;
}

bool CEventIntake::InsertEvent(Lookup& lookup, const EventNode& node) {
  return lookup.access.InsertEventInfo(&lookup.connection, Unquoted(node.time), node.hostId, node.processId,
                                       node.clientHostId, node.userId, node.path, node.parentPath,
                                       node.renamePath, node.eventCode, node.status, node.security);
}

void CEventIntake::AddPaths(Lookup& lookup, const BatchMap& batch) {
  // In the order InsertEventInfo looks them up: the parent path (with no
  // parent of its own), then the path under it. A failure here is left to
  // the insert, which looks the path up itself.
  std::map<std::string, int> ids;  // 0: not found
  // Each distinct path is asked for once per batch, failures included: the entry is made with 0
  // before the lookup and stays 0 if that fails. A hundred files in one folder therefore cost one
  // parent lookup.
  const auto idOf = [&](const std::string& path, int parentId) {
    auto [it, added] = ids.emplace(path, 0);
    int id = 0;
    if (added && lookup.access.GetPathId(&lookup.connection, path, parentId, id)) it->second = id;
    return it->second;
  };
  for (const auto& [key, node] : batch) {
    const int parentId = idOf(node.parentPath, 0);
    // Without a parent id the path is not added here, as it would be filed under no parent.
    if (parentId > 0) idOf(node.path, parentId);
  }
}

// Stores each event under its own savepoint inside the caller's open transaction, so one bad event
// costs only itself. Returns false on a transaction conflict; the caller must then roll everything
// back, and failed and stored are only partly filled.
bool CEventIntake::StoreEvents(Lookup& lookup, BatchMap& batch, std::vector<EventNode>& failed,
                               std::vector<const EventNode*>& stored) {
  for (auto& [path, node] : batch) {
    const IdentityOverlay::Mark mark = lookup.overlay.CurrentMark();
    bool ok = lookup.connection.Execute(kSavepoint) && InsertEvent(lookup, node);
    if (!ok) {
      // Tested before the savepoint is used, because going back to it would keep the locks taken
      // earlier in the transaction.
      if (IsTransactionConflict(lookup.access.GetErrorState())) return false;
      // Stale identities (a recreated database) are the usual cause: look
      // them up afresh and try once more under the same savepoint.
      lookup.connection.Execute(kRollbackToSavepoint);
      caches_.Clear();
      ok = ResolveIdentities(lookup, node, true) && InsertEvent(lookup, node);
      if (!ok) {
        if (IsTransactionConflict(lookup.access.GetErrorState())) return false;
        lookup.connection.Execute(kRollbackToSavepoint);
        lookup.connection.Execute(kReleaseSavepoint);
        // The ids looked up for this event may belong to rows that the savepoint rollback has just
        // undone.
        lookup.overlay.RollbackTo(mark);
        log_.WriteErrorLog("SQL Error  " + lookup.access.GetErrorText());
        log_.WriteErrorLog("SQL Query  " + DescribeInsert(node));
        failed.push_back(node);
        continue;
      }
    }
    lookup.connection.Execute(kReleaseSavepoint);
    // The pointer refers to the node inside batch, so batch must not be changed or cleared while
    // stored is in use.
    stored.push_back(&node);
  }
  return true;
}

// Stores the whole batch with a few set statements. On kStored the transaction is still open and
// the caller must commit it or roll it back; on every other outcome batch is empty and no event is
// stored.
CEventIntake::SetOutcome CEventIntake::StoreAsSet(Lookup& lookup, const std::vector<EventNode>& events,
                                                  BatchMap& batch, std::vector<const EventNode*>& stored) {
  const std::optional<int32_t> hostId =
      LookupIdentity(lookup, IdentityKind::kHost, lookup.address, lookup.address, false);
  if (!hostId) return SetOutcome::kFallback;
  CEventSetStore set(lookup.connection);
  std::vector<EventNode> staged = events;  // the fallback starts from the records again
  if (!set.StageAndResolveNames(staged)) {
    log_.WriteErrorLog("Batch of " + lookup.host + " stored event by event: " + set.GetErrorText());
    return SetOutcome::kFallback;
  }
  // Positions in the staged vector, by record index (ascending).
  std::vector<size_t> indexes;
  indexes.reserve(staged.size());
  for (EventNode& node : staged) {
    node.hostId = *hostId;
    indexes.push_back(node.index);
  }
  const int32_t hold = HoldTime();
  // The duplicate filter compares ids, so it can run only after the names are resolved. It moves
  // the nodes out of staged; the indexes were copied beforehand for that reason.
  for (EventNode& node : staged) AddEventIfNotDuplicate(batch, std::move(node), hold);
  std::vector<size_t> positions;
  positions.reserve(batch.size());
  for (const auto& [key, node] : batch) {
    // An index is not a position once a record was skipped: with indexes 0 and 2, the node with
    // index 2 is at position 1. The search relies on the indexes being ascending.
    positions.push_back(static_cast<size_t>(std::lower_bound(indexes.begin(), indexes.end(), node.index) -
                                            indexes.begin()));
  }
  if (!set.SelectForStore(positions)) {
    log_.WriteErrorLog("Batch of " + lookup.host + " stored event by event: " + set.GetErrorText());
    batch.clear();
    return SetOutcome::kFallback;
  }
  for (int attempt = 1;; ++attempt) {
    if (!lookup.connection.BeginTransaction()) {
      batch.clear();
      return SetOutcome::kFallback;
    }
    if (set.InsertSelected(*hostId, batch.size())) {
      stored.reserve(batch.size());
      for (const auto& [key, node] : batch) stored.push_back(&node);
      return SetOutcome::kStored;
    }
    lookup.connection.Rollback();
    if (!IsTransactionConflict(set.GetErrorState())) {
      // A bad event (an unreadable time, a text the database refuses) or
      // stale cached ids: the event-by-event road finds which.
      log_.WriteErrorLog("Batch of " + lookup.host + " stored event by event: " + set.GetErrorText());
      batch.clear();
      return SetOutcome::kFallback;
    }
    // Storing event by event would not avoid the competing transaction, so the batch is set aside
    // instead of falling back.
    if (attempt == kMaxBatchAttempts) {
      log_.WriteErrorLog("SQL Error  " + set.GetErrorText());
      log_.WriteErrorLog("Batch of " + lookup.host + " not stored: its transaction conflicted " +
                         std::to_string(attempt) + " times");
      batch.clear();
      return SetOutcome::kConflicted;
    }
    PauseBeforeRetry(attempt);
  }
}

// The slower road, which can single out the events that fail. A result of true with conflict false
// leaves the transaction open for the caller; with conflict true it has been rolled back and
// stored is empty. False means that no transaction could be started.
bool CEventIntake::StoreEventByEvent(Lookup& lookup, std::vector<EventNode>& events, BatchMap& batch,
                                     std::vector<EventNode>& failed, std::vector<const EventNode*>& stored,
                                     bool& conflict) {
  // Names the database has not seen are added here, each in a short
  // transaction of its own (the id procedures only add what is missing), so
  // that the batch's transaction finds every row and holds no lock another
  // batch adding the same names would wait for.
  std::vector<EventNode> unresolved;  // not stored: kept for another try
  BatchMap resolved;
  const int32_t hold = HoldTime();
  for (EventNode& node : events) {
    if (!ResolveIdentities(lookup, node, false)) {
      // Counted as failed from the start of every attempt, so these events end up in the
      // remainder.
      unresolved.push_back(std::move(node));
      continue;
    }
    AddEventIfNotDuplicate(resolved, std::move(node), hold);
  }
  AddPaths(lookup, resolved);
  const IdentityOverlay::Mark resolvedMark = lookup.overlay.CurrentMark();

  for (int attempt = 1;; ++attempt) {
    // Each attempt starts from the same state. stored is emptied before batch is replaced, because
    // its pointers refer to nodes of the old batch.
    failed = unresolved;
    stored.clear();
    batch = resolved;  // without ids looked up again in a rolled-back try
    if (!lookup.connection.BeginTransaction()) {
      log_.WriteErrorLog("SQL Error  " + lookup.connection.GetErrorText());
      return false;
    }
    conflict = !StoreEvents(lookup, batch, failed, stored);
    if (!conflict) break;
    lookup.connection.Rollback();
    // Ids found before the transaction remain valid and are kept; those added during the attempt
    // are forgotten with its rows.
    lookup.overlay.RollbackTo(resolvedMark);
    if (attempt == kMaxBatchAttempts) {
      log_.WriteErrorLog("SQL Error  " + lookup.access.GetErrorText());
      log_.WriteErrorLog("Batch of " + lookup.host + " not stored: its transaction conflicted " +
                         std::to_string(attempt) + " times");
      stored.clear();
      break;
    }
    PauseBeforeRetry(attempt);
  }
  return true;
}

// The last step for a saved file, reached once on each way out of ProcessEventBatch: removes the
// file if nothing is left to store, gives up the claim and records the database state for this
// sender.
void CEventIntake::Finish(const std::string& host, const std::string& address, const std::string& savedPath,
                          bool keptAside) {
  if (!keptAside) {
    std::string error;
    // Removed before the release, so that a replay cannot claim a batch that is already stored.
    if (!store_.Discard(savedPath, error)) log_.WriteErrorLog("Stored batch file not removed: " + error);
  }
  store_.Release(savedPath);
  WriteDbErrorState(dbErrorStatePath_, host, address, keptAside ? kDbStateShow : kDbStateClose);
}

// Stores one batch that is also on disk at savedPath, which must be claimed by the caller. Returns
// true only if nothing remains for another try; StoreInTurn takes that as the sign that replaying
// older files is worthwhile.
bool CEventIntake::ProcessEventBatch(const std::string& host, const std::string& address, const std::string& domain,
                                     std::string_view payload, const std::string& savedPath) {
  AuditDbSettingsRecord settings;
  if (!dbSettings_.GetAuditDbSettings(host, address, settings)) {
    log_.WriteErrorLog("GetSqlInformation Failed " + host);
    Finish(host, address, savedPath, true);
    return false;
  }
  std::string connectError;
  std::unique_ptr<CAuditDbConnectionPool::Pooled> pooled = connections_.Take(settings, connectError);
  if (!pooled) {
    log_.WriteErrorLog("Connection Failed " + host);
    log_.WriteErrorLog("Error Message " + connectError);
    Finish(host, address, savedPath, true);
    return false;
  }
  CAuditDbAccess& access = pooled->access;
  OdbcConnection& connection = pooled->connection;
  // A file that outlived the commit of its batch (the server died before
  // removing it) is only settled, never stored again.
  const std::string database = settings.server + "|" + settings.database;
  {
    bool remainderLeft = false;
    std::string error;
    // Must come before any insert: a file whose batch is already committed would otherwise be
    // stored twice. If that cannot be determined, the file is kept and nothing is inserted.
    switch (batchKeys_.Settle(connection, database, store_, savedPath, remainderLeft, error)) {
      case CStoredBatchKeys::Settled::kStore:
        break;
      case CStoredBatchKeys::Settled::kStoredBefore:
        connections_.Give(std::move(pooled));
        Finish(host, address, savedPath, remainderLeft);
        return !remainderLeft;
      case CStoredBatchKeys::Settled::kUnknown:
        log_.WriteErrorLog("SQL Error  " + error);
        connections_.Give(std::move(pooled));
        Finish(host, address, savedPath, true);
        return false;
    }
  }
  BatchParseResult parsed = ParseEventBatch(payload);
  if (parsed.skippedRecords > 0) {
    log_.WriteErrorLog(std::to_string(parsed.skippedRecords) + " records longer than " +
                       std::to_string(kBatchRecordMaxUnits) + " characters skipped in a batch of " + host);
  }

  IdentityOverlay overlay;
  Lookup lookup{access, connection, overlay, host, address, {}};
  std::vector<EventNode> failed;
  std::vector<const EventNode*> stored;
  BatchMap batch;
  bool conflict = false;
  // An empty batch takes the fallback as well, stores nothing there and has its file removed at
  // the end.
  switch (storeAsSet_ && !parsed.events.empty() ? StoreAsSet(lookup, parsed.events, batch, stored)
                                                : SetOutcome::kFallback) {
    case SetOutcome::kStored:
      ++setBatches_;
      break;
    case SetOutcome::kConflicted:
      conflict = true;
      break;
    case SetOutcome::kFallback:
      // Ids gathered by the set attempt may be stale or rolled back, so the second road begins
      // with none of them.
      overlay.Clear();
      batch.clear();
      if (!parsed.events.empty()) ++eventByEventBatches_;
      // On failure pooled is not given back, so a connection that cannot start a transaction does
      // not return to the idle list.
      if (!StoreEventByEvent(lookup, parsed.events, batch, failed, stored, conflict)) {
        Finish(host, address, savedPath, true);
        return false;
      }
      break;
  }
  if (!lookup.firstError.empty() && !failed.empty()) {
    log_.WriteErrorLog("SQL Error  " + lookup.firstError);
  }

  // A conflict keeps the whole batch, whereas failed events keep only themselves.
  bool keptAside = conflict || !failed.empty();
  if (stored.empty()) {
    // Nothing stored: the saved file stays as it is.
    connection.Rollback();
  } else {
    std::string pending;
    // Unresolved events come first in failed and the others follow in path order; sorting by index
    // restores the order of arrival for the next try.
    std::sort(failed.begin(), failed.end(),
              [](const EventNode& a, const EventNode& b) { return a.index < b.index; });
    if (keptAside) {
      SavedBatch remainder{address, domain, {}};
      // Written with every value in full, since a repeat mark could refer to a record that is not
      // part of the remainder.
      for (const EventNode& node : failed) remainder.payload += EncodeEventRecord(node);
      if (platform::Result r = store_.PrepareReplacement(savedPath, remainder, pending); !r) {
        // Without its remainder on disk the batch is not committed: the whole
        // file stays and nothing is stored twice.
        log_.WriteErrorLog("Saved batch of " + host + " cannot be rewritten: " + r.error());
        connection.Rollback();
        stored.clear();
      }
    }
    if (!stored.empty()) {
      // From here the remainder, if there is one, is on disk, so committing cannot lose the failed
      // events.
      if (beforeCommit_) beforeCommit_();
      // The batch's key goes in with its events: the last statement before
      // the commit.
      std::string keyError;
      // In the same transaction, so that key and events are either both present or both absent,
      // which is what Settle relies on after a crash.
      if (!batchKeys_.Record(connection, database, savedPath, keyError)) {
        log_.WriteErrorLog("SQL Error  " + keyError);
        connection.Rollback();
        // The events were certainly not stored, so the original file is still the right one and
        // the prepared remainder would be wrong.
        if (!pending.empty()) store_.DropReplacement(pending);
        stored.clear();
        keptAside = true;
      } else if (!connection.Commit()) {
        log_.WriteErrorLog("SQL Error  " + connection.GetErrorText());
        // The remainder stays: whether the commit went through is told by
        // the batch's key when the file is taken again.
        stored.clear();
        keptAside = true;
      } else {
        if (afterCommit_) afterCommit_();
        // The rows behind these ids are now permanent, so other batches may use them.
        overlay.PublishTo(caches_);
        if (!pending.empty()) {
          std::string newPath;
          if (platform::Result r = store_.InstallReplacement(pending, savedPath, newPath); !r) {
            log_.WriteErrorLog("Saved batch of " + host + " not cut to its unstored events: " + r.error());
          }
        }
        batchKeys_.PruneIfDue(connection, database);
      }
    }
  }
  // Given back before the file work and the alerts, so that another batch can use the connection
  // meanwhile. Give also rolls back a transaction left open by a failed commit.
  connections_.Give(std::move(pooled));
  if (keptAside) {
    // An empty stored list means that the whole file stays, so all parsed events are counted and
    // not just the failed ones.
    log_.WriteErrorLog(std::to_string(stored.empty() ? parsed.events.size() : failed.size()) + " events of " +
                       host + " kept for another try");
  }
  Finish(host, address, savedPath, keptAside);

  if (!stored.empty()) {
    // Only committed events are reported. The sink receives copies, as the nodes end with this
    // call.
    if (AlertSink* sink = sink_.load()) {
      std::vector<StoredEvent> events;
      events.reserve(stored.size());
      for (const EventNode* node : stored) events.push_back(ToStoredEvent(*node, host, address));
      sink->OnEventsStored(events);
    }
  }
  return !keptAside;
}

// An entry for host in turns_ means that some thread is working on that host. The first caller
// processes its own batch and then those queued meanwhile; a later caller leaves its batch in the
// queue and returns at once, before it is stored.
void CEventIntake::StoreInTurn(const std::string& host, const std::string& address, const std::string& domain,
                              std::string payload, const std::string& savedPath) {
  {
    std::lock_guard<std::mutex> lock(turnsMutex_);
    auto [it, first] = turns_.try_emplace(host);
    if (!first) {
      it->second.push_back({address, domain, std::move(payload), savedPath});
      return;
    }
  }
  QueuedBatch batch{address, domain, std::move(payload), savedPath};
  for (;;) {
    // After a batch that left something behind, the older files are not tried, as they would
    // probably meet the same obstacle.
    if (ProcessEventBatch(host, batch.address, batch.domain, batch.payload, batch.savedPath)) {
      ReplaySavedBatches(host);
    }
    std::lock_guard<std::mutex> lock(turnsMutex_);
    auto it = turns_.find(host);
    // The check and the erase share one lock, so no batch can be queued to an entry that nobody
    // will serve again. An empty queue alone is not enough: the entry must go, or later callers
    // would wait for a worker that has left.
    if (it->second.empty()) {
      turns_.erase(it);
      return;
    }
    batch = std::move(it->second.front());
    it->second.pop_front();
  }
}

// Gives each saved file of host one try. pendingMutex_ lets one replay run at a time, for all
// hosts together, while the claim keeps out files that are being processed elsewhere.
void CEventIntake::ReplaySavedBatches(const std::string& host) {
  thread_local bool replaying = false;
  // A nested call on the same thread has to return here, since locking pendingMutex_ a second time
  // would deadlock.
  if (replaying) return;
  std::lock_guard<std::mutex> lock(pendingMutex_);
  replaying = true;
  for (const std::string& path : store_.List(host)) {
    if (!store_.Claim(path)) continue;
    std::string error;
    bool malformed = false;
    std::optional<SavedBatch> batch = CSavedBatchStore::Read(path, error, &malformed);
    if (!batch) {
      log_.WriteErrorLog("Saved batch skipped: " + error);
      if (malformed) store_.Ignore(path);  // reported once, left for a person to look at
      store_.Release(path);
      continue;
    }
    // The result is not needed: the call releases the claim in any case, and a batch that fails
    // again stays on disk without stopping the files after it.
    ProcessEventBatch(host, batch->address, batch->domain, batch->payload, path);
  }
  replaying = false;
}

void CEventIntake::ReplayAllSavedBatches() {
  for (const std::string& host : store_.HostsWithBatches()) ReplaySavedBatches(host);
  // Stored keys are what identifies a file that outlived its commit, so they may be pruned only
  // after the leftover files have had their turn.
  batchKeys_.AllowPruning();
}
