// CAgentManagement: the filer agent on the agent system of a NetApp filer:
// install, the filer branches of uninstall, start and stop auditing, and the
// clean-up after a failed install.
#include <cstdlib>

#include "agenthost/FilerCoordinator/CoordinatorLog.h"
#include "platform/paths/Paths.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/TovikADManagement.h"

namespace {

constexpr const char* kSuccessText = "The operation completed successfully.";
constexpr const char* kAlreadyUninstalledText = "Agent already uninstalled on selected system.";
constexpr const char* kAccessDeniedText = "Access is denied.";
// The markers of the agent's start (after its coordinator ran) and of the
// service host's run of the coordinator for a removal.
constexpr const char* kAccessMarker = "TestAccess.txt";
constexpr const char* kUninstallMarker = "TestUninstall.txt";
constexpr int kErrorServiceDoesNotExist = 1060;

// The console's folders of filer agent programs and per-filer files.
std::string NetApps(const std::string& piece) { return platform::paths::Join(platform::paths::NetAppsFolder(), piece); }

std::string FirstLineOf(const std::string& bytes) {
  const size_t end = bytes.find_first_of("\r\n");
  return end == std::string::npos ? bytes : bytes.substr(0, end);
}

}  // namespace

void CAgentManagement::DeleteFilerAgentService() {
  StopAndDeleteService(kFilerAgentService, true);
  Host().DeleteAgentFile(kFilerAgentProgram);
}

int CAgentManagement::InstallFilerAgent(int& status, std::string& resolved) {
  const std::string accessText = AccessText(true);
  resolved = m_resolved;
  if (IsCancelled()) return 0;
  ReportProgress(5);
  if (!PingHost()) {
    m_resultText = accessText;
    ReportProgress(100);
    status = kProbeUnavailable;
    return 0;
  }
  CancelConnections();
  if (!ConnectHost()) {
    m_resultText = "Agent server: " + m_resultText;
    status = kProbeUnavailable;
    return EndInstall(true, status, 0);
  }
  ReportProgress(10);
  m_workgroup.clear();
  int netStatus = 0;
  if (!CheckDomain(netStatus)) {
    if (netStatus == 5) {
      m_resultText = accessText;
      status = kProbeUnavailable;
    } else {
      m_resultText = DomainText(true) + m_workgroup;
      status = kProbeWrongDomain;
    }
    CancelConnections();
    ReportProgress(100);
    return 0;
  }
  ReportProgress(20);
  RefreshResolvedName(resolved);

  if (QueryRemoteServiceState(kFilerAgentService) != 0) {
    const std::string version = ReadRemoteDriverVersion(Host());
    if (version != "NotFound" && std::atoi(version.c_str()) != kAgentDriverVersion) {
      m_resultText =
          "Old version of agent already installed on selected file server. Please uninstall agent and reinstall";
      ReportProgress(100);
      status = kProbeOldVersion;
      CancelConnections();
      return 0;
    }
  }
  WriteRemoteDriverVersion(Host());

  const std::string folder = FilerFolder();
  int which = 0;
  std::string otherFolder;
  if (FindFilerFlagFile(which, otherFolder)) {
    if (which == 1) {
      status = Host().ReadAgentInt32(folder + ".net") == 1 ? kProbeAuditing : kProbeStopped;
      m_resultText = "Agent is already installed on selected file server. Please uninstall agent and reinstall.";
      ReportProgress(100);
      CancelConnections();
      return 1;
    }
    // Installed earlier under the filer's other name: that agent stops
    // uploading, gets a moment to notice, and its folder goes.
    Host().WriteAgentInt32(otherFolder + ".net", 0);
    Pause(timings_.oldFolderPause);
    DeleteFilerFolderAndFlag(otherFolder);
  }

  ReportProgress(25);
  if (m_settingsBuilder != nullptr) {
    // The rule set is the filer's, not the agent system's.
    CTovikADManagement directory;
    m_settingsBuilder->BuildAgentSettingsFiles(m_filerName, directory.ResolveHostName(m_filerName), m_domain);
  }
  ReportProgress(30);
  // The template's QvrAgent folder is the agent folder (where the service
  // runs FilerAgentService from), as the filer page copies it.
  CopyFolderToAgentHost(Host(), AgentFolderTemplate(), "");
  ReportProgress(35);
  Host().MakeAgentFolder(folder);
  CopyFolderToAgentHost(Host(), platform::paths::Join(platform::paths::SystemRoot(), "Agent/QvrAgent"), folder);
  ReportProgress(40);
  CopyFolderToAgentHost(Host(), NetApps("AgentFile"), folder);
  ReportProgress(55);
  const uint64_t copied = CopyFolderToAgentHost(Host(), NetApps(folder), folder);
  ReportProgress(66);
  if (copied == 0) {
    m_resultText = "Agent file not copy. Please remove this file server from list and again install.";
    ReportProgress(100);
    CancelConnections();
    return 0;
  }

  ReportProgress(70);
  Host().WriteAgentInt32(folder + ".net", 0);
  if (IsCancelled()) {
    DeleteFilerAgentFiles();
    CancelConnections();
    status = kProbeNoAgent;
    return 0;
  }
  if (!CreateFilerAgentService(m_user, m_password)) {
    status = kProbeOldVersion;
    CancelConnections();
    return EndInstall(true, status, 0);
  }
  const int count = CountFilerFlagFiles();
  ReportProgress(80);
  if (!StartServiceByName(kFilerAgentService)) {
    // Linux has no right to log on as a service to grant: the account
    // holds all it can, so the start failure stands. A service that serves
    // no other filer goes again (its text stays the start's).
    if (count == 1) {
      const std::string reason = m_resultText;
      DeleteFilerAgentService();
      m_resultText = reason;
    }
    status = kProbeNoAgent;
    ReportProgress(100);
    CancelConnections();
    return 0;
  }
  Host().WriteAgentInt32(folder + ".net", 1);
  ReportProgress(85);

  // The agent marks its start, after the coordinator ran for the pending
  // policy install, with TestAccess.txt.
  int result = 1;
  const std::string marker = InFilerFolder(kAccessMarker);
  bool found = false;
  int pauses = 0;
  while (!IsCancelled()) {
    if (Host().AgentPathExists(marker)) {
      found = true;
      break;
    }
    Pause(timings_.accessPoll);
    if (++pauses < timings_.accessPolls) continue;
    if (ConnectHost() && Host().AgentPathExists(marker)) {
      found = true;
      break;
    }
    if (count == 1) DeleteFilerAgentService();
    m_resultText = kAccessDeniedText;
    ReportProgress(100);
    CancelConnections();
    status = kProbeNoAgent;
    return 0;
  }
  if (!found) {
    status = kProbeNoAgent;
    result = 0;
    CancelConnections();
  }

  Host().DeleteAgentFile(marker);
  status = kProbeAuditing;
  if (!ReadFilerPolicyResult()) {
    // The coordinator could not put the policy on the filer: its log's first
    // line says why. Without a log the install fails all the same.
    std::string log;
    if (Host().ReadAgentFile(InFilerFolder(kCoordinatorLogFile), log)) {
      std::string line = FirstLineOf(log);
      m_resultText = line;
    } else {
      m_resultText = "The filer policy could not be created on the file server.";
    }
    result = 0;
    if (Host().WriteAgentInt32(folder + ".net", 0)) status = kProbeStopped;
    if (count == 1) DeleteFilerAgentService();
  }
  if (result == 1) {
    m_resultText = kSuccessText;
    CancelConnections();
  }
  return EndInstall(true, status, result);
}

