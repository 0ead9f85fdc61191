#pragma once
// DBManupulation: the report console's access object on the audit database.
// It holds the connection settings, opens and checks the connection, runs
// statements, keeps the last error text every caller shows, and carries the
// state the report queries share (two general record sets, the grouped
// report's page map, the group slice, the host restriction, the cancel flag
// of long deletions).
//
// Every operation returns 1 for success and 0 for failure with the reason in
// GetLastErrorText(); nothing throws. Values reach SQL only as bound
// parameters.
//
// Reports read the session's temporary report views (VarnelView6, VarnelView8
// ...). Rows are read in keyset order (LOG_TIME_STAMP DESC, num DESC): a page
// is "the 5000 rows after this key", never an OFFSET, so every report view
// must carry LOG_TIME_STAMP and num of the log table. The page count runs once
// per report on a second connection, which replays the statements recorded by
// ExecuteViewSql to get its own temporary views.
//
// Sections below belong to the helpers that build them; each adds its own
// declarations in its section only and implements them in its own
// DBManupulation<Topic>.cpp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "auditdb/RecordsetEx.h"
#include "reportconsole/data/ReportColumns.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportViews.h"

class CBulkRecordSet;
struct ReportDateTime;
class PageCountWorker;

inline constexpr const char* kMsgConnectionLost =
    "Unspecified error occurred on SQL Server. Connection may have been terminated by the server.";
inline constexpr const char* kMsgNotVarnelDatabase = "Please select valid database created by Varnel Meltrix.";
inline constexpr const char* kOldDatabaseQuestion =
    "Selected database was created by old version of software.\nEither update the selected database or "
    "create new database.\nDo you want to update selected database?";

class DBManupulation {
 public:
  static constexpr int kDefaultConnectionTimeout = 30;
  static constexpr int kDefaultQueryTimeout = 300;
  static constexpr size_t kMaxErrorChars = 1024;

  // Creates the two record sets; does not connect.
  DBManupulation();
  // The archive functions' instance on another database: no record sets.
  DBManupulation(const std::string& server, const std::string& database, int authentication,
                 const std::string& userName, const std::string& password);
  virtual ~DBManupulation();
  DBManupulation(const DBManupulation&) = delete;
  DBManupulation& operator=(const DBManupulation&) = delete;

  // ---- Connection (core) ----
  // authentication nonzero: SQL login with user name and password.
  int Connect(int authentication, const std::string& server, const std::string& database,
              const std::string& userName, const std::string& password);
  bool IsConnected() const;
  int CheckConnection(const std::string& server, const std::string& database, int authentication,
                      const std::string& userName, const std::string& password);
  // Executes one statement with bound parameters (query time-out applies).
  int ExecuteSql(const std::string& sql, const SqlParams& params = {});
  void CloseDatabase();
  std::string GetLastErrorText() const { return m_strLastError; }
  void SetLastErrorText(const std::string& text);
  void CreateRecordsets();
  void FreeRecordsets();
  int OpenQuery(CRecordsetEx* recordset, const std::string& sql, const SqlParams& params = {});
  int CloseRecordset(CRecordsetEx* recordset);
  int ReadFirstColumn(CRecordsetEx* recordset, std::vector<std::string>& out);
  int EnumerateServers(std::vector<std::string>& out);
  int EnumerateDatabases(const std::string& server, const std::string& userName,
                         const std::string& password, int windowsAuthentication,
                         std::vector<std::string>& out);

  // Connection time-outs in seconds (texts as the settings file stores them;
  // an empty or non-numeric text keeps the value).
  void SetTimeouts(const std::string& connectionTimeout, const std::string& queryTimeout);
  int GetConnectionTimeout() const { return m_nConnectionTimeout; }
  int GetQueryTimeout() const { return m_nQueryTimeout; }
  const std::string& GetServer() const { return m_strServer; }
  const std::string& GetDatabase() const { return m_strDatabase; }
  const std::string& GetUserName() const { return m_strUserName; }
  const std::string& GetPassword() const { return m_strPassword; }
  int GetAuthentication() const { return m_nAuthentication; }
  // The connection string of this object's settings (connection time-out
  // applies to every connection made with it).
  std::string ReportConnectionString() const;
  OdbcConnection& Connection() { return m_db; }
  CRecordsetEx* FirstRecordset() { return m_pRecordset1.get(); }
  CRecordsetEx* SecondRecordset() { return m_pRecordset2.get(); }

