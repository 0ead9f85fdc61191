#pragma once
// CAgentWatch: the server watches its agents by the time of their last event
// batch.
//  - RecordHostTime stamps the sender of every accepted batch in
//    SettingsConsole/HostRecTime.ini (section = host name, "TIME" =
//    "%Y/%m/%d/%H/%M/%S", local time). The folder is never created here.
//  - PollAgents (every 300 s) restarts auditing (stop, then start) on each
//    file server of HostsList whose agent is installed and auditing but has
//    sent nothing for longer than the silence period (a NetApp filer's agent,
//    which runs on its agent system, is left alone), and writes the outcome
//    to the service log ZyrSvcLog.txt. The times are copied under the host
//    time lock, which is released before any host is contacted, so batches
//    are never held up by a slow restart.
//  - SendAgentStateNotice mails the audit status notification address
//    (Alt.ndr) when an agent reports its start or stop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "mail/TovikSendEmail.h"
#include "server/AlertRules.h"
#include "server/ServerAgentManagement.h"
#include "server/ServerSettingsReader.h"

class CAgentWatch {
 public:
  struct Timings {
    // Longer than this without a batch is silent.
    std::chrono::milliseconds silence{300000};
    // Between a failed stop and its one repetition, and between stop and start.
    std::chrono::milliseconds restartPause{500};
    CServerAgentManagement::Timings agent;
    CTovikSendEmail::Constants mail;
  };
  struct Hooks {
    std::function<void(const std::string& line)> errorLog;
    // The log lock shared with the error log; a lock of its own when null.
    std::mutex* logLock = nullptr;
  };

  // rules: where the e-mail account of the notices comes from.
  CAgentWatch(CServerSettingsReader& reader, CAlertRules& rules, Timings timings, Hooks hooks);

  void RecordHostTime(const std::string& host);
  void PollAgents();
  // Any thread: a poll in progress contacts no further host (shutdown).
  void Cancel() { cancelled_.store(true); }
  void SendAgentStateNotice(const std::string& host, bool started);
  // Empties the log first when it has reached kServiceLogLimit bytes.
  bool WriteServiceLog(const std::string& message);

  static constexpr long long kServiceLogLimit = 5266225;

  // For a dotted address, the host name it resolves to (cut before its first
  // "."); for a name, its IPv4 address; the text itself when neither resolves.
  static std::string GetAlternateHostForm(const std::string& text);
  // Empty when the address has no name.
  static std::string ResolveHostNameFromAddress(const std::string& address);
  // "%Y/%m/%d/%H/%M/%S" (one-digit parts allowed) as local time; nullopt when
  // it is no valid date and time.
  static std::optional<std::time_t> ParseHostTime(const std::string& text);

  static std::string HostTimePath();    // <root>/SettingsConsole/HostRecTime.ini
  static std::string ServiceLogPath();  // <root>/ZyrSvcLog.txt
  static std::string NotifyAddressPath();  // <root>/Alt.ndr

 private:
  CServerSettingsReader& reader_;
  CAlertRules& rules_;
  Timings timings_;
  Hooks hooks_;
  std::atomic<bool> cancelled_{false};
  std::mutex hostTimeMutex_;  // the host time lock
  std::mutex ownLogMutex_;
  std::mutex notifyMutex_;
  int32_t notifyFlag_ = 0;     // kept when Alt.ndr cannot be read
  std::string notifyAddress_;
};
