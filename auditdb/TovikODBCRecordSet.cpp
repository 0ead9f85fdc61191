/*
 * Runs SQL statements and database maintenance over ODBC and gathers error texts in one place. The
 * primary connection carries ordinary statements, transactions and the shared recordset_; a second
 * one serves ExecuteSQLOnSecond; checkpoint, shrink, size and machine name calls open a connection
 * of their own that ends with the call. The sizes and file names wanted for a database live as
 * lines in its database comment: CreateDatabase writes them, and ModifyDatabaseSize reads and
 * rewrites them through DatabaseSizeRecord. Success does not clear the error text, so it may stem
 * from an earlier call.
 */
#include "auditdb/TovikODBCRecordSet.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "auditdb/ConnectionString.h"
#include "auditdb/SqlDialect.h"
#include "platform/text/Text.h"

using sqldialect::QuoteIdentifier;
using sqldialect::QuoteLiteral;
using sqldialect::SchemaObjectName;

namespace {

// The leading decimal digits of a text (blanks skipped); 0 when there are none.
long long LeadingNumber(const std::string& text) {
  const std::string trimmed = platform::text::TrimWhite(text);
  long long value = 0;
  // Stops at the first character that is not a digit: "120 MB" gives 120, while "-5" gives 0
  // because the sign already ends the scan.
  for (char c : trimmed) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000000000000LL) break;  // far beyond any size; stops overflow
  }
  return value;
}

// lowerNeedle must already be in lower case, since only text is folded, and only its ASCII
// letters.
bool ContainsNoCase(const std::string& text, const std::string& lowerNeedle) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find(lowerNeedle) != std::string::npos;
}

// Format writes these keys and Parse looks for them. Changing one leaves the values in comments
// already stored on databases unrecognised.
constexpr const char* kDataSizeKey = "DataSizeMB=";
constexpr const char* kLogSizeKey = "LogSizeMB=";
constexpr const char* kDataFileKey = "DataFile=";
constexpr const char* kLogFileKey = "LogFile=";

}  // namespace

// Both sizes are always written, file names only when set. Sizes 100 and 20 without files give the
// two lines "DataSizeMB=100" and "LogSizeMB=20", with no line break at the end.
std::string DatabaseSizeRecord::Format() const {
  std::string out = std::string(kDataSizeKey) + std::to_string(dataSizeMB) + "\n" + kLogSizeKey +
                    std::to_string(logSizeMB);
  if (!dataFile.empty()) out += std::string("\n") + kDataFileKey + dataFile;
  if (!logFile.empty()) out += std::string("\n") + kLogFileKey + logFile;
  return out;
}

// Reads the lines in any order. A missing key leaves the record's default, a repeated key takes
// the last value, and other lines are ignored, so they are gone once the record is formatted and
// stored again.
DatabaseSizeRecord DatabaseSizeRecord::Parse(const std::string& comment) {
  DatabaseSizeRecord record;
  std::istringstream lines(comment);
  std::string line;
  // Returns the text behind the key, or nullptr when the line does not start with it; a line
  // shorter than the key simply compares unequal. The pointer leads into line and is valid only
  // until the next getline, which is why the values are copied at once.
  auto value = [&line](const char* key) -> const char* {
    const size_t n = std::char_traits<char>::length(key);
    return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
  };
  while (std::getline(lines, line)) {
    if (const char* v = value(kDataSizeKey)) record.dataSizeMB = LeadingNumber(v);
    else if (const char* v2 = value(kLogSizeKey)) record.logSizeMB = LeadingNumber(v2);
    else if (const char* v3 = value(kDataFileKey)) record.dataFile = v3;
    else if (const char* v4 = value(kLogFileKey)) record.logFile = v4;
  }
  return record;
}

// ---------------------------------------------------------------------------

CTovikODBCRecordSet::CTovikODBCRecordSet() : recordset_(&primary_) {}

CTovikODBCRecordSet::~CTovikODBCRecordSet() {
  // recordset_ works on primary_, so its statement is released before the connection closes.
  // Disconnect keeps the same order.
  recordset_.Close();
  primary_.Close();
}

