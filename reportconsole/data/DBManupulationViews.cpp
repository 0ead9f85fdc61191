// DBManupulation: the report views, the host restriction, and the small
// lists and helpers around them.
#include <chrono>

#include "auditdb/ConnectionString.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportFilterText.h"

namespace {

// Every view statement of the report session goes through ExecuteViewSql,
// so the page-count connection can build the same views.
reportviews::Executor SessionExecutor(DBManupulation& db) {
  // The lambda holds db by reference, so it must not outlive the object. The uses here pass it
  // straight into one call. A zero from ExecuteViewSql means failure, and the text is fetched at
  // once, before another call on db could replace it.
  return [&db](const std::string& sql, const SqlParams& params, std::string& error) {
    if (db.ExecuteViewSql(sql, params) != 0) return true;
    error = db.GetLastErrorText();
    return false;
  };
}

}  // namespace

// Returns nothing, so a caller learns of a failed drop only from the last error text. The recorded
// script is cleared first, before the drops go out through ExecuteViewSql.
void DBManupulation::DropReportViews() {
  ClearViewScript();
  std::string error;
  if (!reportviews::DropReportViews(SessionExecutor(*this), error)) SetLastErrorText(error);
}

// Starts from a dropped set of views. A failed drop does not stop the creation: only the result of
// CreateBaseViews decides the return value, 1 for success and 0 for failure.
int DBManupulation::CreateBaseViews() {
  DropReportViews();
  std::string error;
  if (reportviews::CreateBaseViews(SessionExecutor(*this), error)) return 1;
  SetLastErrorText(error);
  return 0;
}

int DBManupulation::CreateFilterViews(ReportViewFilter filter) {
  // The filter is a by-value copy, so the caller's own stays as it was. A server list kept by
  // SetHostClause replaces whatever host restriction the filter arrived with.
  if (m_hostClauseServers) filter.hostRestriction = *m_hostClauseServers;
  std::string error;
  if (reportviews::CreateFilterViews(SessionExecutor(*this), filter, error)) return 1;
  SetLastErrorText(error);
  return 0;
}

int DBManupulation::CreateCopyViews(OdbcConnection& target, const ReportDateWindow& window) {
  // The drop runs on this object's session, while the new views are built on target through its
  // own executor, so their statements do not pass through ExecuteViewSql.
  DropReportViews();
  std::string error;
  if (reportviews::CreateCopyViews(reportviews::ConnectionExecutor(target), window, error)) return 1;
  SetLastErrorText(error);
  return 0;
}

namespace {

// The first column of a fixed one-column statement into out (replaced only
// when the whole read succeeded).
int ReadNames(DBManupulation& db, const std::string& sql, std::vector<std::string>& out) {
  // The second recordset is shared by the small list queries here, so it is closed before reuse,
  // and a result still open on it is lost.
  CRecordsetEx* rs = db.SecondRecordset();
  if (rs == nullptr) {
    db.SetLastErrorText(kMsgConnectionLost);
    return 0;
  }
  db.CloseRecordset(rs);
  if (db.OpenQuery(rs, sql) == 0) return 0;
  std::vector<std::string> names;
  // The result is kept in ok so that the recordset is closed on failure too, before the early
  // return.
  const int ok = db.ReadFirstColumn(rs, names);
  db.CloseRecordset(rs);
  if (ok == 0) return 0;
  out = std::move(names);
  return 1;
}

}  // namespace

int DBManupulation::GetHostNames(std::vector<std::string>& out) {
  return ReadNames(*this, "select Distinct HOST_NAME from tblVarnelreportHost", out);
}

int DBManupulation::GetUserNames(std::vector<std::string>& out) {
  return ReadNames(*this, "select distinct USER_NAME from tblVarnelreportUser", out);
}

std::string DBManupulation::EventNameToCodes(const std::string& eventName) {
  return JoinCodeList(EventNameToCodeList(eventName));
}

