#include "settingsconsole/agents/FilerAgentSetup.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"
#include "settingsconsole/agents/AgentSystemServices.h"

namespace {

void Sleep(const LocalSettingsTimings& timings, std::chrono::milliseconds span) {
  if (timings.sleep) {
    timings.sleep(span);
  } else {
    std::this_thread::sleep_for(span);
  }
}

void StopAndDelete(CAgentSystemServices& services) {
  services.StopRemoteService(kLocalSettingsService);
  services.DeleteRemoteService(kLocalSettingsService, true);
}

// A run that failed leaves nothing of its own registered on the agent
// system: the service (when it was created at all) goes, and so does the
// flag file unless an installed agent folder held one before (it then keeps
// the report value, which changes nothing unasked).
void Undo(CAgentSystemServices& services, IRemoteHost& host, bool flagWasThere) {
  StopAndDelete(services);
  if (!flagWasThere && host.AgentPathExists(kLocalSettingsFlagFile)) host.DeleteAgentFile(kLocalSettingsFlagFile);
}

bool RunReport(CAgentSystemServices& services, IRemoteHost& host, const std::string& user,
               const std::string& password, const std::string& caption, const LocalSettingsUi& ui,
               const LocalSettingsTimings& timings, bool flagWasThere);

// Until the local-settings service's run is over (GpoSettings ends by itself
// once it has reported or applied), within the report limit. A stop before
// that ends the program part-way, with some settings changed and others not.
void WaitForTheRunToEnd(IRemoteHost& host, const LocalSettingsTimings& timings) {
  std::chrono::milliseconds waited{0};
  for (;;) {
    platform::service::ServiceState state{};
    if (!host.QueryServiceState(kLocalSettingsService, state) || state == platform::service::ServiceState::kStopped ||
        waited >= timings.reportLimit) {
      return;
    }
    Sleep(timings, timings.reportPoll);
    waited += timings.reportPoll;
  }
}

}  // namespace

std::string CheckAgentPageInput(const std::string& agentServer, const std::string& user) {
  if (agentServer.empty()) return kEnterAgentServer;
  if (user.empty()) return kEnterAgentUser;
  if (user.find('\\') == std::string::npos) return kAgentUserFormat;
  return {};
}

std::string AgentServerUnc(const std::string& agentServer) {
  return !agentServer.empty() && agentServer[0] == '\\' ? agentServer : "\\\\" + agentServer;
}

std::string FilerWorkingFolder(const std::string& filer) {
  std::string name;
  for (char c : filer)
    if (c != '.') name += c;
  return platform::paths::Join(platform::paths::Join(platform::paths::SystemRoot(), "VarnelZyrNettApps"), name);
}

std::string FilerAgentTemplateFolder() { return AgentSystemTemplateFolder(); }

std::string NeededLocalSettingChanges(const std::vector<std::string>& lines) {
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  std::string changes;
  if (line(0) == "1" || line(0).empty()) {
    changes += "Network access: Do not allow anonymous enumeration of SAM accounts and shares:- Disable\n";
  }
  if (line(1) == "0" || line(1).empty()) {
    changes += "Network access: Let Everyone permissions apply to anonymous users:- Enable\n";
  }
  if (line(2) == "1" || line(2).empty()) {
    changes += "Network access: Restrict anonymous access to Named Pipes and Shares:- Disable\n";
  }
  if (line(3) == "NO") changes += "Network access: Shares that can be accessed anonymously:- add NTAPVSRQ.\n";
  return changes;
}

std::string LocalSettingsQuestion(const std::string& changes) {
  return "Following settings need to be changed on agent system to connect with the NetApp filer.-\n" + changes +
         "Please reboot the agent system if reports are not being generated after change settings.\n"
         "Do you want to change these settings now?";
}

std::vector<std::string> ReportLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < 4 && start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  lines.resize(4);
  return lines;
}

bool RunLocalSettingsSequence(CAgentSystemServices& services, IRemoteHost& host, const std::string& user,
                              const std::string& password, const std::string& caption, const LocalSettingsUi& ui,
                              const LocalSettingsTimings& timings) {
  auto error = [&](const std::string& text) {
    if (ui.error) ui.error(text);
  };
  // The template's QvrAgent folder becomes the agent system's agent folder.
  const bool flagWasThere = host.AgentPathExists(kLocalSettingsFlagFile);
  errno = 0;
  if (CopyFolderTree(host, AgentFolderTemplate(), "") == 0) {
    const int code = errno != 0 ? errno : EIO;
    error("Error: " + std::to_string(code) + " " + std::strerror(code));
    return false;
  }
  return RunReport(services, host, user, password, caption, ui, timings, flagWasThere);
}

bool RunLocalSettingsReport(CAgentSystemServices& services, IRemoteHost& host, const std::string& user,
                            const std::string& password, const std::string& caption, const LocalSettingsUi& ui,
                            const LocalSettingsTimings& timings) {
  return RunReport(services, host, user, password, caption, ui, timings,
                   host.AgentPathExists(kLocalSettingsFlagFile));
}

namespace {

bool RunReport(CAgentSystemServices& services, IRemoteHost& host, const std::string& user,
               const std::string& password, const std::string& caption, const LocalSettingsUi& ui,
               const LocalSettingsTimings& timings, bool flagWasThere) {
  auto error = [&](const std::string& text) {
    if (ui.error) ui.error(text);
  };
  // Without the report value GpoSettings would weaken the settings before
  // anyone was asked.
  const platform::Result flag = host.WriteAgentInt32(kLocalSettingsFlagFile, 1);
  if (!flag) {
    error(AgentSystemFailureText(flag));
    return false;
  }
  // A report left by an earlier run must not pass for this run's.
  if (host.AgentPathExists(kLocalSettingsReportFile)) host.DeleteAgentFile(kLocalSettingsReportFile);

  services.m_strLastError.clear();
  int declined = 0;
  if (!services.RunLocalSettingsService(services.m_strAgentServerUnc, user, password, &declined, caption,
                                        ui.askLogonRight)) {
    const std::string reason = services.m_strLastError;
    Undo(services, host, flagWasThere);
    services.m_strLastError = reason;
    if (declined == 0) error(reason);
    return false;
  }

  // Polls for the report; a run that never writes one is given up.
  std::chrono::milliseconds waited{0};
  while (!host.AgentPathExists(kLocalSettingsReportFile)) {
    if (waited >= timings.reportLimit) {
      Undo(services, host, flagWasThere);
      error(kNoLocalSecurityReport);
      return false;
    }
    Sleep(timings, timings.reportPoll);
    waited += timings.reportPoll;
  }
  Sleep(timings, timings.afterReport);

  std::string bytes;
  host.ReadAgentFile(kLocalSettingsReportFile, bytes);
  const std::string changes = NeededLocalSettingChanges(ReportLines(bytes));
  if (!changes.empty() && ui.ask && ui.ask(LocalSettingsQuestion(changes))) {
    host.WriteAgentInt32(kLocalSettingsFlagFile, 0);
    // The reporting run may still be on its way out: a start then counts
    // as done without a run that applies.
    WaitForTheRunToEnd(host, timings);
    if (services.StartRemoteService(kLocalSettingsService)) WaitForTheRunToEnd(host, timings);
  }
  StopAndDelete(services);
  return true;
}

}  // namespace
