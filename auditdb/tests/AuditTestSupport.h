/*
 * Gives the audit-database tests their common helpers: paths, a guard that drops a database,
 * readers that turn a query into text, and filled-in tasks for the socket and TCP logins. Rows
 * reports a failed query as a row of text instead of asserting, so the error shows up in the value
 * a test compares.
 */
#pragma once
// Shared pieces of the audit-database tests.
#include <cstdlib>
#include <string>
#include <vector>

#include "auditdb/RecordsetEx.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/tests/PgTestCluster.h"

namespace audittest {

// Ends in a slash so that a file name can be appended directly; empty when the variable is not
// set.
inline std::string BinFolder() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return bin != nullptr ? std::string(bin) + "/" : std::string();
}

inline std::string FixturePath(const std::string& name) {
  return std::string(VARNEL_AUDITDB_FIXTURES) + "/" + name;
}

// Drops the named database when the test ends, whatever happened.
class DropGuard {
 public:
  // Only stores the name. The database may be created later or never, since the drop uses IF
  // EXISTS.
  explicit DropGuard(std::string name) : name_(std::move(name)) {}
  ~DropGuard() {
    pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name_) +
                         " WITH (FORCE)");
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Every row of a query, each as its column texts (NULL as "<null>").
inline std::vector<std::vector<std::string>> Rows(OdbcConnection& db, const std::string& sql,
                                                  const SqlParams& params = {}) {
  std::vector<std::vector<std::string>> rows;
  CRecordsetEx rs(&db);
  if (!rs.Open(CRecordsetEx::forwardOnly, sql, 0, params)) {
    rows.push_back({"<error> " + rs.GetLastErrorText()});
    return rows;
  }
  while (!rs.IsEOF()) {
    std::vector<std::string> row;
    for (short c = 0; c < rs.GetODBCFieldCount(); ++c) {
      std::string v;
      rs.GetFieldValue(c, v);
      row.push_back(v);
    }
    rows.push_back(row);
    // A failed move ends the loop with the rows read so far.
    if (!rs.MoveNext()) break;
  }
  return rows;
}

inline std::string Scalar(OdbcConnection& db, const std::string& sql, const SqlParams& params = {}) {
  auto rows = Rows(db, sql, params);
  return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

inline ST_DATABASE_TASK SocketTask(const std::string& database) {
  ST_DATABASE_TASK task;
  task.server = pgtest::GetCluster().SocketServer();
  task.database = database;
  task.sqlAuth = 0;
  task.dataSize = "10";
  task.logSize = "5";
  task.shrinkMethod = kShrinkDefault;
  task.shrinkPercentage = "10";
  return task;
}

inline ST_DATABASE_TASK TcpTask(const std::string& database) {
  ST_DATABASE_TASK task = SocketTask(database);
  task.server = pgtest::GetCluster().TcpServer();
  task.sqlAuth = 1;
  task.user = pgtest::GetCluster().sqlUser;
  task.password = pgtest::GetCluster().sqlPassword;
  return task;
}

}  // namespace audittest
