// DBManupulation: the report queries by type. Each builds one statement on
// a report view and hands it to ReadReportRows (pages, group slices, all
// rows) or, for a count run, to MapQueryGroupPages.
#include <chrono>

#include "auditdb/SqlDialect.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportFilterText.h"
#include "reportconsole/data/ReportTypeCatalogue.h"

namespace {

// The day as mm/dd/yyyy, a blank, and the time of day of SQL Server's style
// 9 ("hh:mi:ss:mmmAM").
std::string TimeText() {
  // The time mask is 14 characters long ("hh:mi:ss:mmm" is 12, plus AM or PM), so the last 14
  // characters of the style 9 text drop its date, which the style 101 text supplies instead.
  return "(" + sqldialect::DateText101("LOG_TIME_STAMP") + " || ' ' || right(" +
         sqldialect::DateText9("LOG_TIME_STAMP") + ", 14))";
}

// The codes become part of the statement text and add no "?", so a caller's parameter list has to
// cover only its own condition.
std::string In(const std::vector<std::string>& codes) {
  return "EVENT_INFO IN (" + reportcodes::SqlList(codes) + ")";
}

// Output columns of the layouts, in order.
std::string FlatColumns() {
  // Nine values per row. The order here is the order in which AppendRow gets them, so a column
  // moved or added here shifts the report's columns too.
  return TimeText() + ",HOST_NAME,USER_NAME,PATH_NAME,EVENT_INFO,PROCESS_NAME,CLIENTHOST_NAME,CLIENTHOST_IP,"
                      "SECURITY_INFO";
}
std::string FlatModifyColumns() {
  // Eight values: FlatColumns without EVENT_INFO, just as the per-group modify queries leave the
  // code out.
  return TimeText() + ",HOST_NAME,USER_NAME,PATH_NAME,PROCESS_NAME,CLIENTHOST_NAME,CLIENTHOST_IP,SECURITY_INFO";
}
std::string FlatRenameColumns() {
  // Ten values: FlatColumns with RENAME_PATH placed after PATH_NAME, which moves EVENT_INFO and
  // all that follows one place to the right.
  return TimeText() +
         ",HOST_NAME,USER_NAME,PATH_NAME,RENAME_PATH,EVENT_INFO,PROCESS_NAME,CLIENTHOST_NAME,CLIENTHOST_IP,"
         "SECURITY_INFO";
}
std::string RenameMoveColumns() {
  // Nine values like FlatColumns, but not the same nine: RENAME_PATH comes in and SECURITY_INFO is
  // left out.
  return TimeText() +
         ",HOST_NAME,USER_NAME,PATH_NAME,RENAME_PATH,EVENT_INFO,PROCESS_NAME,CLIENTHOST_NAME,CLIENTHOST_IP";
}

// What the rows of one group have in common. It decides both the leading columns and the
// condition, so a new value needs a case in GroupColumns and in GroupQuery.
enum class Group { Day, Host, User };

// Leaves out the column the group is fixed on, since it would be the same in every row. A day
// group drops the whole time text, not just its date part.
std::string GroupColumns(Group group, bool withCode) {
  std::string head;
  switch (group) {
    case Group::Day:
      head = "USER_NAME,HOST_NAME";
      break;
    case Group::Host:
      head = TimeText() + ",USER_NAME";
      break;
    case Group::User:
      head = TimeText() + ",HOST_NAME";
      break;
  }
  // The parentheses around the choice are needed because + binds tighter than ?:. Each group kind
  // gives seven columns with the code and six without it.
  return head + ",PATH_NAME" + (withCode ? ",EVENT_INFO" : "") + ",PROCESS_NAME,CLIENTHOST_NAME,CLIENTHOST_IP";
}

}  // namespace

