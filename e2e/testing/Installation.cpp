/*
 * Sets up a complete installation under a temporary root, answers questions about it while it
 * runs, and takes it down again. Start goes from the root and the environment through program
 * copies, peers, settings and server to the agent, and each stage uses ports, files or passwords
 * the earlier ones left in the members. The first stage that fails records its text through Fail
 * and ends the sequence. The query methods hold no results: they look afresh at the process table,
 * the database, the peers and the log files. The destructor copes with a Start that stopped
 * halfway.
 */
#include "e2e/testing/Installation.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SqlDialect.h"
#include "e2e/testing/PgLocalCluster.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "peers/modem/testing/ModemPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/net/TcpListener.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/ProcessTable.h"
#include "platform/service/ServiceManager.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"

namespace e2e {

namespace fs = std::filesystem;
using platform::service::testsupport::BinDir;
using platform::service::testsupport::ReadText;

namespace {

// The programs of the installation, copied from the build's program folder
// (the service supervisor runs from there, through the shared test helper).
const char* const kPrograms[] = {"AuditServer", "ServerService", "FilerAgentService", "AuditAgent",        "FilerCoordinator",
                                 "GpoSettings", "Uninstall",     "PolicyRemover",     "varnel-demo-config"};
// The modem's COM port of the configuration.
constexpr int kModemPort = 3;
// The filer's account: entered in the console as CORP\vsadmin, answered by
// the filer's ONTAPI endpoint as vsadmin.
constexpr const char* kFilerDomainUser = "CORP\\vsadmin";
constexpr const char* kFilerUser = "vsadmin";

// A password of this run.
std::string RandomPassword() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

// A port of 127.0.0.1 where nothing listens right now.
uint16_t FreePort() {
  platform::net::TcpListener l;
  // Port 0 lets the kernel choose a port; a return of 0 means failure, which Start checks.
  if (!l.Listen("127.0.0.1", 0, 1).ok()) return 0;
  return l.LocalPort();
}

// Whether something listens on TCP `port` (any address), read from the
// kernel's tables rather than by connecting, which the server would log.
bool Listening(uint16_t port) {
  // The tables write a port as four upper-case hex digits, so 8080 is looked for as 1F90; the
  // buffer holds these and the terminating zero.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // The local address looks like 0100007F:1F90, with the port after the last colon. State 0A
      // is LISTEN; without that test, a mere connection from or to the port would count as a
      // server.
      const size_t colon = local.rfind(':');
      if (colon != std::string::npos && local.substr(colon + 1) == hex && state == "0A") return true;
    }
  }
  return false;
}

