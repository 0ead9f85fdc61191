#pragma once
// CAgentManagement: the console's engine for one agent host. The console's
// agent wizards and its status refresh make one object per host and
// operation, point it at the host and account (SetTarget) and run one flow:
// install, uninstall, start or stop auditing, or the state probe.
//
// Two kinds of host are served: a Windows file server, where the Windows
// agent runs as service "AuditAgentSrv" beside the driver service
// "VarnelZyrDriver", and the agent system of a NetApp filer, where service
// "AuditAgent" (FilerAgentService) runs one filer agent per filer folder.
//
// The host is reached through IRemoteHost (this machine locally, others over
// SSH); its agent folder is <system root>/QvrAgent there. A filer itself is
// reached through its ONTAPI interface. The engine is free of any GUI: the
// wizard page that runs a flow (IAgentProgressOwner) takes the progress,
// owns the cancel flag and answers questions; the console prepares the
// agent's settings files (IAgentSettingsBuilder). Without an owner nothing
// is shown, nothing is cancelled and every question is answered No.
//
// All members are public: the callers read m_resultText and set the filer
// members, the target kind and the connection mode directly. m_resultText
// never holds a password.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "remoteadmin/AgentProbeCode.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/RemoteHost.h"

// The wizard page that runs a flow. All calls come from the engine's thread.
class IAgentProgressOwner {
 public:
  virtual ~IAgentProgressOwner() = default;
  // The page moves its progress bar (the page's WM_USER+101).
  virtual void OnAgentProgress(int percent) = 0;
  // The page's cancel flag; the page sets it from its own thread, so an
  // implementation keeps it in an atomic.
  virtual bool IsCancelRequested() const = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
};

// The console's preparation of one host's settings files (DrvVer.ver,
// CommSett.txt, Sett.ndr) in its staging folder <root>/Agent/QvrAgent.
class IAgentSettingsBuilder {
 public:
  virtual ~IAgentSettingsBuilder() = default;
  virtual platform::Result BuildAgentSettingsFiles(const std::string& host, const std::string& resolved,
                                                   const std::string& domain) = 0;
};

// The product's pauses and waits; tests pass shortened copies.
struct AgentManagementTimings {
  std::chrono::milliseconds probeSettle{1000};         // before a filer agent system is examined
  std::chrono::milliseconds driverSettle{5000};        // before the driver of a running agent is looked at
  std::chrono::milliseconds managerRetry{1000};        // before a refused service manager is asked again
  std::chrono::milliseconds afterStop{500};            // between stop and delete of a service
  std::chrono::milliseconds uninstallStopPause{2000};  // after the Windows agent service was asked to stop
  std::chrono::milliseconds uninstallFilesPause{550};  // before the Windows agent's files go
  std::chrono::milliseconds startSettle{4000};         // after auditing was started
  std::chrono::milliseconds oldFolderPause{6000};      // after the old folder's flag was set to 0
  std::chrono::milliseconds accessPoll{5000};          // between looks for TestAccess.txt
  int accessPolls = 21;
  std::chrono::milliseconds uninstallPoll{3000};  // between looks for TestUninstall.txt
  int uninstallPolls = 21;
  std::chrono::milliseconds filerRemovalPause{2000};  // before the filer's files go
  // The filer's ONTAPI interface, for the account tests.
  std::chrono::milliseconds ontapiConnect{20000};
  std::chrono::milliseconds ontapiRead{60000};
  FilerAgentInfoTimings filerInfo;
  RemoteHostTimings host;
  // How a pause is taken; tests act inside it. Unset: the thread sleeps.
  std::function<void(std::chrono::milliseconds)> pause;
};

// How the engine opens its host; tests wrap the real host to make a call
// fail on purpose.
using RemoteHostOpener =
    std::function<std::unique_ptr<IRemoteHost>(const std::string& host, const RemoteHostTimings& timings)>;

class CAgentManagement {
 public:
  // The services the engine deals with.
  // The filer's certificate was not trusted (CERT_E_UNTRUSTEDROOT); the
  // result text says which and why.
  static constexpr int kUntrustedCertificate = static_cast<int>(0x800B0109u);
  static constexpr const char* kWindowsAgentService = "AuditAgentSrv";
  static constexpr const char* kFilerAgentService = "AuditAgent";
  static constexpr const char* kDriverService = "VarnelZyrDriver";
  // The programs the services run, in the host's agent folder.
  static constexpr const char* kWindowsAgentProgram = "WinAgentService";
  static constexpr const char* kFilerAgentProgram = "FilerAgentService";

  CAgentManagement();
  explicit CAgentManagement(AgentManagementTimings timings, RemoteHostOpener opener = nullptr);
  virtual ~CAgentManagement();
  CAgentManagement(const CAgentManagement&) = delete;
  CAgentManagement& operator=(const CAgentManagement&) = delete;

  // Target and progress.
  void SetTarget(IAgentProgressOwner* owner, const std::string& host, const std::string& domain,
                 const std::string& user, const std::string& password);
  // Sent only while the owner's cancel flag is clear.
  void ReportProgress(int percent);
  bool IsCancelled() const;

  // Connections and checks.
  bool ConnectHost();
  void CancelConnections();
  bool TestFilerLogon();
  bool PingHost();
  bool IsFilerReachable(const std::string& filer);
  bool CheckDomain(int& netStatus);
  // CheckDomain that, on failure, sets the access or domain wording and the
  // matching probe status.
  bool CheckDomainWorded(bool agentServer, int& status);
  bool CheckLogon(int& status);
  bool CheckHostAccess(int& status);
  static std::string FormatSystemError(int code);
  void RefreshResolvedName(std::string& resolved);

