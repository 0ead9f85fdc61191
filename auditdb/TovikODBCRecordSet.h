#pragma once
// CTovikODBCRecordSet: the consoles' and the wizard's access to the audit
// database server. It owns a primary connection (used by every operation
// unless said otherwise) and a secondary one (only for dropping a database
// while the primary stays where it is), applies the time-outs, keeps the text
// of the last failure, and offers the catalogue queries and the database
// administration of the wizard, mapped to PostgreSQL:
//   create        CREATE DATABASE; sizes and file locations are recorded in
//                 the database's comment (PostgreSQL has no such settings)
//   resize        updates the recorded data size
//   shrink        VACUUM variants (VACUUM FULL locks the tables it rewrites)
//   truncate log  CHECKPOINT where the role may run it
//   size          pg_database_size
// Every operation answers true/false (or a count) and leaves the error text.
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "auditdb/RecordsetEx.h"

// The wizard's task record, filled by its task runner.
struct ST_DATABASE_TASK {
  std::string server;
  std::string database;
  int sqlAuth = 0;  // 0 Windows authentication, otherwise SQL authentication
  std::string user;
  std::string password;
  std::string dataSize;  // whole megabytes, decimal text
  std::string logSize;   // whole megabytes, decimal text
  std::string dataFile;  // recorded only
  std::string logFile;   // recorded only
  std::string shrinkMethod;  // "Shrink Default", "Shrink Empty File", "Shrink No Truncate", "Shrink Only Truncate"
  std::string shrinkPercentage;
};

inline constexpr const char* kMsgDatabaseNotResponding = "Database not responding. Please try after sometime.";
// IsAuditDatabase's refusal as the wizard and the settings console word it;
// the report console passes its own.
inline constexpr const char* kMsgNotAuditDatabase =
    "Please select valid database created by VarnelAuditor for File Server.";
inline constexpr const char* kMsgNotAuditDatabaseReport =
    "Please select valid database created by Varnel Meltrix.";
inline constexpr const char* kMsgOperationFailed = "Operation Failed.";
inline constexpr const char* kMsgSizeTooSmall =
    "MODIFY FILE failed. Specified size is less than current size.";
inline constexpr const char* kMsgFailedToConnectServer = "Failed to connect with database server.";

// The shrink methods of the wizard.
inline constexpr const char* kShrinkDefault = "Shrink Default";
inline constexpr const char* kShrinkEmptyFile = "Shrink Empty File";
inline constexpr const char* kShrinkNoTruncate = "Shrink No Truncate";
inline constexpr const char* kShrinkOnlyTruncate = "Shrink Only Truncate";

// What CreateDatabase records of a task in the database's comment.
struct DatabaseSizeRecord {
  long long dataSizeMB = 0;
  long long logSizeMB = 0;
  std::string dataFile;
  std::string logFile;

  std::string Format() const;
  static DatabaseSizeRecord Parse(const std::string& comment);
};

class CTovikODBCRecordSet {
 public:
  static constexpr int kDefaultLoginTimeout = 60;
  static constexpr int kDefaultQueryTimeout = 300;
  // Events table and the number of its columns in the current schema.
  static constexpr const char* kEventsTable = "tblvarnelreportlogs";

  CTovikODBCRecordSet();
  virtual ~CTovikODBCRecordSet();
  CTovikODBCRecordSet(const CTovikODBCRecordSet&) = delete;
  CTovikODBCRecordSet& operator=(const CTovikODBCRecordSet&) = delete;

  // Take effect at the next connect or statement.
  void SetTimeouts(int loginSeconds, int querySeconds);
  int GetLoginTimeout() const { return loginTimeout_; }
  int GetQueryTimeout() const { return queryTimeout_; }

  std::string GetLastErrorText() const { return error_; }
  void SetLastErrorText(std::string text) { error_ = std::move(text); }