// Keeps the end of the text, where a log has its newest lines, and marks the cut with "...".
std::string Tail(const std::string& text, size_t bytes = 4000) {
  return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

pid_t FirstProcess(const std::string& program) {
  const std::vector<pid_t> pids = platform::service::FindProcessesByExecutable(program);
  return pids.empty() ? -1 : pids.front();
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return platform::service::testsupport::WaitUntil(done, limit);
}

std::string StoredEvent::FilerPath() const {
  // A path without the leading double backslash has no filer part and is returned unchanged.
  if (path.rfind("\\\\", 0) != 0) return path;
  // The search starts at index 2, behind the two leading backslashes, so it finds the one that
  // ends the filer's name: \\FAS01\vol\vol0\a gives \vol\vol0\a.
  const size_t slash = path.find('\\', 2);
  return slash == std::string::npos ? path : path.substr(slash);
}

Installation::Installation(InstallationOptions options) : options_(std::move(options)) {}

Installation::~Installation() {
  // The supervisor stops its services as a shutdown would: the agent through
  // its stop pipe, the server with SIGTERM.
  supervisor_.reset();
  // Catches programs that outlived the supervisor or were never under it. If Start never made the
  // root, ProgramFolder gives a path that does not exist and nothing matches.
  for (const char* program : kPrograms) {
    platform::service::EndProcessesByExecutable(platform::paths::Join(ProgramFolder(), program));
  }
  if (root_) {
    const std::string agentRoot = platform::paths::Join(root_->path(), "QvrAgent");
    // Every filer's agent, those the console installed beside the demo's included.
    std::error_code ec;
    // The error code keeps a missing agent folder, as after an early failure of Start, from
    // throwing out of the destructor; the loop then has no entries.
    for (const auto& entry : fs::directory_iterator(agentRoot, ec)) {
      if (!entry.is_directory(ec)) continue;
      platform::service::EndProcessesByExecutable(platform::paths::Join(entry.path().string(), "services"));
      platform::service::EndProcessesByExecutable(platform::paths::Join(entry.path().string(), "FilerCoordinator"));
    }
    platform::service::EndProcessesByExecutable(platform::paths::Join(agentRoot, "FilerAgentService"));
  }
  // The peers go only after the programs that talk to them have been ended.
  filer_.reset();
  ontapi_.reset();
  smtp_.reset();
  modem_.reset();
  // PostgreSQL cannot drop the database a session is connected to, so this connection names none
  // of its own. FORCE ends sessions still open on it, and IF EXISTS covers a "settings" run that
  // failed before creating it.
  if (databaseMade_) {
    OdbcConnection admin;
    if (admin.Open(BuildConnectionString(socketServer_, kServerOnlyDatabase, false, "", ""))) {
      admin.Execute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
    }
  }
  // Unset what Start set for the children.
  for (const char* name :
       {"VARNEL_SERVICE_MANAGER", "VARNEL_SERVICEHOST_TIMINGS", "VARNEL_AGENT_TIMINGS", "VARNEL_SERVER_TIMINGS"}) {
    ::unsetenv(name);
  }
  // The root goes last because the paths used above are built from it.
  root_.reset();
}

// Returns false so that a failing step can record its text and leave in one statement.
bool Installation::Fail(const std::string& text) {
  error_ = text;
  return false;
}

// Needs the root that Start makes; the same holds for AgentFolder and JournalPath, while
// ProgramFolder has a substitute for the time before.
const std::string& Installation::Root() const { return root_->path(); }
std::string Installation::ProgramFolder() const {
  return root_ ? platform::paths::Join(root_->path(), "programs") : std::string("/nonexistent");
}
std::string Installation::AgentFolder() const {
  return platform::paths::Join(platform::paths::Join(root_->path(), "QvrAgent"), kFilerFolder);
}
std::string Installation::JournalPath() const { return platform::paths::Join(root_->path(), "filer-journal.txt"); }

// The full path, which lies under this installation's own root, selects the process rather than
// the bare program name.
pid_t Installation::AgentPid() const { return FirstProcess(platform::paths::Join(AgentFolder(), "services")); }
pid_t Installation::ServerPid() const { return FirstProcess(platform::paths::Join(ProgramFolder(), "AuditServer")); }

pid_t Installation::ServerHostPid() const {
  return FirstProcess(platform::paths::Join(ProgramFolder(), "ServerService"));
}

bool Installation::CopyPrograms() {
  for (const char* program : kPrograms) {
    const std::string from = platform::paths::Join(BinDir(), program);
    if (!platform::service::testsupport::CopyProgram(from, platform::paths::Join(ProgramFolder(), program))) {
      return Fail("cannot copy " + from + " (is it built?)");
    }
  }
  // Read-only files installed beside the programs (the schema scripts).
  std::error_code ec;
  // Picked by extension, so a new .sql or .txt file in the build's folder comes along without
  // being listed here.
  for (const auto& entry : fs::directory_iterator(BinDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (entry.path().extension() == ".sql" || entry.path().extension() == ".txt")) {
      fs::copy_file(entry.path(), platform::paths::Join(ProgramFolder(), name), fs::copy_options::overwrite_existing,
                    ec);
    }
  }
  return true;
}

// The certificate comes first because the mail and ONTAPI peers are started with it, and the ports
// of the running peers are later passed to varnel-demo-config by Start.
bool Installation::StartPeers() {
  const std::string root = root_->path();
  for (const char* folder : {"mail", "modem", "filer", "dev"})
    fs::create_directories(platform::paths::Join(root, folder));
  // One certificate for 127.0.0.1 serves the mail server's STARTTLS and the
  // filer's ONTAPI endpoint; the configuration trusts it.
  const smtppeer::testing::Certificate cert = smtppeer::testing::MakeCertificate(root + "/filer");
  if (cert.certFile.empty()) return Fail("the openssl program could not make the peers' certificate");
  certFile_ = cert.certFile;
  keyFile_ = cert.keyFile;
  filerPassword_ = RandomPassword();
  // varnel-demo-config takes the password from a file only this account reads.
  filerPasswordFile_ = root + "/filer/password";
  {
    // The mode is given at creation, so the file is at no moment readable by other accounts. A
    // short write counts as a failure, since the agent's log-in would otherwise fail much later
    // with a less clear cause.
    const int fd = ::open(filerPasswordFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, filerPassword_.data(), filerPassword_.size()) ==
                                        static_cast<ssize_t>(filerPassword_.size());
    if (fd >= 0) ::close(fd);
    if (!written) return Fail("cannot write the filer password file");
  }

  smtp_ = std::make_unique<smtppeer::testing::SmtpPeerProcess>(
      smtppeer::testing::SmtpPeerProcess::Options{root + "/mail", "starttls", cert, "", "", {}});
  if (!smtp_->running()) return Fail(smtp_->error());
  modem_ = std::make_unique<modempeer::testing::ModemPeerProcess>(modempeer::testing::ModemPeerProcess::Options{
      root + "/dev/COM" + std::to_string(kModemPort), root + "/modem", {}, false});
  if (!modem_->running()) return Fail(modem_->error());
  // The endpoint gets the bare user name and the same password as the file, while the
  // configuration is given the name with its domain.
  ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
      certFile_, keyFile_, std::vector<std::string>{"--user", kFilerUser, "--password", filerPassword_});
  if (!ontapi_->running()) return Fail(ontapi_->error());

  const std::string script = root + "/filer/script.txt";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the filer peer is started with it.
  std::ofstream(script, std::ios::binary) << options_.filerScript;
  filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(
      filerpeer::testing::FilerPeerProcess::Options{script, JournalPath(), kFilerName, 0, 0});
  if (!filer_->running()) return Fail(filer_->error());
  return true;
}

