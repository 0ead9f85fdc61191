/*
 * Brings events from an archive database back into the report database, leaving out those already
 * held there. ImportArchivedRows pages through the archive's view in time order; for each block it
 * reads the digests of the report database's events in the same time span, skips rows whose digest
 * is among them and passes the rest to the insert call in one transaction. The archive's num
 * serves for paging and is not carried over.
 */
#include "reportconsole/data/ArchiveImport.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "auditdb/AuditDatabaseSchema.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportFilterText.h"

namespace {

// One text per event for the equality test, made the same way on both
// databases: the time and every column, the looked-up names in lower case.
std::string EventDigest(const std::string& prefix) {
  // chr(1) between the values keeps "ab", "c" apart from "a", "bc". Both queries below must use
  // this same expression, since the digests are compared as plain text.
  const auto c = [&](const char* column) { return prefix + column; };
  return "md5(concat_ws(chr(1), " + c("LOG_TIME_STAMP") + "::text, lower(" + c("HOST_NAME") + "), " +
         c("HOST_IP") + ", lower(" + c("USER_NAME") + "), lower(" + c("PATH_NAME") + "), " + c("RENAME_PATH") +
         ", " + c("EVENT_INFO") + ", lower(" + c("PROCESS_NAME") + "), lower(" + c("CLIENTHOST_NAME") + "), " +
         c("CLIENTHOST_IP") + ", " + c("SECURITY_INFO") + "))";
}

// Must equal the number of enumerators in Column, whose values are positions in the row, kNum 0 to
// kDigest 12; the view's SELECT list has to keep that order.
constexpr int kViewColumns = 13;  // num, time, 10 texts, digest
enum Column { kNum, kTime, kHost, kHostIp, kUser, kPath, kRename, kEvent, kProcess, kClient, kClientIp, kSecurity, kDigest };

using Row = std::vector<std::optional<std::string>>;

bool ReadRows(OdbcConnection& db, const std::string& sql, const SqlParams& params, int columns,
              std::vector<Row>& rows, std::string& error) {
  rows.clear();
  OdbcStatement statement(db);
  if (!statement.Execute(sql, params)) {
    error = statement.GetErrorText();
    return false;
  }
  for (;;) {
    const int fetched = statement.Fetch();
    if (fetched < 0) {
      error = statement.GetErrorText();
      return false;
    }
    if (fetched == 0) return true;
    Row row(columns);
    for (int c = 0; c < columns; ++c) statement.GetText(c + 1, row[c]);
    rows.push_back(std::move(row));
  }
}

// NULL becomes an empty string here, so the insert call receives no NULL.
std::string Text(const Row& row, int column) { return row[column].value_or(""); }

}  // namespace

