#pragma once
// The versions of an audit database and the ways to bring one up to date.
// Every change runs in one transaction: a database ends fully current or as
// it was, and a failure is reported with the server's message.
#include <functional>
#include <string>

#include "platform/base/Result.h"

class CTovikODBCRecordSet;
class CTovikSettingsIntermediate;
class OdbcConnection;

enum class AuditSchemaState {
  Current,          // 7 or 42 tables, 12 event columns, marker in InsertEventInfo
  FirstVersion,     // 7 or 42 tables, fewer than 12 event columns
  SecondVersion,    // 7 or 42 tables, 12 columns, InsertEventInfo without marker
  WithoutTimeGap,   // exactly 6 tables: tblVarnelTimeGap missing
  NotAuditDatabase  // any other number of tables, or the catalogue unreadable
};

inline constexpr const char* kMsgNotValidDatabase =
    "Not a valid database for VarnelAuditor for File Server.";
inline constexpr const char* kQuestionFirstVersion =
    "Selected database was created by old version of software.\nDo you want to update selected database?";
inline constexpr const char* kQuestionSecondVersion =
    "Selected database was created by old version of the software.\nEither update the selected "
    "database or create new database.\nDo you want to update selected database now?";

// Call forms of the schema's routines; every value goes in as a bound
// parameter. The id procedures answer one row with the id. InsertEventInfo
// takes all its arguments as text: ids travel as decimal text.
inline constexpr const char* kCallGetUserIDByName = "CALL GetUserIDByName(?, NULL)";
inline constexpr const char* kCallGetProcessIDByName = "CALL GetProcessIDByName(?, NULL)";
inline constexpr const char* kCallGetHostIDByName = "CALL GetHostIDByName(?, ?, ?, NULL)";
inline constexpr const char* kCallGetClientHostIDByName = "CALL GetClientHostIDByName(?, ?, ?, NULL)";
// Path, id of its parent path (0 for none).
inline constexpr const char* kCallGetPathIDByName = "CALL GetPathIDByName(?, ?, NULL)";
// The central server's form: time, host id, process id, client-host id,
// user id, path, parent path, rename path, event code, status, security.
inline constexpr const char* kCallInsertEventInfoIds =
    "CALL InsertEventInfo(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The import's form: time, host name, host address, "", user name, path,
// parent path, rename path, event code, status, process name, client-host
// name, client-host address, "", security.
inline constexpr const char* kCallInsertEventInfoNames =
    "CALL InsertEventInfo(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kCallDeleteFltrRecords = "CALL DeleteFltrRecords(?, ?, ?, ?)";
inline constexpr const char* kCallDeleteExpectFltrRecords = "CALL DeleteExpectFltrRecords(?, ?)";
inline constexpr const char* kCallDeleteAllRecords = "CALL DeleteAllRecords()";

// The keys of the saved batches the central server has stored (batch_key,
// stored_at), each recorded in its batch's transaction. Not named
// "tblVarnel...": the count of those tables tells audit from archive
// databases.
inline constexpr const char* kStoredBatchTable = "varnel_stored_batch";

class AuditDatabaseSchema {
 public:
  // Looks at the database the primary connection of db is on.
  static AuditSchemaState Detect(CTovikODBCRecordSet& db, int* tableCount = nullptr);

  // The script alone, in one transaction.
  static platform::Result RunSchemaScript(CTovikODBCRecordSet& db, const std::string& scriptPath);
  // Drops the old routines, adds the 'Unknown' path, the columns PPATH_ID
  // (defaulting to that path) and EVENT_STS (defaulting to 1), runs the script.
  static platform::Result UpgradeFirstVersion(CTovikODBCRecordSet& db, const std::string& scriptPath);
  // Drops InsertEventInfo and runs the script.
  static platform::Result UpgradeSecondVersion(CTovikODBCRecordSet& db, const std::string& scriptPath);
  // Creates tblVarnelTimeGap with its single row 10.
  static platform::Result AddTimeGapTable(CTovikODBCRecordSet& db);
  // The script, the upgrades and the time-gap table above end with
  // EnsureSchemaAdditionsBestEffort once their transaction has committed.

  // The additions step: what later versions keep beside the script's
  // tables, made where it is missing and left alone where it is there: the
  // stored-batch key table, then the report indexes. The same conditions as
  // EnsureReportIndexes (autocommit, no query time-out).
  static platform::Result EnsureSchemaAdditions(OdbcConnection& db);
  static platform::Result EnsureSchemaAdditions(CTovikODBCRecordSet& db);
  // The additions step where the login may not be allowed to create objects
  // in the database (it does not own it): a failure is written to the
  // program's standard error stream and the database is used as it is; the
  // central server adds what is missing when its own login may (and retries).
  // The failure's text, empty when everything was made.
  static std::string EnsureSchemaAdditionsBestEffort(CTovikODBCRecordSet& db);

  // The indexes the reports read by: the keyset order (LOG_TIME_STAMP DESC,
  // num DESC), file server, user and event code each followed by that order,
  // and a trigram index on paths where pg_trgm can be had. Idempotent: a
  // valid index is left alone, an invalid leftover of an interrupted build is
  // dropped and built again. Built with CREATE INDEX CONCURRENTLY, so the
  // server's inserts go on meanwhile; that cannot run inside a transaction,
  // so the connection must be in autocommit. No query time-out applies.
  static platform::Result EnsureReportIndexes(OdbcConnection& db);
  static platform::Result EnsureReportIndexes(CTovikODBCRecordSet& db);

  // The connection page's check before the tasks "Modify", "Shrink" and
  // "Truncate". Connects; for "Modify" looks at the version and, after a Yes
  // from askYesNo, brings the database up to date; a database that is not an
  // audit database is refused with kMsgNotValidDatabase. True lets the page
  // go on; false with error empty after a No, else the text to show. The
  // connection is closed on return.
  static bool CheckSelectedDatabase(CTovikSettingsIntermediate& wizard, const std::string& task,
                                    const std::string& server, const std::string& database,
                                    int sqlAuth, const std::string& user,
                                    const std::string& password, const std::string& scriptPath,
                                    const std::function<bool(const std::string&)>& askYesNo,
                                    std::string& error);
};
