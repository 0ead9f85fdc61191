/*
 * Copies events and lookup rows between two PostgreSQL databases, and answers two questions about
 * such connections: what their role lacks, and whether they reach the same database. Copier does
 * the copying: a block is read through ReadRows and handed by WriteBlock to InsertRows before the
 * next is read, so one block of full rows is in memory at a time. The table descriptions drive the
 * SELECT, the INSERT and the access lookup alike. A failed read or write goes through Copier::Fail
 * and stops the copy.
 */
#include "reportconsole/data/ArchiveCopy.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// A table as the copy writes it: its key, and each column with the type its
// text is cast to (values travel as the text PostgreSQL gave them, which
// reads back exactly).
struct CopyTable {
  const char* name;
  // Used in WHERE and in ON CONFLICT; PostgreSQL refuses the latter unless the archive has a
  // unique index or constraint on this column.
  const char* key;
  std::vector<std::pair<const char*, const char*>> columns;  // name, type; the key first
};

const CopyTable kLookupTables[] = {
    {"tblvarnelreportpath", "PATH_ID",
     {{"PATH_ID", "integer"}, {"PATH_NAME", "text"}, {"PARENT_PATH_ID", "integer"}}},
    {"tblvarnelreporthost", "HOST_ID", {{"HOST_ID", "integer"}, {"HOST_NAME", "text"}, {"HOST_IP", "text"}}},
    {"tblvarnelreportclienthost", "CLIENTHOST_ID",
     {{"CLIENTHOST_ID", "integer"}, {"CLIENTHOST_NAME", "text"}, {"CLIENTHOST_IP", "text"}}},
    {"tblvarnelreportprocess", "PROCESS_ID", {{"PROCESS_ID", "integer"}, {"PROCESS_NAME", "text"}}},
    {"tblvarnelreportuser", "USER_ID", {{"USER_ID", "integer"}, {"USER_NAME", "text"}}},
};

// CopyEvents takes num from position 0 and LOG_TIME_STAMP from position 1 of a row, so these two
// must stay first, in this order.
const CopyTable kLogTable = {"tblvarnelreportlogs",
                             "num",
                             {{"num", "bigint"},
                              {"LOG_TIME_STAMP", "timestamp"},
                              {"HOST_ID", "integer"},
                              {"USER_ID", "integer"},
                              {"PATH_ID", "integer"},
                              {"PPATH_ID", "integer"},
                              {"RENAME_PATH", "text"},
                              {"EVENT_INFO", "text"},
                              {"EVENT_STS", "integer"},
                              {"PROCESS_ID", "integer"},
                              {"CLIENTHOST_ID", "integer"},
                              {"SECURITY_INFO", "text"}}};

using Row = std::vector<std::optional<std::string>>;

