/*
 * Loads one flat report from the database and turns its rows into headings and cells for two
 * result views. Run goes through settings, connection, host list, report views and query in that
 * order, and drops the report views before each return that follows their creation. Cancel comes
 * from another thread: it sets a flag that Run tests between steps and lets a second connection
 * stop the statement under way. The layout functions need no connection. For a given type, the
 * column set and the cell function must agree in order and number, because cells are matched to
 * headings by position.
 */
#include "reportconsole/views/FlatReportRun.h"

#include <algorithm>

#include "common/DbSQLite.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// Keeps a failed outcome from reaching the view with an empty text when the connection has none to
// give.
std::string ErrorOr(const std::string& text) { return text.empty() ? kMsgDatabaseConnectionError : text; }

// Reads as empty beyond the last column or row, so the cell functions can ask for a fixed set of
// columns even when a query returned fewer or columns of unequal length.
std::string Cell(const ReportColumns& rows, size_t column, size_t i) {
  if (column >= rows.ColumnCount()) return {};
  const std::vector<std::string>& values = rows.Column(column);
  return i < values.size() ? values[i] : std::string();
}

// These must stay the types for which SecondViewGroupColumn returns 0: their time cell is formed
// as a day without a time, and that cell is the one grouped by.
bool IsByDate(int type) { return type == 4 || type == 8 || type == 12 || type == 16 || type == 21; }

}  // namespace

// Serves one report per object: cancelled_ is not cleared here, so a cancelled object cannot load
// another report.
FlatReportResult FlatReportRun::Run(FlatReportView view, int reportType) {
  FlatReportResult out;
  std::vector<std::string> settings;
  // Items 0 to 4 are read below without a further check, so a shorter list has to stop here.
  if (!ReadReportDbSettings(settings) || settings.size() < 5) {
    out.outcome = FlatReportOutcome::NoSettings;
    out.error = "Please configure database.";
    return out;
  }
  // Result 1, no error text and no rows: a cancelled run gives the view nothing to show.
  if (cancelled_) return {FlatReportOutcome::Cancelled, 1, {}, {}};
  if (db_.CheckConnection(settings[0], settings[1], std::atoi(settings[2].c_str()), settings[3], settings[4]) != 1) {
    out.outcome = FlatReportOutcome::ConnectFailed;
    out.error = ErrorOr(db_.GetLastErrorText());
    return out;
  }
  if (cancelled_) return {FlatReportOutcome::Cancelled, 1, {}, {}};
  std::vector<std::string> pid;
  // Must be asked on the report connection itself, since it names that session. If it fails,
  // backend_ stays 0 and Cancel can only set the flag.
  if (db_.QueryFirstColumn(pid, "SELECT pg_backend_pid()") == 1 && !pid.empty()) {
    // The string is written before backend_, and Cancel reads it only after seeing a backend other
    // than 0. Swapping these two lines would let the other thread read a string still being
    // written.
    connectString_ = db_.ReportConnectionString();
    backend_ = std::atol(pid.front().c_str());
  }

  // Only the file servers this installation audits; names and addresses
  // alike, bound as values by the view builder.
  std::vector<std::string> hosts, domains;
  // Without a settings database both lists stay empty and the run ends as NoFileServer.
  if (settingsDb_ != nullptr) {
    CReportSettingDBManagement reader(settingsDb_);
    reader.ReadHostNamesAndDomains(hosts, domains);
  }
  // Done before the test below, so that the early return does not leave the hosts of an earlier
  // report set in db_.
  db_.SetHostClause({});
  if (hosts.empty()) {
    db_.DropReportViews();
    out.outcome = FlatReportOutcome::NoFileServer;
    out.error = kMsgNoFileServer;
    return out;
  }
  db_.SetHostClause(hosts);

  const int views = filters_.CreateReportViews(&db_);
  // Tested before the result of the views, because a statement stopped by the server also fails
  // and would otherwise be shown as an error.
  if (cancelled_) {
    db_.DropReportViews();
    return {FlatReportOutcome::Cancelled, 1, {}, {}};
  }
  if (views != 1) {
    out.outcome = FlatReportOutcome::ViewsFailed;
    out.result = views;
    // The error text is taken before the views are dropped, as the drop uses the same object and
    // could replace it.
    out.error = ErrorOr(db_.GetLastErrorText());
    db_.DropReportViews();
    return out;
  }
  // A type without a query gives 1 and no rows, so it ends as Done with an empty report.
  out.result = RunFlatReportQuery(db_, view, reportType, out.rows);
  if (cancelled_) {
    // The cancelled query leaves the paging of this report unknown.
    db_.ResetPaging();
    db_.DropReportViews();
    return {FlatReportOutcome::Cancelled, 1, {}, {}};
  }
  if (out.result != 1) {
    out.outcome = FlatReportOutcome::QueryFailed;
    out.error = ErrorOr(db_.GetLastErrorText());
    // Rows read before the failure are discarded; the view then shows its columns alone.
    out.rows.Clear();
  }
  db_.DropReportViews();
  return out;
}