namespace {

// The statement of one per-group query; false when the day text is no day
// (such a group has no rows).
bool GroupQuery(Group group, const std::string& key, const std::vector<std::string>& codes, bool withCode,
                ReportQuery& query) {
  query.columns = GroupColumns(group, withCode);
  query.view = "VarnelView6";
  switch (group) {
    case Group::Day: {
      // A day is [day, next day), bound as timestamps.
      const auto day = ParseDay101(key);
      // Columns and view are already set at this point but the condition is still empty, so after
      // false the query must not be run: it would not be limited to any group.
      if (!day) return false;
      ReportDateWindow window;
      // For the key "03/31/2024" the window runs from 03/31 up to but not including 04/01: an
      // event at 23:59:59.999 is in, one at midnight belongs to the next day's group. Adding a
      // calendar day also carries over the ends of months and years.
      window.from.value = *day;
      window.toExclusive.value = *day + std::chrono::days{1};
      query.where = window.Condition();
      // Params must come from the same window as Condition, after both ends are set, so that the
      // values match the placeholders in number and order.
      query.params = window.Params();
      break;
    }
    case Group::Host:
      // The name is bound, not written into the text, so quotes in it need no escaping. Names that
      // differ only in case select the same rows.
      query.where = sqldialect::EqualsNoCase("HOST_NAME", "?");
      query.params = {SqlParam::Text(key)};
      break;
    case Group::User:
      query.where = sqldialect::EqualsNoCase("USER_NAME", "?");
      query.params = {SqlParam::Text(key)};
      break;
  }
  // Joined without parentheses, so a condition built above must not have an OR at its top level;
  // AND would bind to its last part only.
  query.where += " AND " + In(codes);
  return true;
}

// Common path of the per-group methods. A null columns pointer asks for a count run, otherwise the
// rows are appended to it. The result 1 also stands for "nothing to do", while the dispatchers
// below report an error with 0.
int RunGroup(DBManupulation& db, ReportColumns* columns, Group group, const std::string& key,
             const std::vector<std::string>& codes, bool withCode) {
  ReportQuery query;
  // Tested before the count run is told apart, so a bad day text ends with 1 and no rows in either
  // mode.
  if (!GroupQuery(group, key, codes, withCode, query)) return 1;
  if (columns == nullptr) {
    // A count run records pages; a fetch-all run has nowhere to put rows.
    if (g_bFetchAllRows != 0) return 1;
    return db.MapQueryGroupPages(query, key);
  }
  return db.ReadReportRows(query, ReportPagingMode::GroupSlice,
                           [columns](std::vector<std::string>& values) { columns->AppendRow(values); });
}

// Common path of the ungrouped reports. It passes no parameters, so the condition must be complete
// SQL text without a "?".
int RunFlat(DBManupulation& db, ReportColumns& columns, std::string select, const char* view,
            std::string where) {
  ReportQuery query;
  query.columns = std::move(select);
  query.view = view;
  query.where = std::move(where);
  return db.ReadReportRows(query, ReportPagingMode::FlatPage,
                           [&columns](std::vector<std::string>& values) { columns.AppendRow(values); });
}

// Only the one allowed number selects the successful creates; any other number falls to the failed
// ones. CreateSet(12, 12) gives kCreate, CreateSet(13, 12) gives kFailedCreate.
const std::vector<std::string>& CreateSet(int reportType, int allowedType) {
  return reportType == allowedType ? reportcodes::kCreate : reportcodes::kFailedCreate;
}

}  // namespace

int DBManupulation::FetchCreateEventsForDate(ReportColumns* columns, const std::string& day, int,
                                             int reportType) {
  return RunGroup(*this, columns, Group::Day, day, CreateSet(reportType, 12), true);
}
// The allowed number differs by group kind: 12 for days, 13 for hosts, 14 for users. Type 12
// passed here would list failed creates.
int DBManupulation::FetchCreateEventsForHost(ReportColumns* columns, const std::string& host, int,
                                             int reportType) {
  return RunGroup(*this, columns, Group::Host, host, CreateSet(reportType, 13), true);
}
int DBManupulation::FetchCreateEventsForUser(ReportColumns* columns, const std::string& user, int,
                                             int reportType) {
  return RunGroup(*this, columns, Group::User, user, CreateSet(reportType, 14), true);
}
int DBManupulation::FetchFailedReadEventsForDate(ReportColumns* columns, const std::string& day, int) {
  return RunGroup(*this, columns, Group::Day, day, reportcodes::kFailedRead, true);
}
int DBManupulation::FetchFailedReadEventsForHost(ReportColumns* columns, const std::string& host, int) {
  return RunGroup(*this, columns, Group::Host, host, reportcodes::kFailedRead, true);
}
int DBManupulation::FetchFailedReadEventsForUser(ReportColumns* columns, const std::string& user, int) {
  return RunGroup(*this, columns, Group::User, user, reportcodes::kFailedRead, true);
}
int DBManupulation::FetchModifyEventsForDate(ReportColumns* columns, const std::string& day, int) {
  return RunGroup(*this, columns, Group::Day, day, reportcodes::kModify, false);
}
int DBManupulation::FetchModifyEventsForHost(ReportColumns* columns, const std::string& host, int) {
  return RunGroup(*this, columns, Group::Host, host, reportcodes::kModify, false);
}
int DBManupulation::FetchModifyEventsForUser(ReportColumns* columns, const std::string& user, int) {
  return RunGroup(*this, columns, Group::User, user, reportcodes::kModify, false);
}
int DBManupulation::FetchReadEventsForDate(ReportColumns* columns, const std::string& day, int) {
  return RunGroup(*this, columns, Group::Day, day, reportcodes::kRead, true);
}
int DBManupulation::FetchReadEventsForHost(ReportColumns* columns, const std::string& host, int) {
  return RunGroup(*this, columns, Group::Host, host, reportcodes::kRead, true);
}
int DBManupulation::FetchReadEventsForUser(ReportColumns* columns, const std::string& user, int) {
  return RunGroup(*this, columns, Group::User, user, reportcodes::kRead, true);
}

