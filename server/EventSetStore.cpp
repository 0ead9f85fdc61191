#include "server/EventSetStore.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "auditdb/OdbcConnection.h"

namespace {

constexpr int kMaxStatementAttempts = 5;
// A chain of new folders needs one path round per level; deeper than this
// the batch is left to the per-event insert.
constexpr int kMaxPathRounds = 64;

bool IsConflict(const std::string& state) { return state == "40P01" || state == "40001"; }

std::string WithoutQuotes(const std::string& time) {
  std::string out;
  for (char c : time) {
    if (c != '\'') out += c;
  }
  return out;
}

const std::string kCreateStage = std::string("CREATE TEMP TABLE IF NOT EXISTS ") + CEventSetStore::kStageTable +
                                 " (ord integer, seq integer, ts text, usr text, code text, path text, ppath text,"
                                 " rename text, proc text, client text, sec text, status text,"
                                 " uid integer, pid integer, cid integer, path_id integer, ppath_id integer)";
const std::string kTruncateStage = std::string("TRUNCATE ") + CEventSetStore::kStageTable;
// ord: the position in the batch's vector.
const std::string kFillStage =
    std::string("INSERT INTO ") + CEventSetStore::kStageTable +
    " (ord, ts, usr, code, path, ppath, rename, proc, client, sec, status)"
    " SELECT (t.n - 1)::integer, t.ts, t.usr, t.code, t.path, t.ppath, t.rename, t.proc, t.client, t.sec, t.status"
    " FROM unnest(?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[],"
    " ?::text[], ?::text[]) WITH ORDINALITY AS t(ts, usr, code, path, ppath, rename, proc, client, sec, status, n)";

// The first spelling of each new name, added in name order (see the header).
// withAddress: a new client computer's address is its name, as the intake
// always passed it to the id procedure.
std::string AddNames(const char* table, const char* column, const char* stageColumn, bool withAddress) {
  const std::string c = column;
  const std::string s = stageColumn;
  return std::string("INSERT INTO ") + table + " (" + c + (withAddress ? ", CLIENTHOST_IP" : "") + ")" +
         " SELECT d.n" + (withAddress ? ", d.n" : "") + " FROM (SELECT DISTINCT ON (lower(" + s + ")) " + s +
         " AS n FROM " + CEventSetStore::kStageTable + " ORDER BY lower(" + s + "), ord) d" +
         " WHERE NOT EXISTS (SELECT 1 FROM " + table + " x WHERE lower(x." + c + ") = lower(d.n))" +
         " ORDER BY lower(d.n) ON CONFLICT ((lower(" + c + "))) DO NOTHING";
}

// Every event's user, program and client computer ids, found by name once,
// kept in the staged row for the events insert and read back for the
// duplicate filter.
const std::string kReadIds =
    std::string("WITH ids AS (UPDATE ") + CEventSetStore::kStageTable +
    " s SET uid = u.USER_ID, pid = p.PROCESS_ID, cid = c.CLIENTHOST_ID"
    " FROM tblVarnelReportUser u, tblVarnelReportProcess p, tblVarnelReportClientHost c"
    " WHERE lower(u.USER_NAME) = lower(s.usr) AND lower(p.PROCESS_NAME) = lower(s.proc)"
    " AND lower(c.CLIENTHOST_NAME) = lower(s.client) RETURNING s.ord, s.uid, s.pid, s.cid)"
    " SELECT coalesce(string_agg(ord || ' ' || uid || ' ' || pid || ' ' || cid, ' ' ORDER BY ord), '') FROM ids";

const std::string kSelectForStore = std::string("UPDATE ") + CEventSetStore::kStageTable +
                                    " b SET seq = v.seq FROM unnest(?::integer[], ?::integer[]) AS v(ord, seq)"
                                    " WHERE b.ord = v.ord";

// One round of new paths. The names of the selected events (parent, then
// path, event by event), each decided by its first mention: a name first met
// as a parent path is added with no parent; one first met as a path under
// the id of that event's parent path, whether the parent was there before or
// is added by this same statement (its id comes back from the first insert).
// A path whose parent is itself first met as a new path waits for the next
// round. Every staged event whose path and parent path now have ids gets
// them (path_id, ppath_id) for the events insert. Answers how many missing
// names this round did not add: a parent still missing, or a name another
// batch added at the same time (not counted as added here, yet there for the
// next round), so the rounds go on until none is left; in the usual batch
// (new files in new or known folders) one round adds everything.
const std::string kAddPathsRound =
    std::string("WITH occ AS (") +
    "SELECT seq * 2 AS o, coalesce(nullif(ppath, ''), 'Unknown') AS name, NULL::text AS parent FROM " +
    CEventSetStore::kStageTable +
    " WHERE seq IS NOT NULL UNION ALL "
    "SELECT seq * 2 + 1, coalesce(nullif(path, ''), 'Unknown'), coalesce(nullif(ppath, ''), 'Unknown') FROM " +
    CEventSetStore::kStageTable +
    " WHERE seq IS NOT NULL),"
    " firsts AS (SELECT DISTINCT ON (md5(lower(name))) name, parent FROM occ ORDER BY md5(lower(name)), o),"
    // Every name once, with its id when it is there; an event's parent path
    // is among the names, so a parent's id is found here too.
    " looked AS MATERIALIZED (SELECT f.name, f.parent, md5(lower(f.name)) AS k, md5(lower(f.parent)) AS pk,"
    " e.PATH_ID AS id FROM firsts f LEFT JOIN LATERAL (SELECT x.PATH_ID FROM tblVarnelReportPath x"
    " WHERE md5(lower(x.PATH_NAME)) = md5(lower(f.name)) LIMIT 1) e ON true),"
    " tops AS (INSERT INTO tblVarnelReportPath (PATH_NAME, PARENT_PATH_ID)"
    " SELECT m.name, 0 FROM looked m WHERE m.id IS NULL AND m.parent IS NULL"
    " ORDER BY m.k ON CONFLICT ((md5(lower(PATH_NAME)))) DO NOTHING RETURNING PATH_ID, md5(lower(PATH_NAME)) AS k),"
    " subs AS (INSERT INTO tblVarnelReportPath (PATH_NAME, PARENT_PATH_ID)"
    " SELECT m.name, coalesce(t.PATH_ID, pp.id) FROM looked m"
    " LEFT JOIN tops t ON t.k = m.pk LEFT JOIN looked pp ON pp.k = m.pk"
    " WHERE m.id IS NULL AND m.parent IS NOT NULL AND coalesce(t.PATH_ID, pp.id) IS NOT NULL"
    " ORDER BY m.k ON CONFLICT ((md5(lower(PATH_NAME)))) DO NOTHING RETURNING PATH_ID, md5(lower(PATH_NAME)) AS k),"
    " ids AS (SELECT k, id FROM looked WHERE id IS NOT NULL UNION ALL SELECT k, PATH_ID FROM tops"
    " UNION ALL SELECT k, PATH_ID FROM subs),"
    " staged AS (UPDATE " +
    CEventSetStore::kStageTable +
    " s SET path_id = a.id, ppath_id = b.id FROM ids a, ids b WHERE s.seq IS NOT NULL"
    " AND a.k = md5(lower(coalesce(nullif(s.path, ''), 'Unknown')))"
    " AND b.k = md5(lower(coalesce(nullif(s.ppath, ''), 'Unknown'))) RETURNING 1)"
    " SELECT (SELECT count(*) FROM looked WHERE id IS NULL) - (SELECT count(*) FROM tops) -"
    " (SELECT count(*) FROM subs)";

// The events, with the ids staged for them: users, programs and client
// computers each checked to exist, paths as their rounds found or added them
// (paths are never removed). An event without all of them is not inserted
// and the count tells.
const std::string kInsertSelected =
    std::string("WITH ins AS (INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID,"
                " RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO)"
                " SELECT s.ts::timestamp, h.HOST_ID, u.USER_ID, s.path_id, s.ppath_id, s.rename, s.code,"
                " CASE WHEN btrim(s.status) = '0' THEN 0 ELSE 1 END, pr.PROCESS_ID, c.CLIENTHOST_ID, s.sec FROM ") +
    CEventSetStore::kStageTable +
    " s JOIN tblVarnelReportHost h ON h.HOST_ID = ?::integer"
    " JOIN tblVarnelReportUser u ON u.USER_ID = s.uid"
    " JOIN tblVarnelReportProcess pr ON pr.PROCESS_ID = s.pid"
    " JOIN tblVarnelReportClientHost c ON c.CLIENTHOST_ID = s.cid"
    " WHERE s.seq IS NOT NULL AND s.path_id IS NOT NULL AND s.ppath_id IS NOT NULL"
    " ORDER BY s.seq RETURNING 1) SELECT count(*) FROM ins";

std::string IntArrayLiteral(const std::vector<size_t>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "}";
}

}  // namespace