// Only stores the values. The login limit counts from the next connect, the query limit is handed
// over before later statements, so a change while connected still takes effect for ExecuteSQL.
void CTovikODBCRecordSet::SetTimeouts(int loginSeconds, int querySeconds) {
  loginTimeout_ = loginSeconds;
  queryTimeout_ = querySeconds;
}

bool CTovikODBCRecordSet::Connect(const std::string& connectString) {
  primary_.SetLoginTimeout(loginTimeout_);
  if (!primary_.Open(connectString)) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::Disconnect() {
  recordset_.Close();
  if (!primary_.Close()) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::IsConnected() {
  if (primary_.IsOpen()) return true;
  // Sets the error text as a side effect, so callers can return at once. Methods that ask
  // primary_.IsOpen() themselves leave the text as it was.
  error_ = kMsgDatabaseNotResponding;
  return false;
}

bool CTovikODBCRecordSet::ExecuteSQL(const std::string& sql, const SqlParams& params) {
  primary_.SetQueryTimeout(queryTimeout_);
  if (!primary_.Execute(sql, params)) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::ExecuteSQLNoTimeout(const std::string& sql) {
  if (!primary_.Execute(sql)) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::BeginTransaction() {
  if (!IsConnected()) return false;
  if (!primary_.BeginTransaction()) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::CommitTransaction() {
  if (!primary_.Commit()) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::RollbackTransaction() {
  if (!primary_.Rollback()) {
    error_ = primary_.GetErrorText();
    return false;
  }
  return true;
}

// The second connection shares the timeouts and the error text with the primary one but is a
// session of its own: BeginTransaction, CommitTransaction and RollbackTransaction do not cover
// what runs on it.
bool CTovikODBCRecordSet::ConnectSecond(const std::string& connectString) {
  secondary_.SetLoginTimeout(loginTimeout_);
  if (!secondary_.Open(connectString)) {
    error_ = secondary_.GetErrorText();
    return false;
  }
  secondary_.SetQueryTimeout(queryTimeout_);
  return true;
}

bool CTovikODBCRecordSet::ExecuteSQLOnSecond(const std::string& sql) {
  secondary_.SetQueryTimeout(queryTimeout_);
  if (!secondary_.Execute(sql)) {
    error_ = secondary_.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::DisconnectSecond() {
  if (!secondary_.Close()) {
    error_ = secondary_.GetErrorText();
    return false;
  }
  return true;
}

// Appends to names without clearing it. Databases that refuse connections are listed too, as only
// templates are filtered out. recordset_ is shared with other methods here, so none of them may be
// called while its rows are still being read.
bool CTovikODBCRecordSet::ListDatabases(std::vector<std::string>& names) {
  if (!recordset_.Open(CRecordsetEx::forwardOnly,
                       "SELECT datname FROM pg_catalog.pg_database WHERE NOT datistemplate "
                       "ORDER BY 1")) {
    error_ = kMsgDatabaseNotResponding;
    return false;
  }
  std::string name;
  while (!recordset_.IsEOF()) {
    recordset_.GetFieldValue(0, name);
    names.push_back(name);
    if (!recordset_.MoveNext()) break;
  }
  recordset_.Close();
  return true;
}

// Takes the first column only. NULL reads as empty text and empty values are left out, so values
// can hold fewer entries than the query has rows.
bool CTovikODBCRecordSet::GetColumnValues(const std::string& sql, std::vector<std::string>& values,
                                          const SqlParams& params) {
  values.clear();
  if (!IsConnected()) return false;
  CRecordsetEx rs(&primary_);
  primary_.SetQueryTimeout(queryTimeout_);
  if (!rs.Open(CRecordsetEx::dynamic, sql, 0, params)) return false;
  std::string value;
  while (!rs.IsEOF()) {
    rs.GetFieldValue(0, value);
    if (!value.empty()) values.push_back(value);
    if (!rs.MoveNext()) break;  // the rows read so far stay
  }
  return true;
}

// Counts the rows of the result by walking through them; a "SELECT COUNT(*)" statement would
// therefore give 1. A return of 0 can mean an empty result as well as a failure.
int CTovikODBCRecordSet::GetRecordCount(const std::string& sql, const SqlParams& params) {
  if (!IsConnected()) return 0;
  CRecordsetEx rs(&primary_);
  primary_.SetQueryTimeout(queryTimeout_);
  if (!rs.Open(CRecordsetEx::dynamic, sql, 0, params)) {
    error_ = rs.GetLastErrorText();
    return 0;
  }
  int count = 0;
  while (!rs.IsEOF()) {
    ++count;
    if (!rs.MoveNext()) break;
  }
  return count;
}

int CTovikODBCRecordSet::GetTableColumnCount(const std::string& table) {
  if (!IsConnected()) return 0;
  int count = 0;
  // The condition keeps rows from being read while the server still describes the columns. A table
  // that does not exist makes Open fail, which gives 0 and an error text.
  if (recordset_.Open(CRecordsetEx::forwardOnly,
                      "SELECT * FROM " + SchemaObjectName(table) + " WHERE false")) {
    count = recordset_.GetODBCFieldCount();
  } else {
    error_ = recordset_.GetLastErrorText();
  }
  recordset_.Close();
  return count;
}

// The database argument is unused: what counts is the current schema of the primary connection,
// and views are left out by the BASE TABLE filter.
bool CTovikODBCRecordSet::IsAuditDatabase(const std::string& /*database*/, int* tableCount,
                                          const std::string& notAuditMessage) {
  if (!IsConnected()) return false;
  if (!recordset_.Open(CRecordsetEx::forwardOnly,
                       "SELECT table_name FROM information_schema.tables "
                       "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'")) {
    error_ = recordset_.GetLastErrorText();
    return false;
  }
  int count = 0;
  std::string name;
  while (!recordset_.IsEOF()) {
    recordset_.GetFieldValue(0, name);
    if (ContainsNoCase(name, "tblvarnel")) ++count;
    if (!recordset_.MoveNext()) break;
  }
  recordset_.Close();
  // Handed out before the verdict, so the caller learns the count even when the answer is false.
  if (tableCount != nullptr) *tableCount = count;
  // Only exactly 42 or 7 matching tables are accepted. Adding a table with "tblvarnel" in its name
  // to the schema, or removing one, means this test must change with it.
  if (count == 42 || count == 7) return true;
  error_ = notAuditMessage;
  return false;
}

// Recognises the schema by a marker inside the source of the routine inserteventinfo. The routine
// name matches in any case, the marker only as spelled. Overloads give several rows, and one with
// the marker is enough. A failed query also gives false, with the error text set.
bool CTovikODBCRecordSet::IsSecondVersionSchema(const std::string& /*database*/) {
  if (!IsConnected()) return false;
  if (!recordset_.Open(CRecordsetEx::forwardOnly,
                       "SELECT p.prosrc FROM pg_catalog.pg_proc p "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = current_schema() AND lower(p.proname) = 'inserteventinfo'")) {
    error_ = recordset_.GetLastErrorText();
    return false;
  }
  bool found = false;
  std::string source;
  while (!found && !recordset_.IsEOF()) {
    recordset_.GetFieldValue(0, source);
    found = source.find("SecondVersionWithID") != std::string::npos;
    if (!recordset_.MoveNext()) break;
  }
  recordset_.Close();
  return found;
}

// IF NOT EXISTS makes a repeated call succeed and leaves an existing column as it is, even if its
// type differs. The default also fills the rows already in the table, which NOT NULL requires.
// defaultValue is pasted as SQL, so a text default must arrive as a quoted literal.
bool CTovikODBCRecordSet::AddColumn(const std::string& table, const std::string& column,
                                    int typeCode, const std::string& defaultValue) {
  if (!primary_.IsOpen()) return false;
  const std::string type = GetSqlTypeName(typeCode);
  if (type.empty()) return false;
  return primary_.Execute("ALTER TABLE " + SchemaObjectName(table) + " ADD COLUMN IF NOT EXISTS " +
                          SchemaObjectName(column) + " " + type + " NOT NULL DEFAULT(" +
                          defaultValue + ")");
}

// The code is the position in the table, from 0 for bigint to 22 for the last varchar; 5 gives
// timestamp(3). Entries must keep their places, though several codes share a type. A code out of
// range gives an empty text, which AddColumn turns into false.
std::string CTovikODBCRecordSet::GetSqlTypeName(int typeCode) {
  static const char* const kNames[] = {
      "bigint",     "bytea",       "boolean",  "char",          "date",     "timestamp(3)",
      "numeric",    "double precision", "bytea", "integer",     "char",     "text",
      "numeric",    "varchar",     "real",     "timestamp(0)",  "smallint", "text",
      "bytea",      "smallint",    "uuid",     "bytea",         "varchar"};
  if (typeCode < 0 || typeCode >= static_cast<int>(std::size(kNames))) return std::string();
  return kNames[typeCode];
}

bool CTovikODBCRecordSet::DropDatabaseQuietly(const std::string& database) {
  // CreateDatabase calls this to clean up after a failure, and the text of that failure must
  // survive the drop.
  const std::string keep = error_;
  primary_.SetQueryTimeout(queryTimeout_);
  const bool dropped = primary_.Execute("DROP DATABASE IF EXISTS " + QuoteIdentifier(database));
  error_ = keep;
  return dropped;
}

// PostgreSQL refuses CREATE DATABASE inside a transaction block, so no transaction may be open on
// the primary connection. For the same reason a failure in the second step is undone by dropping
// the database, not by a rollback.
bool CTovikODBCRecordSet::CreateDatabase(ST_DATABASE_TASK& task) {
  if (!IsConnected()) return false;
  if (!ExecuteSQL("CREATE DATABASE " + QuoteIdentifier(task.database))) {
    if (error_.empty()) error_ = kMsgOperationFailed;
    return false;
  }
  // The wanted sizes and files are only recorded; the CREATE DATABASE statement carries nothing
  // but the name.
  DatabaseSizeRecord record;
  record.dataSizeMB = LeadingNumber(task.dataSize);
  record.logSizeMB = LeadingNumber(task.logSize);
  if (!task.dataFile.empty()) {
    record.dataFile = task.dataFile;
    record.logFile = task.logFile;  // a log file without a data file is not used
  }
  if (!ExecuteSQL("COMMENT ON DATABASE " + QuoteIdentifier(task.database) + " IS " +
                  QuoteLiteral(record.Format()))) {
    DropDatabaseQuietly(task.database);
    return false;
  }
  return true;
}

// Changes the recorded data size in the comment, not the storage. newTotalMB covers data and log
// together, so the recorded log size is taken off first.
bool CTovikODBCRecordSet::ModifyDatabaseSize(const std::string& database, int newTotalMB,
                                             int /*ignored*/) {
  if (!primary_.IsOpen()) return false;
  std::vector<std::string> comments;
  GetColumnValues("SELECT pg_catalog.shobj_description(oid, 'pg_database') "
                  "FROM pg_catalog.pg_database WHERE datname = ?",
                  comments, {SqlParam::Text(database)});
  // A database without a comment gives NULL, which GetColumnValues leaves out; an empty text is
  // then parsed and the record keeps its defaults.
  DatabaseSizeRecord record = DatabaseSizeRecord::Parse(comments.empty() ? "" : comments[0]);
  const long long newData = static_cast<long long>(newTotalMB) - record.logSizeMB;
  // With a recorded log of 100, a total of 500 gives 400 for the data, while a total of 100 leaves
  // 0 and is refused.
  if (newData < 1) {
    error_ = kMsgSizeTooSmall;
    return false;
  }
  record.dataSizeMB = newData;
  return ExecuteSQL("COMMENT ON DATABASE " + QuoteIdentifier(database) + " IS " +
                    QuoteLiteral(record.Format()));
}

bool CTovikODBCRecordSet::OpenOwn(OdbcConnection& connection, const std::string& connectString) {
  // The login limit has to be set before Open, since it governs the connecting itself.
  connection.SetLoginTimeout(loginTimeout_);
  connection.SetQueryTimeout(queryTimeout_);
  if (!connection.Open(connectString)) {
    error_ = connection.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::CheckpointAndTruncateLog(ST_DATABASE_TASK& task) {
  OdbcConnection own;
  if (!OpenOwn(own, DatabaseConnectionString(task))) return false;
  // The write-ahead log is the server's; only a role allowed to checkpoint
  // can hasten its recycling. Others have nothing to do here.
  CRecordsetEx rs(&own);
  if (!rs.Open(CRecordsetEx::forwardOnly,
               "SELECT CASE WHEN r.rolsuper OR pg_catalog.pg_has_role(current_user, "
               "'pg_checkpoint', 'MEMBER') THEN 1 ELSE 0 END "
               "FROM pg_catalog.pg_roles r WHERE r.rolname = current_user")) {
    error_ = rs.GetLastErrorText();
    return false;
  }
  std::string allowed;
  rs.GetFieldValue(0, allowed);
  // Releases the query's statement before CHECKPOINT runs on the same connection.
  rs.Close();
  // A role without the right counts as success, so true does not prove that a checkpoint ran.
  if (allowed != "1") return true;
  if (!own.Execute("CHECKPOINT")) {
    error_ = own.GetErrorText();
    return false;
  }
  return true;
}

// Maps the shrink method to a form of VACUUM. FULL rewrites the tables into new files, needing an
// exclusive lock on each and room for the copy; plain VACUUM can give back empty pages at a
// table's end, and TRUNCATE false keeps them. An unknown method is refused before any connection
// is opened.
bool CTovikODBCRecordSet::ShrinkDatabase(ST_DATABASE_TASK& task) {
  std::string statement;
  if (task.shrinkMethod == kShrinkDefault || task.shrinkMethod == kShrinkEmptyFile) {
    statement = "VACUUM (FULL)";
  } else if (task.shrinkMethod == kShrinkNoTruncate) {
    statement = "VACUUM (TRUNCATE false)";
  } else if (task.shrinkMethod == kShrinkOnlyTruncate) {
    statement = "VACUUM";
  } else {
    error_ = "Unknown shrink method: " + task.shrinkMethod;
    return false;
  }
  // VACUUM cannot run inside a transaction block, so a separate connection keeps it clear of one
  // begun on the primary.
  OdbcConnection own;
  if (!OpenOwn(own, DatabaseConnectionString(task))) return false;
  if (!own.Execute(statement)) {
    error_ = own.GetErrorText();
    return false;
  }
  return true;
}

bool CTovikODBCRecordSet::GetDatabaseSize(ST_DATABASE_TASK& task, int* sizeMB) {
  // Zeroed first, so the caller finds 0 after a failure.
  if (sizeMB != nullptr) *sizeMB = 0;
  OdbcConnection own;
  if (!OpenOwn(own, DatabaseConnectionString(task))) {
    // Replaces the driver's text that OpenOwn has just stored with the fixed message.
    error_ = kMsgFailedToConnectServer;
    return false;
  }
  CRecordsetEx rs(&own);
  if (!rs.Open(CRecordsetEx::forwardOnly, "SELECT pg_catalog.pg_database_size(current_database())") ||
      rs.IsEOF()) {
    error_ = rs.GetLastErrorText();
    return false;
  }
  std::string bytes;
  rs.GetFieldValue(0, bytes);
  // Converts bytes to units of 1048576 and rounds to the nearest whole number, halves upwards:
  // 7864320 bytes are 7.5 and give 8.
  const double mb = static_cast<double>(std::strtoll(bytes.c_str(), nullptr, 10)) / (1024.0 * 1024.0);
  if (sizeMB != nullptr) *sizeMB = static_cast<int>(std::llround(mb));
  return true;
}

bool CTovikODBCRecordSet::GetServerMachineName(ST_DATABASE_TASK& task, std::string& name) {
  name.clear();
  OdbcConnection own;
  // The connection only shows that the server can be reached; the name itself is taken from the
  // configured server text.
  if (!OpenOwn(own, ServerConnectionString(task))) return false;
  // A socket folder is on this machine; otherwise the host as configured.
  const ServerAddress address = ParseServerName(task.server);
  if (address.host.empty() || address.host[0] == '/') {
    name = "localhost";
  } else {
    name = address.host;
  }
  return true;
}

std::string CTovikODBCRecordSet::DatabaseConnectionString(const ST_DATABASE_TASK& task) {
  return BuildConnectionString(task.server, task.database, task.sqlAuth != 0, task.user,
                               task.password);
}

// Uses kServerOnlyDatabase in place of task.database, so the login does not depend on the task's
// database existing.
std::string CTovikODBCRecordSet::ServerConnectionString(const ST_DATABASE_TASK& task) {
  return BuildConnectionString(task.server, kServerOnlyDatabase, task.sqlAuth != 0, task.user,
                               task.password);
}
