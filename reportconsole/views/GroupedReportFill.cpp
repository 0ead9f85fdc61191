/*
 * Loads one page of a report whose rows are grouped by server, user, day or event code, and
 * supplies the layouts and texts to show it. FetchGroupedPage makes the report views, gets the
 * page map in db filled, looks up the wanted page, reads a window of rows for each group on it and
 * drops the views again. Types 99 to 102 count all groups with one statement and read the page
 * with another; the other types go group by group through DBManupulation. The page map is the
 * shared state: it has to be filled before a page is looked up, and its start rows and counts
 * decide which rows are read. Layout cells name source columns by index, so a changed query needs
 * its layout checked too.
 */
#include "reportconsole/views/GroupedReportFill.h"

#include <algorithm>
#include <cstdlib>

#include "auditdb/RecordsetEx.h"
#include "auditdb/SqlDialect.h"
#include "reportconsole/data/BulkRecordSet.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportViews.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

using K = GroupCellKind;

GroupedCell C(int source, int wrap = 0, K kind = K::Plain) { return {source, kind, wrap, false, false}; }
// Differs from a plain cell in having an empty source shown as "NULL" by GroupedCellText.
GroupedCell Rename(int source) { return {source, K::Plain, 17, true, false}; }

// Entry 0 belongs to no cell: the nine cells of a layout with these widths take entries 1 to 9.
// Shorter layouts fill the rest of their ten entries with 0 or -1.
const std::vector<int> kWideWidths{0, 135, 115, 115, 115, 115, 80, 125, 130, 130};
const std::vector<int> kCodeWidths{0, 135, 120, 115, 115, 110, 140, 130, 0, 0};
const std::vector<int> kModifyWidths{0, 135, 120, 115, 115, 140, 130, 0, 0, 0};
const std::vector<int> kReadWidths{0, 135, 120, 115, 115, 140, 130, -1, -1, -1};

// The cells of an entry stand in the order of GroupedColumnHeadings for the same types, and their
// first number is a column of the group's query result. Changing one of the three without the
// others puts values under the wrong heading.
std::vector<GroupedReportLayout> BuildLayouts() {
  std::vector<GroupedReportLayout> all;
  // All changes: by server, user, day and event code.
  all.push_back({{102}, GroupKeyKind::Host, GroupHeadingKind::Key, 3,
                 {C(0, 0, K::Time000), C(1, 17), C(2, 17), Rename(3), C(4, 13, K::Event), C(4, 0, K::Status),
                  C(5, 15), C(6, 15), C(7, 15)},
                 {0, 135, 120, 115, 115, 110, 80, 125, 130, 130}, 2});
  // C has no parameter for refit, so this cell is made first and then changed.
  GroupedCell refitEvent = C(4, 15, K::Event);
  refitEvent.refit = true;
  all.push_back({{101}, GroupKeyKind::User, GroupHeadingKind::Key, 4,
                 {C(0, 0, K::Time000), C(1), C(2, 17), Rename(3), refitEvent, C(4, 0, K::Status), C(5, 15), C(6, 15),
                  C(7, 15)},
                 {0, 135, 115, 115, 115, 110, 80, 125, 130, 130}, 2});
  // The day is the group, so the query returns no time and column 0 is the user.
  all.push_back({{99}, GroupKeyKind::Date, GroupHeadingKind::Key, 3,
                 {C(0, 15), C(1), C(2, 17), Rename(3), C(4, 13, K::Event), C(4, 0, K::Status), C(5, 15), C(6, 15),
                  C(7, 15)},
                 kWideWidths, 2});
  // The decoded event stands in the group heading, so column 5 is shown only as a status and there
  // is no event cell.
  all.push_back({{100}, GroupKeyKind::Code, GroupHeadingKind::EventText, 5,
                 {C(0, 0, K::Time000), C(1), C(2, 15), C(3, 17), Rename(4), C(5, 0, K::Status), C(6, 15), C(7, 15),
                  C(8, 15)},
                 kWideWidths, 3});
  // Failed reads and creations (allowed or failed): the code's event text.
  const std::vector<GroupedCell> codeByDate{C(0, 17), C(1, 17), C(2, 17), C(3, 13, K::Event), C(4, 15), C(5, 15),
                                            C(6, 15)};
  // Same as the by-date list except for cell 0, which holds a time to be formatted instead of a
  // user.
  const std::vector<GroupedCell> codeByOther{C(0, 0, K::Timestamp), C(1, 17), C(2, 17), C(3, 13, K::Event),
                                             C(4, 15), C(5, 15), C(6, 15)};
  all.push_back({{8, 12, 16}, GroupKeyKind::Date, GroupHeadingKind::DisplayDate, 3, codeByDate, kCodeWidths, 2});
  all.push_back({{9, 13, 17}, GroupKeyKind::Host, GroupHeadingKind::Key, 3, codeByOther, kCodeWidths, 2});
  all.push_back({{14, 18}, GroupKeyKind::User, GroupHeadingKind::Key, 4, codeByOther, kCodeWidths, 2});
  // Kept apart from 14 and 18 because it has 5 where they have 4; the rest of the entry is the
  // same.
  all.push_back({{10}, GroupKeyKind::User, GroupHeadingKind::Key, 5, codeByOther, kCodeWidths, 2});
  // Modifications and successful reads: no code column.
  const std::vector<GroupedCell> plainByDate{C(0, 17), C(1, 17), C(2, 17), C(3, 15), C(4, 15), C(5, 15)};
  const std::vector<GroupedCell> plainByOther{C(0, 0, K::Timestamp), C(1, 17), C(2, 17), C(3, 15), C(4, 15),
                                              C(5, 15)};
  all.push_back({{21}, GroupKeyKind::Date, GroupHeadingKind::DisplayDate, 3, plainByDate, kModifyWidths, 2});
  all.push_back({{22}, GroupKeyKind::Host, GroupHeadingKind::Key, 3, plainByOther, kModifyWidths, 2});
  all.push_back({{23}, GroupKeyKind::User, GroupHeadingKind::Key, 5, plainByOther, kModifyWidths, 2});
  // Types 4 to 6 can share the cells of the modification reports only because FetchGroupWindows
  // removes their code column first.
  all.push_back({{4}, GroupKeyKind::Date, GroupHeadingKind::DisplayDate, 3, plainByDate, kReadWidths, 2});
  all.push_back({{5}, GroupKeyKind::Host, GroupHeadingKind::Key, 3, plainByOther, kReadWidths, 2});
  all.push_back({{6}, GroupKeyKind::User, GroupHeadingKind::Key, 5, plainByOther, kReadWidths, 2});
  return all;
}

