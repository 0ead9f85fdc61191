#include "auditdb/AuditDatabaseSchema.h"

#include <vector>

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

}  // namespace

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
  return InTransaction(db, [&] { return RunSchemaScriptBatches(db, scriptPath); });
}

Result AuditDatabaseSchema::UpgradeFirstVersion(CTovikODBCRecordSet& db,
                                                const std::string& scriptPath) {
  return InTransaction(db, [&]() -> Result {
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
  return InTransaction(db, [&]() -> Result {
    if (Result r = Execute(db, "DROP PROCEDURE IF EXISTS InsertEventInfo"); !r) return r;
    return RunSchemaScriptBatches(db, scriptPath);
  });
}

Result AuditDatabaseSchema::AddTimeGapTable(CTovikODBCRecordSet& db) {
  return InTransaction(db, [&]() -> Result {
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
      return finish(true);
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
