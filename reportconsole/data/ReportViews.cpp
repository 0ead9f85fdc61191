/*
 * Builds the chains of temporary views that reports read, and stores the period and filter values
 * they compare with in session settings. CreateBaseViews joins the log with its lookup tables up
 * to VarnelView9; CreateFilterViews then puts the conditions into VarnelView6 and passes its rows
 * on through VarnelView7 and VarnelView8. CreateCopyViews builds a shorter chain under the same
 * names, so it replaces the report views of its session. Filter values never enter the SQL text.
 * Views and settings belong to one session, so an Executor must keep to one connection for
 * building and querying.
 */
#include "reportconsole/data/ReportViews.h"

#include <chrono>
#include <string_view>

#include "auditdb/SqlDialect.h"
#include "reportconsole/data/ReportFilterText.h"

// Has two markers, lower bound first, which Params fills in the same order. The window is
// half-open: a row exactly at toExclusive lies outside it.
std::string ReportDateWindow::Condition() const { return "(LOG_TIME_STAMP >= ? AND LOG_TIME_STAMP < ?)"; }

std::string ReportDateWindow::Clause() const { return " WHERE " + Condition(); }

SqlParams ReportDateWindow::Params() const {
  return {SqlParam::Timestamp(reportviews::ToSqlTimestamp(from.value)),
          SqlParam::Timestamp(reportviews::ToSqlTimestamp(toExclusive.value))};
}