  // ---- Report view statements (core) ----
  // Executes a statement that builds the session's report views (temporary
  // views, session temporary tables and their rows) and records it, so the
  // page-count connection can build the same views. The views helper runs
  // every such statement through this; DropReportViews clears the record
  // with ClearViewScript.
  int ExecuteViewSql(const std::string& sql, const SqlParams& params = {});
  void ClearViewScript();
  struct ViewStatement {
    std::string sql;
    SqlParams params;
  };
  const std::vector<ViewStatement>& ViewScript() const { return m_viewScript; }

  // ---- Row fetch and group lists (core) ----
  int FetchAllEvents(ReportColumns& columns);
  // columns nullptr: record the group's blocks in the page map instead.
  int FetchEventsForCode(ReportColumns* columns, const std::string& code);
  int FetchEventsForUser(ReportColumns* columns, const std::string& user);
  int FetchEventsForHost(const std::string& host, ReportColumns* columns);
  // day: "mm/dd/yyyy"; the rows of [day, next day).
  int FetchEventsForDate(ReportColumns* columns, const std::string& day);
  int ListEventCodes(std::vector<std::string>& out);
  int ListUsers(std::vector<std::string>& out);
  int ListHosts(std::vector<std::string>& out);
  int ListDates(std::vector<std::string>& out);

  // ---- Paging and export queries (core) ----
  // Reads the rows of one report statement the way the report's paging state
  // asks for: every row when g_bFetchAllRows is set (one server-side cursor
  // fetched 5000 rows at a time; a sink on the columns keeps none), else the
  // page at g_nPageRowOffset (flat) or the group slice m_nGroupStartRow /
  // m_nGroupRowCount (grouped). The rows come newest first; onRow gets each
  // row's selected values in order and appends them to the caller's columns.
  // The first flat page starts the page count.
  int ReadReportRows(const ReportQuery& query, ReportPagingMode mode, const ReportRowHandler& onRow);
  // Counts the query's rows and records them in the page map by blocks of
  // 5000 under group. A query with a group family takes its count from one
  // GROUP BY statement over the whole family (made once per grouped report;
  // ListUsers and ListEventCodes count theirs while listing).
  int MapQueryGroupPages(const ReportQuery& query, const std::string& group);
  // Also forgets the group families' counts: a grouped report generated anew.
  void ClearRecordMap();
  void AddGroupPageRows(const std::string& group, int startRow, int rowCount);
  const std::map<int, std::unique_ptr<CRecInfo>>& PageMap() const { return m_pageMap; }
  const CRecInfo* GetPage(int page) const;
  // Takes the page count of the second connection into g_nPageCount once it
  // is ready; 1 when g_nPageCount is now known. wait: block until ready (or
  // failed).
  int UpdatePageCount(bool wait = false);
  // Called on the counting thread when a page count is ready to be taken
  // (the caller hops to its own thread and calls UpdatePageCount there).
  void SetPageCountNotifier(std::function<void()> notify) { m_pageCountNotifier = std::move(notify); }
  int QueryShareChanges(ReportColumns& columns);
  int QueryGroupRows(ReportColumns& columns, int reportType, const std::string& view);
  // The same rows narrowed by groupWhere (markers bound to groupParams): the
  // grouped export's leaf groups on the session's own view.
  int QueryGroupRows(ReportColumns& columns, int reportType, const std::string& view,
                     const std::string& groupWhere, const SqlParams& groupParams);
  // Forgets the kept page keys and stops a running page count: the next flat
  // page starts a new report.
  void ResetPaging();
  // Stops the page count still running for the report last shown: it must
  // never become the count of the report that follows.
  void DropPageCount();
  // For a save's length: a read of every row ends between two fetches, and
  // none begins, once *stop is true (kMsgRowsStopped the error text). Null:
  // reads run to their end.
  void SetRowStop(const std::atomic<bool>* stop) { m_pRowStop = stop; }
  bool RowsStopped() const { return m_pRowStop != nullptr && m_pRowStop->load(); }
  static constexpr const char* kMsgRowsStopped = "The read was stopped.";

