#pragma once
// The agent wizard's status page without widgets: one run of an operation
// over a list of file servers, one server after the other, each through a
// fresh remote-administration engine; the agent state each outcome leaves
// in HostsList, the activity rows, the per-server result lists for the main
// window and the retry list that Back turns into a repeat run.
//
// The run happens on the page's worker thread. The page holds the worker at
// a pause point (between servers and at every progress report of the
// engine) while its cancel question is open; the cancel flag and the hold
// are the only state both threads touch.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentWizardOperation.h"

class CSettingDBManagement;

// One server of a run with the account used on it.
struct StatusServer {
  std::string host, domain, user, password;
};

// What one engine operation gave: the BOOL result, the probe status and the
// engine's result text (shown in the server's row).
struct OperationOutcome {
  bool ok = false;
  int status = 0;
  std::string text;
  bool filerAgentInstalled = false;  // a filer agent install succeeded
};

// Performs the engine steps of one server (the operation table by group and
// host type). Production: CAgentEngineRunner; tests script the outcomes.
class IServerOperationRunner {
 public:
  virtual ~IServerOperationRunner() = default;
  virtual OperationOutcome Run(int operation, int hostType, int connectionType, const StatusServer& server,
                               IAgentProgressOwner* owner) = 0;
};

// The engine on the real host: CAgentManagement made fresh for the server,
// whose installs stage the server's settings files from the store;
// for a NetApp filer the agent system and its account come from the
// filer's AgentHostsInfo row, for start and stop on a Windows server the
// stored logon of (host, domain).
class CAgentEngineRunner : public IServerOperationRunner {
 public:
  // opener: how each engine opens its host (unset: the real one).
  explicit CAgentEngineRunner(CSettingDBManagement* store, AgentManagementTimings timings = {},
                              RemoteHostOpener opener = nullptr);
  OperationOutcome Run(int operation, int hostType, int connectionType, const StatusServer& server,
                       IAgentProgressOwner* owner) override;

 private:
  // The filer's agent system: host, account and password of its row; the
  // domain is the account's part before its first backslash, or `domain`
  // (the file server's) when the account has none.
  StatusServer AgentSystemOf(const std::string& filer, const std::string& domain);

  CSettingDBManagement* store_;
  AgentManagementTimings timings_;
  RemoteHostOpener opener_;
};

// The states one outcome leaves (HostsList's Installed_Status and
// Audit_Status) and what goes with them.
struct StatusAfterRun {
  int installed = 0;
  int audit = 0;
  bool retry = false;              // the server goes to the retry list
  std::string activity;            // activity row for the host, empty for none
  bool stampLastUpdate = false;    // Last_Update := now
  bool appendResultTime = false;   // the time also goes to the result times
};
StatusAfterRun StatusAfterOperation(AgentWizardFlow flow, bool ok, int status);

// "Installing Agent for " ... by operation; empty for other codes.
std::string StatusTaskPrefix(int operation);
// Caption of the cancel question; empty for other codes.
std::string StatusCancelCaption(int operation);
// The percentage label for a bar position.
std::string PercentLabelText(int position, int lower = 0, int upper = 100);
// The argument of CancelHostConnections for a host: as given when it holds
// "\\", else "\\" + host.
std::string HostConnectionName(const std::string& host);
// "%b %d %Y %I:%M%p" of the local time now.
std::string StatusTimeStamp();

// What the run tells its page; calls come from the worker thread.
class IStatusRunView {
 public:
  virtual ~IStatusRunView() = default;
  virtual void OnServerStarted(int index) = 0;
  virtual void OnServerFinished(int index, bool ok, const std::string& text) = 0;
  virtual void OnProgress(int percent) = 0;
  // The engine's Yes/No question.
  virtual bool AskYesNo(const std::string& text) = 0;
};

class CAgentStatusRun : public IAgentProgressOwner {
 public:
  static constexpr int kWizBackFinish = 5;
  static constexpr int kWizFinish = 4;

  struct Hooks {
    // Defaults: the store's HostType (-1 without a row) and ConnectionType.
    std::function<int(const std::string& host)> hostType;
    std::function<int(const std::string& host)> connectionType;
    // Default: StatusTimeStamp.
    std::function<std::string()> now;
    // Default: console::CancelHostConnections.
    std::function<void(const std::string& host)> cancelConnections;
    // Default: console::WriteActivityLog.
    std::function<void(const std::string& action, const std::string& item)> activity;
  };

  CAgentStatusRun(CSettingDBManagement* store, IServerOperationRunner& runner, Hooks hooks = {});

  // PrepareTaskList: the servers of the run (the retry list of the previous
  // run replaces them for a repeat install whose retry list differs in
  // length) and their task texts. Clears the results and the cancel flag;
  // the retry list is emptied by BeginRun.
  void Prepare(int operation, std::vector<StatusServer> servers);
  // The settings writes before a run (codes 119 and 121): see the page.
  struct AddedServers {
    std::vector<std::string> hosts, domains;
    int hostType = -1;
    int connectionType = 0;
    std::string agentServer, agentUser, agentPassword;
  };
  // 119: adds the hosts to HostsList (`addHosts`, false skips the rest),
  // then one AgentHostsInfo row per host; 121: rows only for filers, and
  // only with an agent server and user. Returns the hosts the main window
  // keeps as newly added (119 with the add accepted), else nothing.
  std::vector<std::string> SaveAddedServers(int operation, const AddedServers& added,
                                            const std::function<bool()>& addHosts);
  void BeginRun(int addFileServer);

  // The worker's body: every remaining server until cancelled; the wizard
  // buttons to post afterwards (5 Back and Finish, 4 Finish).
  int RunAll();
  // One server; false when the index is not a task.
  bool RunOperationOnServer(int index);

  // The page's side of Cancel.
  void Hold();
  void Release();
  void RequestCancel() { cancel_.store(true); }

  // IAgentProgressOwner (the engine's calls, worker thread).
  void OnAgentProgress(int percent) override;
  bool IsCancelRequested() const override { return cancel_.load(); }
  bool AskYesNo(const std::string& text) override;

  void SetView(IStatusRunView* view) { view_ = view; }

  int Operation() const { return operation_; }
  const std::vector<std::string>& Tasks() const { return tasks_; }
  const std::vector<StatusServer>& Servers() const { return servers_; }
  const std::vector<StatusServer>& Failed() const { return failed_; }
  bool FilerAgentInstalled() const { return filerAgentInstalled_; }

  // Result lists for the main window (CopyInstallResultLists).
  std::vector<std::string> m_arrResultHosts, m_arrResultHostsCopy, m_arrResultDomains, m_arrResultInstalled,
      m_arrResultAudit, m_arrResultTimes;

 private:
  void WaitWhileHeld();

  CSettingDBManagement* store_;
  IServerOperationRunner& runner_;
  Hooks hooks_;
  IStatusRunView* view_ = nullptr;
  int operation_ = -1;
  int addFileServer_ = -1;
  int runIndex_ = 0;
  std::vector<StatusServer> servers_;
  std::vector<std::string> tasks_;
  std::vector<StatusServer> failed_;
  bool filerAgentInstalled_ = false;
  std::atomic<bool> cancel_{false};
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  bool held_ = false;
};
