/*
 * Keeps a batch that was already committed to an audit database from being stored again when its
 * saved file turns up later. Settle looks up the file's key before storing and Record adds it; the
 * key is proof only if it commits together with the batch's rows. Both depend on Prepare, which
 * finds or creates the key table and remembers the outcome for each database. mutex_ guards that
 * memory, while makeMutex_ lets one thread at a time do the slow work. PruneIfDue removes old
 * keys.
 */
#include "server/StoredBatchKeys.h"

#include <sys/stat.h>

#include <optional>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/OdbcConnection.h"
#include "server/SavedBatchStore.h"
#include "server/ServerErrorLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// PostgreSQL's undefined_table: the table went (a database made anew).
constexpr const char* kUndefinedTable = "42P01";

// 1 there, 0 missing, -1 the catalogue could not be read.
int TableState(OdbcConnection& connection, std::string& error) {
  // Only an ordinary table in the current schema counts, not a view or a table of that name
  // elsewhere. The result of Fetch is passed on as the state.
  OdbcStatement query(connection);
  if (!query.Execute("SELECT 1 FROM pg_class WHERE relname = ? AND relkind = 'r' "
                     "AND relnamespace = current_schema()::regnamespace",
                     {SqlParam::Text(kStoredBatchTable)})) {
    error = query.GetErrorText();
    return -1;
  }
  const int fetched = query.Fetch();
  if (fetched < 0) error = query.GetErrorText();
  return fetched;
}

bool Exists(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling link counts as present; any failure counts as
  // absent.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

CStoredBatchKeys::CStoredBatchKeys(const ServerTimings& timings, CServerErrorLog& log)
    : timings_(timings), log_(log) {}

bool CStoredBatchKeys::Keeps(const std::string& database) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = databases_.find(database);
  return it != databases_.end() && it->second.keeps;
}

void CStoredBatchKeys::Forget(const std::string& database) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With the entry go its retry and prune times, so the next Prepare asks the catalogue at once.
  databases_.erase(database);
}