namespace reportviews {
namespace {

// Both chains take their names from this list, so one loop clears either of them. A view added to
// a chain belongs here too, or the next CREATE may find its name taken.
const char* const kReportViewNames[] = {"VarnelView1", "VarnelView2", "VarnelView3",
                                        "VarnelView4", "VarnelView5", "VarnelView6",
                                        "VarnelView7", "VarnelView8", "VarnelView9"};

// The report chain below the filters, in the order it is created.
const char* const kBaseViews[] = {
    "CREATE TEMP VIEW VarnelView1 AS SELECT tblVarnelReportLogs.num, tblVarnelReportLogs.LOG_TIME_STAMP, "
    "tblVarnelReportHost.HOST_NAME, tblVarnelReportHost.HOST_IP, tblVarnelReportLogs.USER_ID, "
    "tblVarnelReportLogs.PATH_ID, tblVarnelReportLogs.PPATH_ID, tblVarnelReportLogs.RENAME_PATH, "
    "tblVarnelReportLogs.EVENT_INFO, tblVarnelReportLogs.EVENT_STS, tblVarnelReportLogs.PROCESS_ID, "
    "tblVarnelReportLogs.CLIENTHOST_ID, tblVarnelReportLogs.SECURITY_INFO FROM (tblVarnelReportLogs "
    "JOIN tblVarnelReportHost ON tblVarnelReportLogs.HOST_ID=tblVarnelReportHost.HOST_ID )",
    "CREATE TEMP VIEW VarnelView2 AS SELECT VarnelView1.num, VarnelView1.LOG_TIME_STAMP, "
    "VarnelView1.HOST_NAME, VarnelView1.HOST_IP, tblVarnelReportUser.USER_NAME, VarnelView1.PATH_ID, "
    "VarnelView1.PPATH_ID, VarnelView1.RENAME_PATH, VarnelView1.EVENT_INFO, VarnelView1.EVENT_STS, "
    "VarnelView1.PROCESS_ID, VarnelView1.CLIENTHOST_ID, VarnelView1.SECURITY_INFO FROM (VarnelView1 "
    "JOIN tblVarnelReportUser ON VarnelView1.USER_ID=tblVarnelReportUser.USER_ID)",
    "CREATE TEMP VIEW VarnelView3 AS SELECT VarnelView2.num, VarnelView2.LOG_TIME_STAMP, "
    "VarnelView2.HOST_NAME, VarnelView2.HOST_IP, VarnelView2.USER_NAME, tblVarnelReportPath.PATH_NAME, "
    "VarnelView2.PPATH_ID, VarnelView2.RENAME_PATH, VarnelView2.EVENT_INFO, VarnelView2.EVENT_STS, "
    "VarnelView2.PROCESS_ID, VarnelView2.CLIENTHOST_ID, VarnelView2.SECURITY_INFO FROM (VarnelView2 "
    "JOIN tblVarnelReportPath ON VarnelView2.PATH_ID=tblVarnelReportPath.PATH_ID)",
    "CREATE TEMP VIEW VarnelView4 AS SELECT VarnelView3.num, VarnelView3.LOG_TIME_STAMP, "
    "VarnelView3.HOST_NAME, VarnelView3.HOST_IP, VarnelView3.USER_NAME, VarnelView3.PATH_NAME, "
    "VarnelView3.PPATH_ID, VarnelView3.RENAME_PATH, VarnelView3.EVENT_INFO, VarnelView3.EVENT_STS, "
    "VarnelView3.CLIENTHOST_ID, VarnelView3.SECURITY_INFO, tblVarnelReportProcess.PROCESS_NAME FROM "
    "(VarnelView3 JOIN tblVarnelReportProcess ON VarnelView3.PROCESS_ID=tblVarnelReportProcess.PROCESS_ID)",
    "CREATE TEMP VIEW VarnelView5 AS SELECT VarnelView4.num, VarnelView4.LOG_TIME_STAMP, "
    "VarnelView4.HOST_NAME, VarnelView4.HOST_IP, VarnelView4.USER_NAME, VarnelView4.PATH_NAME, "
    "tblVarnelReportPath.PATH_NAME AS PPATH_NAME, VarnelView4.RENAME_PATH, VarnelView4.EVENT_INFO, "
    "VarnelView4.EVENT_STS, VarnelView4.PROCESS_NAME, VarnelView4.CLIENTHOST_ID, "
    "VarnelView4.SECURITY_INFO FROM (VarnelView4 JOIN tblVarnelReportPath ON "
    "VarnelView4.PPATH_ID=tblVarnelReportPath.PATH_ID)",
    "CREATE TEMP VIEW VarnelView9 AS SELECT VarnelView5.num, VarnelView5.LOG_TIME_STAMP, "
    "VarnelView5.HOST_NAME, VarnelView5.HOST_IP, VarnelView5.USER_NAME, VarnelView5.PATH_NAME, "
    "VarnelView5.PPATH_NAME, VarnelView5.RENAME_PATH, VarnelView5.EVENT_INFO, VarnelView5.EVENT_STS, "
    "VarnelView5.PROCESS_NAME, tblVarnelReportClientHost.CLIENTHOST_NAME, "
    "tblVarnelReportClientHost.CLIENTHOST_IP, VarnelView5.SECURITY_INFO FROM (VarnelView5 JOIN "
    "tblVarnelReportClientHost ON VarnelView5.CLIENTHOST_ID=tblVarnelReportClientHost.CLIENTHOST_ID)",
};

// The copy chain: no parent path and no status; the log table as it has
// always been spelt there.
const char* const kCopyViews[] = {
    "CREATE TEMP VIEW VarnelView1 AS SELECT tblvarnelreportlogs.num, tblvarnelreportlogs.LOG_TIME_STAMP, "
    "tblVarnelReportHost.HOST_NAME, tblVarnelReportHost.HOST_IP, tblvarnelreportlogs.USER_ID, "
    "tblvarnelreportlogs.PATH_ID, tblvarnelreportlogs.RENAME_PATH, tblvarnelreportlogs.EVENT_INFO, "
    "tblvarnelreportlogs.PROCESS_ID, tblvarnelreportlogs.CLIENTHOST_ID, tblvarnelreportlogs.SECURITY_INFO "
    "FROM (tblvarnelreportlogs JOIN tblVarnelReportHost ON "
    "tblvarnelreportlogs.HOST_ID=tblVarnelReportHost.HOST_ID )",
    "CREATE TEMP VIEW VarnelView2 AS SELECT VarnelView1.num, VarnelView1.LOG_TIME_STAMP, "
    "VarnelView1.HOST_NAME, VarnelView1.HOST_IP, tblVarnelReportUser.USER_NAME, VarnelView1.PATH_ID, "
    "VarnelView1.RENAME_PATH, VarnelView1.EVENT_INFO, VarnelView1.PROCESS_ID, VarnelView1.CLIENTHOST_ID, "
    "VarnelView1.SECURITY_INFO FROM (VarnelView1 JOIN tblVarnelReportUser ON "
    "VarnelView1.USER_ID=tblVarnelReportUser.USER_ID)",
    "CREATE TEMP VIEW VarnelView3 AS SELECT VarnelView2.num, VarnelView2.LOG_TIME_STAMP, "
    "VarnelView2.HOST_NAME, VarnelView2.HOST_IP, VarnelView2.USER_NAME, tblVarnelReportPath.PATH_NAME, "
    "VarnelView2.RENAME_PATH, VarnelView2.EVENT_INFO, VarnelView2.PROCESS_ID, VarnelView2.CLIENTHOST_ID, "
    "VarnelView2.SECURITY_INFO FROM (VarnelView2 JOIN tblVarnelReportPath ON "
    "VarnelView2.PATH_ID=tblVarnelReportPath.PATH_ID)",
    "CREATE TEMP VIEW VarnelView4 AS SELECT VarnelView3.num, VarnelView3.LOG_TIME_STAMP, "
    "VarnelView3.HOST_NAME, VarnelView3.HOST_IP, VarnelView3.USER_NAME, VarnelView3.PATH_NAME, "
    "VarnelView3.RENAME_PATH, VarnelView3.EVENT_INFO, VarnelView3.CLIENTHOST_ID, VarnelView3.SECURITY_INFO, "
    "tblVarnelReportProcess.PROCESS_NAME FROM (VarnelView3 JOIN tblVarnelReportProcess ON "
    "VarnelView3.PROCESS_ID=tblVarnelReportProcess.PROCESS_ID)",
    "CREATE TEMP VIEW VarnelView9 AS SELECT VarnelView4.num, VarnelView4.LOG_TIME_STAMP, "
    "VarnelView4.HOST_NAME, VarnelView4.HOST_IP, VarnelView4.USER_NAME, VarnelView4.PATH_NAME, "
    "VarnelView4.RENAME_PATH, VarnelView4.EVENT_INFO, VarnelView4.PROCESS_NAME, "
    "tblVarnelReportClientHost.CLIENTHOST_NAME, tblVarnelReportClientHost.CLIENTHOST_IP, "
    "VarnelView4.SECURITY_INFO FROM (VarnelView4 JOIN tblVarnelReportClientHost ON "
    "VarnelView4.CLIENTHOST_ID=tblVarnelReportClientHost.CLIENTHOST_ID)",
};

// Session settings that hold the views' values, set with bound parameters.
// A setting (unlike a row of a table) is folded into the planner's
// estimates, so the time bounds and lists still pick the keyset and event
// indexes.
constexpr const char* kFromSetting = "varnel.report_from";
constexpr const char* kToSetting = "varnel.report_to";  // excluded
constexpr const char* kUsersSetting = "varnel.report_users";
constexpr const char* kFileServersSetting = "varnel.report_file_servers";
constexpr const char* kEventsSetting = "varnel.report_events";
constexpr const char* kDirectoriesSetting = "varnel.report_directories";
constexpr const char* kProcessesSetting = "varnel.report_processes";
constexpr const char* kFileMasksSetting = "varnel.report_file_masks";
constexpr const char* kRestrictionSetting = "varnel.report_host_restriction";

// ILIKE ANY takes no ESCAPE clause; PostgreSQL's default escape is the one
// the patterns are written with.
static_assert(sqldialect::kLikeEscape == '\\');

// The second argument true makes PostgreSQL return NULL for a setting that was never set, instead
// of raising an error. The name is pasted into the SQL as a literal, so pass only the constants
// above.
std::string Setting(const char* name) { return std::string("current_setting('") + name + "', true)"; }

// Lowers the whole array text before the cast, which leaves quotes, commas and braces alone:
// {"Srv1","SRV2"} becomes {"srv1","srv2"}. The column compared with it must be lowered as well.
std::string Array(const char* name, bool noCase) {
  return noCase ? "lower(" + Setting(name) + ")::text[]" : Setting(name) + "::text[]";
}

std::string Moment(const char* name) { return Setting(name) + "::timestamp"; }

// The view stores the names of the settings, not their values. They are read at each query, so
// setting a new period changes the rows of views that already exist.
std::string Period() {
  return "(LOG_TIME_STAMP >= " + Moment(kFromSetting) + " AND LOG_TIME_STAMP < " + Moment(kToSetting) + ")";
}

// A file server matches by name or by address, without case.
std::string HostCondition(const char* setting, bool include) {
  const std::string list = Array(setting, true);
  // With an empty list = ANY is false for each row, so including gives no rows and excluding keeps
  // them all. The outer parentheses keep the OR together when the condition is joined with AND or
  // negated.
  const std::string any = "(lower(HOST_NAME) = ANY (" + list + ") OR lower(HOST_IP) = ANY (" + list + "))";
  return include ? any : "(NOT " + any + ")";
}

// ILIKE already ignores case, so the patterns are not lowered. One matching pattern is enough to
// include a row; to pass an exclusion, a row must match none of them.
std::string LikeCondition(const char* setting, const char* column, bool include) {
  const std::string any = std::string("(") + column + " ILIKE ANY (" + Array(setting, false) + "))";
  return include ? any : "(NOT " + any + ")";
}

std::string InCondition(const char* setting, const char* column, bool include, bool noCase) {
  // Column and list are lowered by the same flag; lowering only one side would miss values that
  // contain capitals.
  const std::string col = noCase ? "lower(" + std::string(column) + ")" : std::string(column);
  const std::string any = "(" + col + " = ANY (" + Array(setting, noCase) + "))";
  return include ? any : "(NOT " + any + ")";
}

// Mode 1 includes the listed values and mode 2 excludes them; with any other mode the list adds no
// condition, whatever values it holds.
bool Active(const ReportViewFilter::List& list) { return list.mode == 1 || list.mode == 2; }

// set_config is used because PostgreSQL's SET takes no bound parameters. Its last argument false
// keeps the value for the session; true would drop it at the end of the transaction, and later
// queries on the views would lose it.
bool SetSetting(const Executor& run, const char* name, const std::string& value, std::string& error) {
  return run("SELECT set_config(?, ?, false)", {SqlParam::Text(name), SqlParam::Text(value)}, error);
}

bool SetPeriod(const Executor& run, std::chrono::local_seconds from, std::chrono::local_seconds toExclusive,
               std::string& error) {
  return SetSetting(run, kFromSetting, FormatIsoDateTime(from), error) &&
         SetSetting(run, kToSetting, FormatIsoDateTime(toExclusive), error);
}

bool Run(const Executor& run, const std::string& sql, std::string& error) { return run(sql, {}, error); }

}  // namespace

// The returned function holds a reference to db, so it must not outlive the connection. error is
// written only on failure.
Executor ConnectionExecutor(OdbcConnection& db) {
  return [&db](const std::string& sql, const SqlParams& params, std::string& error) {
    if (db.Execute(sql, params)) return true;
    error = db.GetErrorText();
    return false;
  };
}

SqlTimestamp ToSqlTimestamp(std::chrono::local_seconds moment) {
  using namespace std::chrono;
  // floor rounds down even before 1970, so the time of day is never negative. A remainder of 50829
  // seconds gives 14 hours, 7 minutes and 9 seconds.
  const local_days day = floor<days>(moment);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> tod{moment - day};
  SqlTimestamp t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(tod.hours().count());
  t.minute = static_cast<int>(tod.minutes().count());
  t.second = static_cast<int>(tod.seconds().count());
  return t;
}

// Writes PostgreSQL's array syntax with each value in quotes, so commas, braces, empty texts and
// the word NULL stay ordinary text. The values a,b and c"d give {"a,b","c\"d"}; no values give {}.
std::string ArrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (char ch : values[i]) {
      // The array parser removes one level of backslashes. A LIKE pattern holding \_ is therefore
      // written as \\_ and arrives as \_ again; without this the escape would be lost and _ would
      // match any character.
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  out += '}';
  return out;
}

std::string DropViewStatement(const std::string& name) {
  return sqldialect::DropTempViewIfExists(sqldialect::SchemaObjectName(name));
}

bool DropReportViews(const Executor& run, std::string& error) {
  bool all = true;
  for (const char* name : kReportViewNames) {
    std::string message;
    // The drop stands before the test of all, so it runs for each name even after a failure;
    // swapping the two would stop the dropping at the first error. Only the first message is kept.
    if (!run(DropViewStatement(name), {}, message) && all) {
      error = message;
      all = false;
    }
  }
  return all;
}

bool CreateBaseViews(const Executor& run, std::string& error) {
  std::string ignored;
  // CREATE TEMP VIEW fails on an existing name, so older views go first. A drop error is not
  // reported here, as a name still in use makes the CREATE below fail with its own message.
  DropReportViews(run, ignored);
  // Order matters, since each view selects from the one before it. The joins are inner joins, so
  // an event whose id has no row in a lookup table is missing from the views above. A failure
  // leaves the views made so far in place.
  for (const char* sql : kBaseViews) {
    if (!Run(run, sql, error)) return false;
  }
  return true;
}

// Needs VarnelView9 and the names VarnelView6 to VarnelView8 free, so CreateBaseViews has to run
// first in the same session. The added second works like this: a to of 17:30:00 becomes the
// excluded bound 17:30:01, so a row at 17:30:00.997 still counts.
bool CreateFilterViews(const Executor& db, const ReportViewFilter& filter, std::string& error) {
  // The to bound is a whole second and covers it: the stored times carry
  // milliseconds.
  if (!SetPeriod(db, filter.from.value, filter.to.value + std::chrono::seconds{1}, error)) return false;
  struct Part {
    const ReportViewFilter::List* list;
    const char* setting;
    std::string (*pattern)(std::string_view);
  };
  // Users, directories and file masks are turned into LIKE patterns; a null pattern function marks
  // lists whose values are compared whole and pass unchanged.
  const Part parts[] = {{&filter.users, kUsersSetting, &UserFilterPattern},
                        {&filter.fileServers, kFileServersSetting, nullptr},
                        {&filter.eventCodes, kEventsSetting, nullptr},
                        {&filter.directories, kDirectoriesSetting, &PathFilterPattern},
                        {&filter.processes, kProcessesSetting, nullptr},
                        {&filter.fileMasks, kFileMasksSetting, &PathFilterPattern}};
  for (const Part& part : parts) {
    // The setting of an inactive list keeps whatever an earlier filter stored. That has no effect,
    // because the view built below does not mention it.
    if (!Active(*part.list)) continue;
    std::vector<std::string> values;
    values.reserve(part.list->values.size());
    for (const std::string& v : part.list->values) values.push_back(part.pattern ? part.pattern(v) : v);
    if (!SetSetting(db, part.setting, ArrayLiteral(values), error)) return false;
  }
  // The host restriction applies only while no file server filter is active, so VarnelView6
  // carries at most one of the two host conditions.
  const bool useRestriction = !Active(filter.fileServers) && !filter.hostRestriction.empty();
  if (useRestriction && !SetSetting(db, kRestrictionSetting, ArrayLiteral(filter.hostRestriction), error)) {
    return false;
  }

  std::string fileServerClause;
  if (Active(filter.fileServers)) {
    fileServerClause = HostCondition(kFileServersSetting, filter.fileServers.mode == 1);
  }
  // The period is always present, so each further condition can simply be appended with AND.
  std::string view6 = "CREATE TEMP VIEW VarnelView6 AS SELECT * FROM VarnelView9 WHERE " + Period();
  if (!fileServerClause.empty()) {
    view6 += " AND " + fileServerClause;
  } else if (useRestriction) {
    view6 += " AND " + HostCondition(kRestrictionSetting, true);
  }
  if (Active(filter.users)) view6 += " AND " + LikeCondition(kUsersSetting, "USER_NAME", filter.users.mode == 1);
  if (Active(filter.directories)) {
    view6 += " AND " + LikeCondition(kDirectoriesSetting, "PATH_NAME", filter.directories.mode == 1);
  }
  if (Active(filter.eventCodes)) {
    view6 += " AND " + InCondition(kEventsSetting, "EVENT_INFO", filter.eventCodes.mode == 1, false);
  }
  if (Active(filter.processes)) {
    view6 += " AND " + InCondition(kProcessesSetting, "PROCESS_NAME", filter.processes.mode == 1, true);
  }
  // File masks and directories both test PATH_NAME and are joined by AND, so including a directory
  // while excluding a mask gives that directory's paths without the masked ones.
  if (Active(filter.fileMasks)) {
    view6 += " AND " + LikeCondition(kFileMasksSetting, "PATH_NAME", filter.fileMasks.mode == 1);
  }
  if (!Run(db, view6, error)) return false;

  std::string view7 = "CREATE TEMP VIEW VarnelView7 AS SELECT * FROM VarnelView6";
  if (!fileServerClause.empty()) view7 += " WHERE " + fileServerClause;
  std::string ignored;
  // The message is dropped here because VarnelView8 selects from VarnelView7: if this view is
  // missing, the next statement fails and reports the error.
  Run(db, view7, ignored);
  return Run(db, "CREATE TEMP VIEW VarnelView8 AS SELECT * FROM VarnelView7", error);
}

// Ends at VarnelView6, so rows for copying are read from there; VarnelView7 and VarnelView8 are
// not created. The chain has no parent path, so events are not lost for want of a matching one.
bool CreateCopyViews(const Executor& target, const ReportDateWindow& window, std::string& error) {
  std::string ignored;
  DropReportViews(target, ignored);
  for (const char* sql : kCopyViews) {
    if (!Run(target, sql, error)) return false;
  }
  // The upper bound is already exclusive and is passed on without the extra second
  // CreateFilterViews adds; adding it here would make adjoining windows overlap.
  if (!SetPeriod(target, window.from.value, window.toExclusive.value, error)) return false;
  return Run(target, "CREATE TEMP VIEW VarnelView6 AS SELECT * FROM VarnelView9 WHERE " + Period(), error);
}

}  // namespace reportviews
