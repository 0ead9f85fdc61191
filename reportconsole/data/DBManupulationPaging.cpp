// Keyset paging of the report statements, the page count on a second
// connection, the grouped report's page map, and the share and export
// queries.
#include <algorithm>
#include <cstdlib>

#include "auditdb/SqlDialect.h"
#include "reportconsole/data/BulkRecordSet.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/PageCountWorker.h"
#include "reportconsole/data/ReportKeyCache.h"

// Reads rows of one report statement in its keyset order.
class ReportPagingAccess {
 public:
  // Only references are kept, so the query and the DBManupulation object must outlive this reader.
  ReportPagingAccess(DBManupulation& db, const ReportQuery& query) : db_(db), query_(query) {}

  enum class Direction { Newest, Oldest };

  // Up to limit rows next to the bound key (older ones for Newest-first,
  // newer ones for Oldest-first), keys only when keysOnly. Rows go to rows
  // with their keys; the select list's values first, the key last.
  struct Row {
    // ReadRows cuts the two trailing key columns off after parsing them, so handlers see just the
    // columns the report asked for.
    std::vector<std::string> values;
    RowKey key;
  };
  bool Read(Direction direction, const std::optional<RowKey>& bound, long limit, bool keysOnly,
            std::vector<Row>& rows);
  // Every row, newest first, handed on block by block.
  bool ReadAll(const ReportRowHandler& onRow);

  // The key of the row at position (walking from the nearest known key in
  // blocks of keys only); false when there is no such row or a read failed.
  bool KeyAt(ReportKeyCache::Entry& entry, long position, RowKey& key);
  // Rows [start, start + count) newest first, into rows; keys recorded.
  bool ReadSlice(ReportKeyCache::Entry& entry, long start, long count, std::vector<Row>& rows);

 private:
  std::string Statement(Direction direction, const std::optional<RowKey>& bound, bool keysOnly,
                        SqlParams& params) const;
  bool ReadRows(const std::string& sql, const SqlParams& params, size_t rowset, std::vector<Row>& rows);

  DBManupulation& db_;
  const ReportQuery& query_;
};