// SELECT and INSERT both take their columns from here, so a row can be written back by position.
// The host table gives "HOST_ID, HOST_NAME, HOST_IP".
std::string ColumnList(const CopyTable& table) {
  std::string list;
  for (const auto& [name, type] : table.columns) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// Keeps references only, so the connections, error text, log function and options must outlive it.
class Copier {
 public:
  Copier(OdbcConnection& source, OdbcConnection& target, std::string& error,
         const std::function<void(const std::string&)>& log, const ArchiveCopyOptions& options)
      : source_(source), target_(target), error_(error), log_(log), options_(options) {}

  // Returns false in every case, so a caller can report and leave in one statement. An empty log
  // function is passed over.
  bool Fail(const std::string& what, const std::string& message) {
    error_ = message;
    if (log_) log_("Archive: " + what + " failed: " + message);
    return false;
  }

  // Every row of a statement on a connection, as texts.
  bool ReadRows(OdbcConnection& db, const std::string& sql, const SqlParams& params, size_t columns,
                std::vector<Row>& rows, const std::string& what) {
    rows.clear();
    OdbcStatement statement(db);
    if (!statement.Execute(sql, params)) return Fail(what, statement.GetErrorText());
    for (;;) {
      // Below zero is an error and zero the end of the rows; mixing them up would let a broken
      // read pass for a complete one.
      const int fetched = statement.Fetch();
      if (fetched < 0) return Fail(what, statement.GetErrorText());
      if (fetched == 0) return true;
      Row row(columns);
      for (size_t c = 0; c < columns; ++c) statement.GetText(static_cast<int>(c + 1), row[c]);
      rows.push_back(std::move(row));
    }
  }

  bool ReadKeys(OdbcConnection& db, const CopyTable& table, std::vector<int64_t>& keys, const std::string& what) {
    std::vector<Row> rows;
    if (!ReadRows(db, std::string("SELECT ") + table.key + " FROM " + table.name, {}, 1, rows, what)) return false;
    keys.clear();
    keys.reserve(rows.size());
    for (const Row& row : rows) {
      if (row[0]) keys.push_back(std::stoll(*row[0]));
    }
    // The SELECT asks for no order, but set_difference in CopyLookupTable needs both key lists
    // ascending.
    std::sort(keys.begin(), keys.end());
    return true;
  }

  // Inserts rows into the archive in statements of options_.insertRows,
  // leaving rows whose key is there already.
  bool InsertRows(const CopyTable& table, const std::vector<Row>& rows) {
    const std::string head = std::string("INSERT INTO ") + table.name + " (" + ColumnList(table) + ") VALUES ";
    const std::string tail = std::string(" ON CONFLICT (") + table.key + ") DO NOTHING";
    std::string tuple = "(";
    // The casts turn the text parameters into the column types; the host table's tuple is
    // "(?::integer, ?::text, ?::text)".
    for (size_t c = 0; c < table.columns.size(); ++c) {
      if (c > 0) tuple += ", ";
      tuple += std::string("?::") + table.columns[c].second;
    }
    tuple += ")";
    // With insertRows 500, 1200 rows take three statements of 500, 500 and 200. insertRows must be
    // at least 1, or begin would never advance. It has a ceiling too: PostgreSQL's protocol allows
    // 65535 parameters a statement, and 500 events of 12 columns already need 6000.
    for (size_t begin = 0; begin < rows.size(); begin += options_.insertRows) {
      const size_t end = std::min(rows.size(), begin + options_.insertRows);
      std::string sql = head;
      SqlParams params;
      params.reserve((end - begin) * table.columns.size());
      for (size_t r = begin; r < end; ++r) {
        if (r > begin) sql += ", ";
        sql += tuple;
        for (const auto& value : rows[r]) params.push_back(value ? SqlParam::Text(*value) : SqlParam::Null());
      }
      sql += tail;
      if (!target_.Execute(sql, params)) {
        return Fail(std::string("writing ") + table.name + " into the archive", target_.GetErrorText());
      }
    }
    return true;
  }

  // One block in one transaction of the archive.
  bool WriteBlock(const CopyTable& table, const std::vector<Row>& rows) {
    if (rows.empty()) return true;
    if (!target_.BeginTransaction()) return Fail("starting a transaction of the archive", target_.GetErrorText());
    if (!InsertRows(table, rows)) {
      // Fail has already put the INSERT's message into error_, so the rollback cannot replace it.
      target_.Rollback();
      return false;
    }
    if (!target_.Commit()) return Fail(std::string("committing ") + table.name, target_.GetErrorText());
    return true;
  }

  // Compares the key lists of both databases in memory and fetches just the missing rows. With
  // keys 1, 2, 3, 5 in the source and 2, 3 in the archive, rows 1 and 5 are copied.
  bool CopyLookupTable(const CopyTable& table, ArchiveCopyStats& stats) {
    std::vector<int64_t> have;
    std::vector<int64_t> all;
    if (!ReadKeys(target_, table, have, std::string("reading the keys of the archive's ") + table.name) ||
        !ReadKeys(source_, table, all, std::string("reading the keys of ") + table.name)) {
      return false;
    }
    std::vector<int64_t> missing;
    std::set_difference(all.begin(), all.end(), have.begin(), have.end(), std::back_inserter(missing));
    // Counted before the rows are read, so after a failure it can exceed what reached the archive.
    stats.lookupRowsRead += static_cast<int64_t>(missing.size());
    const std::string select = "SELECT " + ColumnList(table) + " FROM " + table.name + " WHERE " + table.key +
                               " = ANY (?::bigint[]) ORDER BY " + table.key;
    for (size_t begin = 0; begin < missing.size(); begin += options_.readBlockRows) {
      const size_t end = std::min(missing.size(), begin + options_.readBlockRows);
      // The block's keys travel as one array literal such as "{1,5}" in a single parameter, so the
      // statement text does not depend on their number.
      std::string keys = "{";
      for (size_t i = begin; i < end; ++i) {
        if (i > begin) keys += ",";
        keys += std::to_string(missing[i]);
      }
      keys += "}";
      std::vector<Row> rows;
      if (!ReadRows(source_, select, {SqlParam::Text(keys)}, table.columns.size(), rows,
                    std::string("reading ") + table.name) ||
          !WriteBlock(table, rows)) {
        return false;
      }
    }
    return true;
  }

  // The window's events in (LOG_TIME_STAMP, num) order, a block at a time,
  // each block continuing after the last key of the one before.
  bool CopyEvents(const ReportDateTime& from, const ReportDateTime& toExclusive, ArchiveCopyStats& stats) {
    const std::string columns = ColumnList(kLogTable);
    std::string range = "LOG_TIME_STAMP < ?";
    SqlParams rangeParams = {Timestamp(toExclusive)};
    // The lower bound goes in front of the upper one in the text, so its value must go to the
    // front of the parameters too.
    if (from.IsValid()) {
      range = "LOG_TIME_STAMP >= ? AND " + range;
      rangeParams.insert(rangeParams.begin(), Timestamp(from));
    }
    // num settles the order of events with the same time; without it a block boundary among them
    // could lose or repeat some. readBlockRows must be at least 1, since an empty block would then
    // not count as short.
    const std::string limit = " ORDER BY LOG_TIME_STAMP, num LIMIT " + std::to_string(options_.readBlockRows);
    std::optional<std::pair<std::string, std::string>> after;  // time text, num
    for (;;) {
      std::string sql = "SELECT " + columns + " FROM " + kLogTable.name + " WHERE " + range;
      SqlParams params = rangeParams;
      // The pair is compared as a whole: after a block ending at 10:00:00 with num 812, the next
      // one starts with a higher num at 10:00:00 if there is one, otherwise at a later time.
      if (after) {
        sql += " AND (LOG_TIME_STAMP, num) > (?::timestamp, ?::bigint)";
        params.push_back(SqlParam::Text(after->first));
        params.push_back(SqlParam::Text(after->second));
      }
      std::vector<Row> rows;
      if (!ReadRows(source_, sql + limit, params, kLogTable.columns.size(), rows, "reading the events") ||
          !WriteBlock(kLogTable, rows)) {
        return false;
      }
      stats.eventsRead += static_cast<int64_t>(rows.size());
      // A short block is the last. 12000 events come as 5000, 5000 and 2000; 10000 need a third
      // read that finds nothing. So rows.back() below is reached with a full block only.
      if (rows.size() < options_.readBlockRows) return true;
      after = std::make_pair(rows.back()[1].value_or(""), rows.back()[0].value_or(""));
    }
  }

  // The moment must be valid: CopyArchiveWindow refuses an invalid end, and CopyEvents tests from
  // before passing it.
  static SqlParam Timestamp(const ReportDateTime& moment) {
    return SqlParam::Timestamp(*SqlTimestamp::Parse(FormatIsoDateTime(moment.value)));
  }

 private:
  OdbcConnection& source_;
  OdbcConnection& target_;
  std::string& error_;
  const std::function<void(const std::string&)>& log_;
  const ArchiveCopyOptions& options_;
};

}  // namespace

