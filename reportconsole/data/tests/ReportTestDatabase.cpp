/*
 * Creates a scratch PostgreSQL database, loads the schema a test asks for, fills it with audit
 * events and drops it when the object goes. The constructor stops at the first step that fails and
 * leaves its text in error_, so a test has to look at ok() before it uses the rest. Queries and
 * inserts share the one connection admin_. The bulk fills first send events through the insert
 * procedure, which creates the name rows, and then multiply them with INSERT ... SELECT, which
 * reuses those ids.
 */
#include "reportconsole/data/tests/ReportTestDatabase.h"

#include <cstdlib>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/RecordsetEx.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/AuditTestSupport.h"
#include "reportconsole/data/DBManupulation.h"

namespace reporttest {

std::string FixturePath(const std::string& name) {
  return std::string(VARNEL_AUDITDB_FIXTURES) + "/" + name;
}

// The folder is read from the environment on each call; with the variable unset the script is
// looked for in the current directory.
std::string SchemaScriptPath() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/VarnelZyrQuery.sql";
}

std::string AuditTestDatabase::Server() { return pgtest::GetCluster().SocketServer(); }

AuditTestDatabase::AuditTestDatabase(Schema schema, const std::string& prefix)
    : name_(pgtest::UniqueDatabaseName(prefix)) {
  std::string error;
  if (!pgtest::AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(name_), &error)) {
    error_ = "CREATE DATABASE: " + error;
    return;
  }
  admin_.SetQueryTimeout(300);
  if (!admin_.Open(BuildConnectionString(Server(), name_, false, "", ""))) {
    error_ = admin_.GetErrorText();
    return;
  }
  // admin_ is already open here, so a test on an empty database can still run its own statements.
  if (schema == Schema::Empty) return;
  // The script runs on a connection of its own that ends with the constructor; admin_ is not
  // involved in it.
  CTovikODBCRecordSet db;
  if (!db.Connect(BuildConnectionString(Server(), name_, false, "", ""))) {
    error_ = db.GetLastErrorText();
    return;
  }
  const std::string script =
      schema == Schema::FirstVersion ? FixturePath("first_version.sql") : SchemaScriptPath();
  const platform::Result r = RunSchemaScriptBatches(db, script);
  if (!r.ok()) {
    error_ = script + ": " + r.error();
    return;
  }
  if (schema == Schema::WithoutTimeGap && !Execute("DROP TABLE tblVarnelTimeGap")) {
    error_ = admin_.GetErrorText();
  }
}

AuditTestDatabase::~AuditTestDatabase() {
  // Closed first so that this connection does not hold the database. IF EXISTS covers a
  // constructor that failed at CREATE DATABASE, and FORCE ends sessions a test left open, which
  // would otherwise make the drop fail.
  admin_.Close();
  pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name_) + " WITH (FORCE)");
}

bool AuditTestDatabase::Execute(const std::string& sql, const SqlParams& params) {
  return admin_.Execute(sql, params);
}

std::vector<std::vector<std::string>> AuditTestDatabase::Rows(const std::string& sql, const SqlParams& params) {
  return audittest::Rows(admin_, sql, params);
}