bool ImportArchivedRows(OdbcConnection& archive, DBManupulation& report, ImportStats* stats,
                        const ImportOptions& options) {
  ImportStats local;
  // Each failure leaves through here, so the caller gets the counts reached so far as well as the
  // message.
  auto fail = [&](const std::string& message) {
    report.SetLastErrorText(message);
    if (stats != nullptr) *stats = local;
    return false;
  };
  OdbcConnection target;
  target.SetLoginTimeout(report.GetConnectionTimeout());
  target.SetQueryTimeout(report.GetQueryTimeout());
  if (!target.Open(report.ReportConnectionString())) return fail(target.GetErrorText());

  // What the report database held before: events up to its newest key now.
  std::vector<Row> rows;
  std::string error;
  if (!ReadRows(target, "SELECT coalesce(max(num), 0)::text FROM tblVarnelReportLogs", {}, 1, rows, error)) {
    return fail(error);
  }
  // Limits the comparison to events present before the import. With 100 here, an event stored by
  // this run as 101 is not taken for a held one, so two equal events of the archive are both
  // stored.
  const std::string heldUpTo = Text(rows.at(0), 0);
  // Both time bounds are inclusive, because events of the same time can lie on either side of a
  // block boundary.
  const std::string heldQuery =
      "SELECT " + EventDigest("") +
      " FROM (SELECT l.LOG_TIME_STAMP, h.HOST_NAME, h.HOST_IP, u.USER_NAME, p.PATH_NAME, l.RENAME_PATH, "
      "l.EVENT_INFO, r.PROCESS_NAME, c.CLIENTHOST_NAME, c.CLIENTHOST_IP, l.SECURITY_INFO "
      "FROM tblVarnelReportLogs l JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID "
      "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
      "JOIN tblVarnelReportProcess r ON r.PROCESS_ID = l.PROCESS_ID "
      "JOIN tblVarnelReportClientHost c ON c.CLIENTHOST_ID = l.CLIENTHOST_ID "
      "WHERE l.num <= ?::bigint AND l.LOG_TIME_STAMP >= ?::timestamp AND l.LOG_TIME_STAMP <= ?::timestamp) e";

  const std::string select =
      "SELECT num::text, LOG_TIME_STAMP::text, HOST_NAME, HOST_IP, USER_NAME, PATH_NAME, RENAME_PATH, EVENT_INFO, "
      "PROCESS_NAME, CLIENTHOST_NAME, CLIENTHOST_IP, SECURITY_INFO, " +
      EventDigest("") + " FROM VarnelView6";
  const std::string order = " ORDER BY LOG_TIME_STAMP, num LIMIT " + std::to_string(options.readBlockRows);
  std::optional<std::pair<std::string, std::string>> after;  // time, num of the last row read
  for (;;) {
    SqlParams params;
    std::string sql = select;
    if (after) {
      sql += " WHERE (LOG_TIME_STAMP, num) > (?::timestamp, ?::bigint)";
      params = {SqlParam::Text(after->first), SqlParam::Text(after->second)};
    }
    if (!ReadRows(archive, sql + order, params, kViewColumns, rows, error)) return fail(error);
    // Must stay ahead of front() and back() below, which need a row. An empty archive ends here,
    // as does one whose last block was exactly full.
    if (rows.empty()) break;
    local.read += static_cast<int64_t>(rows.size());

    std::vector<Row> held;
    if (!ReadRows(target, heldQuery,
                  {SqlParam::Text(heldUpTo), SqlParam::Text(Text(rows.front(), kTime)),
                   SqlParam::Text(Text(rows.back(), kTime))},
                  1, held, error)) {
      return fail(error);
    }
    // A set keeps no counts: one held event makes every equal row of the block skipped.
    std::set<std::string> heldDigests;
    for (const Row& h : held) heldDigests.insert(Text(h, 0));

    if (!target.BeginTransaction()) return fail(target.GetErrorText());
    for (const Row& row : rows) {
      if (heldDigests.count(Text(row, kDigest)) != 0) {
        ++local.skipped;
        continue;
      }
      std::string time = Text(row, kTime);
      // PostgreSQL's ISO style prints "YYYY-MM-DD hh:mm:ss", with the space at index 10. Only this
      // copy gets the T; the row keeps its text for paging.
      if (time.size() > 10 && time[10] == ' ') time[10] = 'T';
      const std::string path = Text(row, kPath);
      const std::string code = Text(row, kEvent);
      // Passed by position, so the order must match the call's parameters. Parent path and status
      // are worked out from the path and event code, as the SELECT brings neither.
      const SqlParams values = {
          SqlParam::Text(time),           SqlParam::Text(Text(row, kHost)),   SqlParam::Text(Text(row, kHostIp)),
          SqlParam::Text(""),             SqlParam::Text(Text(row, kUser)),   SqlParam::Text(path),
          SqlParam::Text(GetParentPath(path)), SqlParam::Text(Text(row, kRename)), SqlParam::Text(code),
          SqlParam::Text(GetEventStatus(code)), SqlParam::Text(Text(row, kProcess)),
          SqlParam::Text(Text(row, kClient)), SqlParam::Text(Text(row, kClientIp)), SqlParam::Text(""),
          SqlParam::Text(Text(row, kSecurity))};
      // A refused row is counted and the loop goes on; it does not end the import by itself.
      if (target.Execute(kCallInsertEventInfoNames, values)) {
        ++local.stored;
      } else {
        ++local.notStored;
      }
    }
    if (!target.Commit()) return fail(target.GetErrorText());
    if (rows.size() < options.readBlockRows) break;
    // The next block continues after this pair, so events sharing a time are neither lost nor read
    // twice.
    after = std::make_pair(Text(rows.back(), kTime), Text(rows.back(), kNum));
  }
  target.Close();
  if (stats != nullptr) *stats = local;
  return true;
}