  // The state probe of the console's status refresh (AgentProbeCode).
  bool QueryAgentState(std::string& resolved, unsigned& code, bool skipDomainCheck);

  // The filer agent info file.
  bool WriteAgentInfoForOperation(int operation);
  void WriteAgentInfoIni(const std::string& policyOperation);
  void RequestFilerPolicyRemoval(const std::string& user, const std::string& password);
  bool ReadFilerPolicyResult();
  static std::string NewGuidText();

  // Remote agent services.
  bool CreateWindowsAgentService();
  bool CreateFilerAgentService(const std::string& account, const std::string& password);
  // Creates one agent service (an existing one counts as created); an
  // account given as DOMAIN\user is retried as the bare user.
  bool CreateAgentService(const char* name, const char* displayName, const char* program,
                          const std::string& account);
  bool StartServiceByName(const std::string& service);
  bool StartRemoteService(const std::string& service);
  bool StopRemoteService(const std::string& service);
  bool StopAndDeleteService(const std::string& service, bool deleteIt);
  bool DeleteRemoteService(const std::string& service);
  // The state (1 stopped ... 7 paused), 0 when the service cannot be opened.
  int QueryRemoteServiceState(const std::string& service);
  int QueryWindowsAgentState();
  // 0 (no driver service, or the manager refused), 1 present, 2 disabled.
  int CheckDriverService(bool& missing);
  int QueryFilerAgentState(const std::string& filer);
  std::string GetShareLocalPath(const std::string& share);

  // Files of the host's agent folder; names relative to it.
  void DeleteWindowsAgentFiles();
  void DeleteFilerAgentFiles();
  void DeleteFilerFolderAndFlag(const std::string& folderName);
  bool DeleteFolderTree(const std::string& folder);
  int CountFilerFlagFiles();
  bool FindFilerFlagFile(int& which, std::string& alternativeFolder);
  void SetFilerUploadFlag(bool on);
  bool ReadFilerUploadFlag();
  bool CheckCommSettOwner();
  bool CheckFolderCommSettOwner(const std::string& folder);

  // The flows: 1 done (or found done), 0 not. status is set only where the
  // flow says so; resolved gets the other form of the host.
  int InstallWindowsAgent(int& status, std::string& resolved);
  int InstallFilerAgent(int& status, std::string& resolved);
  int UninstallAgent(int& status, std::string& resolved);
  int StartAuditing(int& status, std::string& resolved);
  int StopAuditing(int& status, std::string& resolved);
  void CleanupAfterFailedInstall();

  // The host as opened for m_uncRoot (reopened when that changes).
  IRemoteHost& Host();

  std::string m_uncRoot;      // "\\" + the address when known, else the host as given
  std::string m_host;         // as given, trimmed
  std::string m_resolved;     // the other form of the host; empty when unresolved
  std::string m_domain;       // domain or workgroup the host must belong to
  std::string m_user;         // may carry a domain part before a backslash
  std::string m_password;     // in clear while the object lives
  std::string m_serviceName;  // the service last addressed by a start or state query
  std::string m_resultText;
  std::string m_pingAddress;
  std::string m_workgroup;  // what the host reported in the last CheckDomain
  int m_lastConnectError = 0;
  IAgentProgressOwner* m_progressOwner = nullptr;
  std::string m_filerName;
  std::string m_filerUser;
  std::string m_filerPassword;
  int m_targetKind = -1;  // 1 agent system of a NetApp filer, 4 agent system being validated, else Windows
  unsigned m_async = 0;
  unsigned m_agentServerWording = 0;
  // Set by the console before an install; without it the staging folder is
  // copied as it stands.
  IAgentSettingsBuilder* m_settingsBuilder = nullptr;

 private:
  // The common starts of the flows; false ends the flow with `result`.
  bool BeginUninstall(int& status, std::string& resolved, int& result);
  bool BeginAuditing(bool start, int& status, std::string& resolved, int& result, bool& domainFailed);
  int UninstallWindows();
  int UninstallFiler(bool filerReachable, int& result);
  bool FilerUninstallChecks(int& status, bool& filerReachable);
  // The agent half of start and stop auditing, for the filer agent or the
  // Windows agent; status turns old-version on a Windows driver mismatch.
  int StartAuditingAgent(bool filer, int& status);
  int StopAuditingAgent(bool filer);
  std::string DriverStateFile(bool filer) const;
  // Ends an install of the filer or the Windows agent: the cancel clean-up
  // or the closing progress.
  int EndInstall(bool filer, int& status, int result);

  bool UseAgentServerWording() const;
  std::string AccessText(bool agentServer) const;
  std::string DomainText(bool agentServer) const;
  bool StartService(const std::string& service, bool remember);
  // The service manager's answer for a service: its state, or the failure.
  platform::Result QueryState(const std::string& service, int& state);
  void SetFailure(const platform::Result& r);
  // One ONTAPI call that tests the filer account; its failure code (1326,
  // 53, ...) or 0.
  int TestOntapiLogon(const std::string& filer, const std::string& user, const std::string& password,
                      std::string& text);
  void Pause(std::chrono::milliseconds wait);
  std::string FilerFolder() const;
  std::string InFilerFolder(const std::string& name) const;
  FilerAgentInfoTarget InfoTarget() const;
  void DeleteFilerAgentService();

  AgentManagementTimings timings_;
  RemoteHostOpener opener_;
  std::unique_ptr<IRemoteHost> host_;
  std::string hostFor_;
  int lastServiceError_ = 0;  // code of the last failed service call
  bool askForLogin_ = true;   // the probe never asks
};