namespace {

std::string WhereOf(const ReportQuery& query) {
  // The brackets keep a condition with OR in one piece when Statement adds the key bound, because
  // AND binds more tightly than OR.
  return query.where.empty() ? std::string() : "(" + query.where + ")";
}

std::string CountSql(const ReportQuery& query) {
  // View and condition are the same as in the row statement, so the count fits the positions used
  // for paging. The caller binds query.params.
  std::string sql = "SELECT count(*) FROM " + query.view;
  if (!query.where.empty()) sql += " WHERE " + WhereOf(query);
  return sql;
}

// Fails on an unreadable time, an empty number or characters left after the digits. The key may be
// half filled by then, so it must not be used after a false result.
bool ParseKey(const std::string& time, const std::string& num, RowKey& key) {
  auto t = SqlTimestamp::Parse(time);
  if (!t || num.empty()) return false;
  key.time = *t;
  char* end = nullptr;
  key.num = std::strtoll(num.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

}  // namespace

std::string ReportPagingAccess::Statement(Direction direction, const std::optional<RowKey>& bound,
                                          bool keysOnly, SqlParams& params) const {
  const bool newest = direction == Direction::Newest;
  std::string sql = "SELECT ";
  if (!keysOnly) sql += query_.columns + ", ";
  // The key columns stand last whatever the report selects, and ReadRows finds them by counting
  // back from the end.
  sql += "LOG_TIME_STAMP, num FROM " + query_.view;
  params = query_.params;
  std::string where = WhereOf(query_);
  // The row comparison looks at the time first and at num only for equal times, so rows that share
  // a time stamp are neither skipped nor repeated at a page border. Its parameters follow those of
  // the query, as their marks do in the text.
  if (bound) {
    if (!where.empty()) where += " AND ";
    where += newest ? "(LOG_TIME_STAMP, num) < (?, ?)" : "(LOG_TIME_STAMP, num) > (?, ?)";
    params.push_back(SqlParam::Timestamp(bound->time));
    params.push_back(SqlParam::BigInt(bound->num));
  }
  if (!where.empty()) sql += " WHERE " + where;
  // The order has to agree with the comparison above: the rows nearest the bound come first, so
  // that a LIMIT cuts off the far ones.
  sql += newest ? " ORDER BY LOG_TIME_STAMP DESC, num DESC" : " ORDER BY LOG_TIME_STAMP, num";
  return sql;
}

bool ReportPagingAccess::ReadRows(const std::string& sql, const SqlParams& params, size_t rowset,
                                  std::vector<Row>& rows) {
  rows.clear();
  CBulkRecordSet rs(&db_.Connection());
  rs.SetRowsetSize(rowset);
  rs.SetColumnCount(1000);  // every column of the statement
  rs.SetWidths({128});      // most report values fit; longer ones are read whole
  if (!rs.Open(CBulkRecordSet::dynamic, sql, CBulkRecordSet::useMultiRowFetch, params)) {
    db_.SetLastErrorText(rs.GetLastErrorText());
    return false;
  }
  const size_t columns = static_cast<size_t>(rs.GetColumnCount());
  if (columns < 2) {
    db_.SetLastErrorText("The report statement gave no key columns.");
    return false;
  }
  while (!rs.IsEOF()) {
    const size_t n = rs.GetRowsInRowset();
    for (size_t r = 0; r < n; ++r) {
      if (!rs.RowSucceeded(r)) continue;
      Row row;
      if (!rs.GetRow(r, row.values)) {
        db_.SetLastErrorText(rs.GetLastErrorText());
        return false;
      }
      // A row without a key cannot serve as an anchor for further paging, so the whole read fails
      // rather than going on with a position that has no key.
      if (!ParseKey(row.values[columns - 2], row.values[columns - 1], row.key)) {
        db_.SetLastErrorText("A report row has no readable key.");
        return false;
      }
      row.values.resize(columns - 2);
      rows.push_back(std::move(row));
    }
    // The end of the rows is reported by IsEOF, so a failed move is treated as a broken
    // connection. Rows collected up to then stay in the vector, but the caller gets false.
    if (!rs.MoveNext()) {
      db_.SetLastErrorText(kMsgConnectionLost);
      return false;
    }
  }
  return true;
}

bool ReportPagingAccess::Read(Direction direction, const std::optional<RowKey>& bound, long limit,
                              bool keysOnly, std::vector<Row>& rows) {
  rows.clear();
  // Nothing asked for is a success with no rows, and no statement is sent.
  if (limit <= 0) return true;
  SqlParams params;
  const std::string sql = Statement(direction, bound, keysOnly, params) + " LIMIT " + std::to_string(limit);
  // The fetch buffers are sized to the limit, up to one report page, so a read of a few rows
  // doesn't pay for a full page.
  return ReadRows(sql, params, static_cast<size_t>(std::min<long>(limit, kReportPageRows)), rows);
}

namespace {
constexpr long kFirstFetchRows = 64;
}  // namespace

bool ReportPagingAccess::ReadAll(const ReportRowHandler& onRow) {
  // One server-side cursor over the whole statement, fetched 5000 rows at a
  // time after a small first fetch: planned once, scanned once, and no more
  // than a block in memory.
  OdbcConnection& db = db_.Connection();
  // A cursor declared without WITH HOLD lives only inside a transaction, so one is opened unless
  // the caller already has one. A caller's transaction is left open at the end.
  const bool ownTransaction = !db.InTransaction();
  if (ownTransaction && !db.BeginTransaction()) {
    db_.SetLastErrorText(db.GetErrorText());
    return false;
  }
  // Every exit after BeginTransaction passes through here, so the cursor name is free for the next
  // report. Error texts are saved before the call, because the statements run here could replace
  // them on the connection.
  auto end = [&](bool ok) {
    db.Execute("CLOSE varnel_report_rows");
    if (ownTransaction) db.Rollback();  // read only: nothing to keep
    return ok;
  };
  SqlParams params;
  const std::string select = Statement(Direction::Newest, std::nullopt, false, params);
  if (!db.Execute("DECLARE varnel_report_rows NO SCROLL CURSOR FOR " + select, params)) {
    db_.SetLastErrorText(db.GetErrorText());
    return end(false);
  }
  std::vector<Row> rows;
  // The buffers of a 5000-row fetch cost more than the few rows of a small
  // group (the grouped export reads thousands of them).
  long rowset = kFirstFetchRows;
  for (;;) {
    // The rows come through the same reader as a page, so the keys are parsed and cut off here
    // too, although a full read doesn't store them.
    if (!ReadRows("FETCH FORWARD " + std::to_string(rowset) + " FROM varnel_report_rows", {},
                  static_cast<size_t>(rowset), rows)) {
      return end(false);
    }
    for (auto& row : rows) onRow(row.values);
    // A block shorter than asked for marks the end. A result of exactly 64 rows fills the first
    // fetch and needs a second, empty one to show that it is over.
    if (static_cast<long>(rows.size()) < rowset) return end(true);
    // The stop request is looked at between blocks, after the rows of the last one were handed on.
    // The handler thus keeps what it received, and a stop during the final short block no longer
    // turns the read into a failure.
    if (db_.RowsStopped()) {
      db_.SetLastErrorText(DBManupulation::kMsgRowsStopped);
      return end(false);
    }
    rowset = kReportPageRows;
  }
}

// Positions count from 0 at the newest row. A key already known is returned without a query;
// otherwise the walk starts at the nearer anchor and stores each key it lands on for later calls.
bool ReportPagingAccess::KeyAt(ReportKeyCache::Entry& entry, long position, RowKey& key) {
  if (position < 0) return false;
  if (entry.total && position >= *entry.total) return false;
  if (auto it = entry.keys.find(position); it != entry.keys.end()) {
    key = it->second;
    return true;
  }
  // Nearest anchors: a known key before (or the start) and after (or the
  // end, when the total is known).
  long before = -1;
  // An empty key with before at -1 stands for the place just above the newest row, so a forward
  // walk from there reads without a bound.
  std::optional<RowKey> beforeKey;
  if (auto it = entry.keys.lower_bound(position); it != entry.keys.begin()) {
    --it;
    before = it->first;
    beforeKey = it->second;
  }
  std::optional<long> after;
  std::optional<RowKey> afterKey;
  if (auto it = entry.keys.upper_bound(position); it != entry.keys.end()) {
    after = it->first;
    afterKey = it->second;
  } else if (entry.total) {
    after = *entry.total;  // past the oldest row: read from the end
  }
  // With 20000 rows, a key known at 4999 and position 14999 wanted, the way down is 10000 rows and
  // the way up from the end 5001, so the walk goes backwards. Blocks of 5000 take it to 15000, and
  // one more row to 14999.
  const bool backwards = after && (*after - position) < (position - before);

  std::vector<Row> rows;
  long at = backwards ? *after : before;
  std::optional<RowKey> bound = backwards ? afterKey : beforeKey;
  while (at != position) {
    const long step = std::min<long>(kReportPageRows, backwards ? at - position : position - at);
    if (!Read(backwards ? Direction::Oldest : Direction::Newest, bound, step, true, rows)) return false;
    if (static_cast<long>(rows.size()) < step) {
      if (backwards) {
        // Rows went away since the count: forget what lies below and walk
        // from the top (forwards only, so this ends).
        entry.total.reset();
        // Without a total and without keys beyond the position there is no lower anchor left, so
        // the repeated call can only go forwards and cannot come back here.
        entry.keys.erase(entry.keys.upper_bound(position), entry.keys.end());
        return KeyAt(entry, position, key);
      }
      // The short block shows where the rows end: standing at 4999 and getting 120 rows gives a
      // total of 5120, with 5119 as the last position.
      entry.total = at + 1 + static_cast<long>(rows.size());
      return false;  // fewer rows than thought: there is no such row
    }
    at = backwards ? at - step : at + step;
    // The last row of a block is the one furthest from the old bound in either direction, so its
    // key is the bound of the next step and belongs to the new position.
    bound = rows.back().key;
    entry.keys[at] = rows.back().key;
  }
  // The bound is set by now: the anchors lie strictly before and after the position, so the loop
  // has run at least once.
  key = *bound;
  return true;
}

// Picks the cheapest way to reach the slice: from the top, from the key just before it, from the
// oldest end, from the key just after it, and only then by walking with KeyAt. A start beyond the
// known total is a success with no rows.
bool ReportPagingAccess::ReadSlice(ReportKeyCache::Entry& entry, long start, long count,
                                   std::vector<Row>& rows) {
  rows.clear();
  if (start < 0 || count <= 0) return true;
  if (entry.total) {
    if (start >= *entry.total) return true;
    // Without this limit a last page read from the oldest end would take in rows of the page
    // before it: with 12000 rows, start 10000 and count 5000 the count becomes 2000.
    count = std::min(count, *entry.total - start);
  }
  // For start 5000 and count 5000 these are the keys at 4999 and 10000, which are stored when the
  // neighbouring pages are read.
  const auto before = entry.keys.find(start - 1);
  const auto after = entry.keys.find(start + count);
  bool newestFirst = true;
  if (start == 0) {
    if (!Read(Direction::Newest, std::nullopt, count, false, rows)) return false;
  } else if (before != entry.keys.end()) {
    if (!Read(Direction::Newest, before->second, count, false, rows)) return false;
  } else if (entry.total && start + count >= *entry.total) {
    // The last page: read from the oldest row upwards.
    if (!Read(Direction::Oldest, std::nullopt, count, false, rows)) return false;
    newestFirst = false;
  } else if (after != entry.keys.end()) {
    if (!Read(Direction::Oldest, after->second, count, false, rows)) return false;
    newestFirst = false;
  } else {
    RowKey key;
    if (!KeyAt(entry, start - 1, key)) {
      // A failed KeyAt has two meanings. If the total now shows that the slice lies past the last
      // row, the empty result is right; otherwise the read itself failed.
      return entry.total && start >= *entry.total;  // nothing there
    }
    if (!Read(Direction::Newest, key, count, false, rows)) return false;
  }
  // Reads from the oldest side arrive in ascending order, while callers and the key positions
  // below expect the newest row first.
  if (!newestFirst) std::reverse(rows.begin(), rows.end());
  if (!rows.empty()) {
    // Storing both ends lets the page before and the page after be read directly from their
    // neighbour's key.
    entry.keys[start] = rows.front().key;
    entry.keys[start + static_cast<long>(rows.size()) - 1] = rows.back().key;
  }
  // Only a forward read that comes up short proves where the rows end: start 5000 with 1200 rows
  // gives a total of 6200. A short backward read says nothing about the oldest end.
  if (newestFirst && static_cast<long>(rows.size()) < count) {
    entry.total = start + static_cast<long>(rows.size());
  }
  return true;
}

// ---------------------------------------------------------------------------

std::string DBManupulation::ViewsSignature() const {
  std::string s;
  // The parameters are part of the text, so the same view script run with other filter values
  // gives another signature.
  for (const auto& v : m_viewScript) s += StatementSignature(v.sql, v.params) + "\n";
  return s;
}

// Drops a running count along with the stored keys, whereas DropPageCount leaves the keys alone.
// Neither changes g_nPageCount.
void DBManupulation::ResetPaging() {
  m_pageCount.reset();
  m_keys->Clear();
}

void DBManupulation::DropPageCount() { m_pageCount.reset(); }

// Takes over the result of a finished count and returns 1 once a page count is known. A 0 can mean
// still counting, failed or no rows at all; only a failure sets the error text.
int DBManupulation::UpdatePageCount(bool wait) {
  if (m_pageCount) {
    if (wait) m_pageCount->Wait();
    if (m_pageCount->Done()) {
      // Moving the worker out makes sure that its result is used once and that it is destroyed on
      // either return path.
      std::unique_ptr<PageCountWorker> worker = std::move(m_pageCount);
      if (!worker->Ok()) {
        SetLastErrorText(worker->Error());
        return 0;
      }
      const long long count = worker->Count();
      // The total goes to the report the worker was started for, which need not be the one on
      // display now.
      m_keys->For(worker->Signature()).total = static_cast<long>(count);
      // Rounds up, so a last page that is partly filled counts as well: 10001 rows at 5000 a page
      // make 3 pages.
      g_nPageCount = static_cast<int32_t>((count + kReportPageRows - 1) / kReportPageRows);
    }
  }
  return g_nPageCount != 0 ? 1 : 0;
}

int DBManupulation::ReadReportRows(const ReportQuery& query, ReportPagingMode mode,
                                   const ReportRowHandler& onRow) {
  if (!IsConnected()) {
    SetLastErrorText("Not connected.");
    return 0;
  }
  m_keys->MatchViews(ViewsSignature());
  // The select list is not part of the signature, because the keys and the total depend only on
  // the view, the condition and its parameters.
  const std::string signature = StatementSignature(query.view + " WHERE " + query.where, query.params);
  ReportPagingAccess access(*this, query);
  std::vector<ReportPagingAccess::Row> rows;

  // In this mode the slice and the paging mode are ignored: all rows are handed on, and neither
  // keys nor a page count are kept.
  if (g_bFetchAllRows) {
    if (RowsStopped()) {
      SetLastErrorText(kMsgRowsStopped);
      return 0;
    }
    return access.ReadAll(onRow) ? 1 : 0;
  }

  long start = 0;
  long count = kReportPageRows;
  if (mode == ReportPagingMode::FlatPage) {
    if (g_nPageRowOffset == 0 && g_nPageCount == 0) {
      // A report generated anew: its keys and its count start over, and a
      // count still running for any earlier report is of no use any more.
      m_pageCount.reset();
      m_keys->Forget(signature);
    } else {
      // Takes in a finished count without waiting, so that the slice below can use the total and
      // the page count is up to date.
      UpdatePageCount(false);
    }
    start = std::max<long>(0, g_nPageRowOffset);
  } else {
    start = m_nGroupStartRow;
    count = m_nGroupRowCount;
  }
  // The entry is looked up only now, since the steps above may have removed it or filled in its
  // total.
  ReportKeyCache::Entry& entry = m_keys->For(signature);
  if (!access.ReadSlice(entry, start, count, rows)) return 0;
  for (auto& row : rows) onRow(row.values);

  if (mode == ReportPagingMode::FlatPage && g_nPageCount == 0) {
    if (entry.total && start == 0) {
      // The first page held every row: nothing left to count.
      g_nPageCount = static_cast<int32_t>((*entry.total + kReportPageRows - 1) / kReportPageRows);
    } else if (!m_pageCount || m_pageCount->Signature() != signature) {
      PageCountWorker::Request request;
      request.connectString = ReportConnectionString();
      request.loginTimeoutSeconds = m_nConnectionTimeout;
      request.queryTimeoutSeconds = m_nQueryTimeout;
      // The count runs on a connection of its own, so the view script travels with the request and
      // the count can work on the same views as the rows.
      for (const auto& v : m_viewScript) request.viewScript.push_back({v.sql, v.params});
      request.countSql = CountSql(query);
      request.params = query.params;
      request.signature = signature;
      request.onDone = m_pageCountNotifier;
      // The old worker is destroyed before the new one is built. The assignment alone would create
      // the new one first, and two counts would exist side by side for a moment.
      m_pageCount.reset();
      m_pageCount = std::make_unique<PageCountWorker>(std::move(request));
    }
  }
  return 1;
}

int DBManupulation::MapQueryGroupPages(const ReportQuery& query, const std::string& group) {
  if (!IsConnected()) {
    SetLastErrorText("Not connected.");
    return 0;
  }
  m_keys->MatchViews(ViewsSignature());
  long total = 0;
  if (query.family) {
    // Every group of the family counted by one statement, then this group's
    // key looked up.
    const ReportGroupFamily& family = *query.family;
    // This must be put together just as in ListGroupsCounted, whose counts are then found here and
    // spare the grouped statement.
    const std::string familySignature =
        StatementSignature(query.view + "|" + family.key + "|" + family.baseWhere, family.baseParams);
    if (m_keys->Family(familySignature) == nullptr) {
      // The cast to text makes keys of any type comparable with the key of the group, which is
      // cast the same way below.
      std::string sql = "SELECT (" + family.key + ")::text, count(*) FROM " + query.view;
      if (!family.baseWhere.empty()) sql += " WHERE (" + family.baseWhere + ")";
      sql += " GROUP BY 1";
      CRecordsetEx rs(&m_db);
      if (!rs.Open(CRecordsetEx::forwardOnly, sql, 0, family.baseParams)) {
        SetLastErrorText(rs.GetLastErrorText());
        return 0;
      }
      ReportKeyCache::FamilyCounts counts;
      std::string key, count;
      while (!rs.IsEOF()) {
        rs.GetFieldValue(0, key);
        rs.GetFieldValue(1, count);
        counts[key] = std::strtol(count.c_str(), nullptr, 10);
        if (!rs.MoveNext()) {
          SetLastErrorText(kMsgConnectionLost);
          return 0;
        }
      }
      // Stored only after the last row was read, so a lost connection never leaves incomplete
      // counts for the other groups.
      m_keys->SetFamily(familySignature, std::move(counts));
    }
    CRecordsetEx rs(&m_db);
    // The database computes the key, so case folding and the text form of dates agree with those
    // of the counted keys. A SELECT without FROM gives one row, which is read directly.
    if (!rs.Open(CRecordsetEx::forwardOnly, "SELECT (" + family.keyOfGroup + ")::text", 0, family.groupParams)) {
      SetLastErrorText(rs.GetLastErrorText());
      return 0;
    }
    std::string key;
    rs.GetFieldValue(0, key);
    const ReportKeyCache::FamilyCounts& counts = *m_keys->Family(familySignature);
    auto it = counts.find(key);
    // A group that was not counted has no rows; it gets no entries in the page map, and the call
    // still succeeds.
    total = it == counts.end() ? 0 : it->second;
  } else {
    CRecordsetEx rs(&m_db);
    if (!rs.Open(CRecordsetEx::forwardOnly, CountSql(query), 0, query.params)) {
      SetLastErrorText(rs.GetLastErrorText());
      return 0;
    }
    std::string text;
    rs.GetFieldValue(0, text);
    total = std::strtol(text.c_str(), nullptr, 10);
  }
  const std::string signature = StatementSignature(query.view + " WHERE " + query.where, query.params);
  // Keys from an earlier reading may no longer fit the rows. The signature is the one
  // ReadReportRows uses, so the fresh total is at hand when the slices of this group are read.
  m_keys->Forget(signature);
  m_keys->For(signature).total = total;
  // Splits the group into blocks of at most one page: 12000 rows give blocks starting at 0, 5000
  // and 10000, the last with 2000 rows.
  for (long row = 0; row < total; row += kReportPageRows) {
    AddGroupPageRows(group, static_cast<int>(row), static_cast<int>(std::min<long>(kReportPageRows, total - row)));
  }
  return 1;
}

void DBManupulation::ClearRecordMap() {
  m_pageMap.clear();
  // The group counts go too, so the next page map counts anew. Row keys of single reports are
  // kept.
  if (m_keys) m_keys->ClearFamilies();
}

// Gives nullptr for a page that is not in the map. The map owns the record, so the pointer must
// not be used after ClearRecordMap.
const CRecInfo* DBManupulation::GetPage(int page) const {
  auto it = m_pageMap.find(page);
  return it == m_pageMap.end() ? nullptr : it->second.get();
}

// Packs the groups one after another into pages of at most kReportPageRows rows, so a page can
// hold several small groups and a group can run over several pages. The three lists of a page run
// in parallel: the same index gives group, start row and row count.
void DBManupulation::AddGroupPageRows(const std::string& group, int startRow, int rowCount) {
  if (!m_bBuildPageMap) return;
  const int entries = static_cast<int>(m_pageMap.size());
  auto newPage = [&](int start, int count) {
    auto page = std::make_unique<CRecInfo>();
    page->groups.push_back(group);
    page->startRows.push_back(static_cast<unsigned>(start));
    page->rowCounts.push_back(static_cast<unsigned>(count));
    page->total = static_cast<unsigned>(count);
    // The current size is the next free number, so pages are numbered from 0 without gaps, which
    // the search for the last page relies on.
    m_pageMap[static_cast<int>(m_pageMap.size())] = std::move(page);
  };
  auto last = m_pageMap.find(entries <= 1 ? 0 : entries - 1);
  if (last != m_pageMap.end() && last->second->total < static_cast<unsigned>(kReportPageRows)) {
    CRecInfo& page = *last->second;
    const int total = static_cast<int>(page.total);
    page.groups.push_back(group);
    page.startRows.push_back(static_cast<unsigned>(startRow));
    if (total + rowCount <= kReportPageRows) {
      page.rowCounts.push_back(static_cast<unsigned>(rowCount));
      page.total = static_cast<unsigned>(total + rowCount);
    } else {
      // With 4000 rows on the page and a block of 3000, the first 1000 fill it up and the other
      // 2000 open a new page, starting at startRow + 1000. One new page is enough, as a block is
      // never larger than a page.
      const int room = kReportPageRows - total;
      page.rowCounts.push_back(static_cast<unsigned>(room));
      page.total = static_cast<unsigned>(kReportPageRows);
      newPage(startRow + room, rowCount - room);
    }
    return;
  }
  newPage(startRow, rowCount);
}

// ---------------------------------------------------------------------------

std::string ReportDateTimeColumn() {
  // The date and the time come from two text forms; the last 14 characters of the second are the
  // time part, which QueryGroupRows shortens for the export.
  return "(" + sqldialect::DateText101("LOG_TIME_STAMP") + " || ' ' || right(" +
         sqldialect::DateText9("LOG_TIME_STAMP") + ", 14))";
}

int DBManupulation::QueryShareChanges(ReportColumns& columns) {
  static const char* const kCodes[] = {"SC",  "SD",  "SCZ",  "SDZ",  "!SC",  "!SD",  "!SCZ",  "!SDZ",
                                       "FSC", "FSD", "FSCZ", "FSDZ", "!FSC", "!FSD", "!FSCZ", "!FSDZ"};
  ReportQuery query;
  query.columns = ReportDateTimeColumn() +
                  ", HOST_NAME, USER_NAME, PATH_NAME, RENAME_PATH, EVENT_INFO, PROCESS_NAME, "
                  "CLIENTHOST_NAME, CLIENTHOST_IP, SECURITY_INFO";
  query.view = "VarnelView8";
  query.where = "EVENT_INFO IN (";
  // Adding the mark and its parameter in the same step keeps their numbers equal when the list of
  // codes changes.
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    query.where += i == 0 ? "?" : ", ?";
    query.params.push_back(SqlParam::Text(kCodes[i]));
  }
  query.where += ")";
  return ReadReportRows(query, ReportPagingMode::FlatPage,
                        [&](std::vector<std::string>& values) { columns.AppendRow(values); });
}

namespace {

// The condition of an export query by report type; false for a type the
// export does not serve.
bool ExportCondition(int reportType, std::string& where, SqlParams& params) {
  auto in = [&](std::initializer_list<const char*> codes) {
    where = "EVENT_INFO IN (";
    bool first = true;
    for (const char* code : codes) {
      where += first ? "?" : ", ?";
      first = false;
      params.push_back(SqlParam::Text(code));
    }
    where += ")";
  };
  // Builds one pattern for each pair of kind and operation: "!F" and "MS" give "!FMS%", which also
  // matches codes with further characters. Five operations and four kinds make 20 patterns.
  auto prefixes = [&](std::initializer_list<const char*> operations, std::initializer_list<const char*> kinds) {
    where = "(";
    bool first = true;
    for (const char* kind : kinds) {
      for (const char* operation : operations) {
        if (!first) where += " OR ";
        first = false;
        where += "EVENT_INFO LIKE ? ESCAPE '\\'";
        params.push_back(SqlParam::Text(std::string(kind) + operation + "%"));
      }
    }
    where += ")";
  };
  switch (reportType) {
    // The empty condition selects the whole view, and the callers leave out WHERE for it.
    case 0:
      where.clear();
      return true;
    case 2:
    case 27:
      where = "EVENT_INFO LIKE ? ESCAPE '\\'";
      params.push_back(SqlParam::Text("%Z"));
      return true;
    case 7:
      in({"RD", "RDZ", "FRD", "FRDZ", "RU", "RUZ", "FRU", "FRUZ"});
      return true;
    case 11:
      in({"!RD", "!RDZ", "!FRD", "!FRDZ", "!OP", "!OPZ", "!FOPZ", "!FOP", "!OPZ", "!OP"});
      return true;
    case 15:
      in({"CR", "CRZ", "FCR", "FCRZ"});
      return true;
    case 19:
      in({"!CR", "!CRZ", "!FCR", "!FCRZ"});
      return true;
    case 20:
      in({"MD", "MDZ", "FMD", "FMDZ"});
      return true;
    // Type 28 covers the patterns of types 29 and 30 together: 29 takes the kinds without "F", 30
    // those with it.
    case 28:
      prefixes({"MS", "GS", "OS", "DS", "SS"}, {"", "!", "F", "!F"});
      return true;
    case 29:
      prefixes({"MS", "GS", "OS", "DS", "SS"}, {"", "!"});
      return true;
    case 30:
      prefixes({"MS", "GS", "OS", "DS", "SS"}, {"F", "!F"});
      return true;
    case 31:
      prefixes({"SS"}, {"", "!", "F", "!F"});
      return true;
    case 32:
      in({"SC", "SD", "SCZ", "SDZ", "!SC", "!SD", "!SCZ", "!SDZ", "FSC", "FSD", "FSCZ", "FSDZ", "!FSC",
          "!FSD", "!FSCZ", "!FSDZ"});
      return true;
    case 36:
      in({"CP", "CPZ", "!CP", "!CPZ"});
      return true;
    case 37:
      where = sqldialect::LenText("PATH_NAME") + " >= 259";
      return true;
    case 38:
      prefixes({"OS"}, {"", "!", "F", "!F"});
      return true;
    // The condition and parameters are left untouched, and QueryGroupRows turns the false into an
    // error text.
    default:
      return false;
  }
}

}  // namespace

int DBManupulation::QueryGroupRows(ReportColumns& columns, int reportType, const std::string& view) {
  return QueryGroupRows(columns, reportType, view, std::string(), SqlParams());
}

int DBManupulation::QueryGroupRows(ReportColumns& columns, int reportType, const std::string& view,
                                   const std::string& groupWhere, const SqlParams& groupParams) {
  ReportQuery query;
  query.columns = ReportDateTimeColumn() +
                  ", HOST_NAME, USER_NAME, PATH_NAME, PPATH_NAME, RENAME_PATH, EVENT_INFO, EVENT_STS, "
                  "PROCESS_NAME, CLIENTHOST_NAME, CLIENTHOST_IP, SECURITY_INFO";
  // A view name cannot be bound as a parameter and goes into the statement as text, so anything
  // but a plain name is refused before the query is built.
  if (!sqldialect::IsPlainName(view)) {
    SetLastErrorText("Invalid view name.");
    return 0;
  }
  query.view = view;
  if (!ExportCondition(reportType, query.where, query.params)) {
    SetLastErrorText("Report type " + std::to_string(reportType) + " has no export query.");
    return 0;
  }
  if (!groupWhere.empty()) {
    // The type's condition is bracketed to keep its ORs together. groupWhere is added as it
    // stands, so one with OR at its top level must bring its own brackets, and its parameters
    // follow those of the type.
    query.where = query.where.empty() ? groupWhere : "(" + query.where + ") AND " + groupWhere;
    query.params.insert(query.params.end(), groupParams.begin(), groupParams.end());
  }
  enum Layout { kFull, kEvents, kModify, kSecurity } layout;
  // The layout must suit the header of the exported table: the full one has 12 columns, events and
  // modify have 9 each, security has 10. Types not listed, such as 0, 2 or 37, get the full one.
  switch (reportType) {
    case 7: case 11: case 15: case 19:
      layout = kEvents;
      break;
    case 20:
      layout = kModify;
      break;
    case 28: case 29: case 30: case 31: case 36: case 38:
      layout = kSecurity;
      break;
    default:
      layout = kFull;
      break;
  }
  std::vector<std::string> out;
  return ReadReportRows(query, ReportPagingMode::FlatPage, [&](std::vector<std::string>& v) {
    // v: date-time, host, user, path, folder, rename path, code, status,
    // process, client name, client address, security.
    std::string time = v[0];
    // Drops a zero fraction of a second: "10:15:30:000AM" becomes "10:15:30 AM". Any other
    // fraction stays in the text.
    if (auto at = time.find(":000"); at != std::string::npos) time.replace(at, 4, " ");
    std::string status, whatChanged;
    // The status shown comes from decoding the event code; the status column read into v[7] is not
    // passed on.
    DecodeEventInfo(v[6], status, whatChanged);
    const std::string file = GetTextAfterLastBackslash(v[3]);
    switch (layout) {
      case kFull:
        out = {time, v[1], v[2], file, v[4], v[5], whatChanged, status, v[8], v[9], v[10], v[11]};
        break;
      case kEvents:
        out = {time, v[1], v[2], file, v[4], whatChanged, v[8], v[9], v[10]};
        break;
      case kModify:
        out = {time, v[1], v[2], file, v[4], v[8], v[9], v[10], v[11]};
        break;
      case kSecurity:
        out = {time, v[1], v[2], file, v[4], whatChanged, v[8], v[9], v[10], v[11]};
        break;
    }
    columns.AppendRow(out);
  });
}
