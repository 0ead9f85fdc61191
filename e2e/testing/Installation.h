#pragma once
// One whole installation on this machine, set up and run as scripts/demo runs
// it: a fresh system root and program folder, the audit database on a
// PostgreSQL cluster, the SMTP, modem and filer peers (FPolicy and ONTAPI),
// the ServiceSupervisor with the central server under ServerService, and the
// configuration by varnel-demo-config ("settings", then "deploy-agent", which
// installs the filer agent under FilerAgentService and waits for its first
// contact with the filer). Nothing is written into the agent folder or the
// audit database except by the system's own programs.
//
// The programs' periods are shortened only through the variables they read
// for tests (VARNEL_SERVICEHOST_TIMINGS, VARNEL_AGENT_TIMINGS,
// VARNEL_SERVER_TIMINGS); the hold time is the console's "Duplicate Entry".
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/testing/FilerGroundTruth.h"

namespace platform::paths {
class TestSysRoot;
}
namespace platform::service::testsupport {
class SupervisorProcess;
}
namespace filerpeer::testing {
class FilerPeerProcess;
class FilerOntapiPeerProcess;
}  // namespace filerpeer::testing
namespace smtppeer::testing {
class SmtpPeerProcess;
}
namespace modempeer::testing {
class ModemPeerProcess;
}

namespace e2e {

// The periods of the tests: the agent flushes every 0.5 s and uploads every
// second, the server binds at once, the filer agent host looks at its flags
// every 0.2 s; the server host's watchdog keeps the product's 2 s.
inline constexpr const char* kAgentTimings =
    "flushPeriod=500,uploadPeriod=1000,ruleReloadPeriod=1000,startMessageDelay=200,startNoticeDelay=200,"
    "pendingReadMergeWindow=1000,fpolicy.coordinatorSettle=200,fpolicy.registerRetryPeriod=500,"
    "fpolicy.probePeriod=1000,connectTimeout=5000";
inline constexpr const char* kServerTimings = "bindDelay=0,settingsReloadPeriod=1000,stopGrace=5000";
inline constexpr const char* kHostTimings =
    "childStartPause=50,flagScanPause=200,watchdogPeriod=2000,coordinatorDelay=10,markerDelay=10,"
    "stopPipeConnect=2000,stopWait=20000,serverGrace=10000";

// The filer's name, and the folder of its agent (varnel-demo-config enters
// the filer by its address 127.0.0.1).
inline constexpr const char* kFilerName = "FAS01";
inline constexpr const char* kFilerFolder = "127001";
// The alert mail's subject (the demo's query subject).
inline constexpr const char* kAlertSubject = "File deleted in finance";

struct InstallationOptions {
  std::string pgEnvFile;  // empty: the suite's cluster ($VARNEL_PG_ENV)
  std::string filerScript;
  int holdSeconds = 1;  // the console's "Duplicate Entry"
};

// One event as the audit database holds it.
struct StoredEvent {
  std::string time;
  std::string user;
  std::string code;  // EVENT_INFO
  std::string path;  // as stored, \\<filer>\vol\...
  std::string renamePath;
  // The filer's own path (\vol\...): the stored path without "\\<filer>".
  std::string FilerPath() const;
};

struct SmsMessage {
  std::string number;
  std::string text;
};

class Installation {
 public:
  explicit Installation(InstallationOptions options);
  // Stops the supervisor (and so its services), the peers, and whatever the
  // installation's programs left running; drops the audit database.
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Everything up to the agent's first contact with the filer; false with
  // error() at the first step that failed.
  bool Start();
  const std::string& error() const { return error_; }

  const std::string& Root() const;
  std::string ProgramFolder() const;
  std::string AgentFolder() const;  // <root>/QvrAgent/127001
  std::string JournalPath() const;
  const std::string& Database() const { return database_; }
  // The ODBC connection string of the audit database (this user, socket).
  std::string ConnectionString() const;

  // The running agent and central server, -1 when none runs.
  pid_t AgentPid() const;
  pid_t ServerPid() const;
  pid_t ServerHostPid() const;  // ServerService

  // The events in the audit database; false when it cannot be read.
  bool StoredEvents(std::vector<StoredEvent>& out, std::string* error = nullptr) const;
  // The mails the SMTP peer received (whole messages), oldest first.
  std::vector<std::string> Mails() const;
  std::vector<SmsMessage> SmsMessages() const;
  FilerJournal Journal() const;

  // The logs of the programs, for failure messages.
  std::string Diagnostics() const;

 private:
  bool Fail(const std::string& text);
  bool CopyPrograms();
  bool StartPeers();
  bool RunDemoConfig(const std::vector<std::string>& args);
  bool StartServer();

  InstallationOptions options_;
  std::string error_;
  std::unique_ptr<platform::paths::TestSysRoot> root_;
  std::string pgEnvFile_;
  std::string socketServer_;
  std::string database_;
  bool databaseMade_ = false;
  uint16_t serverPort_ = 0;
  std::string certFile_;
  std::string keyFile_;
  std::string filerPassword_;
  std::string filerPasswordFile_;
  std::unique_ptr<smtppeer::testing::SmtpPeerProcess> smtp_;
  std::unique_ptr<modempeer::testing::ModemPeerProcess> modem_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<platform::service::testsupport::SupervisorProcess> supervisor_;
};

// Polls until `done` holds, at most `limit` (a guard against a hang, not a
// measurement).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace e2e