CStoredBatchKeys::Keeping CStoredBatchKeys::Prepare(OdbcConnection& connection, const std::string& database,
                                                    std::string& error) {
  // An empty result means the database has to be asked: it is not known yet, or an earlier "no"
  // has run out. mutex_ is held only for this lookup.
  const auto due = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = databases_.find(database);
    if (it == databases_.end()) return std::optional<Keeping>();
    if (it->second.keeps) return std::optional<Keeping>(Keeping::kYes);
    if (Clock::now() < it->second.nextTry) return std::optional<Keeping>(Keeping::kNo);
    return std::optional<Keeping>();
  };
  if (auto known = due()) return *known;
  // Held across the catalogue query and the schema step, while mutex_ stays free so that Keeps
  // does not wait for the database. The order is makeMutex_ first, then mutex_.
  std::lock_guard<std::mutex> making(makeMutex_);
  if (auto known = due()) return *known;  // another batch settled it meanwhile

  int state = TableState(connection, error);
  // Not remembered, so the next batch asks again.
  if (state < 0) return Keeping::kUnknown;
  if (state == 0) {
    // A database made before the table existed: the additions step adds it
    // (and whatever else of that step is missing).
    const platform::Result added = AuditDatabaseSchema::EnsureSchemaAdditions(connection);
    // The catalogue decides, not the result of the step, which may have created the table and
    // failed on something later.
    state = TableState(connection, error);
    if (state < 0) return Keeping::kUnknown;
    if (state == 1) {
      log_.WriteErrorLog("Stored-batch key table added to the audit database " + database +
                         (added ? std::string() : "; the rest of the additions step failed: " + added.error()));
    } else if (!added) {
      error = added.error();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  DatabaseState& entry = databases_[database];
  entry.keeps = state == 1;
  if (!entry.keeps) {
    // The "no" stands for one period, so a table that cannot be made costs one schema attempt and
    // one log line in that time rather than one for each batch.
    entry.nextTry = Clock::now() + timings_.storedBatchKeyPrunePeriod;
    log_.WriteErrorLog("Batches are stored without their keys in the audit database " + database +
                       ": a batch found again after a crash may be stored twice. " + error);
    return Keeping::kNo;
  }
  return Keeping::kYes;
}

CStoredBatchKeys::Settled CStoredBatchKeys::Settle(OdbcConnection& connection, const std::string& database,
                                                   CSavedBatchStore& store, const std::string& savedPath,
                                                   bool& remainderLeft, std::string& error) {
  remainderLeft = false;
  const std::string remainder = CSavedBatchStore::RemainderPath(savedPath);
  const Keeping keeping = Prepare(connection, database, error);
  if (keeping == Keeping::kUnknown) return Settled::kUnknown;
  bool stored = false;
  if (keeping == Keeping::kYes) {
    OdbcStatement query(connection);
    if (!query.Execute(std::string("SELECT 1 FROM ") + kStoredBatchTable + " WHERE batch_key = ?",
                       {SqlParam::Text(CSavedBatchStore::BatchKey(savedPath))})) {
      error = query.GetErrorText();
      // The remembered "yes" is wrong now; dropping it lets the next call create the table again.
      if (query.GetErrorState() == kUndefinedTable) Forget(database);
      return Settled::kUnknown;
    }
    const int fetched = query.Fetch();
    if (fetched < 0) {
      error = query.GetErrorText();
      return Settled::kUnknown;
    }
    stored = fetched == 1;
  }
  if (!stored) {
    // Prepared for a commit that did not happen (or cannot be told without
    // keys): the whole file is what stands.
    if (Exists(remainder)) store.DropReplacement(remainder);
    // Also reached when no keys are kept: storing a batch twice is preferred to losing it.
    return Settled::kStore;
  }
  if (Exists(remainder)) {
    std::string newPath;
    if (platform::Result r = store.InstallReplacement(remainder, savedPath, newPath); !r) {
      error = r.error();
      // Unless the remainder was renamed already, nothing has changed.
      if (newPath.empty()) return Settled::kUnknown;
    }
    // The saved file now holds only what the earlier commit left out, and the caller still has
    // that to deal with. error may be set here although the call succeeded.
    remainderLeft = true;
    return Settled::kStoredBefore;
  }
  // A failed removal is only logged: while the key is in the table, the file will be recognised
  // again.
  if (!store.Discard(savedPath, error)) log_.WriteErrorLog("Stored batch file not removed: " + error);
  return Settled::kStoredBefore;
}

bool CStoredBatchKeys::Record(OdbcConnection& connection, const std::string& database,
                              const std::string& savedPath, std::string& error) {
  // Without a key table there is nothing to write, and the batch may go ahead.
  if (!Keeps(database)) return true;
  OdbcStatement insert(connection);
  if (insert.Execute(std::string("INSERT INTO ") + kStoredBatchTable + " (batch_key) VALUES (?)",
                     {SqlParam::Text(CSavedBatchStore::BatchKey(savedPath))})) {
    return true;
  }
  error = insert.GetErrorText();
  // Looked for again with the next batch (and made again when missing).
  if (insert.GetErrorState() == kUndefinedTable) Forget(database);
  // PostgreSQL refuses further statements in a transaction after one has failed, so inside a
  // transaction the caller has to roll back.
  return false;
}

void CStoredBatchKeys::PruneIfDue(OdbcConnection& connection, const std::string& database) {
  if (!pruningAllowed_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = databases_.find(database);
    if (it == databases_.end() || !it->second.keeps || Clock::now() < it->second.nextPrune) return;
    // Moved on under the lock and before the delete, so that two threads do not prune the same
    // period and a failed delete waits for the next one.
    it->second.nextPrune = Clock::now() + timings_.storedBatchKeyPrunePeriod;
  }
  // The cast cuts fractions of a second off. The count multiplies a one-second interval in the
  // query, so 86400 removes keys older than one day by the database's clock. The retention must
  // outlast the time a saved file can wait, because Settle treats a file without a key as not
  // stored.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timings_.storedBatchKeyRetention);
  if (!connection.Execute(std::string("DELETE FROM ") + kStoredBatchTable +
                              " WHERE stored_at < now() - ? * interval '1 second'",
                          {SqlParam::BigInt(seconds.count())})) {
    log_.WriteErrorLog("Old stored-batch keys not pruned: " + connection.GetErrorText());
  }
}
