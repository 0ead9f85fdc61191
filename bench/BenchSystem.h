#pragma once
// The installation the server benchmarks run against, made by the system's
// own classes: a private system root (settings database by the settings
// store, AuditDbInfoFile, the registry's agent port set to "any free one"),
// an audit database made as the database wizard makes it on the private
// PostgreSQL cluster (scripts/pg-local, VARNEL_PG_ENV), and the AuditServer
// program of the build as a child process.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"

class OdbcConnection;

namespace bench {

// A file server registered in the settings: a filer (host as entered, its
// name) whose agent runs on the agent host `agentName`.
struct FilerEntry {
  std::string host;
  std::string name;
  std::string agentName;
};

class BenchSystem {
 public:
  // Makes the system root (this process's VARNEL_SYSROOT until destroyed).
  BenchSystem();
  // Drops the audit database.
  ~BenchSystem();
  BenchSystem(const BenchSystem&) = delete;
  BenchSystem& operator=(const BenchSystem&) = delete;

  // The audit database (wizard) and the settings database (settings store)
  // with the filers as file servers and each filer's AuditDbInfoFile section.
  bool Install(const std::vector<FilerEntry>& filers, std::string* error);

  const std::string& Root() const { return root_.path(); }
  const std::string& Database() const { return database_; }
  // An ODBC connection to the audit database.
  bool Connect(OdbcConnection& connection, std::string* error) const;
  // psql on the audit database, as a shell command prefix.
  std::string Psql() const;
  // The last lines of the server's error log.
  std::string ServerLogTail() const;

 private:
  platform::paths::TestSysRoot root_;
  std::string database_;
};

// AuditServer as a child process with this process's environment (and so
// its system root), the product's timings.
class AuditServerProcess {
 public:
  explicit AuditServerProcess(const std::string& program);
  ~AuditServerProcess();  // Stop()
  AuditServerProcess(const AuditServerProcess&) = delete;
  AuditServerProcess& operator=(const AuditServerProcess&) = delete;

  // The port of its "listening" line (it binds 5 s after its start); 0 when
  // it did not come.
  uint16_t WaitForPort();
  // SIGTERM, as its service host stops it, and the wait for its end.
  void Stop();

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

std::optional<long long> QueryNumber(OdbcConnection& connection, const std::string& sql);

// Runs a shell command line; its standard output, or nullopt when it failed.
std::optional<std::string> RunCommand(const std::string& command);
// A single-quoted shell word.
std::string ShellQuote(const std::string& text);
// psql's "Time: 123.456 ms" of the last timed command, in seconds.
std::optional<double> PsqlSeconds(const std::string& output);

}  // namespace bench