FlatReportRun::~FlatReportRun() {
  // Destroying a std::thread that is still joinable ends the program, so this waits until the
  // cancel request has finished.
  if (canceller_.joinable()) canceller_.join();
}

void FlatReportRun::Cancel() {
  // The exchange lets only the first call through. A second assignment to a joinable canceller_
  // would end the program.
  if (cancelled_.exchange(true)) return;
  const long backend = backend_.load();
  if (backend == 0 || connectString_.empty()) return;  // the run stops at its next step
  // The report connection is busy with the statement; the server stops it
  // at the request of a second connection.
  canceller_ = std::thread([connect = connectString_, backend] {
    OdbcConnection connection;
    if (connection.Open(connect)) {
      // pg_cancel_backend ends the statement but keeps the session, which Run still needs to drop
      // its views.
      connection.Execute("SELECT pg_cancel_backend(?)", {SqlParam::Int(static_cast<int32_t>(backend))});
    }
  });
}

// The second view also takes the by-date, by-server and by-user types, which share the query of
// the whole list. Type 9, for example, runs the same query as 11 and is then grouped by column 1
// through SecondViewGroupColumn. The types answered here for a view must match those for which its
// column set is not empty.
int RunFlatReportQuery(DBManupulation& db, FlatReportView view, int type, ReportColumns& rows) {
  const bool second = view == FlatReportView::Second;
  if (type == 0) return db.FetchAllEvents(rows);
  if (second && (type == 2 || type == 32)) return db.QueryShareChanges(rows);
  if (type == 7 || (second && type >= 4 && type <= 6)) return db.FetchReadEvents(rows, 10);
  if (type == 11 || (second && type >= 8 && type <= 10)) return db.FetchFailedReadEvents(rows);
  if (type == 15 || (second && type >= 12 && type <= 14)) return db.FetchCreateEvents(rows);
  if (type == 19 || (second && type >= 16 && type <= 18)) return db.FetchFailedCreateEvents(rows);
  if (type == 20 || (second && type >= 21 && type <= 23)) return db.FetchModifyEvents(rows);
  if (type == 24) return db.FetchDeleteEvents(rows);
  if (type == 25 || type == 26) return db.FetchRenameMoveEvents(rows, type);
  if (type == 27) return db.FetchShareEvents(rows);
  if (type == 37) return db.FetchLongPathEvents(rows);
  if ((type >= 28 && type <= 31) || type == 38) return db.FetchSecurityChangeEvents(rows, type);
  if (second && type == 36) return db.FetchCopyEvents(rows, type);
  return 1;
}

