#pragma once
// A PostgreSQL cluster of one test's own, started with scripts/pg-local, so
// that a test may stop the database server for a while and start it again
// without disturbing the tests that share the suite's cluster. Stop/Start
// keep the data, the port and the socket folder.
#include <string>
#include <vector>

namespace e2e {

class PgLocalCluster {
 public:
  PgLocalCluster() = default;
  // Removes the cluster (scripts/pg-local stop), also when the test process
  // ends without running this (see StartWarden).
  ~PgLocalCluster();
  PgLocalCluster(const PgLocalCluster&) = delete;
  PgLocalCluster& operator=(const PgLocalCluster&) = delete;

  // scripts/pg-local start in a state folder of its own (removed with the
  // cluster); false with error() when it failed.
  bool Create();
  // pg_ctl stop -m fast, and start again on the same port.
  bool Stop();
  bool Start();

  const std::string& envFile() const { return envFile_; }
  // "AUDIT_ServerName" of the socket (Windows authentication).
  std::string SocketServer() const { return socketDir_ + ":" + port_; }
  const std::string& error() const { return error_; }

 private:
  // Runs pg_ctl as the cluster's owner (postgres when we are root).
  bool PgCtl(const std::vector<std::string>& args);
  void StartWarden();

  std::string stateDir_;
  std::string envFile_;
  std::string clusterDir_;
  std::string socketDir_;
  std::string port_;
  std::string error_;
  int wardenInput_ = -1;  // the warden's standard input, write end
};

// Runs a program to its end with its output in `output` (stdout and stderr);
// its exit code, or -1 when it could not run or took longer than the limit.
int RunProgram(const std::vector<std::string>& argv, std::string* output, int limitSeconds = 120);

// KEY=value lines of an env file.
std::string EnvFileValue(const std::string& path, const std::string& key);

}  // namespace e2e
