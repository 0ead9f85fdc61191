#pragma once
// CDBManagement: archive and import of audit records between the report
// database (the main window's DBManupulation, reached through the report
// shell) and an archive database. One object serves one action: the caller
// sets the archive database's connection fields (and the window), calls the
// operations and drops it; no connection outlives a call.
//
// An archive database is made by VarnelArchZyrQuery.sql: the seven tables
// of the audit database and a marker that names its one source database
// (VarnelArchiveSource()). Archiving refuses a database without the marker,
// which keeps the report database itself, and any other audit database,
// from being used as an archive; and it refuses an archive that holds
// another source's rows, whose keys would collide.
//
// Failures return false and leave their text and the icon to show it with
// in GetLastErrorText() / GetLastErrorIcon(): the dialogs show them, a
// scheduled run logs them. Questions go through the report shell and are
// not asked in a scheduled run (the answer is then "go on").
#include <string>
#include <vector>

#include "reportconsole/data/ArchiveImport.h"
#include "reportconsole/data/ReportDateTime.h"

class CTovikODBCRecordSet;
class DBManupulation;
class OdbcConnection;

inline constexpr const char* kArchiveSchemaScriptName = "VarnelArchZyrQuery.sql";
inline constexpr const char* kQuestionCreateArchiveDatabase =
    "Selected database does not exist. Do you want to create it now?";
inline constexpr const char* kMsgSelectedDatabaseMissing = "Selected database does not exist.";
inline constexpr const char* kMsgSelectArchiveDatabase =
    "Please select existing archive database or enter name to create new database.";
inline constexpr const char* kMsgArchiveIsReportDatabase =
    "The archive database must not be the report database.";
inline constexpr const char* kMsgNoReportDatabase = "Database Connection Error.";

// The connection and query time-outs of the report console's database
// settings ("Connection Timeout" and "Query Timeout" of section "REPORT
// DBINFO" in DBSettingInfo.ini of the settings folder). False, both left
// empty, when the file is missing.
bool ReadConnectionTimeouts(std::string& connectionTimeout, std::string& queryTimeout);

class CDBManagement {
 public:
  enum Icon { kIconNone = 0, kIconError = 1, kIconInformation = 2 };

  CDBManagement() = default;
  virtual ~CDBManagement() = default;

  // authentication nonzero: SQL login with user and password.
  void SetConnectionFields(const std::string& server, const std::string& database, const std::string& user,
                           const std::string& password, int authentication);

  // The day of the report database's oldest event as mm/dd/yyyy; empty
  // when it has none or cannot be read.
  std::string GetOldestRecordDate();
  // The same; false (the reason in the last error) when it cannot be read,
  // true with an empty day when there is no event.
  bool ReadOldestRecordDate(std::string& day);
  // Checks the archive database, creating it (after the question, unless
  // scheduled) with VarnelArchZyrQuery.sql when missing.
  bool ConnectOrCreateArchiveDatabase();
  // True for an archive database: seven tables and the archive marker.
  bool IsArchiveDatabase();
  // Binds the archive's marker to a source (server and database as the
  // report settings name them) unless it names it already; fails when it
  // names another. The archive dialog does it as the console's own login
  // when it saves a schedule, so a run, whose login may own nothing in the
  // archive, never has to change the marker.
  bool BindToSource(const std::string& server, const std::string& database);
  // What an archive run with this object's connection fields needs in the
  // archive database, looked at without changing anything: the privileges
  // of FindArchiveAccessLacks, then the run's own check of the database.
  // Each lack as one text; false (reason in the last error) when the
  // database cannot be reached.
  bool CheckArchiveRunAccess(std::vector<std::string>& lacks);
  // ConnectOrCreateArchiveDatabase, then the copy of [m_windowStart,
  // m_windowEnd) from the report database (a start that is not valid: from
  // the first event on).
  bool ArchiveRecords();
  // Deletes the archived events outside [now - days, now's second]; nothing
  // (true) for negative days. False with the reason in the last error.
  bool DeleteOldArchivedRecords(int days);
  bool DeleteOldArchivedRecords(int days, const ReportDateTime& now);

  // Imports the archived events of the whole days m_windowStart ..
  // m_windowEnd from this object's database (any audit or archive database)
  // into the report database. databaseMissing is set to 1 when the database
  // does not exist. True when the window was read to its end; events the
  // report database refused are counted in GetImportStats() and named in
  // the last error text (information icon).
  bool ImportRecords(int& databaseMissing);
  const ImportStats& GetImportStats() const { return m_importStats; }

  std::string GetLastErrorText() const { return m_strLastError; }
  int GetLastErrorIcon() const { return m_nLastErrorIcon; }

  // The archive window, set by the caller before ArchiveRecords.
  ReportDateTime m_windowStart;
  ReportDateTime m_windowEnd;

  // The name this object's source database has in archive markers and in
  // the archive progress file: server, "|", database.
  static std::string SourceKey(const std::string& server, const std::string& database);

 private:
  bool CheckOrCreate(bool copyAfter);
  // Connects to the server and sets found to 1 when m_strDatabase exists
  // there, 0 when not; false (the error recorded) when either step fails.
  bool ConnectAndFindDatabase(CTovikODBCRecordSet& server, int& found);
  bool OpenArchiveDatabase(CTovikODBCRecordSet& db);
  bool HasArchiveMarker(CTovikODBCRecordSet& db, bool& marked);
  bool CreateArchiveDatabase(CTovikODBCRecordSet& server);
  bool CopyWindowToArchive(CTovikODBCRecordSet& archive);
  bool CopyWindowFromArchive(CTovikODBCRecordSet& archive);
  bool Fail(const std::string& text, int icon = kIconError);
  void ReadTimeouts(int& loginSeconds, int& querySeconds) const;
  // Connects db to the database, with the settings' time-outs; false (the
  // reason kept) when it cannot.
  bool ConnectToDatabase(CTovikODBCRecordSet& db, int& querySeconds);
  std::string ServerConnectionString() const;
  std::string DatabaseConnectionString() const;

  std::string m_strServer;
  std::string m_strDatabase;
  std::string m_strUserName;
  std::string m_strPassword;
  int m_nAuthentication = 0;
  std::string m_strLastError;
  int m_nLastErrorIcon = kIconNone;
  ImportStats m_importStats;
};