std::string TextArrayLiteral(const std::vector<std::string>& values) {
  size_t size = 2;
  for (const std::string& v : values) size += v.size() + 3;
  std::string out;
  out.reserve(size);
  out += '{';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

bool CEventSetStore::Fail(const std::string& text, const std::string& state) {
  error_ = text;
  errorState_ = state;
  return false;
}

bool CEventSetStore::ExecuteRetrying(const std::string& sql) {
  for (int attempt = 1;; ++attempt) {
    if (connection_.Execute(sql)) return true;
    if (!IsConflict(connection_.GetErrorState()) || attempt == kMaxStatementAttempts) {
      return Fail(connection_.GetErrorText(), connection_.GetErrorState());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
  }
}

bool CEventSetStore::QueryCount(const std::string& sql, const std::vector<std::string>& params, long long& count) {
  SqlParams bound;
  for (const std::string& p : params) bound.push_back(SqlParam::Text(p));
  OdbcStatement query(connection_);
  std::optional<std::string> text;
  if (!query.Execute(sql, bound) || query.Fetch() != 1 || !query.GetText(1, text) || !text) {
    const std::string message = query.GetErrorText().empty() ? "No count came back." : query.GetErrorText();
    return Fail(message, query.GetErrorState());
  }
  count = std::atoll(text->c_str());
  return true;
}

bool CEventSetStore::StageAndResolveNames(std::vector<EventNode>& events) {
  if (!connection_.Execute(kCreateStage) || !connection_.Execute(kTruncateStage)) {
    return Fail(connection_.GetErrorText(), connection_.GetErrorState());
  }
  std::vector<std::string> columns[10];
  for (auto& column : columns) column.reserve(events.size());
  for (const EventNode& e : events) {
    columns[0].push_back(WithoutQuotes(e.time));
    columns[1].push_back(e.user);
    columns[2].push_back(e.eventCode);
    columns[3].push_back(e.path);
    columns[4].push_back(e.parentPath);
    columns[5].push_back(e.renamePath);
    columns[6].push_back(e.process);
    columns[7].push_back(e.clientHost);
    columns[8].push_back(e.security);
    columns[9].push_back(e.status);
  }
  SqlParams arrays;
  for (const auto& column : columns) arrays.push_back(SqlParam::Text(TextArrayLiteral(column)));
  if (!connection_.Execute(kFillStage, arrays)) return Fail(connection_.GetErrorText(), connection_.GetErrorState());

  if (!ExecuteRetrying(AddNames("tblVarnelReportUser", "USER_NAME", "usr", false)) ||
      !ExecuteRetrying(AddNames("tblVarnelReportProcess", "PROCESS_NAME", "proc", false)) ||
      !ExecuteRetrying(AddNames("tblVarnelReportClientHost", "CLIENTHOST_NAME", "client", true))) {
    return false;
  }

  OdbcStatement query(connection_);
  std::optional<std::string> ids;
  if (!query.Execute(kReadIds) || query.Fetch() != 1 || !query.GetText(1, ids) || !ids) {
    return Fail(query.GetErrorText().empty() ? "The ids of the batch's names were not read." : query.GetErrorText(),
                query.GetErrorState());
  }
  // "ord user process client" for every staged event, in order.
  const char* p = ids->c_str();
  size_t found = 0;
  for (;;) {
    long long values[4];
    bool complete = true;
    for (long long& v : values) {
      char* end = nullptr;
      v = std::strtoll(p, &end, 10);
      if (end == p) complete = false;
      p = end;
    }
    if (!complete) break;
    if (values[0] < 0 || static_cast<size_t>(values[0]) >= events.size()) break;
    EventNode& node = events[static_cast<size_t>(values[0])];
    node.userId = static_cast<int32_t>(values[1]);
    node.processId = static_cast<int32_t>(values[2]);
    node.clientHostId = static_cast<int32_t>(values[3]);
    ++found;
  }
  if (found != events.size()) return Fail("Not every name of the batch has an id.", "");
  return true;
}

bool CEventSetStore::SelectForStore(const std::vector<size_t>& positions) {
  std::vector<size_t> order(positions.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!connection_.Execute(kSelectForStore, {SqlParam::Text(IntArrayLiteral(positions)),
                                             SqlParam::Text(IntArrayLiteral(order))})) {
    return Fail(connection_.GetErrorText(), connection_.GetErrorState());
  }
  return AddPaths();
}

bool CEventSetStore::AddPaths() {
  for (int round = 0; round < kMaxPathRounds; ++round) {
    long long missing = 0;
    bool ok = false;
    for (int attempt = 1; attempt <= kMaxStatementAttempts; ++attempt) {
      ok = QueryCount(kAddPathsRound, {}, missing);
      if (ok || !IsConflict(errorState_)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
    if (!ok) return false;
    if (missing == 0) return true;
  }
  return Fail("The batch's folders nest deeper than " + std::to_string(kMaxPathRounds) + " new levels.", "");
}

bool CEventSetStore::InsertSelected(int32_t hostId, size_t expected) {
  long long inserted = 0;
  if (!QueryCount(kInsertSelected, {std::to_string(hostId)}, inserted)) return false;
  if (inserted != static_cast<long long>(expected)) {
    return Fail(std::to_string(inserted) + " of " + std::to_string(expected) +
                    " events found their ids; the set is not stored.",
                "");
  }
  return true;
}