bool IsReadType(int type) { return type >= 4 && type <= 6; }

int ListKeys(DBManupulation& db, int type, std::vector<std::string>& keys) {
  switch (type) {
    case 99: return db.ListDates(keys);
    case 100: return db.ListEventCodes(keys);
    case 101: return db.ListUsers(keys);
    case 102: return db.ListHosts(keys);
    default: return db.ListReportGroups(type, keys);
  }
}

// The caller chooses between two uses: MapGroupPages passes no rows and only has the group counted
// into the page map, while FetchGroupWindows passes rows after setting the start row and row count
// in db.
int FetchGroup(DBManupulation& db, int type, const std::string& key, ReportColumns* rows) {
  switch (type) {
    case 99: return db.FetchEventsForDate(rows, key);
    case 100: return db.FetchEventsForCode(rows, key);
    case 101: return db.FetchEventsForUser(rows, key);
    case 102: return db.FetchEventsForHost(key, rows);
    default: return db.RunGroupReport(type, rows, key);
  }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Resumes behind the inserted text, so a replacement that contains the searched text is not
  // replaced again. The searched text must not be empty, as it would match at every position.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A negative or too large column and a missing row read as empty, so a layout can be applied to a
// result with fewer columns.
std::string Value(const ReportColumns& rows, int column, size_t i) {
  if (column < 0 || static_cast<size_t>(column) >= rows.ColumnCount()) return {};
  const std::vector<std::string>& values = rows.Column(static_cast<size_t>(column));
  return i < values.size() ? values[i] : std::string();
}

// The successful-read queries carry the event code after the path, which
// their reports do not show: the arrays become those of the other plain
// reports.
void DropCodeColumn(ReportColumns& rows) {
  // Seven columns mean the code is still there. A result already reduced to six is left alone, so
  // a second call changes nothing.
  if (rows.ColumnCount() != 7) return;
  ReportColumns kept;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    std::vector<std::string> values;
    for (size_t c = 0; c < 7; ++c) {
      // Columns 4, 5 and 6 move to 3, 4 and 5, where the plain layouts expect them.
      if (c != 3) values.push_back(Value(rows, static_cast<int>(c), i));
    }
    kept.AppendRow(values);
  }
  rows = std::move(kept);
}