void ApplyFileMaskFilter(ReportColumns& rows, const ST_FILTER_LIST& fileNames,
                         const std::function<bool(const std::string&)>& matches) {
  if (fileNames.mode == 0 || rows.RowCount() == 0) return;
  const size_t count = rows.RowCount();
  std::vector<bool> keep(count);
  // All rows are judged before any is moved, because column 3 is itself compacted below.
  for (size_t i = 0; i < count; ++i) keep[i] = matches(Cell(rows, 3, i));
  for (size_t c = 0; c < rows.ColumnCount(); ++c) {
    std::vector<std::string>& column = rows[c];
    size_t to = 0;
    for (size_t i = 0; i < column.size(); ++i) {
      // With keep = 1, 0, 1 the column a, b, c becomes a, c: c moves to index 1 and the size drops
      // to 2. Entries beyond the row count have no verdict and are kept.
      if (i < count && !keep[i]) continue;
      // Skips moving a string onto itself, which could lose its text.
      if (to != i) column[to] = std::move(column[i]);
      ++to;
    }
    column.resize(to);
  }
}

std::vector<ViewColumn> FirstViewColumns(int type, int w) {
  if (w < 1) return {};
  // For a unit of 100 the time column is 125 wide and the file name 110. Attributes stays in the
  // set although hidden, so that its cell keeps a place.
  const ViewColumn time{"When Changed", w + 25}, server{"File Server", w}, user{"Who Changed", w},
      name{"File Name", w + 10}, process{"Process Name", w}, where{"Where", w}, ip{"Where(IP)", w},
      attributes{"Attributes", 0, true}, what{"What Changed", w};
  switch (type) {
    case 0: case 25: case 26: case 27: case 37:
      return {time, server, user, name, {"Rename Path", w}, what, {"Event Status", w - 20}, process, where, ip,
              attributes};
    case 7: return {time, server, user, name, process, where, ip};
    case 20: return {time, server, user, name, process, where, ip, attributes};
    case 11: case 15: case 19: return {time, server, user, name, what, process, where, ip, attributes};
    case 24: case 28: case 29: case 30: case 31: case 38:
      return {time, server, user, name, what, process, {"Where", w + 20}, ip, attributes};
    default: return {};
  }
}

std::vector<ViewColumn> SecondViewColumns(int type) {
  const ViewColumn ip{"Where(IP)", 150, true}, attributes{"Attributes", 0, true};
  if (type == 0 || type == 2 || type == 27 || type == 32 || type == 37 || type == 25 || type == 26) {
    std::vector<ViewColumn> set{{"When Changed", 150}, {"File Server", 150}, {"Who Changed", 150},
                                {"File Name", 150},    {"Path", 150},        {"Rename Path", 150},
                                {"What Changed", 140}, {"Event Status", 120}, {"Process Name", 130},
                                {"Where", 130},        {"Where(IP)", 80, true}};
    // Twelve columns with Attributes, eleven for types 25 and 26; SecondViewCells tells the two
    // apart by this size.
    if (type != 25 && type != 26) set.push_back(attributes);
    return set;
  }
  const bool setC = (type >= 4 && type <= 19) || type == 24 || (type >= 28 && type <= 31) || type == 36 || type == 38;
  const bool setD = type >= 20 && type <= 23;
  if (!setC && !setD) return {};
  std::vector<ViewColumn> set{{"When Changed", 150}, {"File Server", 150}, {"Who Changed", 150},
                              {"File Name", 150},    {"Path", 150}};
  // Puts "What Changed" at index 5, where SecondViewCells looks to choose the cell shape. Without
  // it, index 5 is "Process Name".
  if (setC) set.push_back({"What Changed", 150});
  set.insert(set.end(), {{"Process Name", 150}, {"Where", 150}, ip, attributes});
  return set;
}

int SecondViewGroupColumn(int type) {
  switch (type) {
    // 0, 1 and 2 are the time, server and user columns, which stand first in every set of the
    // second view.
    case 4: case 8: case 12: case 16: case 21: return 0;
    case 5: case 9: case 13: case 17: case 22: return 1;
    case 6: case 10: case 14: case 18: case 23: return 2;
    default: return -1;
  }
}

std::string GetTextBeforeLastBackslash(const std::string& path) {
  // For D:\data\a.txt the last backslash is at 7, which leaves D:\data.
  const size_t last = path.rfind('\\');
  if (last == std::string::npos || last == 0) return {};
  return path.substr(0, last);
}

