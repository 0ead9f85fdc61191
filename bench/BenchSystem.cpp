/*
 * Sets up the installation a server benchmark measures and runs the server program against it. The
 * constructor lays out the folders and the port setting under the private root, and Install then
 * makes both databases and registers the filers. Connect and Psql address the database whose name
 * Install stored, so they need a successful Install first. The server child inherits this
 * process's environment, so the system must exist before it is spawned, and its port is read from
 * its piped output. The free functions at the end report failure as an empty optional.
 */
#include "bench/BenchSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "bench/BenchSupport.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"
#include "platform/registry/Registry.h"
#include "server/ServerPaths.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

extern char** environ;

namespace bench {

namespace {
constexpr const char* kPsql = "/usr/lib/postgresql/15/bin/psql";
}

BenchSystem::BenchSystem() {
  for (const char* folder : {"SettingsConsole", "DBSetting", "VarnelZyrNettApps"})
    std::filesystem::create_directories(root_.path() + "/" + folder);
  // The agent port: any free one (AuditServer prints it).
  platform::registry::WriteString(platform::registry::kProductKey, "Agent Communication Port", "0");
}

// An empty name means Install never chose one. Otherwise the database may exist only in part or
// not at all, hence IF EXISTS; FORCE ends sessions still connected, which would make a plain drop
// fail.
BenchSystem::~BenchSystem() {
  if (database_.empty()) return;
  std::string error;
  if (!pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)",
                            &error))
    std::fprintf(stderr, "audit database %s not dropped: %s\n", database_.c_str(), error.c_str());
}

bool BenchSystem::Install(const std::vector<FilerEntry>& filers, std::string* error) {
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  if (!cluster.available) {
    *error = "no PostgreSQL cluster: start one with scripts/pg-local start DIR and set VARNEL_PG_ENV=DIR/env";
    return false;
  }
  // Stored before the creation is tried, so that the destructor also drops what a failed attempt
  // left behind.
  database_ = pgtest::UniqueDatabaseName("vbench");
  CTovikSettingsIntermediate wizard;
  wizard.SetProgramFolder(BinFolder());
  ST_DATABASE_TASK task;
  task.server = cluster.SocketServer();
  task.database = database_;
  if (!wizard.CreateAuditDatabase(task)) {
    *error = "audit database not created: " + wizard.GetLastErrorText();
    return false;
  }

  if (platform::Result r = CreateSettingsDatabase(server_paths::SettingsDatabasePath()); !r) {
    *error = "settings database not created: " + r.error();
    return false;
  }
  CSettingDBManagement store;
  if (!store.OpenDatabase(server_paths::SettingsDatabasePath())) {
    *error = "settings database not opened: " + store.GetErrorText();
    return false;
  }
  StringArray hosts, domains;
  for (const FilerEntry& f : filers) {
    hosts.push_back(f.host);
    domains.push_back("CORP");
  }
  bool ok = store.AddHosts(hosts, domains);
  for (const FilerEntry& f : filers) {
    // After the first failure the && chain skips the remaining store calls, so the error text read
    // below still belongs to the call that failed. The info files are written regardless.
    ok = ok && store.SetInstalledStatus(f.host, "CORP", 1) && store.SetAuditStatus(f.host, "CORP", 1) &&
         store.SaveAgentHostInfo(f.host, 1, f.agentName, 0, "", "", "");
    AuditDbInfoFile info(f.host);
    if (!info.WriteConnection({cluster.SocketServer(), database_, "", "", "0"})) {
      *error = "AuditDbInfoFile not written: " + info.GetErrorText();
      return false;
    }
  }
  if (!ok) {
    *error = "file servers not registered: " + store.GetErrorText();
    return false;
  }
  return true;
}

bool BenchSystem::Connect(OdbcConnection& connection, std::string* error) const {
  if (connection.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")))
    return true;
  *error = "audit database not reachable: " + connection.GetErrorText();
  return false;
}

std::string BenchSystem::Psql() const {
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  // -X keeps a user's psqlrc from changing the output, and ON_ERROR_STOP makes a failing script
  // end with a nonzero status, which RunCommand turns into nullopt.
  return std::string(kPsql) + " -X -q -v ON_ERROR_STOP=1 -h " + ShellQuote(cluster.socketDir) + " -p " +
         ShellQuote(cluster.port) + " -d " + ShellQuote(database_);
}

std::string BenchSystem::ServerLogTail() const {
  std::ifstream in(server_paths::ErrorLogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  // With 40 lines the loop starts at 25, with 15 or fewer at 0; the test keeps the unsigned
  // subtraction from wrapping.
  for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

AuditServerProcess::AuditServerProcess(const std::string& program) {
  int out[2];
  // Close-on-exec keeps both original ends out of the child; the copy made by dup2 as descriptor 1
  // does not carry the flag. If the pipe fails, both members stay -1 and the other methods do
  // nothing.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // A failed spawn leaves the pid unspecified, so it is set back to -1.
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // With the write end closed here, the child's exit shows up as end of file in WaitForPort.
  stdout_ = out[0];
}

AuditServerProcess::~AuditServerProcess() {
  // The read end stays open until the child is gone, so its last output does not hit a broken
  // pipe.
  Stop();
  if (stdout_ >= 0) ::close(stdout_);
}

uint16_t AuditServerProcess::WaitForPort() {
  std::string text;
  const auto start = Clock::now();
  while (pid_ > 0 && SecondsSince(start) < 60) {
    pollfd p{stdout_, POLLIN, 0};
    // The 200 ms limit returns control to the loop so that the 60 s deadline is checked even when
    // the child is silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(stdout_, buf, sizeof buf);
    if (n <= 0) return 0;
    text.append(buf, static_cast<size_t>(n));
    const std::string marker = "AuditServer listening on port ";
    const size_t at = text.find(marker);
    // The line may arrive in pieces: after "port 49" the number could still go on with "152", so
    // it is parsed only once its newline is there.
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      return static_cast<uint16_t>(std::stoi(text.substr(at + marker.size())));
  }
  return 0;
}

void AuditServerProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once the child is reaped its pid can be reused, so a second Stop, such as the destructor's,
  // must not signal it.
  pid_ = -1;
}

// Reads the first column of the first row. A failed query, no row and NULL all give nullopt, so a
// SUM over no rows is nullopt, not 0.
std::optional<long long> QueryNumber(OdbcConnection& connection, const std::string& sql) {
  OdbcStatement s(connection);
  std::optional<std::string> value;
  if (!s.Execute(sql) || s.Fetch() != 1 || !s.GetText(1, value) || !value) return std::nullopt;
  return std::stoll(*value);
}

std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // A nonzero exit status discards the output already collected.
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  // A quote inside closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::optional<double> PsqlSeconds(const std::string& output) {
  static const std::regex time(R"(Time: ([0-9.]+) ms)");
  std::optional<double> last;
  // Each match overwrites the one before, so the last timing wins: "Time: 1234.5 ms" gives 1.2345.
  for (std::sregex_iterator it(output.begin(), output.end(), time), end; it != end; ++it)
    last = std::stod((*it)[1].str()) / 1000.0;
  return last;
}

}  // namespace bench