bool CopyArchiveWindow(OdbcConnection& source, OdbcConnection& target, const ReportDateTime& from,
                       const ReportDateTime& toExclusive, std::string& error,
                       const std::function<void(const std::string&)>& log, ArchiveCopyStats* stats,
                       const ArchiveCopyOptions& options) {
  ArchiveCopyStats local;
  Copier copier(source, target, error, log, options);
  // This failure and the next two return before stats is written, leaving the caller's values as
  // they were.
  if (!toExclusive.IsValid()) return copier.Fail("the archive window", "The archive window has no end.");
  // One snapshot of the source for the whole copy: the session's next
  // transaction is repeatable read (set outside it, since the driver may
  // open a savepoint before each statement inside one).
  if (!source.Execute("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")) {
    return copier.Fail("preparing the read of the report database", source.GetErrorText());
  }
  // PostgreSQL takes the repeatable-read snapshot at the first query, here the first key list read
  // from the source, and keeps it until the Rollback.
  if (!source.BeginTransaction()) return copier.Fail("reading the report database", source.GetErrorText());
  bool ok = true;
  // Lookup tables go before the events, so that an event block is committed only after the rows
  // its ids point to.
  for (const CopyTable& table : kLookupTables) {
    if (!(ok = copier.CopyLookupTable(table, local))) break;
  }
  if (ok) ok = copier.CopyEvents(from, toExclusive, local);
  // Nothing was written to the source, so this just ends the snapshot. The setting after it makes
  // the connection's later transactions read-write again; its outcome does not change ok.
  source.Rollback();
  source.Execute("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE");
  if (stats != nullptr) *stats = local;
  return ok;
}

