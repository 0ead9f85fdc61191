/*
 * The fixture does not throw when its database cannot be set up: the constructor stops at the
 * first failed step and ready() stays false, so a test begins with VIEWS_REQUIRE_FIXTURE. After
 * that Add writes through the fixture's own connection, Session opens a separate one to the same
 * database, and Rows and Column read through the connection they are given. A failure in Add,
 * Session or Rows is recorded as a test failure, but the test goes on.
 */
#pragma once
// A small audit database on the private PostgreSQL cluster for the view,
// filter and query tests: the schema script, then events stored through
// InsertEventInfo's name form as the import stores them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/RecordsetEx.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/tests/AuditTestSupport.h"
#include "auditdb/tests/PgTestCluster.h"
#include "reportconsole/data/DBManupulation.h"

namespace viewstest {

// Only the time has no usable default; a test sets the fields it is about and leaves the rest.
struct Event {
  std::string time;  // "YYYY-MM-DD HH:MM:SS[.mmm]"
  std::string host = "FS1";
  std::string hostIp = "10.0.0.1";
  std::string user = "CORP\\bob";
  std::string path = "C:\\Data\\a.txt";
  std::string parent = "C:\\Data";
  std::string code = "RD";
  std::string process = "explorer.exe";
  std::string client = "PC1";
  std::string clientIp = "10.1.0.1";
  std::string rename;
  std::string security;
};

// Without VARNEL_BIN_DIR the script is looked for in the current folder.
inline std::string ScriptPath() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/VarnelZyrQuery.sql";
}

class AuditFixture {
 public:
  AuditFixture() : scratch_("vwq") {
    if (!scratch_.created()) return;
    admin_.SetTimeouts(30, 120);
    if (!admin_.Connect(ConnectionString())) {
      error_ = admin_.GetLastErrorText();
      return;
    }
    const platform::Result r = AuditDatabaseSchema::RunSchemaScript(admin_, ScriptPath());
    if (!r.ok()) {
      error_ = r.error();
      return;
    }
    ready_ = true;
  }

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return scratch_.name(); }
  CTovikODBCRecordSet& admin() { return admin_; }

  std::string ConnectionString() const {
    return BuildConnectionString(pgtest::GetCluster().SocketServer(), scratch_.name(), false, "", "");
  }

  bool Add(const Event& e) {
    // The values are matched by position. The status comes from the code: one that starts with '!'
    // is stored with 0, any other with 1, so "RD" gives 1 and "!RD" gives 0.
    const SqlParams params = {
        SqlParam::Text(e.time),     SqlParam::Text(e.host),   SqlParam::Text(e.hostIp),
        SqlParam::Text(""),         SqlParam::Text(e.user),   SqlParam::Text(e.path),
        SqlParam::Text(e.parent),   SqlParam::Text(e.rename), SqlParam::Text(e.code),
        SqlParam::Text(e.code.rfind('!', 0) == 0 ? "0" : "1"),
        SqlParam::Text(e.process),  SqlParam::Text(e.client), SqlParam::Text(e.clientIp),
        SqlParam::Text(""),         SqlParam::Text(e.security)};
    if (admin_.ExecuteSQL(kCallInsertEventInfoNames, params)) return true;
    ADD_FAILURE() << "InsertEventInfo: " << admin_.GetLastErrorText();
    return false;
  }

  // A report session on the fixture's database.
  std::unique_ptr<DBManupulation> Session() {
    // The caller gets an object even when Connect fails, then without a connection.
    auto db = std::make_unique<DBManupulation>();
    if (db->Connect(0, pgtest::GetCluster().SocketServer(), scratch_.name(), "", "") == 0) {
      ADD_FAILURE() << "Connect: " << db->GetLastErrorText();
    }
    return db;
  }

 private:
  // Declared before admin_, so admin_ is destroyed first, while the database object is still
  // there.
  pgtest::ScratchDatabase scratch_;
  CTovikODBCRecordSet admin_;
  bool ready_ = false;
  std::string error_;
};

// Every row of a statement on a connection, as texts.
inline std::vector<std::vector<std::string>> Rows(OdbcConnection& db, const std::string& sql,
                                                  const SqlParams& params = {}) {
  std::vector<std::vector<std::string>> rows = audittest::Rows(db, sql, params);
  // The helper reports a failed statement as a single row that starts with this mark; it becomes a
  // test failure and an empty result.
  if (rows.size() == 1 && !rows[0].empty() && rows[0][0].starts_with("<error> ")) {
    ADD_FAILURE() << sql << ": " << rows[0][0];
    rows.clear();
  }
  return rows;
}

// The first column of every row.
inline std::vector<std::string> Column(OdbcConnection& db, const std::string& sql) {
  std::vector<std::string> out;
  for (auto& row : Rows(db, sql)) out.push_back(row.empty() ? "" : row[0]);
  return out;
}

}  // namespace viewstest

// The assertion returns from the calling function, so this belongs in the test body itself; the
// do/while makes it a single statement.
#define VIEWS_REQUIRE_FIXTURE(fixture)                                  \
  do {                                                                  \
    VARNEL_REQUIRE_PG();                                                \
    ASSERT_TRUE((fixture).ready()) << (fixture).error();                \
  } while (0)