// ---- The categorised reports (99 to 102), set-based ----
//
// One statement counts every group (in the order the group lists give), one
// reads the rows of every group on the page: a lateral slice per group, each
// walking its group's rows newest first as the per-group fetches do.

bool IsCategorised(int type) { return type >= 99 && type <= 102; }

// The condition and the counts have to describe the same rows for a group. The page map takes its
// offsets from the counts, and the slices are cut from the rows that meet the condition.
struct CategorisedQuery {
  const char* view;
  std::string columns;    // as the per-group fetch of the type reads them
  const char* condition;  // a row of the group g.grp
  std::string counts;     // group, count in list order (100: per stored code)
};

CategorisedQuery CategorisedQueryOf(int type) {
  const std::string rest = "PATH_NAME, RENAME_PATH, EVENT_INFO, PROCESS_NAME, CLIENTHOST_NAME, CLIENTHOST_IP";
  switch (type) {
    // The range includes midnight of the day and excludes that of the next, so a row belongs to
    // exactly one day. The counts cut the time to its day to match.
    case 99:
      return {"VarnelView8", "USER_NAME, HOST_NAME, " + rest,
              "LOG_TIME_STAMP >= CAST(g.grp AS timestamp) AND LOG_TIME_STAMP < CAST(g.grp AS timestamp) + "
              "interval '1 day'",
              "SELECT " + sqldialect::DateText101("d") +
                  ", count(*) FROM (SELECT date_trunc('day', LOG_TIME_STAMP) AS d FROM VarnelView8) days "
                  "GROUP BY d ORDER BY d DESC"};
    // An event is stored as its code or as the code with "!" in front. The condition takes both,
    // while the counts list them separately for CountCategorisedGroups to merge.
    case 100:
      return {"VarnelView8", ReportDateTimeColumn() + ", HOST_NAME, USER_NAME, " + rest,
              "(EVENT_INFO = g.grp OR EVENT_INFO = '!' || g.grp)",
              "SELECT EVENT_INFO, count(*) FROM VarnelView8 GROUP BY EVENT_INFO ORDER BY EVENT_INFO"};
    // Users are compared without regard to case, in the grouping and in the condition alike. Three
    // rows of "Anna" and two of "anna" form one group of 5, shown under the spelling that min
    // picks.
    case 101:
      return {"VarnelView8", ReportDateTimeColumn() + ", HOST_NAME, " + rest, "lower(USER_NAME) = lower(g.grp)",
              "SELECT min(USER_NAME), count(*) FROM VarnelView8 GROUP BY lower(USER_NAME) ORDER BY 1"};
    default:
      return {"VarnelView6", ReportDateTimeColumn() + ", USER_NAME, " + rest, "lower(HOST_NAME) = lower(g.grp)",
              "SELECT min(HOST_NAME), count(*) FROM VarnelView8 GROUP BY lower(HOST_NAME) ORDER BY 1"};
  }
}

// The groups and their row counts, in the order of the report. The event
// report's groups are the codes without "!", each holding its allowed and
// its denied form.
bool CountCategorisedGroups(DBManupulation& db, int type, std::vector<std::pair<std::string, long>>& groups,
                            std::string& error) {
  CRecordsetEx rs(&db.Connection());
  if (!rs.Open(CRecordsetEx::forwardOnly, CategorisedQueryOf(type).counts)) {
    error = rs.GetLastErrorText();
    return false;
  }
  std::string key, text;
  while (!rs.IsEOF()) {
    rs.GetFieldValue(0, key);
    rs.GetFieldValue(1, text);
    const long count = std::strtol(text.c_str(), nullptr, 10);
    // For the other types each row of the statement is already a whole group.
    if (type != 100) {
      groups.emplace_back(key, count);
    } else {
      std::string code = key;
      code.erase(std::remove(code.begin(), code.end(), '!'), code.end());
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == code; });
      // A group takes its place when either form is first met. With 3 rows of "!4" and 10 of "4",
      // both add to group "4", which ends at 13. A code with "!" in another place can add a group
      // of 0, for which MapCategorisedPages records no rows.
      if (it == groups.end()) it = groups.insert(groups.end(), {code, 0});
      // Only these two forms are the group's rows.
      if (key == code || key == "!" + code) it->second += count;
    }
    // The end of the rows is told by IsEOF; a false result here is treated as a lost connection,
    // and the counts are given up.
    if (!rs.MoveNext()) {
      error = kMsgConnectionLost;
      return false;
    }
  }
  return true;
}