int DBManupulation::FetchReadEvents(ReportColumns& columns, int) {
  return RunFlat(*this, columns, FlatColumns(), "VarnelView8", In(reportcodes::kRead));
}
int DBManupulation::FetchFailedReadEvents(ReportColumns& columns) {
  return RunFlat(*this, columns, FlatColumns(), "VarnelView8", In(reportcodes::kFailedRead));
}
int DBManupulation::FetchCreateEvents(ReportColumns& columns) {
  return RunFlat(*this, columns, FlatColumns(), "VarnelView8", In(reportcodes::kCreate));
}
int DBManupulation::FetchFailedCreateEvents(ReportColumns& columns) {
  return RunFlat(*this, columns, FlatColumns(), "VarnelView8", In(reportcodes::kFailedCreate));
}
int DBManupulation::FetchModifyEvents(ReportColumns& columns) {
  return RunFlat(*this, columns, FlatModifyColumns(), "VarnelView8", In(reportcodes::kModify));
}
int DBManupulation::FetchDeleteEvents(ReportColumns& columns) {
  // VarnelView6: the file-server clause of VarnelView7 does not restrict it.
  return RunFlat(*this, columns, FlatColumns(), "VarnelView6", In(reportcodes::kDelete));
}
int DBManupulation::FetchRenameMoveEvents(ReportColumns& columns, int reportType) {
  // Only type 25 lists renames; any other number gets the moves.
  return RunFlat(*this, columns, RenameMoveColumns(), "VarnelView8",
                 In(reportType == 25 ? reportcodes::kRename : reportcodes::kMove));
}
int DBManupulation::FetchShareEvents(ReportColumns& columns) {
  // Matches by the last letter instead of a code list, so any code ending in Z is listed,
  // including a new one.
  return RunFlat(*this, columns, FlatRenameColumns(), "VarnelView8", "EVENT_INFO LIKE '%Z'");
}
int DBManupulation::FetchSecurityChangeEvents(ReportColumns& columns, int reportType) {
  const std::vector<std::string> prefixes = reportcodes::SecurityChangePrefixes(reportType);
  std::string where;
  // Two prefixes P1 and P2 give "EVENT_INFO LIKE 'P1%' OR EVENT_INFO LIKE 'P2%'". The prefix is
  // escaped before the "%" is added, so only that last sign acts as a wildcard.
  for (const std::string& prefix : prefixes) {
    if (!where.empty()) where += " OR ";
    where += "EVENT_INFO LIKE " + sqldialect::QuoteLiteral(sqldialect::EscapeLikeText(prefix) + "%");
  }
  // Without prefixes the parentheses below would be empty, which is not valid SQL; "false" gives a
  // report without rows.
  if (where.empty()) where = "false";
  // The parentheses keep the OR chain a single condition if anything is joined to it with AND.
  return RunFlat(*this, columns, FlatColumns(), "VarnelView8", "(" + where + ")");
}
int DBManupulation::FetchCopyEvents(ReportColumns& columns, int) {
  return RunFlat(*this, columns, FlatColumns(), "VarnelView8", In(reportcodes::kCopy));
}
int DBManupulation::FetchLongPathEvents(ReportColumns& columns) {
  // The limit is inclusive: a path of 258 characters is left out, one of 259 is listed.
  return RunFlat(*this, columns, FlatRenameColumns(), "VarnelView8",
                 sqldialect::LenText("PATH_NAME") + " >= 259");
}

