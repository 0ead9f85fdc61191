/*
 * Runs the wizard's database work through one record set, whose primary connection carries from
 * call to call, so what a method may do depends on where the last one left that connection.
 * Connection settings become a connection string, the record set opens it, and the later calls
 * work on whatever is open. The larger tasks pass their failures through CopyError into the error
 * text kept here; the plain forwards at the end do not. Creating an audit database is the longest
 * path: server connection, creation, move to the new database, schema script, and a drop if one of
 * the last two fails.
 */
#include "auditdb/TovikSettingsIntermediate.h"

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

CTovikSettingsIntermediate::CTovikSettingsIntermediate() {
  SetProgramFolder(platform::paths::ExecutableFolder());
}

void CTovikSettingsIntermediate::SetTimeouts(int connectionSeconds, int querySeconds) {
  recordSet_.SetTimeouts(connectionSeconds, querySeconds);
}

void CTovikSettingsIntermediate::SetLastErrorText(const std::string& text) {
  error_ = platform::text::TrimWhite(text);
}

// An empty folder stays empty, since adding a slash would turn it into the root folder. "/opt/app"
// becomes "/opt/app/", and "/opt/app/" is kept as it is.
void CTovikSettingsIntermediate::SetProgramFolder(const std::string& folder) {
  programFolder_ = folder;
  if (!programFolder_.empty() && programFolder_.back() != '/') programFolder_ += '/';
}

// Hands ok back so that a call can be wrapped in a return or a condition. Success does not clear
// the text, so an older message stays readable and the text means something only right after a
// false.
bool CTovikSettingsIntermediate::CopyError(bool ok) {
  if (!ok) SetLastErrorText(recordSet_.GetLastErrorText());
  return ok;
}

bool CTovikSettingsIntermediate::ConnectServer(const std::string& server, const std::string& user,
                                               const std::string& password, int sqlAuth) {
  return CopyError(recordSet_.Connect(
      BuildConnectionString(server, kServerOnlyDatabase, sqlAuth != 0, user, password)));
}

bool CTovikSettingsIntermediate::ConnectToDatabase(const std::string& server,
                                                   const std::string& database, int sqlAuth,
                                                   const std::string& user,
                                                   const std::string& password) {
  return CopyError(
      recordSet_.Connect(BuildConnectionString(server, database, sqlAuth != 0, user, password)));
}

// Unlike the sqlAuth != 0 test of the other connects, a 2 does not count as SQL authentication
// here. The old connection is closed before the value is looked at, so a refused value still
// leaves the primary disconnected.
bool CTovikSettingsIntermediate::ConnectAuditDatabase(const std::string& server,
                                                      const std::string& database,
                                                      int authentication, const std::string& user,
                                                      const std::string& password) {
  recordSet_.Disconnect();
  std::string connectString;
  if (authentication == 0 || authentication == 1) {
    connectString = BuildConnectionString(server, database, authentication == 1, user, password);
  }
  return CopyError(recordSet_.Connect(connectString));
}

// The connection test comes first so that a closed primary is reported as not responding. The
// DELETE goes through ExecuteSQL, which puts the configured query time-out on the connection; the
// INSERT then runs under that same time-out.
bool CTovikSettingsIntermediate::SetTimeGap(int seconds) {
  if (!CopyError(recordSet_.IsConnected()) || !CopyError(recordSet_.BeginTransaction())) return false;
  const bool ok = recordSet_.ExecuteSQL("DELETE FROM tblVarnelTimeGap") &&
                  recordSet_.ExecuteSQLNoTimeout("INSERT INTO tblVarnelTimeGap (TimeGap) VALUES (" +
                                                 std::to_string(seconds) + ")");
  if (!ok) {
    // Copied before the rollback, so that nothing the rollback does to the record set's text can
    // hide why the statement failed.
    SetLastErrorText(recordSet_.GetLastErrorText());
    recordSet_.RollbackTransaction();
    return false;
  }
  return CopyError(recordSet_.CommitTransaction());
}

bool CTovikSettingsIntermediate::ListDatabases(const std::string& server, int windowsAuth,
                                               const std::string& user,
                                               const std::string& password,
                                               std::vector<std::string>* names) {
  // The flag is turned round here: windowsAuth 1 becomes sqlAuth 0, and every other value becomes
  // SQL authentication.
  if (!ConnectServer(server, user, password, windowsAuth == 1 ? 0 : 1)) return false;
  // Collected apart from the caller's list, which therefore stays unchanged when the query fails.
  // With names null the call only tests that the listing works.
  std::vector<std::string> found;
  const bool ok = recordSet_.ListDatabases(found);
  if (ok && names != nullptr) names->insert(names->end(), found.begin(), found.end());
  // The text is taken before the disconnect. Afterwards the primary is closed, so a caller has to
  // connect again before its next statement.
  CopyError(ok);
  recordSet_.Disconnect();
  return ok;
}

