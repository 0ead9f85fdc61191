// CAgentManagement: the Windows agent's install, and the common starts of
// uninstall, start and stop auditing with their Windows branches.
#include <cstdlib>

#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentManagement.h"

namespace {

// Installs the Windows agent and carries uninstall, start and stop auditing up to the point where
// filer and Windows targets part, which m_targetKind == 1 decides. The operations share an opening
// order of ping, connect, domain check and refreshed name, and a failed step ends the operation.
// The return value is 1 or 0, with the reason in m_resultText and often a probe value in status.
// On the host, the agent consists of an agent service, a driver service and a stored driver state,
// 1 for auditing and 0 for stopped.
constexpr const char* kSuccessText = "The operation completed successfully.";
constexpr const char* kNoSuchServiceText = "The specified service does not exist as an installed service.";
constexpr int kErrorServiceDoesNotExist = 1060;

// atoi gives 0 for a text without leading digits, so a version of "NotFound" is compared as 0.
int DriverVersionNumber(IRemoteHost& host) { return std::atoi(ReadRemoteDriverVersion(host).c_str()); }

}  // namespace

int CAgentManagement::InstallWindowsAgent(int& status, std::string& resolved) {
  resolved = m_resolved;
  if (IsCancelled()) return 0;
  ReportProgress(5);
  if (!PingHost()) {
    m_resultText = AccessText(false);
    ReportProgress(100);
    status = kProbeUnavailable;
    return 0;
  }
  CancelConnections();
  if (!ConnectHost()) return EndWindowsInstall(status, 0);

  ReportProgress(10);
  int netStatus = 0;
  if (!CheckDomain(netStatus)) {
    // Code 5 is reported as an access problem, any other failure of the check as a wrong domain.
    // Uninstall and the auditing operations make the same distinction.
    if (netStatus == 5) {
      m_resultText = AccessText(false);
      status = kProbeUnavailable;
    } else {
      m_resultText = DomainText(false);
      status = kProbeWrongDomain;
    }
    CancelConnections();
    ReportProgress(100);
    return 0;
  }
  ReportProgress(15);
  ReportProgress(20);
  RefreshResolvedName(resolved);

  bool missing = false;
  const int driver = CheckDriverService(missing);
  // The version counts only for a driver that is registered and not disabled. A missing driver
  // gives 0 and goes on to the state query below.
  if (driver == 1 && DriverVersionNumber(Host()) != kAgentDriverVersion) {
    m_resultText =
        "Old version of agent already installed on selected file server. Please uninstall agent and reinstall.";
    ReportProgress(100);
    status = kProbeOldVersion;
    CancelConnections();
    return 0;
  }
  // CheckDriverService has already set the text with the reboot advice, so only the status is
  // added here.
  if (driver == 2) {
    ReportProgress(100);
    status = kProbeOldVersion;
    CancelConnections();
    return 0;
  }

  status = QueryWindowsAgentState();
  // Any state but kProbeNoAgent counts as installed, including an agent service whose driver is
  // neither running nor stopped.
  if (status != kProbeNoAgent) {
    m_resultText = "Agent already installed on selected file server. Please uninstall agent and reinstall.";
    ReportProgress(100);
    // An installed but stopped agent is set going again instead of being installed: first the
    // agent service, then the driver, then the stored state.
    if (status == kProbeStopped) {
      StartRemoteService(kWindowsAgentService);
      StartRemoteService(kDriverService);
      Host().WriteAgentInt32(kAgentDriverStateFileName, 1);
    }
    // The state just probed is not passed on: the caller gets 1 with kProbeAlreadyInstalled, or
    // with kProbeForeignConsole when the owner check fails.
    status = kProbeAlreadyInstalled;
    if (!CheckCommSettOwner()) status = kProbeForeignConsole;
    CancelConnections();
    return 1;
  }

  ReportProgress(25);
  if (m_settingsBuilder != nullptr) m_settingsBuilder->BuildAgentSettingsFiles(m_host, resolved, m_domain);
  ReportProgress(30);
  const uint64_t copied =
      CopyFolderToAgentHost(Host(), platform::paths::Join(platform::paths::SystemRoot(), "Agent/QvrAgent"), "");
  ReportProgress(40);
  // Nothing copied means nothing to run, so no service is created. The status is still
  // kProbeNoAgent from the query above.
  if (copied == 0) {
    ReportProgress(100);
    CancelConnections();
    return 0;
  }
  ReportProgress(60);
  // No service exists yet at this point, so undoing the install means removing files only. A later
  // cancel is handled by EndWindowsInstall.
  if (IsCancelled()) {
    DeleteWindowsAgentFiles();
    CancelConnections();
    status = kProbeNoAgent;
    return 0;
  }
  ReportProgress(70);
  int result = 0;
  if (!CreateWindowsAgentService()) {
    status = kProbeOldVersion;
  } else {
    ReportProgress(80);
    result = StartServiceByName(kWindowsAgentService) ? 1 : 0;
    if (result == 1) m_resultText = kSuccessText;
  }
  CancelConnections();
  return EndWindowsInstall(status, result);
}