std::string AuditTestDatabase::Scalar(const std::string& sql, const SqlParams& params) {
  auto rows = Rows(sql, params);
  // The marker keeps "no row" apart from a row whose value is an empty string.
  return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

bool AuditTestDatabase::AddEvent(const Event& e) {
  std::string parent = e.path;
  // C:\Data\file.txt gives C:\Data. A path without a backslash, or with its only one at the start,
  // gets an empty parent.
  const size_t at = parent.rfind('\\');
  parent = at == std::string::npos || at == 0 ? std::string() : parent.substr(0, at);
  // The values are bound by position, so their order has to follow the procedure's parameters. The
  // status after the code is derived from it: a leading '!' gives 0, as for !RD, and other codes
  // give 1.
  const SqlParams params = {
      SqlParam::Text(e.time),    SqlParam::Text(e.host),       SqlParam::Text(e.hostIp),
      SqlParam::Text(""),        SqlParam::Text(e.user),       SqlParam::Text(e.path),
      SqlParam::Text(parent),    SqlParam::Text(e.renamePath), SqlParam::Text(e.code),
      SqlParam::Text(e.code.rfind('!', 0) == 0 ? "0" : "1"),
      SqlParam::Text(e.process), SqlParam::Text(e.clientHost), SqlParam::Text(e.clientIp),
      SqlParam::Text(""),        SqlParam::Text(e.security)};
  return Execute(kCallInsertEventInfoNames, params);
}

bool AuditTestDatabase::AddEventSeries(int count, const std::string& newest, const std::string& host,
                                       const std::string& user, const std::string& pathPrefix,
                                       const std::string& code, bool numberedPaths) {
  // One event through the procedure makes the names; the rest copy its ids.
  Event first;
  first.time = newest;
  first.host = host;
  first.user = user;
  first.path = numberedPaths ? pathPrefix + "\\0" : pathPrefix;
  first.code = code;
  if (count <= 0) return true;
  if (!AddEvent(first)) return false;
  if (count == 1) return true;
  // The log insert below finds these path ids by name, so the path rows have to be there first.
  // The first event already made number 0, which leaves 1 to count - 1.
  if (numberedPaths &&
      !Execute("INSERT INTO tblVarnelReportPath (PATH_NAME, PARENT_PATH_ID) "
               "SELECT ? || '\\' || g, 0 FROM generate_series(1, ?) g",
               {SqlParam::Text(pathPrefix), SqlParam::Int(count - 1)})) {
    return false;
  }
  // Same second for pairs of rows in a row: num has to break the ties.
  const std::string columns =
      "INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, "
      "EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO) "
      "SELECT l.LOG_TIME_STAMP - (g / 2) * interval '1 second', l.HOST_ID, l.USER_ID, ";
  // The row with the highest num serves as template. The integer division g / 2 gives offsets 0,
  // 1, 1, 2 for g = 1 to 4, so with count 5 the first event and g = 1 share the newest second.
  const std::string rest =
      ", l.PPATH_ID, l.RENAME_PATH, l.EVENT_INFO, l.EVENT_STS, l.PROCESS_ID, l.CLIENTHOST_ID, "
      "l.SECURITY_INFO FROM (SELECT * FROM tblVarnelReportLogs ORDER BY num DESC LIMIT 1) l, "
      "generate_series(1, ?) g";
  if (!numberedPaths) return Execute(columns + "l.PATH_ID" + rest, {SqlParam::Int(count - 1)});
  // The parameters follow the order of the question marks in the joined text: the series length,
  // then the prefix. JOIN binds tighter than the comma, so its condition can refer to g but not to
  // l.
  return Execute(columns + "p.PATH_ID" + rest +
                     " JOIN tblVarnelReportPath p ON p.PATH_NAME = ? || '\\' || g ORDER BY g",
                 {SqlParam::Int(count - 1), SqlParam::Text(pathPrefix)});
}

bool AuditTestDatabase::AddLastDayEvents(long count) {
  // The ARRAY in the bulk insert repeats these codes in the same order; change both together.
  const char* const codes[] = {"RD", "WR", "DE", "CR", "MD", "RN", "!RD", "!WR"};
  const char* const hosts[] = {"FAS01", "FAS02", "FS9"};
  // One event per name through the server's procedure makes the ids.
  const std::string seeded = Scalar("SELECT to_char(now() - interval '25 hours', 'YYYY-MM-DD HH24:MI:SS')");
  for (int i = 0; i < 200; ++i) {
    Event e;
    e.time = seeded;
    e.host = hosts[i % 3];
    e.user = "CORP\\user" + std::to_string(i);
    e.path = "D:\\Seed\\" + std::to_string(i);
    e.code = codes[i % 8];
    if (!AddEvent(e)) return false;
  }
  // The multiple of 2000 is tested first because it is also one of 1000: g = 2000 gets the
  // umlauts, g = 3000 the Japanese name. SQL arrays start at 1, hence 1 + g % n, and each n has to
  // match the number of seeded names, as an index past the end yields NULL. The LIKE pattern
  // leaves the D:\Seed paths out of the array. Indexes and statistics come last, when the rows are
  // in.
  return Execute("INSERT INTO tblVarnelReportPath (PATH_NAME, PARENT_PATH_ID) SELECT CASE WHEN g % 2000 = 0 THEN "
                 "'D:\\Share\\Bericht_Müller–Übersicht-' || g || '.docx' WHEN g % 1000 = 0 THEN "
                 "'D:\\Share\\日本語メモ-' || g || '.txt' ELSE 'D:\\Share\\Projects\\file-' || g || '.txt' END, 0 "
                 "FROM generate_series(1, 10000) g") &&
         Execute("INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, "
                 "EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO) "
                 "SELECT now()::timestamp - interval '10 minutes' - g * (interval '86000 seconds' / ?), "
                 "h.ids[1 + g % 3], u.ids[1 + g % 200], p.ids[1 + g % 10000], l.PPATH_ID, l.RENAME_PATH, "
                 "(ARRAY['RD','WR','DE','CR','MD','RN','!RD','!WR'])[1 + g % 8], l.EVENT_STS, l.PROCESS_ID, "
                 "l.CLIENTHOST_ID, l.SECURITY_INFO "
                 "FROM generate_series(1, ?) g, (SELECT * FROM tblVarnelReportLogs ORDER BY num LIMIT 1) l, "
                 "(SELECT array_agg(HOST_ID ORDER BY HOST_NAME) ids FROM tblVarnelReportHost) h, "
                 "(SELECT array_agg(USER_ID ORDER BY USER_ID) ids FROM tblVarnelReportUser) u, "
                 "(SELECT array_agg(PATH_ID ORDER BY PATH_ID) ids FROM tblVarnelReportPath "
                 "WHERE PATH_NAME LIKE 'D:\\\\Share\\\\%') p",
                 {SqlParam::BigInt(count), SqlParam::BigInt(count)}) &&
         AuditDatabaseSchema::EnsureReportIndexes(admin_).ok() && Execute("ANALYZE");
}

int AuditTestDatabase::Connect(DBManupulation& db) { return db.Connect(0, Server(), name_, "", ""); }

}  // namespace reporttest
