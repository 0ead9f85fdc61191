#include "auditdb/AuditDatabaseSchema.h"

#include <cstdio>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/TovikSettingsIntermediate.h"

using platform::Result;

namespace {

constexpr int kCurrentEventColumns = 12;
constexpr int kTypeInt = 9;

// Runs body in one transaction of the primary connection: committed when it
// succeeds, rolled back otherwise. The failure text also becomes db's.
Result InTransaction(CTovikODBCRecordSet& db, const std::function<Result()>& body) {
  if (!db.IsConnected() || !db.BeginTransaction()) return Result::Fail(db.GetLastErrorText());
  Result result = body();
  if (!result) {
    db.RollbackTransaction();
    db.SetLastErrorText(result.error());
    return result;
  }
  if (!db.CommitTransaction()) return Result::Fail(db.GetLastErrorText());
  return result;
}

Result Execute(CTovikODBCRecordSet& db, const std::string& sql) {
  if (!db.ExecuteSQL(sql)) return Result::Fail(db.GetLastErrorText());
  return Result::Ok();
}

bool IsPositiveNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::stol(text) > 0;
}

// Runs body in one transaction, then (once committed) the additions step,
// whose failure no longer undoes what was committed.
Result InTransactionThenIndexes(CTovikODBCRecordSet& db, const std::function<Result()>& body) {
  Result result = InTransaction(db, body);
  if (!result) return result;
  AuditDatabaseSchema::EnsureSchemaAdditionsBestEffort(db);
  return result;
}

struct ReportIndex {
  const char* name;
  const char* table;
  const char* definition;
};

// The keyset order of every report page, and the filters a report narrows by
// most, each followed by that order so a filtered page is one index range.
constexpr ReportIndex kReportIndexes[] = {
    {"ix_varnelreportlogs_keyset", "tblvarnelreportlogs", "(LOG_TIME_STAMP DESC, num DESC)"},
    {"ix_varnelreportlogs_host", "tblvarnelreportlogs", "(HOST_ID, LOG_TIME_STAMP DESC, num DESC)"},
    {"ix_varnelreportlogs_user", "tblvarnelreportlogs", "(USER_ID, LOG_TIME_STAMP DESC, num DESC)"},
    {"ix_varnelreportlogs_event", "tblvarnelreportlogs", "(EVENT_INFO, LOG_TIME_STAMP DESC, num DESC)"},
    // A folder or file filter resolves to a few path ids; without this a page
    // of a rare folder walks the keyset index until it has its rows.
    {"ix_varnelreportlogs_path", "tblvarnelreportlogs", "(PATH_ID, LOG_TIME_STAMP DESC, num DESC)"},
};
// Path masks ("*\\temp\\*") become ILIKE patterns with a leading wildcard,
// which only a trigram index serves. pg_trgm lives in a schema of its own so
// the audit schema's own routines stay what the programs list.
constexpr const char* kTrigramSchema = "varnel_ext";
constexpr ReportIndex kPathTrigramIndex = {"ix_varnelreportpath_trgm", "tblvarnelreportpath",
                                           "USING gin (PATH_NAME varnel_ext.gin_trgm_ops)"};
// The first version's plain time index: the keyset index serves its ranges.
constexpr const char* kSupersededIndex = "ix_varnelreportlogs_time";

// 1 valid, 0 present but invalid (an interrupted concurrent build), -1
// missing, -2 the catalogue could not be read.
int IndexState(OdbcConnection& db, const char* name, std::string& error) {
  OdbcStatement query(db);
  if (!query.Execute("SELECT i.indisvalid::int FROM pg_class c JOIN pg_index i ON i.indexrelid = c.oid "
                     "WHERE c.relname = ? AND c.relnamespace = current_schema()::regnamespace",
                     {SqlParam::Text(name)})) {
    error = query.GetErrorText();
    return -2;
  }
  const int fetched = query.Fetch();
  if (fetched < 0) {
    error = query.GetErrorText();
    return -2;
  }
  if (fetched == 0) return -1;
  std::optional<std::string> valid;
  query.GetText(1, valid);
  return valid && *valid == "1" ? 1 : 0;
}

Result EnsureIndex(OdbcConnection& db, const ReportIndex& index) {
  std::string error;
  const int state = IndexState(db, index.name, error);
  if (state == -2) return Result::Fail(error);
  if (state == 1) return Result::Ok();
  if (state == 0 && !db.Execute(std::string("DROP INDEX CONCURRENTLY IF EXISTS ") + index.name)) {
    return Result::Fail(db.GetErrorText());
  }
  if (!db.Execute(std::string("CREATE INDEX CONCURRENTLY IF NOT EXISTS ") + index.name + " ON " +
                  index.table + " " + index.definition)) {
    const std::string failure = db.GetErrorText();
    // A failed concurrent build leaves an invalid index behind; drop it now
    // rather than carry its insert cost until the next run.
    db.Execute(std::string("DROP INDEX CONCURRENTLY IF EXISTS ") + index.name);
    return Result::Fail(failure);
  }
  return Result::Ok();
}