namespace {

std::string RawTime(std::string text) {
  // Turns 10:20:30:000PM into 10:20:30 PM.
  for (size_t at = text.find(":000"); at != std::string::npos; at = text.find(":000", at + 1)) {
    text.replace(at, 4, " ");
  }
  return text;
}

std::string ShownTime(const std::string& text, bool dateOnly, const DateDisplay& dates) {
  return FormatDisplayTimestamp(text, dateOnly, dates.dateOrder, dates.dateSeparator);
}

}  // namespace

std::vector<std::string> FirstViewCells(const ReportColumns& rows, size_t i, int type, const DateDisplay& dates) {
  auto c = [&](size_t column) { return Cell(rows, column, i); };
  std::string status, event;
  switch (type) {
    case 0: case 27: case 37: {  // full shape
      // One stored code gives two cells, the event and its status.
      DecodeEventInfo(c(5), status, event);
      const std::string rename = c(4);
      return {ShownTime(c(0), false, dates), c(1), c(2), c(3), rename.empty() ? "NULL" : rename, event, status,
              c(6), c(7), c(8), c(9)};
    }
    case 25: case 26: {  // rename shape
      DecodeEventInfo(c(5), status, event);
      const std::string rename = c(4);
      // The empty last cell fills the hidden Attributes column, which this result does not supply.
      return {ShownTime(c(0), false, dates), c(1), c(2), c(3), rename.empty() ? "NULL" : rename, event, status,
              c(6), c(7), c(8), ""};
    }
    case 7:  // no rename, without event and attributes
      // Column 4 is passed over because this view has no event heading for type 7; the second view
      // decodes it.
      return {RawTime(c(0)), c(1), c(2), c(3), c(5), c(6), c(7)};
    case 20:  // no event
      return {RawTime(c(0)), c(1), c(2), c(3), c(4), c(5), c(6), ""};
    case 11: case 15: case 19:
      DecodeEventInfo(c(4), status, event);
      return {RawTime(c(0)), c(1), c(2), c(3), event, c(5), c(6), c(7), c(8)};
    case 24: case 28: case 29: case 30: case 31: case 38:
      DecodeEventInfo(c(4), status, event);
      return {ShownTime(c(0), false, dates), c(1), c(2), c(3), event, c(5), c(6), c(7), c(8)};
    default: return {};
  }
}

std::vector<std::string> SecondViewCells(const ReportColumns& rows, size_t i, int type, const DateDisplay& dates) {
  auto c = [&](size_t column) { return Cell(rows, column, i); };
  const std::string path = c(3);
  const std::string name = GetTextAfterLastBackslash(path), folder = GetTextBeforeLastBackslash(path);
  std::string status, event;
  const std::vector<ViewColumn> set = SecondViewColumns(type);
  if (set.empty()) return {};
  // Index 5 exists in every non-empty set, the shortest having nine columns.
  if (set[5].heading == "Rename Path") {  // sets A and B: full or rename shape
    std::string time = c(0);
    if (time.find("  ", 1) != std::string::npos) {
      // The search resumes at the same place after each erase, so a run of three spaces shrinks to
      // two and then to one.
      for (size_t at = time.find("  "); at != std::string::npos; at = time.find("  ", at)) time.erase(at, 1);
    }
    DecodeEventInfo(c(5), status, event);
    std::vector<std::string> cells{ShownTime(time, false, dates), c(1), c(2), name, folder, c(4), event, status,
                                   c(6), c(7), c(8)};
    if (set.size() == 12) cells.push_back(c(9));
    return cells;
  }
  const std::string time = ShownTime(c(0), IsByDate(type), dates);
  if (set[5].heading == "What Changed") {  // set C: no rename shape
    DecodeEventInfo(c(4), status, event);
    return {time, c(1), c(2), name, folder, event, c(5), c(6), c(7), c(8)};
  }
  // Set D: no event shape.
  return {time, c(1), c(2), name, folder, c(4), c(5), c(6), c(7)};
}