// A cancel noticed here undoes the install whatever result was passed in: the service goes before
// the files it runs from, and the caller gets 0. Without a cancel the result passes through
// unchanged.
int CAgentManagement::EndWindowsInstall(int& status, int result) {
  if (IsCancelled()) {
    status = kProbeNoAgent;
    StopAndDeleteService(kWindowsAgentService, true);
    DeleteWindowsAgentFiles();
    CancelConnections();
    ReportProgress(100);
    return 0;
  }
  ReportProgress(100);
  ReportProgress(100);
  return result;
}

bool CAgentManagement::BeginUninstall(int& status, std::string& resolved, int& result) {
  result = 0;
  // Success is assumed from the start, and later steps replace this text when they fail. A cancel
  // therefore returns 0 with the success text and leaves status and resolved as they were.
  m_resultText = kSuccessText;
  if (IsCancelled()) return false;
  resolved = m_resolved;
  ReportProgress(10);
  const bool agentServer = UseAgentServerWording();
  if (!PingHost()) {
    m_resultText = AccessText(agentServer);
    status = kProbeUnavailable;
    return false;
  }
  return true;
}

int CAgentManagement::UninstallAgent(int& status, std::string& resolved) {
  int result = 0;
  if (!BeginUninstall(status, resolved, result)) return result;
  bool filerReachable = false;
  if (m_targetKind == 1) {
    // This also lets an unreachable filer through when the user agrees to go on. filerReachable is
    // then false, and UninstallFiler does not look at the policy result.
    if (!FilerUninstallChecks(status, filerReachable)) return 0;
  } else {
    m_agentServerWording = 0;
  }
  // Asked for again, because the Windows branch has just reset m_agentServerWording.
  const bool agentServer = UseAgentServerWording();
  if (!ConnectHost()) {
    ReportProgress(100);
    return 0;
  }
  ReportProgress(30);
  int netStatus = 0;
  if (!CheckDomain(netStatus)) {
    if (netStatus == 5) {
      m_resultText = AccessText(agentServer);
      status = kProbeUnavailable;
    } else {
      m_resultText = DomainText(agentServer);
      status = kProbeWrongDomain;
    }
    CancelConnections();
    ReportProgress(100);
    return 0;
  }
  RefreshResolvedName(resolved);
  ReportProgress(45);
  if (m_targetKind == 1) return UninstallFiler(filerReachable, result);
  return UninstallWindows();
}

int CAgentManagement::UninstallWindows() {
  Host().WriteAgentInt32(kAgentDriverStateFileName, 0);
  // The outcome is ignored, since StopAndDeleteService queries the service again and repeats the
  // stop if needed. Its text is overwritten after the pause, so that a failure here is not taken
  // for one of the deletion.
  StopRemoteService(kWindowsAgentService);
  Pause(timings_.uninstallStopPause);
  m_resultText = kSuccessText;
  if (!StopAndDeleteService(kWindowsAgentService, true)) {
    // The agent service still stands: the agent is not uninstalled.
    ReportProgress(100);
    CancelConnections();
    return 0;
  }
  // Has to be settled now: CheckDriverService below may replace the text and the driver's stop the
  // error code. A missing agent service leaves 1060 from the first query in StopAndDeleteService,
  // which returns true for it.
  const bool alreadyGone = lastServiceError_ == kErrorServiceDoesNotExist ||
                           platform::text::EqualsNoCaseAscii(m_resultText, kNoSuchServiceText);
  ReportProgress(50);
  Pause(timings_.uninstallFilesPause);
  DeleteWindowsAgentFiles();
  ReportProgress(60);
  bool missing = false;
  const int driver = CheckDriverService(missing);
  // A disabled driver is removed as well. Failures to stop or delete the driver do not change the
  // outcome: the text is set to success between the two calls and the method returns 1.
  if (driver == 1 || driver == 2) {
    StopRemoteService(kDriverService);
    m_resultText = kSuccessText;
    DeleteRemoteService(kDriverService);
  } else if (missing) {
    // Only when the agent service and the driver were both absent is the agent reported as already
    // uninstalled. If just the driver is missing, the uninstall counts as a normal success.
    m_resultText = alreadyGone ? "Agent already uninstalled on selected file server." : kSuccessText;
  }
  WriteRemoteDriverVersion(Host());
  ReportProgress(100);
  CancelConnections();
  return 1;
}

