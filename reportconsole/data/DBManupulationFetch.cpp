// The general event listing and the group operations of the grouped
// reports: group lists, and the rows of one group (or its page-map entries).
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "auditdb/SqlDialect.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportKeyCache.h"

namespace {

// The text starts with a comma because it is appended to ReportDateTimeColumn(); the date-time and
// the eight names here give nine columns.
constexpr const char* kEventColumns9 =
    ", HOST_NAME, USER_NAME, PATH_NAME, RENAME_PATH, EVENT_INFO, PROCESS_NAME, CLIENTHOST_NAME, "
    "CLIENTHOST_IP";

// Group keys of the code and user families (the lists count by them too).
constexpr const char* kCodeGroupKey = "CASE WHEN EVENT_INFO LIKE '!%' THEN substr(EVENT_INFO, 2) ELSE EVENT_INFO END";
// This text becomes part of the family signature, so ListUsers and FetchEventsForUser have to
// share it. With two different spellings the counts stored by the list would not be found by the
// page map.
constexpr const char* kUserGroupKey = "lower(USER_NAME)";

int FindStringIndex(const std::string& text, const std::vector<std::string>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// A null columns pointer asks for the page map entries of the group instead of its rows. Otherwise
// the slice set by m_nGroupStartRow and m_nGroupRowCount is read.
int DBManupulation::FetchGroupRows(const ReportQuery& query, ReportColumns* columns, const std::string& group) {
  if (columns == nullptr) return MapQueryGroupPages(query, group);
  return ReadReportRows(query, ReportPagingMode::GroupSlice,
                        [columns](std::vector<std::string>& values) { columns->AppendRow(values); });
}

int DBManupulation::FetchAllEvents(ReportColumns& columns) {
  ReportQuery query;
  query.columns = ReportDateTimeColumn() + kEventColumns9 + ", SECURITY_INFO";
  query.view = "VarnelView8";
  return ReadReportRows(query, ReportPagingMode::FlatPage,
                        [&columns](std::vector<std::string>& values) { columns.AppendRow(values); });
}

int DBManupulation::FetchEventsForCode(ReportColumns* columns, const std::string& code) {
  ReportQuery query;
  query.columns = ReportDateTimeColumn() + kEventColumns9;
  query.view = "VarnelView8";
  // Both forms of a code belong to one group: for "RD" the rows with "RD" and "!RD" are read. The
  // family key below strips the leading "!" in SQL, so the group's count covers the same two
  // forms.
  query.where = "EVENT_INFO = ? OR EVENT_INFO = ?";
  query.params = {SqlParam::Text(code), SqlParam::Text("!" + code)};
  query.family = ReportGroupFamily{kCodeGroupKey, "", {}, "?", {SqlParam::Text(code)}};
  return FetchGroupRows(query, columns, code);
}

int DBManupulation::FetchEventsForUser(ReportColumns* columns, const std::string& user) {
  ReportQuery query;
  query.columns = ReportDateTimeColumn() +
                  ", HOST_NAME, PATH_NAME, RENAME_PATH, EVENT_INFO, PROCESS_NAME, CLIENTHOST_NAME, "
                  "CLIENTHOST_IP";
  query.view = "VarnelView8";
  query.where = sqldialect::EqualsNoCase("USER_NAME", "?");
  query.params = {SqlParam::Text(user)};
  // The name is folded by the database's own lower() on both sides, so the key of the group
  // compares equal to the key under which its rows were counted.
  query.family = ReportGroupFamily{kUserGroupKey, "", {}, "lower(?)", {SqlParam::Text(user)}};
  return FetchGroupRows(query, columns, user);
}

int DBManupulation::FetchEventsForHost(const std::string& host, ReportColumns* columns) {
  ReportQuery query;
  query.columns = ReportDateTimeColumn() +
                  ", USER_NAME, PATH_NAME, RENAME_PATH, EVENT_INFO, PROCESS_NAME, CLIENTHOST_NAME, "
                  "CLIENTHOST_IP";
  query.view = "VarnelView6";
  query.where = sqldialect::EqualsNoCase("HOST_NAME", "?");
  query.params = {SqlParam::Text(host)};
  query.family = ReportGroupFamily{"lower(HOST_NAME)", "", {}, "lower(?)", {SqlParam::Text(host)}};
  return FetchGroupRows(query, columns, host);
}

int DBManupulation::FetchEventsForDate(ReportColumns* columns, const std::string& day) {
  ReportQuery query;
  query.columns =
      "USER_NAME, HOST_NAME, PATH_NAME, RENAME_PATH, EVENT_INFO, PROCESS_NAME, CLIENTHOST_NAME, "
      "CLIENTHOST_IP";
  query.view = "VarnelView8";
  // On a malformed day DayRangeParams has already set the error text, so only the failure is
  // passed on.
  if (!DayRangeParams(day, query.where, query.params)) return 0;
  // The first bound parameter is midnight of the day, which is the value date_trunc gives for each
  // row of that day. It therefore serves as the group's key as well.
  query.family = ReportGroupFamily{"date_trunc('day', LOG_TIME_STAMP)", "", {}, "CAST(? AS timestamp)",
                                   {query.params[0]}};
  return FetchGroupRows(query, columns, day);
}

// Gives a half-open range, so a row at the last fraction of a second still belongs to its day. For
// "12/31/2023" the day becomes 32, which exceeds 31 and rolls the month to 13 and then the year,
// so the end is 01/01/2024 00:00.
bool DBManupulation::DayRangeParams(const std::string& day, std::string& where, SqlParams& params) {
  // "mm/dd/yyyy": the rows of [that day 00:00, the next day 00:00).
  auto valid = day.size() == 10 && day[2] == '/' && day[5] == '/';
  std::optional<SqlTimestamp> from;
  if (valid) from = SqlTimestamp::Parse(day.substr(6, 4) + "-" + day.substr(0, 2) + "-" + day.substr(3, 2));
  if (!from) {
    SetLastErrorText("Invalid date: " + day);
    return false;
  }
  SqlTimestamp to = *from;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (to.year % 4 == 0 && to.year % 100 != 0) || to.year % 400 == 0;
  // The index relies on Parse giving a month from 1 to 12. In 2024 February has 29 days, so the
  // day after 02/28 is 02/29; in 2023 it is 03/01.
  const int days = to.month == 2 && leap ? 29 : kDays[to.month - 1];
  if (++to.day > days) {
    to.day = 1;
    if (++to.month > 12) {
      to.month = 1;
      ++to.year;
    }
  }
  where = "LOG_TIME_STAMP >= ? AND LOG_TIME_STAMP < ?";
  params = {SqlParam::Timestamp(*from), SqlParam::Timestamp(to)};
  return true;
}

int DBManupulation::ListFirstColumn(const std::string& sql, std::vector<std::string>& out) {
  CRecordsetEx local(&m_db);
  CRecordsetEx* rs = m_pRecordset2 ? m_pRecordset2.get() : &local;
  // The shared recordset may still hold an earlier result, so it is closed before it is opened
  // again.
  CloseRecordset(rs);
  if (!OpenQuery(rs, sql)) return 0;
  const int result = ReadFirstColumn(rs, out);
  CloseRecordset(rs);
  return result;
}

// The statement must give the display name, the raw key and the count, in that order. Names are
// appended to out, while counts are summed under keyOf(key), which has to yield the same text as
// the SQL expression in familyKey.
int DBManupulation::ListGroupsCounted(const std::string& sql, const std::string& familyKey,
                                      const std::function<std::string(const std::string&)>& keyOf,
                                      std::vector<std::string>& out) {
  // The list's pass over the report view counts each group too: the page
  // map of the grouped report then needs no pass of its own.
  CRecordsetEx local(&m_db);
  CRecordsetEx* rs = m_pRecordset2 ? m_pRecordset2.get() : &local;
  CloseRecordset(rs);
  if (!OpenQuery(rs, sql)) return 0;
  ReportKeyCache::FamilyCounts counts;
  std::string name, key, count;
  while (!rs->IsEOF()) {
    rs->GetFieldValue(0, name);
    rs->GetFieldValue(1, key);
    rs->GetFieldValue(2, count);
    out.push_back(name);
    // Several list rows can fall into one group, hence the sum: "RD" with 5 rows and "!RD" with 2
    // are stored as 7 under "RD".
    counts[keyOf(key)] += std::strtol(count.c_str(), nullptr, 10);
    // A failed move means a lost connection, not the end of the rows. Returning here keeps partial
    // counts out of the cache, though out retains the names read so far.
    if (!rs->MoveNext()) {
      SetLastErrorText(kMsgConnectionLost);
      CloseRecordset(rs);
      return 0;
    }
  }
  CloseRecordset(rs);
  m_keys->MatchViews(ViewsSignature());
  // The signature must match the one MapQueryGroupPages builds for a family with an empty base
  // condition; otherwise the groups would be counted a second time.
  m_keys->SetFamily(StatementSignature("VarnelView8|" + familyKey + "|", {}), std::move(counts));
  return 1;
}

int DBManupulation::ListEventCodes(std::vector<std::string>& out) {
  const int result = ListGroupsCounted(
      "SELECT EVENT_INFO, EVENT_INFO, count(*) FROM VarnelView8 GROUP BY EVENT_INFO ORDER BY EVENT_INFO",
      kCodeGroupKey, [](const std::string& code) { return code.rfind('!', 0) == 0 ? code.substr(1) : code; },
      out);
  std::vector<std::string> codes;
  // The codes are folded after counting, keeping the order of first appearance: "!RD", "CR", "RD"
  // become "RD", "CR".
  for (std::string code : out) {
    code.erase(std::remove(code.begin(), code.end(), '!'), code.end());
    if (FindStringIndex(code, codes) < 0) codes.push_back(code);
  }
  out = std::move(codes);
  return result;
}

int DBManupulation::ListUsers(std::vector<std::string>& out) {
  return ListGroupsCounted(
      // One group per name without regard to case, as its rows are fetched.
      "SELECT min(USER_NAME), lower(USER_NAME), count(*) FROM VarnelView8 GROUP BY lower(USER_NAME) ORDER BY 1",
      kUserGroupKey, [](const std::string& key) { return key; }, out);
}

int DBManupulation::ListHosts(std::vector<std::string>& out) {
  // One group per name without regard to case, as its rows are fetched.
  return ListFirstColumn("SELECT min(HOST_NAME) FROM VarnelView8 GROUP BY lower(HOST_NAME) ORDER BY 1", out);
}

// The sort is on the day value and not on its text, since as text 12/31/2023 would come ahead of
// 01/02/2024.
int DBManupulation::ListDates(std::vector<std::string>& out) {
  // One group per day, newest first; FetchEventsForDate reads [day, next day).
  return ListFirstColumn("SELECT " + sqldialect::DateText101("d") +
                             " FROM (SELECT date_trunc('day', LOG_TIME_STAMP) AS d FROM VarnelView6 "
                             "GROUP BY 1) days ORDER BY d DESC",
                         out);
}