bool CTovikSettingsIntermediate::CreateAuditDatabase(ST_DATABASE_TASK& task) {
  const int sqlAuth = task.sqlAuth != 0 ? 1 : 0;
  if (!ConnectServer(task.server, task.user, task.password, sqlAuth)) return false;
  // A failed creation returns without the undo below. The name may belong to a database that was
  // there before, and the undo would drop it.
  if (!CopyError(recordSet_.CreateDatabase(task))) return false;

  // From here on a failure leaves no half-made database behind.
  auto undo = [&](std::string message) {
    // The primary must leave the new database first, because PostgreSQL refuses to drop one that
    // has a session. The message comes in by value since DropDatabase overwrites error_; it is put
    // back last, so the page shows the first cause and not the outcome of the clean-up.
    recordSet_.Disconnect();
    DropDatabase(task.server, task.database, sqlAuth, task.user, task.password, 1);
    recordSet_.Disconnect();
    SetLastErrorText(message);
    return false;
  };
  // A PostgreSQL session belongs to one database for its whole life, so moving from the server's
  // database to the new one takes a new connection.
  recordSet_.Disconnect();
  if (!ConnectToDatabase(task.server, task.database, sqlAuth, task.user, task.password)) {
    return undo(error_);
  }
  const platform::Result script =
      AuditDatabaseSchema::RunSchemaScript(recordSet_, SchemaScriptPath(programFolder_));
  if (!script) return undo(script.error());
  return true;
}

bool CTovikSettingsIntermediate::DropDatabase(const std::string& server,
                                              const std::string& database, int sqlAuth,
                                              const std::string& user,
                                              const std::string& password, int usePrimary) {
  // Other sessions are never ended for it: a database the central server or
  // a console still uses is refused with the server's own text.
  const std::string drop = "DROP DATABASE " + sqldialect::QuoteIdentifier(database);
  const std::string connectString =
      BuildConnectionString(server, kServerOnlyDatabase, sqlAuth != 0, user, password);
  if (usePrimary == 1) {
    // The primary may be sitting in the very database to be dropped, so it has to be closed before
    // it reconnects to the server's own. If the drop fails, it stays connected there and not where
    // it was.
    if (!recordSet_.Disconnect()) return CopyError(false);
    if (!CopyError(recordSet_.Connect(connectString))) return false;
    return CopyError(recordSet_.ExecuteSQL(drop));
  }
  if (!CopyError(recordSet_.ConnectSecond(connectString))) return false;
  // The error is copied before the secondary closes, and the result of that close does not change
  // the answer.
  const bool ok = CopyError(recordSet_.ExecuteSQLOnSecond(drop));
  recordSet_.DisconnectSecond();
  return ok;
}

bool CTovikSettingsIntermediate::ModifyDatabaseSize(const std::string& database, int newTotalMB,
                                                    int ignored) {
  return CopyError(recordSet_.ModifyDatabaseSize(database, newTotalMB, ignored));
}

bool CTovikSettingsIntermediate::CheckpointAndTruncateLog(ST_DATABASE_TASK& task) {
  return CopyError(recordSet_.CheckpointAndTruncateLog(task));
}

bool CTovikSettingsIntermediate::ShrinkDatabase(ST_DATABASE_TASK& task) {
  return CopyError(recordSet_.ShrinkDatabase(task));
}

bool CTovikSettingsIntermediate::GetDatabaseSize(ST_DATABASE_TASK& task, int* sizeMB) {
  return CopyError(recordSet_.GetDatabaseSize(task, sizeMB));
}

bool CTovikSettingsIntermediate::GetServerMachineName(ST_DATABASE_TASK& task, std::string& name) {
  return CopyError(recordSet_.GetServerMachineName(task, name));
}

// Passes no wording of its own, so a refusal carries the record set's default message.
bool CTovikSettingsIntermediate::IsAuditDatabase(const std::string& database, int* tableCount) {
  return CopyError(recordSet_.IsAuditDatabase(database, tableCount));
}

// From here down a false leaves error_ as it was: GetLastErrorText may still hold an earlier
// failure, and the current one is read through RecordSet().
bool CTovikSettingsIntermediate::AddColumn(const std::string& table, const std::string& column,
                                           int typeCode, const std::string& defaultValue) {
  return recordSet_.AddColumn(table, column, typeCode, defaultValue);
}

bool CTovikSettingsIntermediate::GetColumnValues(const std::string& sql,
                                                 std::vector<std::string>& values) {
  return recordSet_.GetColumnValues(sql, values);
}

int CTovikSettingsIntermediate::GetTableColumnCount(const std::string& table) {
  return recordSet_.GetTableColumnCount(table);
}

bool CTovikSettingsIntermediate::IsSecondVersionSchema(const std::string& database) {
  return recordSet_.IsSecondVersionSchema(database);
}

bool CTovikSettingsIntermediate::ExecuteSQL(const std::string& sql) {
  return recordSet_.ExecuteSQL(sql);
}

bool CTovikSettingsIntermediate::ExecuteSQLNoTimeout(const std::string& sql) {
  return recordSet_.ExecuteSQLNoTimeout(sql);
}

bool CTovikSettingsIntermediate::IsConnected() { return recordSet_.IsConnected(); }

bool CTovikSettingsIntermediate::Disconnect() { return recordSet_.Disconnect(); }
