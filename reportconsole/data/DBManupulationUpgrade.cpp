// Bringing an old audit database up to date from the report console, and
// the small catalogue operations the upgrade uses.
//
// The upgrade steps are the audit-database layer's (AuditDatabaseSchema),
// the same the database wizard runs: each in one transaction, so a failure
// leaves the database as it was instead of half changed.
#include <cctype>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ExeFolder.h"

namespace {

bool IsDecimal(const std::string& text) {
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

// A connection of its own on this object's settings for one schema change:
// the audit-database layer works on CTovikODBCRecordSet, and the report
// connection stays free of the change's transaction.
static bool OpenSchemaConnection(DBManupulation& owner, CTovikODBCRecordSet& db) {
  db.SetTimeouts(owner.GetConnectionTimeout(), owner.GetQueryTimeout());
  if (!db.Connect(owner.ReportConnectionString())) {
    owner.SetLastErrorText(db.GetLastErrorText());
    return false;
  }
  return true;
}

int DBManupulation::UpgradeDatabase() {
  if (!IsConnected()) return 0;
  CTovikODBCRecordSet db;
  if (!OpenSchemaConnection(*this, db)) return 0;
  const std::string script = SchemaScriptPath(GetExeFolder());
  platform::Result result;
  switch (AuditDatabaseSchema::Detect(db)) {
    case AuditSchemaState::FirstVersion:
      result = AuditDatabaseSchema::UpgradeFirstVersion(db, script);
      break;
    case AuditSchemaState::SecondVersion:
      result = AuditDatabaseSchema::UpgradeSecondVersion(db, script);
      break;
    case AuditSchemaState::WithoutTimeGap:
      result = AuditDatabaseSchema::AddTimeGapTable(db);
      break;
    case AuditSchemaState::Current:
      // A login that does not own the database may still report from it.
      AuditDatabaseSchema::EnsureSchemaAdditionsBestEffort(db);
      break;
    case AuditSchemaState::NotAuditDatabase:
      result = platform::Result::Fail(kMsgNotVarnelDatabase);
      break;
  }
  db.Disconnect();
  if (!result) {
    SetLastErrorText(result.error());
    return 0;
  }
  return 1;
}

int DBManupulation::RunSchemaScript() {
  if (!IsConnected()) return 0;
  CTovikODBCRecordSet db;
  if (!OpenSchemaConnection(*this, db)) return 0;
  const platform::Result result =
      AuditDatabaseSchema::RunSchemaScript(db, SchemaScriptPath(GetExeFolder()));
  db.Disconnect();
  if (!result) {
    SetLastErrorText(result.error());
    return 0;
  }
  return 1;
}

int DBManupulation::AddColumn(const std::string& table, const std::string& column, int typeNumber,
                              const std::string& defaultValue) {
  if (!IsConnected()) return 0;
  const std::string type = CTovikODBCRecordSet::GetSqlTypeName(typeNumber);
  if (type.empty()) {
    SetLastErrorText("Unknown column type " + std::to_string(typeNumber) + ".");
    return 0;
  }
  // A statement of the schema takes no parameters: names are quoted, the
  // default written as a number or a quoted text.
  const std::string value = IsDecimal(defaultValue) ? defaultValue : sqldialect::QuoteLiteral(defaultValue);
  return ExecuteSql("ALTER TABLE " + sqldialect::SchemaObjectName(table) + " ADD COLUMN IF NOT EXISTS " +
                    sqldialect::SchemaObjectName(column) + " " + type + " NOT NULL DEFAULT (" + value + ")");
}

int DBManupulation::GetColumnCount(const std::string& table) {
  if (!IsConnected()) return 0;
  CRecordsetEx rs(&m_db);
  if (!rs.Open(CRecordsetEx::forwardOnly,
               "SELECT * FROM " + sqldialect::SchemaObjectName(table) + " WHERE false")) {
    SetLastErrorText(rs.GetLastErrorText());
    return 0;
  }
  const int columns = rs.GetODBCFieldCount();
  rs.Close();
  return columns;
}

std::string DBManupulation::GetColumnTypeName(int typeNumber) {
  static const char* const kNames[] = {
      " BigInt", " Binary",   " Bit",           " Char",     " Date",     " DateTime",
      " Decimal", " Double",  " Image",         " Int",      " NChar",    " NText",
      " Numeric", " NVarChar", " Real",         " SmallDateTime", " SmallInt", " Text",
      " Timestamp", " TinyInt", " UniqueIdentifier", " VarBinary", " VarChar"};
  if (typeNumber < 0 || typeNumber >= static_cast<int>(std::size(kNames))) return std::string();
  return kNames[typeNumber];
}

int DBManupulation::QueryTextColumn(std::vector<std::string>& out, const std::string& sql,
                                    const SqlParams& params) {
  out.clear();
  if (!IsConnected()) return 0;
  CRecordsetEx rs(&m_db);
  if (!rs.Open(CRecordsetEx::forwardOnly, sql, 0, params)) {
    SetLastErrorText(rs.GetLastErrorText());
    return 0;
  }
  std::string value;
  while (!rs.IsEOF()) {
    rs.GetFieldValue(0, value);
    if (!value.empty()) out.push_back(value);
    if (!rs.MoveNext()) {
      SetLastErrorText(rs.GetLastErrorText());
      return 0;
    }
  }
  return 1;
}
