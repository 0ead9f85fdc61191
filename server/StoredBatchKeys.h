#pragma once
// The audit database's record of the saved batches whose events it holds
// (kStoredBatchTable): a batch's key (CSavedBatchStore::BatchKey) goes in
// with its events, in the batch's one transaction. A saved file that outlived
// the commit of its batch (the server died before removing it) is therefore
// recognised when it is taken again and never stored a second time.
//
// Per audit database, once per process, the table is looked for; where it is
// missing the schema's additions step runs, so databases made before it gain
// it. Where it cannot be had (a login that may not create tables) batches
// are stored as before, without keys, and that is logged; it is tried again
// after the prune period.
//
// Keys older than the retention of the constants record are pruned, at most
// once per prune period and database, and only after the start-up replay:
// the files an earlier run left are looked up before their keys can go.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "server/ServerTimings.h"

class CSavedBatchStore;
class CServerErrorLog;
class OdbcConnection;

class CStoredBatchKeys {
 public:
  enum class Settled {
    kStore,        // not stored before: store it
    kStoredBefore, // stored before: the file is gone (its remainder kept as a batch of its own)
    kUnknown       // the database could not be asked: keep the file for another try
  };

  CStoredBatchKeys(const ServerTimings& timings, CServerErrorLog& log);
  CStoredBatchKeys(const CStoredBatchKeys&) = delete;
  CStoredBatchKeys& operator=(const CStoredBatchKeys&) = delete;

  // Before a taken file's batch is stored, on its connection in autocommit.
  // database names the audit database ("server|database"). A remainder left
  // beside the file by a crash after the commit becomes a saved batch of its
  // own (remainderLeft); one left by a commit that did not happen is dropped.
  Settled Settle(OdbcConnection& connection, const std::string& database, CSavedBatchStore& store,
                 const std::string& savedPath, bool& remainderLeft, std::string& error);

  // In the batch's open transaction, as its last statement before the
  // commit. True when recorded, or when the database keeps no keys; false
  // with error: the transaction must not commit.
  bool Record(OdbcConnection& connection, const std::string& database, const std::string& savedPath,
              std::string& error);

  // After a commit, in autocommit: prunes the database's old keys when due.
  void PruneIfDue(OdbcConnection& connection, const std::string& database);
  // Called once the start-up replay is over.
  void AllowPruning() { pruningAllowed_ = true; }

 private:
  enum class Keeping { kYes, kNo, kUnknown };
  struct DatabaseState {
    bool keeps = false;
    std::chrono::steady_clock::time_point nextTry{};
    std::chrono::steady_clock::time_point nextPrune{};
  };
  // Looks for the table, making it when missing (at most once per period).
  Keeping Prepare(OdbcConnection& connection, const std::string& database, std::string& error);
  bool Keeps(const std::string& database);
  void Forget(const std::string& database);

  const ServerTimings timings_;
  CServerErrorLog& log_;
  std::mutex mutex_;  // databases_
  std::map<std::string, DatabaseState> databases_;
  std::mutex makeMutex_;  // one additions step at a time
  std::atomic<bool> pruningAllowed_{false};
};
