/*
 * Creates, checks, fills, trims and reads back the archive database of the report console.
 * Connecting and archiving share one path: look the database up over a server connection, create
 * it if it is absent, open it by name, check its tables and its archive marker, then copy the
 * window if asked. Importing begins with the same lookup but copies the other way. The connection
 * fields name the archive and have to be set first, while the report database comes from
 * FrameDatabase. Failures go through Fail, which keeps a text and an icon for the caller.
 */
#include "reportconsole/data/DBManagement.h"

#include <memory>
#include <optional>
#include <vector>

#include "auditdb/ConnectionString.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ArchiveCopy.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ExeFolder.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/ReportViews.h"
#include "common/SettingsFolderFiles.h"

namespace {

constexpr int kDefaultLoginSeconds = 30;
constexpr int kDefaultQuerySeconds = 300;

// Takes plain digits only, so a sign, a blank or a decimal point gives no value and the caller's
// default applies. The limit is nine digits because 999999999 still fits a 32-bit int, which ten
// digits may not. "0" is a value and is not replaced by the default.
std::optional<int> Seconds(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// Both texts are emptied first, so after a false they are empty, which ReadTimeouts turns into its
// defaults without looking at the result.
bool ReadConnectionTimeouts(std::string& connectionTimeout, std::string& queryTimeout) {
  connectionTimeout.clear();
  queryTimeout.clear();
  const std::string path =
      platform::paths::Join(platform::paths::SettingsConsoleFolder(), settings_folder::kReportDbSettings);
  CIniFile ini(path, true);
  if (!ini.IsOpen()) return false;
  connectionTimeout = ini.GetKeyValue("REPORT DBINFO", "Connection Timeout");
  queryTimeout = ini.GetKeyValue("REPORT DBINFO", "Query Timeout");
  return true;
}

// The key that ties an archive to its report database: server "db1" and database "audit" give
// "db1|audit". BindToSource and CopyWindowToArchive both build it here, so that the two bind with
// the same text.
std::string CDBManagement::SourceKey(const std::string& server, const std::string& database) {
  return server + "|" + database;
}

void CDBManagement::SetConnectionFields(const std::string& server, const std::string& database,
                                        const std::string& user, const std::string& password,
                                        int authentication) {
  m_strServer = server;
  m_strDatabase = database;
  m_strUserName = user;
  m_strPassword = password;
  m_nAuthentication = authentication;
}

// The result is false in every case, so a caller can record the error and leave in one statement.
bool CDBManagement::Fail(const std::string& text, int icon) {
  m_strLastError = text;
  m_nLastErrorIcon = icon;
  return false;
}

void CDBManagement::ReadTimeouts(int& loginSeconds, int& querySeconds) const {
  std::string login;
  std::string query;
  ReadConnectionTimeouts(login, query);
  loginSeconds = Seconds(login).value_or(kDefaultLoginSeconds);
  // The query value counts only beside a login value: an empty login text gives 300 seconds
  // whatever the query text says. The texts "15" and "60" give 15 and 60, "15" and "abc" give 15
  // and 300.
  querySeconds = login.empty() ? kDefaultQuerySeconds : Seconds(query).value_or(kDefaultQuerySeconds);
}

// Names kServerOnlyDatabase instead of the archive, which may not exist yet when this is used.
std::string CDBManagement::ServerConnectionString() const {
  return BuildConnectionString(m_strServer, kServerOnlyDatabase, m_nAuthentication != 0, m_strUserName,
                               m_strPassword);
}

std::string CDBManagement::DatabaseConnectionString() const {
  return BuildConnectionString(m_strServer, m_strDatabase, m_nAuthentication != 0, m_strUserName,
                               m_strPassword);
}

std::string CDBManagement::GetOldestRecordDate() {
  std::string day;
  ReadOldestRecordDate(day);
  return day;
}

bool CDBManagement::ReadOldestRecordDate(std::string& day) {
  day.clear();
  DBManupulation* report = FrameDatabase();
  if (report == nullptr) return Fail(kMsgNoReportDatabase);
  std::vector<std::string> days;
  // 0 is the failure result. Success with an empty list leaves the day empty and still returns
  // true, so callers have to allow for an empty day.
  if (report->ReadOldestRecordDate(days) == 0) {
    const std::string text = report->GetLastErrorText();
    return Fail(text.empty() ? kMsgNoReportDatabase : text);
  }
  if (!days.empty()) day = days.front();
  return true;
}

bool CDBManagement::ConnectOrCreateArchiveDatabase() { return CheckOrCreate(false); }

bool CDBManagement::ArchiveRecords() { return CheckOrCreate(true); }

// After true the server connection is still open, because CheckOrCreate may need it for CREATE
// DATABASE. The answer is in `found`: 0 means that no database has this name. The comparison is
// exact, so "Archive" does not find "archive".
bool CDBManagement::ConnectAndFindDatabase(CTovikODBCRecordSet& server, int& found) {
  if (!server.Connect(ServerConnectionString())) return Fail(server.GetLastErrorText());
  OdbcStatement exists(server.Database());
  if (!exists.Execute("SELECT 1 FROM pg_database WHERE datname = ?", {SqlParam::Text(m_strDatabase)}) ||
      (found = exists.Fetch()) < 0) {
    const std::string text = exists.GetErrorText();
    server.Disconnect();
    return Fail(text);
  }
  return true;
}

bool CDBManagement::CheckOrCreate(bool copyAfter) {
  int login = 0;
  int query = 0;
  ReadTimeouts(login, query);
  CTovikODBCRecordSet server;
  server.SetTimeouts(login, query);
  int found = 0;
  if (!ConnectAndFindDatabase(server, found)) return false;
  if (found == 0) {
    // A scheduled run has nobody to ask, so it creates the missing database without the question.
    if (!IsScheduledRun() && !AskReportQuestion(kQuestionCreateArchiveDatabase)) {
      server.Disconnect();
      return Fail(std::string(), kIconNone);  // the user said No: nothing to show
    }
    if (!CreateArchiveDatabase(server)) return false;
  }
  server.Disconnect();

  // A PostgreSQL session stays with the database it connected to, so the archive needs a second
  // connection.
  CTovikODBCRecordSet archive;
  archive.SetTimeouts(login, query);
  if (!OpenArchiveDatabase(archive)) return false;
  bool marked = false;
  if (!HasArchiveMarker(archive, marked)) return false;
  if (!marked) return Fail(kMsgSelectArchiveDatabase, kIconInformation);
  // Without copyAfter the checks alone decide, and passing them is success.
  const bool ok = !copyAfter || CopyWindowToArchive(archive);
  archive.Disconnect();
  return ok;
}

// Creates the database and runs the archive script in it, in one
// transaction; when the script fails the new database is dropped again, so
// no table-less database is left to be refused by every later run.
bool CDBManagement::CreateArchiveDatabase(CTovikODBCRecordSet& server) {
  // The name cannot be a parameter in this statement, so it is quoted as an identifier. PostgreSQL
  // refuses CREATE DATABASE inside a transaction block, which is why the transaction below covers
  // the script alone.
  if (!server.ExecuteSQL("CREATE DATABASE " + sqldialect::QuoteIdentifier(m_strDatabase))) {
    return Fail(server.GetLastErrorText());
  }
  CTovikODBCRecordSet db;
  db.SetTimeouts(server.GetLoginTimeout(), server.GetQueryTimeout());
  platform::Result script = platform::Result::Fail(kMsgScriptMissing);
  if (!db.Connect(DatabaseConnectionString())) {
    script = platform::Result::Fail(db.GetLastErrorText());
  } else if (db.BeginTransaction()) {
    script = RunSchemaScriptBatches(db, GetExeFolder() + kArchiveSchemaScriptName);
    // A failed commit turns the script's result into a failure, so the rollback and the drop below
    // follow for it too.
    if (script && !db.CommitTransaction()) script = platform::Result::Fail(db.GetLastErrorText());
    if (!script) db.RollbackTransaction();
  } else {
    script = platform::Result::Fail(db.GetLastErrorText());
  }
  // This session has to end before the drop, since PostgreSQL does not drop a database in use;
  // WITH (FORCE) ends other sessions on it as well. The drop's result is not looked at, so the
  // caller gets the reason the creation failed.
  db.Disconnect();
  if (!script) {
    server.ExecuteSQL("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(m_strDatabase) + " WITH (FORCE)");
    return Fail(script.error());
  }
  return true;
}

// The connection stays open after true and is closed when the table check refuses the database.
// Passing does not yet show that this is an archive; that is what HasArchiveMarker is for.
bool CDBManagement::OpenArchiveDatabase(CTovikODBCRecordSet& db) {
  if (!db.Connect(DatabaseConnectionString())) return Fail(db.GetLastErrorText());
  int tables = 0;
  if (!db.IsAuditDatabase(m_strDatabase, &tables, kMsgNotAuditDatabaseReport)) {
    const std::string text = db.GetLastErrorText();
    db.Disconnect();
    return Fail(text, kIconNone);
  }
  if (tables == 42) {  // a full audit database with its settings tables
    db.Disconnect();
    return Fail(kMsgSelectArchiveDatabase, kIconInformation);
  }
  return true;
}

// The result tells whether the question could be asked, and `marked` holds the answer. An archive
// is known by the routine varnelarchivesource in the current schema. The connection is closed on
// failure and also when the marker is absent, so callers may go on using it only after true with
// `marked` set.
bool CDBManagement::HasArchiveMarker(CTovikODBCRecordSet& db, bool& marked) {
  // Starting at -1 sends a failed Execute down the same error path as a failed Fetch.
  int fetched = -1;
  std::string text;
  {
    OdbcStatement query(db.Database());  // goes before its connection
    if (query.Execute("SELECT 1 FROM pg_proc WHERE proname = 'varnelarchivesource' "
                      "AND pronamespace = current_schema()::regnamespace")) {
      fetched = query.Fetch();
    }
    if (fetched < 0) text = query.GetErrorText();
  }
  if (fetched < 0) {
    db.Disconnect();
    return Fail(text);
  }
  marked = fetched == 1;
  if (!marked) db.Disconnect();
  return true;
}

bool CDBManagement::ConnectToDatabase(CTovikODBCRecordSet& db, int& querySeconds) {
  int login = 0;
  ReadTimeouts(login, querySeconds);
  db.SetTimeouts(login, querySeconds);
  // Fail returns false, so it is reached, and records the error, only when Connect has failed.
  return db.Connect(DatabaseConnectionString()) || Fail(db.GetLastErrorText());
}

bool CDBManagement::BindToSource(const std::string& server, const std::string& database) {
  int query = 0;
  CTovikODBCRecordSet db;
  if (!ConnectToDatabase(db, query)) return false;
  OdbcConnection& archive = db.Database();
  archive.SetQueryTimeout(query);
  const bool bound = archive.Execute("CALL BindVarnelArchiveSource(?)", {SqlParam::Text(SourceKey(server, database))});
  const std::string text = bound ? std::string() : archive.GetErrorText();
  db.Disconnect();
  return bound || Fail(text);
}

// False means that the check could not be carried out. Missing privileges or the wrong kind of
// database are findings: they go into `lacks` and the result is still true, so callers have to
// look at both.
bool CDBManagement::CheckArchiveRunAccess(std::vector<std::string>& lacks) {
  lacks.clear();
  int query = 0;
  CTovikODBCRecordSet db;
  if (!ConnectToDatabase(db, query)) return false;
  std::string error;
  if (!FindArchiveAccessLacks(db.Database(), true, lacks, error)) {
    db.Disconnect();
    return Fail(error);
  }
  // The run's own check sees only the tables the role may use: it is asked
  // once the privileges are there, so it names what is wrong with the
  // database itself.
  if (lacks.empty()) {
    int tables = 0;
    if (!db.IsAuditDatabase(m_strDatabase, &tables, kMsgNotAuditDatabaseReport)) {
      lacks.push_back(db.GetLastErrorText());
    } else if (tables == 42) {
      lacks.push_back(kMsgSelectArchiveDatabase);
    } else {
      bool marked = false;
      if (!HasArchiveMarker(db, marked)) return false;
      if (!marked) lacks.push_back(kMsgSelectArchiveDatabase);
    }
  }
  db.Disconnect();
  return true;
}

// Makes the same checks as CheckOrCreate but creates nothing, so a missing database fails at the
// connect.
bool CDBManagement::IsArchiveDatabase() {
  int login = 0;
  int query = 0;
  ReadTimeouts(login, query);
  CTovikODBCRecordSet db;
  db.SetTimeouts(login, query);
  if (!OpenArchiveDatabase(db)) return false;
  bool marked = false;
  if (!HasArchiveMarker(db, marked)) return false;
  if (!marked) return Fail(kMsgSelectArchiveDatabase, kIconInformation);
  db.Disconnect();
  return true;
}

// The copy reads the report database on a connection of its own (the main
// window's stays free for the console), binds the archive to it and copies
// the window.
bool CDBManagement::CopyWindowToArchive(CTovikODBCRecordSet& archive) {
  DBManupulation* report = FrameDatabase();
  if (report == nullptr) return Fail(kMsgNoReportDatabase);
  if (!m_windowEnd.IsValid()) return Fail("The archive window has no end.");
  OdbcConnection source;
  source.SetLoginTimeout(report->GetConnectionTimeout());
  source.SetQueryTimeout(report->GetQueryTimeout());
  if (!source.Open(report->ReportConnectionString())) return Fail(source.GetErrorText());
  OdbcConnection& target = archive.Database();
  target.SetQueryTimeout(archive.GetQueryTimeout());
  // Tested before the bind, so a report database chosen as its own archive is refused while it is
  // still unchanged.
  if (SameDatabase(source, target)) return Fail(kMsgArchiveIsReportDatabase);
  if (!target.Execute("CALL BindVarnelArchiveSource(?)",
                      {SqlParam::Text(SourceKey(report->GetServer(), report->GetDatabase()))})) {
    return Fail(target.GetErrorText());
  }
  std::string error;
  // The copy runs after the bind has succeeded, and its progress lines go to the report log.
  const bool copied = CopyArchiveWindow(source, target, m_windowStart, m_windowEnd, error,
                                        [](const std::string& line) { AppendReportLog(line); });
  source.Close();
  if (!copied) return Fail(error);
  return true;
}

bool CDBManagement::DeleteOldArchivedRecords(int days) { return DeleteOldArchivedRecords(days, ReportDateTime::Now()); }

bool CDBManagement::DeleteOldArchivedRecords(int days, const ReportDateTime& now) {
  // A negative count, such as the stored "-1", means that nothing is to be deleted, and the
  // archive is not even connected to.
  if (days < 0) return true;
  ReportDateTime start = now;
  // With 30 days and a `now` of noon on 31 March, start is noon on 1 March; with 0 days start
  // equals now.
  start.value -= std::chrono::days{days};
  // Built from the archive's connection fields and not taken from FrameDatabase, so the deletion
  // runs in the archive and leaves the report database alone.
  DBManupulation archive(m_strServer, m_strDatabase, m_nAuthentication, m_strUserName, m_strPassword);
  std::string login;
  std::string query;
  ReadConnectionTimeouts(login, query);
  archive.SetTimeouts(login, query);
  if (archive.RunDeleteExceptFilteredRecords(start, now) != 0) return true;
  const std::string text = archive.GetLastErrorText();
  return Fail("The archived records older than " + std::to_string(days) + " days could not be deleted" +
              (text.empty() ? std::string(".") : ": " + text));
}

// databaseMissing is set to 1 but not cleared here, so the caller has to pass it in as 0. The
// counts are reset before the first step that can fail, so an early failure does not show those of
// the import before.
bool CDBManagement::ImportRecords(int& databaseMissing) {
  m_importStats = ImportStats();
  int login = 0;
  int query = 0;
  ReadTimeouts(login, query);
  CTovikODBCRecordSet server;
  server.SetTimeouts(login, query);
  int found = 0;
  if (!ConnectAndFindDatabase(server, found)) return false;
  server.Disconnect();
  if (found == 0) {
    databaseMissing = 1;
    return Fail(kMsgSelectedDatabaseMissing, kIconInformation);
  }
  CTovikODBCRecordSet archive;
  archive.SetTimeouts(login, query);
  if (!OpenArchiveDatabase(archive)) return false;
  const bool ok = CopyWindowFromArchive(archive);
  archive.Disconnect();
  return ok;
}

// The copy views live in the archive connection's session only; they are
// dropped before and after.
bool CDBManagement::CopyWindowFromArchive(CTovikODBCRecordSet& archive) {
  DBManupulation* report = FrameDatabase();
  if (report == nullptr) return Fail(kMsgNoReportDatabase);
  OdbcConnection& source = archive.Database();
  source.SetQueryTimeout(archive.GetQueryTimeout());
  const ReportDateWindow window = DBManupulation::BuildDateWindowClause(m_windowStart, m_windowEnd, false);
  // The views are made on the archive's connection although the method is the report object's, so
  // the error text is read from the report object.
  if (report->CreateCopyViews(source, window) == 0) return Fail(report->GetLastErrorText());
  const bool ok = ImportArchivedRows(source, *report, &m_importStats);
  std::string ignored;
  // The views go whether or not the import worked, and an error of the drop is kept out of the
  // import's own message.
  reportviews::DropReportViews(reportviews::ConnectionExecutor(source), ignored);
  if (!ok) return Fail(report->GetLastErrorText());
  // Refused records do not fail the import: Fail is called for its text and icon alone, and the
  // method still returns true. Callers that want to show the notice have to read the last error
  // after a success too.
  if (m_importStats.notStored > 0) {
    Fail(std::to_string(m_importStats.notStored) + " of the archived records could not be stored.",
         kIconInformation);
  }
  return true;
}
