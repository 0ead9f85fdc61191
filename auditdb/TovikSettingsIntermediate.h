#pragma once
// CTovikSettingsIntermediate: between the wizard's pages and the database
// access. Turns the connection settings a page collected into connection
// strings, opens the connections, runs the wizard's database tasks and keeps
// one trimmed error text for the page to show.
#include <string>
#include <vector>

#include "auditdb/TovikODBCRecordSet.h"

class CTovikSettingsIntermediate {
 public:
  CTovikSettingsIntermediate();
  virtual ~CTovikSettingsIntermediate() = default;

  // The wizard's "Connection Timeout" and "Query Timeout", in seconds.
  void SetTimeouts(int connectionSeconds, int querySeconds);

  std::string GetLastErrorText() const { return error_; }
  void SetLastErrorText(const std::string& text);

  // Folder of the running program with a trailing '/': where the schema
  // script is installed. Tests point it elsewhere.
  std::string GetProgramFolder() const { return programFolder_; }
  void SetProgramFolder(const std::string& folder);

  // To the server (its "postgres" database). sqlAuth 0: Windows
  // authentication.
  bool ConnectServer(const std::string& server, const std::string& user,
                     const std::string& password, int sqlAuth);
  // To the database; an open connection is not closed first.
  bool ConnectToDatabase(const std::string& server, const std::string& database, int sqlAuth,
                         const std::string& user, const std::string& password);
  // Disconnects first; authentication 0 Windows, 1 SQL, any other value an
  // empty connection string (which fails).
  bool ConnectAuditDatabase(const std::string& server, const std::string& database,
                            int authentication, const std::string& user,
                            const std::string& password);
  // Replaces the content of tblVarnelTimeGap with one row, in one
  // transaction: on failure the table keeps its old row.
  bool SetTimeGap(int seconds);
  // windowsAuth 1: Windows authentication. Appends the server's databases.
  bool ListDatabases(const std::string& server, int windowsAuth, const std::string& user,
                     const std::string& password, std::vector<std::string>* names);

  // Creates the database and runs the schema script in it. On any failure
  // after the creation the new database is dropped again. On success the
  // connection stays open on the new database.
  bool CreateAuditDatabase(ST_DATABASE_TASK& task);
  // DROP DATABASE from the server's "postgres" database, ending no other
  // session: a database in use is refused with the server's text. usePrimary
  // 1 moves the connection there (and leaves it open), 0 uses the secondary
  // connection and leaves the primary alone.
  bool DropDatabase(const std::string& server, const std::string& database, int sqlAuth,
                    const std::string& user, const std::string& password, int usePrimary);

  bool ModifyDatabaseSize(const std::string& database, int newTotalMB, int ignored);
  bool CheckpointAndTruncateLog(ST_DATABASE_TASK& task);
  bool ShrinkDatabase(ST_DATABASE_TASK& task);
  bool GetDatabaseSize(ST_DATABASE_TASK& task, int* sizeMB);
  bool GetServerMachineName(ST_DATABASE_TASK& task, std::string& name);
  bool IsAuditDatabase(const std::string& database, int* tableCount);

  // Passed through; the error stays in the record set.
  bool AddColumn(const std::string& table, const std::string& column, int typeCode,
                 const std::string& defaultValue);
  bool GetColumnValues(const std::string& sql, std::vector<std::string>& values);
  int GetTableColumnCount(const std::string& table);
  bool IsSecondVersionSchema(const std::string& database);
  bool ExecuteSQL(const std::string& sql);
  bool ExecuteSQLNoTimeout(const std::string& sql);
  bool IsConnected();
  bool Disconnect();

  CTovikODBCRecordSet& RecordSet() { return recordSet_; }

 private:
  bool CopyError(bool ok);

  std::string error_;
  std::string programFolder_;
  CTovikODBCRecordSet recordSet_;
};
