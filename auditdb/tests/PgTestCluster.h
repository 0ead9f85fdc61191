#pragma once
// Test support: the private PostgreSQL cluster that scripts/pg-local starts.
// Its facts come from the env file named by VARNEL_PG_ENV (default
// <build>/pg-local/env). Tests skip when no cluster was started.
#include <gtest/gtest.h>

#include <string>

namespace pgtest {

struct Cluster {
  bool available = false;
  std::string socketDir;
  std::string port;
  std::string host;  // 127.0.0.1
  std::string sqlUser;
  std::string sqlPassword;

  // "AUDIT_ServerName" forms: socket (Windows authentication) and TCP.
  std::string SocketServer() const { return socketDir + ":" + port; }
  std::string TcpServer() const { return host + ":" + port; }
};

const Cluster& GetCluster();

// A database name no other test uses.
std::string UniqueDatabaseName(const std::string& prefix);

// Creates an empty database on construction (owned by the calling OS user)
// and drops it on destruction.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& prefix = "vt");
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& name() const { return name_; }
  bool created() const { return created_; }

 private:
  std::string name_;
  bool created_ = false;
};

// Runs one statement on the server's "postgres" database as the OS user.
bool AdminExecute(const std::string& sql, std::string* error = nullptr);
// Whether a database of that name exists.
bool DatabaseExists(const std::string& name);

}  // namespace pgtest

#define VARNEL_REQUIRE_PG()                                                         \
  do {                                                                              \
    if (!::pgtest::GetCluster().available)                                          \
      GTEST_SKIP() << "no PostgreSQL test cluster: start one with scripts/pg-local " \
                      "start (scripts/test does) or set VARNEL_PG_ENV";             \
  } while (0)