bool CAgentManagement::FilerUninstallChecks(int& status, bool& filerReachable) {
  filerReachable = false;
  if (!IsFilerReachable(m_filerName)) {
    const std::string question = m_filerName +
                                 ": File server is not accessible. So the FPolicy cannot be removed from file "
                                 "Server.\nDo you want to uninstall agent anyway ?";
    if (m_progressOwner == nullptr || !m_progressOwner->AskYesNo(question)) {
      m_resultText = AccessText(false);
      status = kProbeUnavailable;
      return false;
    }
    m_resultText = kSuccessText;
    return true;
  }
  filerReachable = true;
  return TestFilerLogon();
}

int CAgentManagement::UninstallFiler(bool filerReachable, int& result) {
  ReportProgress(50);
  if (!StartServiceByName(kFilerAgentService)) {
    const bool gone = lastServiceError_ == kErrorServiceDoesNotExist;
    if (gone) m_resultText = kAlreadyUninstalledText;
    CancelConnections();
    ReportProgress(100);
    return gone ? 1 : 0;
  }
  ReportProgress(65);
  RequestFilerPolicyRemoval(m_filerUser, m_filerPassword);
  ReportProgress(75);

  // The service host runs the coordinator for the removal and then marks
  // the folder with TestUninstall.txt.
  const std::string folder = FilerFolder();
  const std::string marker = InFilerFolder(kUninstallMarker);
  int pauses = 0;
  while (!IsCancelled() && !Host().AgentPathExists(marker)) {
    Pause(timings_.uninstallPoll);
    if (++pauses < timings_.uninstallPolls) continue;
    if (ConnectHost() && Host().AgentPathExists(marker)) break;
    m_resultText = kAccessDeniedText;
    CancelConnections();
    ReportProgress(100);
    if (Host().AgentPathExists(folder + ".net") || Host().AgentPathExists(folder)) return 0;
    m_resultText = kAlreadyUninstalledText;
    return 1;
  }
  // The marker stays until the folder goes: without it the service host
  // would run the coordinator again for the flag still standing.
  std::string log;
  if (filerReachable && !ReadFilerPolicyResult() && Host().ReadAgentFile(InFilerFolder(kCoordinatorLogFile), log)) {
    Host().DeleteAgentFile(marker);  // so that the removal is tried again
    m_resultText = FirstLineOf(log);
    CancelConnections();
    ReportProgress(100);
    result = 0;
    return 0;
  }
  ReportProgress(83);
  Pause(timings_.filerRemovalPause);
  if (CountFilerFlagFiles() == 1) DeleteFilerAgentService();
  ReportProgress(90);
  DeleteFilerAgentFiles();
  CancelConnections();
  result = 1;
  return 1;
}

void CAgentManagement::CleanupAfterFailedInstall() {
  if (!PingHost()) {
    m_resultText = AccessText(m_targetKind == 1);
    return;
  }
  CancelConnections();
  if (ConnectHost()) {
    if (m_targetKind == 1) DeleteFilerAgentFiles();
    CancelConnections();
  }
}