  // Primary connection. Connect does not close an open connection first.
  bool Connect(const std::string& connectString);
  bool Disconnect();
  // False with kMsgDatabaseNotResponding when the primary is closed.
  bool IsConnected();
  // With the configured query time-out.
  bool ExecuteSQL(const std::string& sql, const SqlParams& params = {});
  // With whatever query time-out the connection has (15 s until ExecuteSQL
  // has run once); the schema script's batches run this way.
  bool ExecuteSQLNoTimeout(const std::string& sql);

  // Transactions of the primary connection (upgrade and script runs).
  bool BeginTransaction();
  bool CommitTransaction();
  bool RollbackTransaction();

  bool ConnectSecond(const std::string& connectString);
  bool ExecuteSQLOnSecond(const std::string& sql);
  bool DisconnectSecond();

  // Appends the name of every database of the server (templates left out).
  bool ListDatabases(std::vector<std::string>& names);
  // Empties values, then appends the non-empty first-column text of every
  // row. Failures leave the error text unchanged.
  bool GetColumnValues(const std::string& sql, std::vector<std::string>& values,
                       const SqlParams& params = {});
  // Number of rows of the statement's result; 0 on failure.
  int GetRecordCount(const std::string& sql, const SqlParams& params = {});
  // Number of columns of a table of the current schema (name in any case);
  // 0 with the driver's message when it is missing.
  int GetTableColumnCount(const std::string& table);
  // Counts the base tables of the current schema whose names contain
  // "tblvarnel" (any case) into tableCount; true for exactly 7 or 42. Any
  // other count sets notAuditMessage. Not connected: false, count untouched.
  // The database argument is not used: the test runs on the connected one.
  bool IsAuditDatabase(const std::string& database, int* tableCount,
                       const std::string& notAuditMessage = kMsgNotAuditDatabase);
  // Whether the source of InsertEventInfo holds "SecondVersionWithID".
  bool IsSecondVersionSchema(const std::string& database);
  // ALTER TABLE <table> ADD COLUMN IF NOT EXISTS <column> <type> NOT NULL
  // DEFAULT(<defaultValue>). Names are quoted; the default is an SQL
  // expression that the program itself supplies (never user input).
  bool AddColumn(const std::string& table, const std::string& column, int typeCode,
                 const std::string& defaultValue);
  // PostgreSQL's name for the SQL Server type of a type code (9: integer);
  // empty for an unknown code.
  static std::string GetSqlTypeName(int typeCode);

  // On the primary connection, connected to the server. The database is
  // dropped again when recording its sizes fails.
  bool CreateDatabase(ST_DATABASE_TASK& task);
  // On the primary connection, connected to the database: the recorded data
  // size becomes newTotalMB less the recorded log size.
  bool ModifyDatabaseSize(const std::string& database, int newTotalMB, int ignored);
  // Each on a connection of its own, opened from the task and closed again.
  bool CheckpointAndTruncateLog(ST_DATABASE_TASK& task);
  bool ShrinkDatabase(ST_DATABASE_TASK& task);
  bool GetDatabaseSize(ST_DATABASE_TASK& task, int* sizeMB);
  bool GetServerMachineName(ST_DATABASE_TASK& task, std::string& name);

  // The connection strings of a task: to its database, or to the server.
  static std::string DatabaseConnectionString(const ST_DATABASE_TASK& task);
  static std::string ServerConnectionString(const ST_DATABASE_TASK& task);

  // The primary connection, for record sets of the callers.
  OdbcConnection& Database() { return primary_; }

 private:
  bool OpenOwn(OdbcConnection& connection, const std::string& connectString);
  bool DropDatabaseQuietly(const std::string& database);

  OdbcConnection primary_;
  OdbcConnection secondary_;
  CRecordsetEx recordset_;
  std::string error_;
  int loginTimeout_ = kDefaultLoginTimeout;
  int queryTimeout_ = kDefaultQueryTimeout;
};
