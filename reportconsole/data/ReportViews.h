#pragma once
// The report views VarnelView1 … VarnelView9 on one connection.
//
// Each is a temporary view of the session (CREATE TEMP VIEW under the old
// names), so two report consoles on one audit database, or the two
// connections of one console, each see the rows of their own filters.
// Dropping goes to pg_temp only, with IF EXISTS and CASCADE: a view that is
// missing is normal, views stacked on them (the grouped export's) go too,
// and a permanent view of that name left by an old installation is never
// touched (the session's views shadow it).
//
// A view takes no parameters, so the filter values and the period do not go
// into the view text: they are set, bound, as the session's settings
// varnel.report_* (set_config), which VarnelView6 reads with
// current_setting. Setting them anew changes the rows of the views already
// made on the connection.
#include <functional>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "reportconsole/data/ReportDateTime.h"

// What VarnelView6 applies: the values of the filter holder (mode 0 none,
// 1 include, 2 exclude), the event codes already looked up, the servers
// the calling view may show, and the period.
struct ReportViewFilter {
  struct List {
    int mode = 0;
    std::vector<std::string> values;
  };
  List users;        // matched at the end of USER_NAME, "*" and "?" wildcards
  List fileServers;  // HOST_NAME or HOST_IP, without case
  List eventCodes;   // EVENT_INFO, each code exactly
  List directories;  // inside PATH_NAME, wildcards
  List processes;    // PROCESS_NAME, without case
  List fileMasks;    // inside PATH_NAME, wildcards
  // The host restriction: used only when the file-server filter is off;
  // empty places none.
  std::vector<std::string> hostRestriction;
  // LOG_TIME_STAMP from `from` up to and including the second `to`.
  ReportDateTime from;
  ReportDateTime to;
};

// A half-open period of LOG_TIME_STAMP, [from, toExclusive), bound as two
// timestamps (the archive copy and the import).
struct ReportDateWindow {
  ReportDateTime from;
  ReportDateTime toExclusive;

  // " WHERE (LOG_TIME_STAMP >= ? AND LOG_TIME_STAMP < ?)"
  std::string Clause() const;
  // The condition alone, for a statement that adds its own WHERE.
  std::string Condition() const;
  SqlParams Params() const;
};

namespace reportviews {

// Runs one statement of the views on the connection they belong to; false
// with the server's message in error.
using Executor = std::function<bool(const std::string& sql, const SqlParams& params, std::string& error)>;
// The executor of a plain connection.
Executor ConnectionExecutor(OdbcConnection& db);

// A moment as a bound timestamp.
SqlTimestamp ToSqlTimestamp(std::chrono::local_seconds moment);

// An array literal of the values ({"a","b\"c"}), for a bound text parameter
// that the server reads as text[].
std::string ArrayLiteral(const std::vector<std::string>& values);

// "DROP VIEW IF EXISTS pg_temp.<name> CASCADE".
std::string DropViewStatement(const std::string& name);

// VarnelView1 … VarnelView9, each whatever the one before did. The first
// failure's message goes to error; true when every drop ran.
bool DropReportViews(const Executor& run, std::string& error);
// Drops the report views and creates VarnelView1 … 5 and 9 of the report
// chain; stops at the first failure (its message in error).
bool CreateBaseViews(const Executor& run, std::string& error);
// Fills the session's filter table and creates VarnelView6, 7 and 8 on the
// base views. False with the message when VarnelView6 or 8 fails.
bool CreateFilterViews(const Executor& run, const ReportViewFilter& filter, std::string& error);

// The copy chain in the target's database (VarnelView1 … 4, 9, then 6):
// VarnelView6 holds the rows with LOG_TIME_STAMP in [from, toExclusive).
bool CreateCopyViews(const Executor& target, const ReportDateWindow& window, std::string& error);

}  // namespace reportviews