// Sends the needed privileges to the server as a VALUES list and gets back only those the role
// lacks, so true with an empty lacks means nothing is missing. The source has 6 needs, the archive
// 16: SELECT and INSERT on six tables, one DELETE and three EXECUTE.
bool FindArchiveAccessLacks(OdbcConnection& db, bool archive, std::vector<std::string>& lacks, std::string& error) {
  lacks.clear();
  error.clear();
  // (kind, object, privilege): kind 't' a table, 'r' a routine by its signature.
  std::vector<std::array<std::string, 3>> needs;
  std::vector<const CopyTable*> tables;
  for (const CopyTable& table : kLookupTables) tables.push_back(&table);
  tables.push_back(&kLogTable);
  for (const CopyTable* table : tables) {
    needs.push_back({"t", table->name, "SELECT"});
    if (archive) needs.push_back({"t", table->name, "INSERT"});
  }
  if (archive) {
    needs.push_back({"t", kLogTable.name, "DELETE"});  // the purge
    for (const char* routine : {"varnelarchivesource()", "bindvarnelarchivesource(text)",
                                "deleteexpectfltrrecords(timestamp, timestamp)"}) {
      needs.push_back({"r", routine, "EXECUTE"});
    }
  }
  // to_regclass and to_regprocedure give NULL for an unknown name instead of an error, so a
  // missing object does not end the lookup. Its third column reads 1, and coalesce turns its NULL
  // privilege test into false, which keeps the row in the result.
  std::string sql =
      "SELECT n.object, n.privilege, (CASE n.kind WHEN 't' THEN to_regclass(n.object)::oid "
      "ELSE to_regprocedure(n.object)::oid END IS NULL)::int FROM (VALUES ";
  SqlParams params;
  for (size_t i = 0; i < needs.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += "(?::text, ?::text, ?::text, " + std::to_string(i) + ")";
    for (const std::string& value : needs[i]) params.push_back(SqlParam::Text(value));
  }
  // Looked up in the role's own search path, as the run's unqualified names are.
  sql += ") AS n(kind, object, privilege, position) WHERE NOT coalesce(CASE n.kind "
         "WHEN 't' THEN has_table_privilege(to_regclass(n.object), n.privilege) "
         "ELSE has_function_privilege(to_regprocedure(n.object), n.privilege) END, false) ORDER BY n.position";
  OdbcStatement statement(db);
  if (!statement.Execute(sql, params)) {
    error = statement.GetErrorText();
    return false;
  }
  std::vector<std::string> found;  // objects named as not found
  for (;;) {
    const int fetched = statement.Fetch();
    if (fetched < 0) {
      error = statement.GetErrorText();
      return false;
    }
    if (fetched == 0) break;
    std::optional<std::string> object, privilege, missing;
    statement.GetText(1, object);
    statement.GetText(2, privilege);
    statement.GetText(3, missing);
    const std::string name = object.value_or("");
    if (missing.value_or("") == "1") {
      // A missing table comes back once per privilege, the archive's event table three times, but
      // is reported once.
      if (std::find(found.begin(), found.end(), name) == found.end()) {
        found.push_back(name);
        lacks.push_back(name + " is not found");
      }
      continue;
    }
    // One text per privilege, naming its objects.
    const std::string head = "no " + privilege.value_or("") + " on ";
    // A match at position 0 finds the text already begun for this privilege. With INSERT lacking
    // on two tables, the first starts "no INSERT on tblvarnelreporthost" and the second appends ",
    // tblvarnelreportuser".
    auto same = std::find_if(lacks.begin(), lacks.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    if (same == lacks.end()) {
      lacks.push_back(head + name);
    } else {
      *same += ", " + name;
    }
  }
  return true;
}

bool SameDatabase(OdbcConnection& a, OdbcConnection& b) {
  // The server instance by its start time, the database by its oid.
  const std::string sql =
      "SELECT pg_postmaster_start_time()::text || '/' || d.oid::text FROM pg_database d "
      "WHERE d.datname = current_database()";
  auto identity = [&](OdbcConnection& db) -> std::optional<std::string> {
    OdbcStatement statement(db);
    if (!statement.Execute(sql) || statement.Fetch() != 1) return std::nullopt;
    std::optional<std::string> value;
    statement.GetText(1, value);
    return value;
  };
  const auto first = identity(a);
  const auto second = identity(b);
  // Both lookups must have answered; two failures say nothing about the databases.
  return first && second && *first == *second;
}