// The trigram index needs the pg_trgm extension, which a login that may not
// create extensions (or a server without it) cannot have: then paths are
// searched without it, as before.
bool TrigramAvailable(OdbcConnection& db) {
  OdbcStatement query(db);
  if (query.Execute("SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm'") && query.Fetch() == 1) {
    return true;
  }
  return db.Execute(std::string("CREATE SCHEMA IF NOT EXISTS ") + kTrigramSchema) &&
         db.Execute(std::string("CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA ") + kTrigramSchema);
}

}  // namespace

Result AuditDatabaseSchema::EnsureReportIndexes(OdbcConnection& db) {
  if (!db.IsOpen()) return Result::Fail("The audit database is not connected.");
  if (db.InTransaction()) return Result::Fail("The report indexes cannot be built inside a transaction.");
  const int queryTimeout = db.GetQueryTimeout();
  db.SetQueryTimeout(0);  // a build on a large table takes what it takes
  Result result = Result::Ok();
  for (const ReportIndex& index : kReportIndexes) {
    result = EnsureIndex(db, index);
    if (!result) break;
  }
  if (result) {
    std::string error;
    if (IndexState(db, kReportIndexes[0].name, error) == 1 &&
        !db.Execute(std::string("DROP INDEX CONCURRENTLY IF EXISTS ") + kSupersededIndex)) {
      result = Result::Fail(db.GetErrorText());
    }
  }
  if (result && TrigramAvailable(db)) result = EnsureIndex(db, kPathTrigramIndex);
  db.SetQueryTimeout(queryTimeout);
  return result;
}

Result AuditDatabaseSchema::EnsureReportIndexes(CTovikODBCRecordSet& db) {
  if (!db.IsConnected()) return Result::Fail(db.GetLastErrorText());
  Result result = EnsureReportIndexes(db.Database());
  if (!result) db.SetLastErrorText(result.error());
  return result;
}

Result AuditDatabaseSchema::EnsureSchemaAdditions(OdbcConnection& db) {
  if (!db.IsOpen()) return Result::Fail("The audit database is not connected.");
  // Looked up first: CREATE ... IF NOT EXISTS still needs the right to create
  // in the schema, which a login that does not own the database may lack.
  bool haveTable = false;
  {
    OdbcStatement query(db);
    haveTable = query.Execute("SELECT 1 FROM pg_class WHERE relname = ? AND relkind = 'r' AND "
                              "relnamespace = current_schema()::regnamespace",
                              {SqlParam::Text(kStoredBatchTable)}) &&
                query.Fetch() == 1;
  }
  if (!haveTable && !db.Execute(std::string("CREATE TABLE IF NOT EXISTS ") + kStoredBatchTable +
                  " (batch_key text PRIMARY KEY, stored_at timestamp with time zone NOT NULL DEFAULT now())")) {
    return Result::Fail(db.GetErrorText());
  }
  return EnsureReportIndexes(db);
}

Result AuditDatabaseSchema::EnsureSchemaAdditions(CTovikODBCRecordSet& db) {
  if (!db.IsConnected()) return Result::Fail(db.GetLastErrorText());
  Result result = EnsureSchemaAdditions(db.Database());
  if (!result) db.SetLastErrorText(result.error());
  return result;
}

std::string AuditDatabaseSchema::EnsureSchemaAdditionsBestEffort(CTovikODBCRecordSet& db) {
  const Result result = EnsureSchemaAdditions(db);
  if (result) return std::string();
  std::fprintf(stderr,
               "The additions of the audit database (stored-batch table, report indexes) were not made: %s "
               "The database is used without them.\n",
               result.error().c_str());
  return result.error().empty() ? std::string("failed") : result.error();
}

AuditSchemaState AuditDatabaseSchema::Detect(CTovikODBCRecordSet& db, int* tableCount) {
  int count = 0;
  const bool audit = db.IsAuditDatabase(std::string(), &count);
  if (tableCount != nullptr) *tableCount = count;
  if (!audit) return count == 6 ? AuditSchemaState::WithoutTimeGap : AuditSchemaState::NotAuditDatabase;
  if (db.GetTableColumnCount(CTovikODBCRecordSet::kEventsTable) < kCurrentEventColumns) {
    return AuditSchemaState::FirstVersion;
  }
  if (!db.IsSecondVersionSchema(std::string())) return AuditSchemaState::SecondVersion;
  return AuditSchemaState::Current;
}

Result AuditDatabaseSchema::RunSchemaScript(CTovikODBCRecordSet& db, const std::string& scriptPath) {
  return InTransactionThenIndexes(db, [&] { return RunSchemaScriptBatches(db, scriptPath); });
}