// An empty list means no restriction: the optional is reset, and CreateFilterViews then leaves the
// filter's own hostRestriction in place.
void DBManupulation::SetHostClause(const std::vector<std::string>& servers) {
  if (servers.empty()) {
    m_hostClauseServers.reset();
  } else {
    m_hostClauseServers = servers;
  }
}

// Asks the server over a short-lived connection of its own, so the report session is not touched.
// Names are appended to out, not put in place of its contents, and only after the whole list was
// read.
int DBManupulation::ListServerDatabases(const std::string& server, int windowsAuth, const std::string& user,
                                        const std::string& password, std::vector<std::string>& out) {
  CTovikODBCRecordSet browse;
  browse.SetTimeouts(m_nConnectionTimeout, m_nQueryTimeout);
  // Only the value 1 selects Windows authentication; 0 or another number logs in with user and
  // password.
  const bool sqlAuth = windowsAuth != 1;
  if (!browse.Connect(BuildConnectionString(server, kServerOnlyDatabase, sqlAuth, user, password))) {
    SetLastErrorText(browse.GetLastErrorText());
    return 0;
  }
  std::vector<std::string> names;
  const bool ok = browse.ListDatabases(names);
  // The error text is taken before Disconnect, while it still belongs to the failed listing.
  if (!ok) SetLastErrorText(browse.GetLastErrorText());
  browse.Disconnect();
  if (!ok) return 0;
  out.insert(out.end(), names.begin(), names.end());
  return 1;
}

int DBManupulation::QueryFirstColumn(std::vector<std::string>& out, const std::string& statement,
                                     const SqlParams& params) {
  CRecordsetEx* rs = SecondRecordset();
  if (rs == nullptr) {
    SetLastErrorText(kMsgConnectionLost);
    return 0;
  }
  CloseRecordset(rs);
  if (OpenQuery(rs, statement, params) == 0) return 0;
  // Unlike ReadNames, no temporary list stands between the read and the caller's vector.
  const int ok = ReadFirstColumn(rs, out);
  CloseRecordset(rs);
  return ok;
}

void DBManupulation::DropViews(const std::vector<std::string>& names) {
  for (const std::string& name : names) DropView(name);
}

// Goes straight to m_db, not through ExecuteViewSql, and the outcome is not reported to the
// caller.
void DBManupulation::DropView(const std::string& name) {
  // Only the session's own views: a view the grouped export stacked on the
  // report views is temporary like them.
  m_db.Execute(reportviews::DropViewStatement(name));
}

ReportDateWindow DBManupulation::BuildDateWindowClause(const ReportDateTime& from, const ReportDateTime& to,
                                                       bool withTime) {
  ReportDateWindow window;
  if (withTime) {
    window.from = from;
    window.toExclusive = to;
  } else {
    // Whole days become a half-open window: to = 2024-03-05 18:30 gives an exclusive end of
    // 2024-03-06 00:00, so the last day counts in full, and equal from and to days still span one
    // day. With times, to itself is the exclusive end.
    window.from.value = from.Day();
    window.toExclusive.value = to.Day() + std::chrono::days{1};
  }
  return window;
}

int DBManupulation::ReadOldestRecordDate(std::vector<std::string>& out) {
  CRecordsetEx* rs = SecondRecordset();
  if (rs == nullptr) {
    SetLastErrorText(kMsgConnectionLost);
    return 0;
  }
  CloseRecordset(rs);
  const std::string sql =
      "SELECT " + sqldialect::DateText101("min(LOG_TIME_STAMP)") + " FROM tblVarnelReportLogs";
  if (OpenQuery(rs, sql) == 0) return 0;
  // The date is read into a local list so that the empty text of a NULL can be filtered out. With
  // no events the method still returns 1 and leaves out as it was.
  std::vector<std::string> day;
  const int ok = ReadFirstColumn(rs, day);
  CloseRecordset(rs);
  if (ok == 0) return 0;
  // min() of no rows is NULL: no event, no date.
  for (std::string& d : day) {
    if (!d.empty()) out.push_back(std::move(d));
  }
  return 1;
}