// mm/dd/yyyy as yyyy-mm-dd; empty for no such day.
std::string IsoDay(const std::string& day) {
  // Only the length and the two slashes are tested. The year is taken from position 6, the month
  // from 0 and the day from 3. PostgreSQL reads the resulting order the same way whatever its date
  // style.
  if (day.size() != 10 || day[2] != '/' || day[5] != '/') return {};
  return day.substr(6, 4) + "-" + day.substr(0, 2) + "-" + day.substr(3, 2);
}

// The rows of every group of the page by one statement, into windows (one
// per group of the page, in its order).
bool FetchCategorisedWindows(DBManupulation& db, int type, const CRecInfo& page, std::vector<GroupedWindow>& windows,
                             std::string& error) {
  // The three lists run in parallel: entry k of each describes the same group, and unnest joins
  // them again by position.
  const CategorisedQuery query = CategorisedQueryOf(type);
  std::vector<std::string> keys, firsts, counts;
  for (size_t k = 0; k < page.groups.size(); ++k) {
    // A window is added even for a group that may return no row, because rows find their window by
    // position. The vector must therefore be empty on entry.
    windows.push_back({page.groups[k], {}});
    keys.push_back(type == 99 ? IsoDay(page.groups[k]) : page.groups[k]);
    firsts.push_back(std::to_string(page.startRows[k]));
    counts.push_back(std::to_string(page.rowCounts[k]));
  }
  // WITH ORDINALITY numbers the groups from 1 in page order. Each lateral slice skips g.first rows
  // and reads g.cnt: 100 and 50 give rows 101 to 150 of the group. The order by num settles equal
  // times; without it, rows could repeat or go missing between two pages. The outer order repeats
  // both keys because a join promises no order of its own.
  const std::string sql =
      "SELECT r.*, g.pos FROM unnest(CAST(? AS text[]), CAST(? AS integer[]), CAST(? AS integer[])) "
      "WITH ORDINALITY AS g(grp, first, cnt, pos) CROSS JOIN LATERAL (SELECT " +
      query.columns + ", LOG_TIME_STAMP AS varnel_ts, num AS varnel_num FROM " + query.view + " WHERE " +
      query.condition + " ORDER BY LOG_TIME_STAMP DESC, num DESC OFFSET g.first LIMIT g.cnt) r "
      "ORDER BY g.pos, r.varnel_ts DESC, r.varnel_num DESC";
  // Group names travel as bound array values, so a quote in a user or host name does not become
  // part of the statement.
  const SqlParams params{SqlParam::Text(reportviews::ArrayLiteral(keys)),
                         SqlParam::Text(reportviews::ArrayLiteral(firsts)),
                         SqlParam::Text(reportviews::ArrayLiteral(counts))};
  CBulkRecordSet rs(&db.Connection());
  rs.SetRowsetSize(static_cast<size_t>(kReportPageRows));
  rs.SetColumnCount(1000);  // every column of the statement
  rs.SetWidths({128});
  if (!rs.Open(CBulkRecordSet::dynamic, sql, CBulkRecordSet::useMultiRowFetch, params)) {
    error = rs.GetLastErrorText();
    return false;
  }
  const size_t columns = static_cast<size_t>(rs.GetColumnCount());
  std::vector<std::string> values;
  while (!rs.IsEOF()) {
    const size_t n = rs.GetRowsInRowset();
    for (size_t r = 0; r < n; ++r) {
      if (!rs.RowSucceeded(r)) continue;
      // The last three columns are the two sort keys and the position, so a usable row has at
      // least four.
      if (!rs.GetRow(r, values) || values.size() != columns || columns < 4) {
        error = rs.GetLastErrorText();
        return false;
      }
      const size_t pos = std::strtoul(values.back().c_str(), nullptr, 10);
      // Text that is not a number gives 0 and is passed over here, before it could index the
      // windows.
      if (pos < 1 || pos > windows.size()) continue;
      // For type 100 this cuts 12 columns to 9, leaving sources 0 to 8 as its layout names them.
      values.resize(columns - 3);  // the row's key and its group's place
      windows[pos - 1].rows.AppendRow(values);
    }
    if (!rs.MoveNext()) {
      error = kMsgConnectionLost;
      return false;
    }
  }
  return true;
}

}  // namespace