  // ---- Views and filters ----
  // The session's report views (ReportViews.h), every statement through
  // ExecuteViewSql. DropReportViews drops VarnelView1 ... 9 (missing ones are
  // no failure) and starts a new view script.
  void DropReportViews();
  // Drops the report views, then creates VarnelView1 ... 5 and 9; 0 at the
  // first failure.
  int CreateBaseViews();
  // VarnelView6, 7 and 8 from the filter over the base views, with the host
  // restriction of SetHostClause; CTovikFilterMain::CreateReportViews builds
  // the filter. 0 with the server's message when VarnelView6 or 8 fails.
  int CreateFilterViews(ReportViewFilter filter);
  // The copy chain in the target connection's session, VarnelView6 holding
  // the rows of the window; also drops this object's report views.
  int CreateCopyViews(OdbcConnection& target, const ReportDateWindow& window);
  // Distinct names of tblVarnelReportHost / tblVarnelReportUser; out is
  // replaced on success and untouched on failure.
  int GetHostNames(std::vector<std::string>& out);
  int GetUserNames(std::vector<std::string>& out);
  // The codes of an event filter item joined as CR','CRZ','!CRZ','!CR (the
  // view builder binds them singly, EventNameToCodeList).
  static std::string EventNameToCodes(const std::string& eventName);
  // The file servers (names or addresses) the next report views may show;
  // an empty list places no restriction.
  void SetHostClause(const std::vector<std::string>& servers);
  // Appends the databases of a server (windowsAuth 1: the operating-system
  // identity); a connection of its own with this object's time-outs.
  int ListServerDatabases(const std::string& server, int windowsAuth, const std::string& user,
                          const std::string& password, std::vector<std::string>& out);
  // Appends the first column of every row of the statement (second record
  // set).
  int QueryFirstColumn(std::vector<std::string>& out, const std::string& statement,
                       const SqlParams& params = {});
  // "DROP VIEW" of each name in the session; failures are not reported.
  void DropViews(const std::vector<std::string>& names);
  void DropView(const std::string& name);
  // withTime: [from, to) as given (the archive's half-open windows); else
  // whole days, [from's day 00:00:00, the day after to's day).
  static ReportDateWindow BuildDateWindowClause(const ReportDateTime& from, const ReportDateTime& to,
                                                bool withTime);
  // Appends the day of the oldest event as mm/dd/yyyy; out stays as it was
  // when there is no event.
  int ReadOldestRecordDate(std::vector<std::string>& out);

  // ---- Queries by type ----
  // One report type each (ReportTypeCatalogue.h). Rows come newest first
  // (num breaking ties) as ReadReportRows pages them; the column layouts are
  // those of the report views. columnCount is the caller's binding width and
  // changes no output. Per-group queries: the group (a day as mm/dd/yyyy, a
  // file server or a user, compared without case) is bound; columns nullptr
  // is a count run that records the group's pages in the page map. The create
  // family gives allowed creations for its own type (12 by day, 13 by server,
  // 14 by user) and failed ones for any other.
  int FetchCreateEventsForDate(ReportColumns* columns, const std::string& day, int columnCount, int reportType);
  int FetchCreateEventsForHost(ReportColumns* columns, const std::string& host, int columnCount, int reportType);
  int FetchCreateEventsForUser(ReportColumns* columns, const std::string& user, int columnCount, int reportType);
  int FetchFailedReadEventsForDate(ReportColumns* columns, const std::string& day, int columnCount);
  int FetchFailedReadEventsForHost(ReportColumns* columns, const std::string& host, int columnCount);
  int FetchFailedReadEventsForUser(ReportColumns* columns, const std::string& user, int columnCount);
  int FetchModifyEventsForDate(ReportColumns* columns, const std::string& day, int columnCount);
  int FetchModifyEventsForHost(ReportColumns* columns, const std::string& host, int columnCount);
  int FetchModifyEventsForUser(ReportColumns* columns, const std::string& user, int columnCount);
  int FetchReadEventsForDate(ReportColumns* columns, const std::string& day, int columnCount);
  int FetchReadEventsForHost(ReportColumns* columns, const std::string& host, int columnCount);
  int FetchReadEventsForUser(ReportColumns* columns, const std::string& user, int columnCount);
  // Flat reports.
  int FetchReadEvents(ReportColumns& columns, int columnCount);
  int FetchFailedReadEvents(ReportColumns& columns);
  int FetchCreateEvents(ReportColumns& columns);
  int FetchFailedCreateEvents(ReportColumns& columns);
  int FetchModifyEvents(ReportColumns& columns);
  int FetchDeleteEvents(ReportColumns& columns);
  int FetchRenameMoveEvents(ReportColumns& columns, int reportType);
  int FetchShareEvents(ReportColumns& columns);
  int FetchSecurityChangeEvents(ReportColumns& columns, int reportType);
  int FetchCopyEvents(ReportColumns& columns, int reportType);
  int FetchLongPathEvents(ReportColumns& columns);
  // The catalogue's table: the flat query of a report type (list and grid
  // views), its group list, and its per-group query (grouped view and
  // export). 0 with "Report type %d has no query." for a type without one.
  int RunFlatReport(int reportType, ReportColumns& columns, int columnCount = 10);
  int ListReportGroups(int reportType, std::vector<std::string>& groups);
  int RunGroupReport(int reportType, ReportColumns* columns, const std::string& group, int columnCount = 8);