// The start flag changes only the progress steps, not the checks. A false leaves result at 0, and
// domainFailed marks the one failure that StopAuditing has to tell from the others. On a cancel,
// resolved is not written.
bool CAgentManagement::BeginAuditing(bool start, int& status, std::string& resolved, int& result, bool& domainFailed) {
  result = 0;
  domainFailed = false;
  m_resultText = kSuccessText;
  if (start) ReportProgress(10);
  if (IsCancelled()) return false;
  resolved = m_resolved;
  if (!start) ReportProgress(10);
  const bool agentServer = UseAgentServerWording();
  if (!PingHost()) {
    m_resultText = AccessText(agentServer);
    ReportProgress(100);
    status = kProbeUnavailable;
    return false;
  }
  if (start) ReportProgress(20);
  if (!ConnectHost()) {
    ReportProgress(100);
    return false;
  }
  ReportProgress(30);
  int netStatus = 0;
  if (!CheckDomain(netStatus)) {
    if (netStatus == 5) {
      m_resultText = AccessText(agentServer);
      status = kProbeUnavailable;
    } else {
      m_resultText = DomainText(agentServer);
      status = kProbeWrongDomain;
    }
    ReportProgress(100);
    CancelConnections();
    domainFailed = true;
    return false;
  }
  RefreshResolvedName(resolved);
  if (start) ReportProgress(50);
  return true;
}

int CAgentManagement::StartAuditing(int& status, std::string& resolved) {
  int result = 0;
  bool domainFailed = false;
  if (!BeginAuditing(true, status, resolved, result, domainFailed)) return result;
  if (m_targetKind == 1) return StartAuditingFiler();
  return StartAuditingWindows(status);
}

int CAgentManagement::StopAuditing(int& status, std::string& resolved) {
  int result = 0;
  bool domainFailed = false;
  const bool begun = BeginAuditing(false, status, resolved, result, domainFailed);
  if (!begun) {
    // The caller gets the host as given back, except after a cancel and
    // after a domain failure.
    if (!IsCancelled() && !domainFailed) resolved = m_host;
    return result;
  }
  result = m_targetKind == 1 ? StopAuditingFiler() : StopAuditingWindows();
  resolved = m_host;
  return result;
}

int CAgentManagement::StartAuditingWindows(int& status) {
  int result = StartRemoteService(kWindowsAgentService) ? 1 : 0;
  if (result != 1) {
    CancelConnections();
    ReportProgress(100);
    return result;
  }
  ReportProgress(60);
  const platform::Result written = Host().WriteAgentInt32(kAgentDriverStateFileName, 1);
  if (!written) {
    // The service keeps running when the state cannot be written, but without that value the start
    // counts as failed.
    result = 0;
    SetFailure(written);
  }
  // A differing version changes the status only: auditing is started all the same and the result
  // stays as it is.
  if (DriverVersionNumber(Host()) != kAgentDriverVersion) status = kProbeOldVersion;
  ReportProgress(80);
  Pause(timings_.startSettle);
  CancelConnections();
  ReportProgress(100);
  return result;
}

int CAgentManagement::StopAuditingWindows() {
  Host().WriteAgentInt32(kAgentDriverStateFileName, 0);
  ReportProgress(40);
  StopRemoteService(kWindowsAgentService);
  ReportProgress(60);
  // Written once more after the stop, so that a value set while the service was going down does
  // not remain.
  Host().WriteAgentInt32(kAgentDriverStateFileName, 0);
  ReportProgress(100);
  CancelConnections();
  ReportProgress(100);
  // The result is 1 even if the service did not stop; a failed stop shows in m_resultText alone.
  // The driver service is not asked to stop here, only its stored state changes.
  return 1;
}