const GroupedReportLayout* FindGroupedReportLayout(int reportType) {
  // Built on the first call and not changed afterwards, so the returned pointers stay valid until
  // the program ends.
  static const std::vector<GroupedReportLayout> layouts = BuildLayouts();
  for (const GroupedReportLayout& layout : layouts) {
    for (int type : layout.types) {
      if (type == reportType) return &layout;
    }
  }
  return nullptr;
}

// The column a report is grouped by is left out, since the group heading shows it: type 9, grouped
// by server, lists the time and the user but no "File Server".
std::vector<std::string> GroupedColumnHeadings(int type) {
  switch (type) {
    case 4: case 21:
      return {"Who Changed", "File Server", "File Name", "Process Name", "Where", "Where(IP)"};
    case 5: case 22:
      return {"When Changed", "Who Changed", "File Name", "Process Name", "Where", "Where(IP)"};
    case 6: case 23:
      return {"When Changed", "File Server", "File Name", "Process Name", "Where", "Where(IP)"};
    case 8: case 12: case 16:
      return {"Who Changed", "File Server", "File Name", "What Changed", "Process Name", "Where", "Where(IP)"};
    case 9: case 13: case 17:
      return {"When Changed", "Who Changed", "File Name", "What Changed", "Process Name", "Where", "Where(IP)"};
    case 10: case 14: case 18:
      return {"When Changed", "File Server", "File Name", "What Changed", "Process Name", "Where", "Where(IP)"};
    case 99:
      return {"Who Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 100:
      return {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 101:
      return {"When Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 102:
      return {"When Changed", "Who Changed", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    default: return {};
  }
}

int GroupedTextLines(int length) {
  if (length <= 17) return 1;
  // Rounds up to whole lines of 17 characters: 18 gives 34 / 17 = 2, and 255 gives 15. From 256 on
  // the answer stays 16, and a length of 17 or less, 0 included, is one line.
  const int lines = (length + 16) / 17;
  return lines > 15 ? 16 : lines;
}

namespace {

// The categorised report's page map: a new report counts its groups into it
// by one statement; another page of it reads the map as it stands. False
// when out is the outcome already.
template <typename Cancelled>
bool MapCategorisedPages(DBManupulation& db, int type, const Cancelled& cancelled, GroupedPage& out) {
  // The map is reused only while the build flag is off and pages exist. A caller that changes the
  // report has to set the flag, or the pages of the former one are read.
  if (!db.m_bBuildPageMap && !db.PageMap().empty()) return true;
  std::vector<std::pair<std::string, long>> groups;
  if (!cancelled() && !CountCategorisedGroups(db, type, groups, out.error)) {
    // A failed count leaves the outcome at Done, so the caller must look at fetchFailed as well.
    out.outcome = cancelled() ? GroupedPageOutcome::Cancelled : GroupedPageOutcome::Done;
    out.fetchFailed = true;
    return false;
  }
  if (groups.empty() || cancelled()) {
    out.outcome = cancelled() ? GroupedPageOutcome::Cancelled : GroupedPageOutcome::NoGroups;
    return false;
  }
  for (const auto& [group, total] : groups) {
    // Cuts a group into slices of at most one page. Were kReportPageRows 100, a group of 250 would
    // be recorded as 0/100, 100/100 and 200/50.
    for (long row = 0; row < total; row += kReportPageRows) {
      db.AddGroupPageRows(group, static_cast<int>(row), static_cast<int>(std::min<long>(kReportPageRows, total - row)));
    }
  }
  return true;
}

// The other grouped reports: a list of the groups, one count per group
// (every group is counted on page requests too: the map records pages only
// while the build flag is set). False when out is the outcome already.
template <typename Cancelled>
bool MapGroupPages(DBManupulation& db, int type, const Cancelled& cancelled, GroupedPage& out) {
  std::vector<std::string> keys;
  ListKeys(db, type, keys);
  if (keys.empty() || cancelled()) {
    out.outcome = cancelled() ? GroupedPageOutcome::Cancelled : GroupedPageOutcome::NoGroups;
    return false;
  }
  for (const std::string& key : keys) {
    // Leaves the loop but still returns true; FetchGroupedPage tests the flag again before it
    // reads any rows.
    if (cancelled()) break;
    if (FetchGroup(db, type, key, nullptr) != 1) break;
  }
  return true;
}

// The windows of the page, a statement per group.
template <typename Cancelled>
void FetchGroupWindows(DBManupulation& db, int type, const CRecInfo& info, const Cancelled& cancelled,
                       GroupedPage& out) {
  for (size_t k = 0; k < info.groups.size(); ++k) {
    if (cancelled()) {
      out.outcome = GroupedPageOutcome::Cancelled;
      return;
    }
    // The fetch takes only the group's key, so its slice is handed over through these two members.
    // They must be set anew before each group.
    db.m_nGroupStartRow = static_cast<int32_t>(info.startRows[k]);
    db.m_nGroupRowCount = static_cast<int32_t>(info.rowCounts[k]);
    GroupedWindow window{info.groups[k], {}};
    if (FetchGroup(db, type, window.group, &window.rows) != 1) {
      // The windows read before the failure stay in out, the failed one is not added, and the
      // outcome remains Done with fetchFailed set.
      out.fetchFailed = true;
      out.error = db.GetLastErrorText();
      return;
    }
    if (IsReadType(type)) DropCodeColumn(window.rows);
    out.windows.push_back(std::move(window));
  }
}

}  // namespace

// Pages count from 1, and cancel may be nullptr for a load that cannot be stopped. Every return
// after the views are requested drops them first.
GroupedPage FetchGroupedPage(DBManupulation& db, const CTovikFilterMain& filters, int type, int page,
                             const std::atomic<bool>* cancel) {
  GroupedPage out;
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  if (filters.CreateReportViews(&db) != 1) {
    out.outcome = GroupedPageOutcome::ViewsFailed;
    out.error = db.GetLastErrorText();
    db.DropReportViews();
    return out;
  }
  const bool categorised = IsCategorised(type);
  // On false the mapping function has already set the outcome, so nothing is added here.
  if (!(categorised ? MapCategorisedPages(db, type, cancelled, out) : MapGroupPages(db, type, cancelled, out))) {
    db.DropReportViews();
    return out;
  }
  out.pageCount = static_cast<int>(db.PageMap().size());
  // The result belongs to db and is only read here; nothing below may rebuild the page map while
  // it is in use.
  const CRecInfo* info = db.GetPage(page - 1);
  if (cancelled()) {
    out.outcome = GroupedPageOutcome::Cancelled;
  } else if (info == nullptr) {
    out.outcome = GroupedPageOutcome::NoPage;
  } else if (!categorised) {
    FetchGroupWindows(db, type, *info, cancelled, out);
  } else if (!FetchCategorisedWindows(db, type, *info, out.windows, out.error)) {
    out.fetchFailed = true;
    // A stopped statement also fails, so the flag decides whether this is shown as cancelled;
    // fetchFailed stays set either way.
    if (cancelled()) out.outcome = GroupedPageOutcome::Cancelled;
  }
  db.DropReportViews();
  return out;
}

std::string GroupedHeadingText(const GroupedReportLayout& layout, const std::string& key, int dateOrder,
                               int dateSeparator) {
  switch (layout.heading) {
    case GroupHeadingKind::DisplayDate: return FormatDisplayTimestamp(key, true, dateOrder, dateSeparator);
    case GroupHeadingKind::EventText: {
      std::string status, event;
      // Both texts come from one call; the status is dropped because such a group holds allowed
      // and denied events together.
      DecodeEventInfo(key, status, event);
      return event;
    }
    case GroupHeadingKind::Key: break;
  }
  return key;
}

std::string GroupedCellText(const GroupedCell& cell, const ReportColumns& rows, size_t i, int dateOrder,
                            int dateSeparator) {
  const std::string value = Value(rows, cell.source, i);
  switch (cell.kind) {
    case GroupCellKind::Time000: return ReplaceAll(value, ":000", " ");
    case GroupCellKind::Timestamp: return FormatDisplayTimestamp(value, false, dateOrder, dateSeparator);
    case GroupCellKind::Event:
    case GroupCellKind::Status: {
      std::string status, event;
      // A layout that shows both names the same source column in two cells, one of each kind.
      DecodeEventInfo(value, status, event);
      return cell.kind == GroupCellKind::Event ? event : status;
    }
    case GroupCellKind::Plain: break;
  }
  // Only plain cells get this far, so an empty time, event or status is not replaced by "NULL".
  if (cell.nullIfEmpty && value.empty()) return "NULL";
  return value;
}