  // ---- Deletion ----
  // Each deletion runs its procedure on a connection of its own (this
  // object's settings, no query time-out) and polls it every
  // kDeletePollMilliseconds: once m_nCancel is 1 the statement is cancelled,
  // the server rolls the whole deletion back, and the call returns 0 with the
  // server's cancel message. 1 when the procedure ran to its end. Empty file
  // server or user names and bounds that are not valid place no restriction;
  // bounds go bound as timestamps, `to` covering its whole second.
  static constexpr int kDeletePollMilliseconds = 2000;
  int RunDeleteFilteredRecords(const std::string& fileServer, const std::string& userName,
                               const ReportDateTime& from, const ReportDateTime& to);
  // Deletes every event outside [from, to's second].
  int RunDeleteExceptFilteredRecords(const ReportDateTime& from, const ReportDateTime& to);
  int RunDeleteAllRecords();

  // ---- Upgrade ----
  // Brings the connected database up to date on a connection of its own:
  // the first version's columns, the second version's insert procedure or
  // the missing time-gap table, each in one transaction (a failure leaves
  // the database as it was and its message as last error text), then the
  // additions step (AuditDatabaseSchema::EnsureSchemaAdditions: the
  // stored-batch key table and the report indexes). A current database gets
  // the additions alone. 0 when not connected.
  int UpgradeDatabase();
  // VarnelZyrQuery.sql beside the program, in one transaction, then the
  // report indexes; 0 with kMsgScriptMissing when the file cannot be read,
  // or with the failing statement's message.
  int RunSchemaScript();
  // ALTER TABLE table ADD column <type> NOT NULL DEFAULT(defaultValue) on the
  // connection; the default is a number or a text, never SQL of a caller.
  int AddColumn(const std::string& table, const std::string& column, int typeNumber,
                const std::string& defaultValue);
  // Columns of a table of the audit schema; 0 when not connected or missing.
  int GetColumnCount(const std::string& table);
  // The old type texts by number (" BigInt" ... " VarChar"); empty for others.
  static std::string GetColumnTypeName(int typeNumber);
  // Replaces out with the non-empty first-column values of the statement.
  int QueryTextColumn(std::vector<std::string>& out, const std::string& sql,
                      const SqlParams& params = {});

  // ---- Archive copy ----
  // (The copies work on connections of their own made from this object's
  // settings: ArchiveCopy.h, ArchiveImport.h.)

  // ---- Archive management ----
  // (CDBManagement, DBManagement.h; the archive run, ScheduledArchive.h.)

  // Fields, in the order the report console's access object declares them.
  // The deletion's progress dialog sets it to 1 from the interface thread.
  std::atomic<int32_t> m_nCancel{0};
  std::string m_strServer;
  std::string m_strDatabase;
  std::string m_strUserName;
  std::string m_strPassword;
  int32_t m_nAuthentication = 0;
  int32_t m_nConnectionTimeout = kDefaultConnectionTimeout;
  int32_t m_nQueryTimeout = kDefaultQueryTimeout;
  // The file servers a report may show (names or addresses); nullopt: no
  // restriction. Set by SetHostClause, read by the view builder.
  std::optional<std::vector<std::string>> m_hostClauseServers;
  std::string m_strLastError;
  OdbcConnection m_db;
  std::unique_ptr<CRecordsetEx> m_pRecordset1;
  std::unique_ptr<CRecordsetEx> m_pRecordset2;
  std::map<int, std::unique_ptr<CRecInfo>> m_pageMap;
  int32_t m_nGroupStartRow = 0;
  int32_t m_nGroupRowCount = 0;
  int32_t m_bBuildPageMap = 0;

 private:
  int FetchGroupRows(const ReportQuery& query, ReportColumns* columns, const std::string& group);
  bool DayRangeParams(const std::string& day, std::string& where, SqlParams& params);
  int ListFirstColumn(const std::string& sql, std::vector<std::string>& out);
  // Columns: name, group key, count; the counts go to the group family.
  int ListGroupsCounted(const std::string& sql, const std::string& familyKey,
                        const std::function<std::string(const std::string&)>& keyOf,
                        std::vector<std::string>& out);
  std::string ViewsSignature() const;

  // Kept keys and the count worker of the current flat report.
  std::vector<ViewStatement> m_viewScript;
  std::unique_ptr<ReportKeyCache> m_keys;
  std::unique_ptr<PageCountWorker> m_pageCount;
  std::function<void()> m_pageCountNotifier;
  const std::atomic<bool>* m_pRowStop = nullptr;
  friend class ReportPagingAccess;
};