Result AuditDatabaseSchema::UpgradeFirstVersion(CTovikODBCRecordSet& db,
                                                const std::string& scriptPath) {
  return InTransactionThenIndexes(db, [&]() -> Result {
    static const char* const kDrops[] = {
        "DROP FUNCTION IF EXISTS GetPathNameByID",
        "DROP PROCEDURE IF EXISTS GetClientHostIDByName",
        "DROP PROCEDURE IF EXISTS GetHostIDByName",
        "DROP PROCEDURE IF EXISTS GetPathIDByName",
        "DROP PROCEDURE IF EXISTS GetProcessIDByName",
        "DROP PROCEDURE IF EXISTS GetUserIDByName",
        "DROP PROCEDURE IF EXISTS InsertEventInfo",
    };
    for (const char* drop : kDrops) {
      if (Result r = Execute(db, drop); !r) return r;
    }
    if (Result r = Execute(db,
                           "INSERT INTO tblVarnelReportPath (PARENT_PATH_ID, PATH_NAME) "
                           "SELECT 0, 'Unknown' WHERE NOT EXISTS "
                           "(SELECT 1 FROM tblVarnelReportPath WHERE PATH_NAME = 'Unknown')");
        !r) {
      return r;
    }
    std::vector<std::string> ids;
    db.GetColumnValues(
        "SELECT PATH_ID FROM tblVarnelReportPath WHERE PATH_NAME = 'Unknown' ORDER BY PATH_ID", ids);
    if (ids.empty() || !IsPositiveNumber(ids[0])) {
      return Result::Fail("The path 'Unknown' could not be read back.");
    }
    if (!db.AddColumn(CTovikODBCRecordSet::kEventsTable, "PPATH_ID", kTypeInt, ids[0]) ||
        !db.AddColumn(CTovikODBCRecordSet::kEventsTable, "EVENT_STS", kTypeInt, "1")) {
      return Result::Fail(db.Database().GetErrorText());
    }
    return RunSchemaScriptBatches(db, scriptPath);
  });
}

Result AuditDatabaseSchema::UpgradeSecondVersion(CTovikODBCRecordSet& db,
                                                 const std::string& scriptPath) {
  return InTransactionThenIndexes(db, [&]() -> Result {
    if (Result r = Execute(db, "DROP PROCEDURE IF EXISTS InsertEventInfo"); !r) return r;
    return RunSchemaScriptBatches(db, scriptPath);
  });
}

Result AuditDatabaseSchema::AddTimeGapTable(CTovikODBCRecordSet& db) {
  return InTransactionThenIndexes(db, [&]() -> Result {
    if (Result r = Execute(db, "CREATE TABLE IF NOT EXISTS tblVarnelTimeGap (TimeGap integer DEFAULT (10))");
        !r) {
      return r;
    }
    return Execute(db,
                   "INSERT INTO tblVarnelTimeGap (TimeGap) SELECT 10 "
                   "WHERE NOT EXISTS (SELECT 1 FROM tblVarnelTimeGap)");
  });
}

bool AuditDatabaseSchema::CheckSelectedDatabase(
    CTovikSettingsIntermediate& wizard, const std::string& task, const std::string& server,
    const std::string& database, int sqlAuth, const std::string& user, const std::string& password,
    const std::string& scriptPath, const std::function<bool(const std::string&)>& askYesNo,
    std::string& error) {
  error.clear();
  if (!wizard.ConnectToDatabase(server, database, sqlAuth, user, password)) {
    error = wizard.GetLastErrorText();
    return false;
  }
  auto finish = [&wizard](bool ok) {
    wizard.Disconnect();
    return ok;
  };
  if (task != "Modify") return finish(true);

  CTovikODBCRecordSet& db = wizard.RecordSet();
  Result result;
  switch (Detect(db)) {
    case AuditSchemaState::Current:
      // A login that does not own the database may still use it.
      EnsureSchemaAdditionsBestEffort(db);
      break;
    case AuditSchemaState::NotAuditDatabase:
      error = kMsgNotValidDatabase;
      return finish(false);
    case AuditSchemaState::WithoutTimeGap:
      if (!askYesNo(kQuestionFirstVersion)) return finish(false);
      result = AddTimeGapTable(db);
      break;
    case AuditSchemaState::FirstVersion:
      if (!askYesNo(kQuestionFirstVersion)) return finish(false);
      result = UpgradeFirstVersion(db, scriptPath);
      if (result && !db.IsSecondVersionSchema(database)) {
        result = Result::Fail(kMsgNotValidDatabase);
      }
      break;
    case AuditSchemaState::SecondVersion:
      if (!askYesNo(kQuestionSecondVersion)) return finish(false);
      result = UpgradeSecondVersion(db, scriptPath);
      break;
  }
  if (!result) error = result.error();
  return finish(result.ok());
}
