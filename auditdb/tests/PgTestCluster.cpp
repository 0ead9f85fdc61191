/*
 * Finds the PostgreSQL test cluster and runs administrative statements on it. The env file is read
 * and the server probed once per process, and GetCluster shares the result. AdminExecute and
 * DatabaseExists each open a short-lived connection of their own, and ScratchDatabase builds its
 * create and drop on AdminExecute.
 */
#include "auditdb/tests/PgTestCluster.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/RecordsetEx.h"
#include "auditdb/SqlDialect.h"

namespace pgtest {

namespace {

Cluster LoadCluster() {
  Cluster cluster;
  std::string path;
  // An empty variable counts as unset. With the fallback, a bin folder of /w/build/bin leads to
  // /w/build/pg-local/env.
  if (const char* env = std::getenv("VARNEL_PG_ENV"); env != nullptr && *env != '\0') {
    path = env;
  } else if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr && *bin != '\0') {
    path = std::string(bin) + "/../pg-local/env";
  }
  if (path.empty()) return cluster;
  std::ifstream in(path);
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    // Splits at the first equals sign, so a value may contain more of them: "A=b=c" stores "b=c".
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  cluster.socketDir = values["VARNEL_PG_SOCKET_DIR"];
  cluster.port = values["VARNEL_PG_PORT"];
  cluster.host = values["VARNEL_PG_HOST"];
  cluster.sqlUser = values["VARNEL_PG_SQL_USER"];
  cluster.sqlPassword = values["VARNEL_PG_SQL_PASSWORD"];
  // A missing file or key leaves empty strings, which end here as no cluster.
  if (cluster.socketDir.empty() || cluster.port.empty()) return cluster;
  // A stale env file of a stopped cluster counts as no cluster.
  OdbcConnection probe;
  probe.SetLoginTimeout(10);
  cluster.available = probe.Open(
      BuildConnectionString(cluster.SocketServer(), kServerOnlyDatabase, false, "", ""));
  return cluster;
}

}  // namespace

const Cluster& GetCluster() {
  // Initialized on first use, once even with several threads; a cluster started later goes
  // unnoticed.
  static const Cluster cluster = LoadCluster();
  return cluster;
}

std::string UniqueDatabaseName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  // The counter separates names within a process, the process id and salt those of other runs, as
  // in "vt_4711_52_0".
  return prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(salt % 100000) + "_" +
         std::to_string(counter++);
}

bool AdminExecute(const std::string& sql, std::string* error) {
  const Cluster& cluster = GetCluster();
  OdbcConnection connection;
  connection.SetQueryTimeout(120);
  // PostgreSQL can't drop the database a session is connected to, hence the server-only one.
  if (!connection.Open(
          BuildConnectionString(cluster.SocketServer(), kServerOnlyDatabase, false, "", "")) ||
      !connection.Execute(sql)) {
    if (error != nullptr) *error = connection.GetErrorText();
    return false;
  }
  return true;
}

// False also covers a failed connection or query, not just an absent database.
bool DatabaseExists(const std::string& name) {
  const Cluster& cluster = GetCluster();
  OdbcConnection connection;
  if (!connection.Open(
          BuildConnectionString(cluster.SocketServer(), kServerOnlyDatabase, false, "", ""))) {
    return false;
  }
  CRecordsetEx rs(&connection);
  if (!rs.Open(CRecordsetEx::forwardOnly, "SELECT 1 FROM pg_database WHERE datname = ?", 0,
               {SqlParam::Text(name)})) {
    return false;
  }
  return !rs.IsEOF();
}

ScratchDatabase::ScratchDatabase(const std::string& prefix) : name_(UniqueDatabaseName(prefix)) {
  if (GetCluster().available) {
    created_ = AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(name_));
  }
}

ScratchDatabase::~ScratchDatabase() {
  // Doesn't ask for created_: IF EXISTS makes the drop harmless after a failed create.
  if (GetCluster().available) {
    AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name_) + " WITH (FORCE)");
  }
}

}  // namespace pgtest