int DBManupulation::RunFlatReport(int reportType, ReportColumns& columns, int columnCount) {
  const ReportTypeInfo* info = FindReportType(reportType);
  // An unknown type is treated like one without a flat query, so both end in the error text below
  // the switch.
  switch (info != nullptr ? info->flat : ReportFlatQuery::None) {
    case ReportFlatQuery::AllEvents:
      return FetchAllEvents(columns);
    case ReportFlatQuery::Read:
      return FetchReadEvents(columns, columnCount);
    case ReportFlatQuery::FailedRead:
      return FetchFailedReadEvents(columns);
    case ReportFlatQuery::Create:
      return FetchCreateEvents(columns);
    case ReportFlatQuery::FailedCreate:
      return FetchFailedCreateEvents(columns);
    case ReportFlatQuery::Modify:
      return FetchModifyEvents(columns);
    case ReportFlatQuery::Delete:
      return FetchDeleteEvents(columns);
    case ReportFlatQuery::RenameMove:
      return FetchRenameMoveEvents(columns, reportType);
    case ReportFlatQuery::Share:
      return FetchShareEvents(columns);
    case ReportFlatQuery::SecurityChange:
      return FetchSecurityChangeEvents(columns, reportType);
    case ReportFlatQuery::Copy:
      return FetchCopyEvents(columns, reportType);
    case ReportFlatQuery::LongPath:
      return FetchLongPathEvents(columns);
    case ReportFlatQuery::ShareChanges:
      return QueryShareChanges(columns);
    case ReportFlatQuery::None:
      break;
  }
  SetLastErrorText("Report type " + std::to_string(reportType) + " has no query.");
  return 0;
}

// For a date report the group texts must be in the form ParseDay101 reads if they are to be passed
// to RunGroupReport; otherwise the group comes back empty without an error.
int DBManupulation::ListReportGroups(int reportType, std::vector<std::string>& groups) {
  const ReportTypeInfo* info = FindReportType(reportType);
  switch (info != nullptr ? info->groupKind : ReportGroupKind::None) {
    case ReportGroupKind::Date:
      return ListDates(groups);
    case ReportGroupKind::Host:
      return ListHosts(groups);
    case ReportGroupKind::User:
      return ListUsers(groups);
    case ReportGroupKind::None:
      break;
  }
  SetLastErrorText("Report type " + std::to_string(reportType) + " has no query.");
  return 0;
}

int DBManupulation::RunGroupReport(int reportType, ReportColumns* columns, const std::string& group,
                                   int columnCount) {
  const ReportTypeInfo* info = FindReportType(reportType);
  // This check must come first: the choices below take every kind that is not Date or Host as
  // User, so None would run a user query.
  if (info == nullptr || info->groupKind == ReportGroupKind::None) {
    SetLastErrorText("Report type " + std::to_string(reportType) + " has no query.");
    return 0;
  }
  const ReportGroupKind kind = info->groupKind;
  switch (info->groupQuery) {
    case ReportGroupQuery::Read:
      return kind == ReportGroupKind::Date   ? FetchReadEventsForDate(columns, group, columnCount)
             : kind == ReportGroupKind::Host ? FetchReadEventsForHost(columns, group, columnCount)
                                             : FetchReadEventsForUser(columns, group, columnCount);
    case ReportGroupQuery::FailedRead:
      return kind == ReportGroupKind::Date   ? FetchFailedReadEventsForDate(columns, group, columnCount)
             : kind == ReportGroupKind::Host ? FetchFailedReadEventsForHost(columns, group, columnCount)
                                             : FetchFailedReadEventsForUser(columns, group, columnCount);
    case ReportGroupQuery::Create:
      // Create serves successful and failed reports alike, so the type number goes along for
      // CreateSet to tell them apart. The catalogue's kind for types 12, 13 and 14 must therefore
      // agree with the numbers in the three methods.
      return kind == ReportGroupKind::Date   ? FetchCreateEventsForDate(columns, group, columnCount, reportType)
             : kind == ReportGroupKind::Host ? FetchCreateEventsForHost(columns, group, columnCount, reportType)
                                             : FetchCreateEventsForUser(columns, group, columnCount, reportType);
    case ReportGroupQuery::Modify:
      return kind == ReportGroupKind::Date   ? FetchModifyEventsForDate(columns, group, columnCount)
             : kind == ReportGroupKind::Host ? FetchModifyEventsForHost(columns, group, columnCount)
                                             : FetchModifyEventsForUser(columns, group, columnCount);
    case ReportGroupQuery::None:
      break;
  }
  // Reached when a type has groups but no group query, so ListReportGroups can succeed for a type
  // that fails here.
  SetLastErrorText("Report type " + std::to_string(reportType) + " has no query.");
  return 0;
}
