#pragma once
// Stores a batch's events as one set: the rows go to a temporary table in one
// statement (array parameters), the names the audit database lacks are added
// with one INSERT … ON CONFLICT DO NOTHING per table, and the events go into
// tblVarnelReportLogs with one INSERT … SELECT. The temporary table lives as
// long as the connection (kept between batches) and is emptied per batch.
// The rows are those InsertEventInfo stores event by event: names matched
// without regard to case, the first spelling of a new name kept, a new path
// pointing at the parent path of the event that named it first, a parent path
// added with no parent of its own, an empty path stored as "Unknown".
//
// Names are added in autocommit statements before the batch's transaction,
// each statement in the order of its names, so concurrent batches bringing
// the same new names wait for one another at most one statement long and
// never in a circle. The events insert runs in the caller's transaction.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/EventBatch.h"

class OdbcConnection;

class CEventSetStore {
 public:
  explicit CEventSetStore(OdbcConnection& connection) : connection_(connection) {}

  // Autocommit. Stages events (in their order), adds their missing users,
  // programs and client computers and sets each node's userId, processId
  // and clientHostId. False when any of it fails.
  bool StageAndResolveNames(std::vector<EventNode>& events);
  // Autocommit. The staged events to store, in the order given (each by its
  // position in the staged vector); adds their missing paths and parent paths.
  bool SelectForStore(const std::vector<size_t>& positions);
  // In the open transaction: inserts every selected event, in order, with
  // hostId. False (nothing counted as stored) unless all were inserted.
  bool InsertSelected(int32_t hostId, size_t expected);

  const std::string& GetErrorText() const { return error_; }
  // The SQLSTATE of the last failure; empty when it came from here.
  const std::string& GetErrorState() const { return errorState_; }

  // The temporary table's name (one per session, emptied for each batch).
  static constexpr const char* kStageTable = "varnel_batch_stage";

 private:
  // Runs an autocommit statement again after a deadlock or serialization
  // failure, a few times.
  bool ExecuteRetrying(const std::string& sql);
  bool QueryCount(const std::string& sql, const std::vector<std::string>& params, long long& count);
  bool AddPaths();
  bool Fail(const std::string& text, const std::string& state);

  OdbcConnection& connection_;
  std::string error_;
  std::string errorState_;
};

// A PostgreSQL array literal of texts: every element double-quoted, "\" and
// '"' escaped. Bound as a parameter, never spliced into a statement.
std::string TextArrayLiteral(const std::vector<std::string>& values);