bool Installation::RunDemoConfig(const std::vector<std::string>& args) {
  std::vector<std::string> argv{platform::paths::Join(ProgramFolder(), "varnel-demo-config")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  // The limit is in seconds. A program that exceeds it is killed and reported as -1, so a hang
  // ends in the same failure text as a bad exit code. The first argument is the subcommand named
  // in that text, so args must not be empty.
  const int code = RunProgram(argv, &output, 150);
  if (code != 0)
    return Fail("varnel-demo-config " + args.front() + " ended with " + std::to_string(code) + ":\n" + output);
  return true;
}

bool Installation::StartServer() {
  // The central server's service host, under this user, started by the
  // supervisor as an automatic service.
  const passwd* me = ::getpwuid(::geteuid());
  if (me == nullptr) return Fail("who am I?");
  std::string output;
  const int code =
      RunProgram({platform::paths::Join(ProgramFolder(), "ServerService"), "-i", me->pw_name, ".", "-"}, &output);
  if (code != 0) return Fail("ServerService -i: " + output);
  platform::service::SupervisorManager manager;
  // An exit code of 0 is not enough: the service must also be registered, or the wait for the port
  // below would run its full minute without saying why.
  if (!manager.Exists("AuditServer")) return Fail("ServerService -i did not install the service: " + output);
  // Made only after the service is installed, and after Start has set the timing variables, which
  // child processes inherit.
  supervisor_ = std::make_unique<platform::service::testsupport::SupervisorProcess>();
  if (!supervisor_->ok()) return Fail(supervisor_->error());
  // A running process does not yet mean a server that accepts connections, so the port decides.
  if (!WaitUntil([&] { return Listening(serverPort_); }, std::chrono::seconds(60))) {
    return Fail("the central server does not listen on its port " + std::to_string(serverPort_));
  }
  return true;
}

bool Installation::Start() {
  // The root and the variables come before anything is launched, because a child gets its copy of
  // the environment when it starts.
  root_ = std::make_unique<platform::paths::TestSysRoot>();
  ::setenv("VARNEL_SERVICE_MANAGER", "supervisor", 1);
  ::setenv("VARNEL_SERVICEHOST_TIMINGS", kHostTimings, 1);
  ::setenv("VARNEL_AGENT_TIMINGS", kAgentTimings, 1);
  ::setenv("VARNEL_SERVER_TIMINGS", kServerTimings, 1);

  pgEnvFile_ = options_.pgEnvFile;
  // A file named in the options wins over the environment variable.
  if (pgEnvFile_.empty()) {
    const char* env = std::getenv("VARNEL_PG_ENV");
    if (env == nullptr || *env == '\0') return Fail("no PostgreSQL cluster: VARNEL_PG_ENV is not set");
    pgEnvFile_ = env;
  }
  // The server is given as socket folder and port joined by a colon, for example /tmp/pg:5433.
  socketServer_ = EnvFileValue(pgEnvFile_, "VARNEL_PG_SOCKET_DIR") + ":" + EnvFileValue(pgEnvFile_, "VARNEL_PG_PORT");
  // The process id separates test processes that share a cluster, and the counter separates
  // installations within one process: process 4711 makes ve2e_4711_0, then ve2e_4711_1.
  static int serial = 0;
  database_ = "ve2e_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);

  if (!CopyPrograms() || !StartPeers()) return false;

  // Chosen here because the same number is entered in the settings and then polled by StartServer.
  serverPort_ = FreePort();
  if (serverPort_ == 0) return Fail("no free port for the central server");
  // Set before the run rather than after it, so that a "settings" run failing halfway still has
  // its database dropped.
  databaseMade_ = true;  // from here on the database may exist
  if (!RunDemoConfig({"settings", "--pg-env", pgEnvFile_, "--database", database_, "--server-port",
                      std::to_string(serverPort_), "--smtp-port", std::to_string(smtp_->port()), "--smtp-ca", certFile_,
                      "--modem-port", std::to_string(kModemPort), "--filer-user", kFilerDomainUser,
                      "--filer-password-file", filerPasswordFile_})) {
    return false;
  }
  // The hold time as the console's settings page stores it; the agent gets
  // it in CommSett.txt.
  if (!platform::registry::WriteString(platform::registry::kProductKey, "Duplicate Entry",
                                       std::to_string(options_.holdSeconds))
           .ok()) {
    return Fail("cannot write the hold time");
  }
  // The server must be listening before the agent is deployed.
  if (!StartServer()) return false;
  return RunDemoConfig({"deploy-agent", "--fpolicy-port", std::to_string(filer_->port()), "--ontapi-port",
                        std::to_string(ontapi_->port()), "--filer-cert", certFile_, "--filer-user", kFilerDomainUser,
                        "--filer-password-file", filerPasswordFile_, "--programs", ProgramFolder(), "--wait", "90"});
}

std::string Installation::ConnectionString() const {
  return BuildConnectionString(socketServer_, database_, false, "", "");
}

// Whatever out held is discarded first, so after a failure to connect or query it is empty.
bool Installation::StoredEvents(std::vector<StoredEvent>& out, std::string* error) const {
  out.clear();
  OdbcConnection connection;
  connection.SetLoginTimeout(10);
  if (!connection.Open(ConnectionString())) {
    if (error != nullptr) *error = connection.GetErrorText();
    return false;
  }
  OdbcStatement statement(connection);
  // Times are cut to whole seconds, so several events can share one; ordering by num keeps their
  // sequence definite. The inner joins leave out a log row that has no matching user or path row.
  if (!statement.Execute(
          "SELECT to_char(l.LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS'), u.USER_NAME, l.EVENT_INFO, p.PATH_NAME, "
          "l.RENAME_PATH FROM tblVarnelReportLogs l "
          "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
          "ORDER BY l.num")) {
    if (error != nullptr) *error = statement.GetErrorText();
    return false;
  }
  while (statement.Fetch() == 1) {
    std::optional<std::string> v[5];
    // Columns count from 1, the array from 0. A value left unset becomes an empty string, so
    // callers cannot tell NULL from empty.
    for (int c = 0; c < 5; ++c) statement.GetText(c + 1, v[c]);
    out.push_back({v[0].value_or(""), v[1].value_or(""), v[2].value_or(""), v[3].value_or(""), v[4].value_or("")});
  }
  return true;
}

std::vector<std::string> Installation::Mails() const {
  std::vector<std::string> out;
  // Before StartPeers has made the peer there is nothing to ask, and the list is empty;
  // SmsMessages does the same for the modem.
  if (!smtp_) return out;
  for (const std::string& path : smtp_->Messages()) out.push_back(ReadText(path));
  return out;
}

std::vector<SmsMessage> Installation::SmsMessages() const {
  std::vector<SmsMessage> out;
  if (!modem_) return out;
  for (const auto& m : modem_->Messages()) out.push_back({m.number, m.text});
  return out;
}

// Reads the whole file again at each call, so a test can poll it while the filer is still writing.
FilerJournal Installation::Journal() const { return FilerJournal::Read(JournalPath()); }

std::string Installation::Diagnostics() const {
  // Start may not have run yet, and the folders below need the root.
  if (!root_) return "";
  const std::string agent = AgentFolder();
  std::string text;
  auto add = [&](const std::string& title, const std::string& path) {
    // The filer's probe answers would crowd out everything else.
    std::string content;
    std::istringstream lines(ReadText(path));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("PROBE ", 0) != 0) content += line + "\n";
    }
    // The cut comes after the filtering, so probe lines use up none of the 4000 bytes. A log that
    // is empty, or holds nothing but probes, gets no heading.
    if (!content.empty()) text += "\n--- " + title + " (" + path + ")\n" + Tail(content);
  };
  add("agent log", agent + "/ZyrAgentLog.txt");
  add("FPolicy log", agent + "/fpserver_stderr.log");
  add("coordinator log", agent + "/ZyrNetappPolicyLog.txt");
  add("server error log", root_->path() + "/ZyrErrLog.txt");
  add("filer journal", JournalPath());
  return text;
}

}  // namespace e2e
