/*
 * Runs one agent operation over a list of servers and records what each outcome means. The order
 * is Prepare, BeginRun, then RunAll on the worker thread. RunAll goes server by server through
 * RunOperationOnServer, which gets an outcome from the runner, maps it with StatusAfterOperation
 * and passes it to the store, the result lists and the view. CAgentEngineRunner does the work on
 * the host and hands the run to the engine as its progress owner. Prepare must precede BeginRun,
 * because it may reuse the retry list that BeginRun empties.
 */
#include "settingsconsole/agents/AgentStatusRun.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

constexpr auto kFailedFilerInstallPause = std::chrono::milliseconds(7000);

bool IsFiler(int hostType) { return hostType == 1; }

}  // namespace

// ------------------------------------------------------------------ engine

CAgentEngineRunner::CAgentEngineRunner(CSettingDBManagement* store, AgentManagementTimings timings,
                                       RemoteHostOpener opener)
    : store_(store), timings_(std::move(timings)), opener_(std::move(opener)) {}

// An account "CORP\svc" gives the domain "CORP" and keeps its full user text; "svc" or "\svc"
// leaves the passed domain, as the backslash must follow at least one character. Without a store
// only the domain is filled.
StatusServer CAgentEngineRunner::AgentSystemOf(const std::string& filer, const std::string& domain) {
  StatusServer agent;
  agent.domain = domain;
  if (store_ == nullptr) return agent;
  int hostType = 0, connectionType = 0;
  std::string extra;
  store_->GetAgentHostInfo(filer, hostType, agent.host, connectionType, agent.user, agent.password, extra);
  const size_t slash = agent.user.find('\\');
  if (slash != std::string::npos && slash > 0) agent.domain = agent.user.substr(0, slash);
  return agent;
}

OperationOutcome CAgentEngineRunner::Run(int operation, int hostType, int connectionType, const StatusServer& s,
                                         IAgentProgressOwner* owner) {
  // Declared before the engine so that it is destroyed after it: the engine keeps a pointer to the
  // builder.
  std::optional<CStoreSettingsBuilder> builder;
  if (store_ != nullptr) builder.emplace(*store_);
  CAgentManagement engine(timings_, opener_);
  engine.m_targetKind = hostType;
  if (builder) engine.m_settingsBuilder = &*builder;
  OperationOutcome out;
  int status = 0;
  std::string resolved;
  const bool filer = IsFiler(hostType);
  switch (FlowOfOperation(operation)) {
    case AgentWizardFlow::kInstall:
      engine.SetTarget(owner, s.host, s.domain, s.user, s.password);
      if (!filer) {
        out.ok = engine.InstallWindowsAgent(status, resolved) == 1;
        break;
      }
      // A filer install has two targets. The logon is checked against the filer itself, its agent
      // information is written, and only then is the engine pointed at the agent system. A failure
      // in either early step skips both the install and the clean-up.
      out.ok = engine.CheckLogon(status);
      if (out.ok) {
        engine.m_filerName = s.host;
        engine.m_filerUser = s.user;
        engine.m_filerPassword = s.password;
        engine.m_async = static_cast<unsigned>(connectionType);
        out.ok = engine.WriteAgentInfoForOperation(operation);
      }
      if (out.ok) {
        const StatusServer agent = AgentSystemOf(s.host, s.domain);
        engine.SetTarget(owner, agent.host, agent.domain, agent.user, agent.password);
        out.ok = engine.InstallFilerAgent(status, resolved) == 1;
        if (!out.ok) {
          if (timings_.pause) {
            timings_.pause(kFailedFilerInstallPause);
          } else {
            std::this_thread::sleep_for(kFailedFilerInstallPause);
          }
          engine.CleanupAfterFailedInstall();
        }
        out.filerAgentInstalled = out.ok;
      }
      break;
    case AgentWizardFlow::kUninstall:
      if (filer) {
        // The filer's name and account go into separate fields, because SetTarget below names the
        // agent system instead of the filer.
        engine.m_filerName = s.host;
        engine.m_filerUser = s.user;
        engine.m_filerPassword = s.password;
        const StatusServer agent = AgentSystemOf(s.host, s.domain);
        engine.SetTarget(owner, agent.host, agent.domain, agent.user, agent.password);
        engine.m_agentServerWording = 1;
      } else {
        engine.SetTarget(owner, s.host, s.domain, s.user, s.password);
      }
      out.ok = engine.UninstallAgent(status, resolved) == 1;
      break;
    case AgentWizardFlow::kStartAuditing:
    case AgentWizardFlow::kStopAuditing: {
      const bool start = FlowOfOperation(operation) == AgentWizardFlow::kStartAuditing;
      if (filer) {
        engine.m_filerName = s.host;
        const StatusServer agent = AgentSystemOf(s.host, s.domain);
        engine.SetTarget(owner, agent.host, agent.domain, agent.user, agent.password);
        engine.m_agentServerWording = 1;
      } else {
        std::string user, password, lastUpdate;
        // The account in s is not used here: CollectCredentials leaves it empty for start and
        // stop, so the stored logon is read instead.
        if (store_ != nullptr) store_->GetHostCredentials(s.host, s.domain, user, password, lastUpdate);
        engine.SetTarget(owner, s.host, s.domain, user, password);
      }
      out.ok = (start ? engine.StartAuditing(status, resolved) : engine.StopAuditing(status, resolved)) == 1;
      break;
    }
    case AgentWizardFlow::kNone:
      break;
  }
  out.status = status;
  out.text = engine.m_resultText;
  return out;
}

// ------------------------------------------------------------------ tables

namespace {

// The arguments follow the field order of StatusAfterRun. S(1, 0, false, "", true, false)
// therefore stamps the server's last update but adds nothing to the result times.
StatusAfterRun S(int installed, int audit, bool retry = false, const char* activity = "", bool stamp = false,
                 bool time = false) {
  StatusAfterRun r;
  r.installed = installed;
  r.audit = audit;
  r.retry = retry;
  r.activity = activity;
  r.stampLastUpdate = stamp;
  r.appendResultTime = time;
  return r;
}

}  // namespace

// A successful install is refined by the probe status, a failed one by its cause, and only some
// failures ask for a retry. For example, kProbeWrongDomain after a failed install gives installed
// 5, audit 0 and a retry, while after a failed uninstall it gives 5 and 0 without one.
StatusAfterRun StatusAfterOperation(AgentWizardFlow flow, bool ok, int status) {
  StatusAfterRun r;
  switch (flow) {
    case AgentWizardFlow::kInstall:
      if (ok) {
        switch (status) {
          case kProbeNoAgent:
            r = S(1, 1, false, "", true, true);
            break;
          case kProbeAuditing:
            r = S(1, 1, false, "Auditing Started", true, true);
            break;
          case kProbeStopped:
            r = S(1, 0, false, "", true, false);
            break;
          case kProbeForeignConsole:
            r = S(3, 3);
            break;
          case kProbeAlreadyInstalled:
            r = S(1, 1, false, "Agent Installed");
            break;
          default:
            break;
        }
        return r;
      }
      if (status == kProbeWrongDomain) return S(5, 0, true);
      if (status == kProbeUnavailable) return S(2, 0, false);
      if (status == kProbeOldVersion) return S(7, 0, true);
      return S(0, 0, true);
    case AgentWizardFlow::kUninstall:
      if (ok) return S(0, 0, false, "Agent Uninstalled");
      if (status == kProbeWrongDomain) return S(5, 0);
      if (status == kProbeUnavailable) return S(2, 0);
      return S(4, 0, true);
    case AgentWizardFlow::kStartAuditing:
      if (ok) return S(status == kProbeOldVersion ? 7 : 1, 1, false, "Auditing Started");
      break;
    case AgentWizardFlow::kStopAuditing:
      if (ok) return S(1, 0, false, "Auditing Stopped");
      break;
    case AgentWizardFlow::kNone:
      return r;
  }
  if (status == kProbeWrongDomain) return S(5, 0);
  if (status == kProbeUnavailable) return S(2, 0);
  return r;
}

std::string StatusTaskPrefix(int operation) {
  switch (FlowOfOperation(operation)) {
    case AgentWizardFlow::kInstall:
      return "Installing Agent for ";
    case AgentWizardFlow::kUninstall:
      return "Uninstalling Agent for ";
    case AgentWizardFlow::kStartAuditing:
      return "Auditing start for ";
    case AgentWizardFlow::kStopAuditing:
      return "Auditing stop for ";
    case AgentWizardFlow::kNone:
      break;
  }
  return {};
}

std::string StatusCancelCaption(int operation) {
  switch (FlowOfOperation(operation)) {
    case AgentWizardFlow::kInstall:
      return "Install Agent";
    case AgentWizardFlow::kUninstall:
      return "Uninstall Agent";
    case AgentWizardFlow::kStartAuditing:
      return "Start Auditing";
    case AgentWizardFlow::kStopAuditing:
      return "Stop Auditing";
    case AgentWizardFlow::kNone:
      break;
  }
  return {};
}

std::string PercentLabelText(int position, int lower, int upper) {
  if (upper == lower) return "0%";
  // Integer division drops the fraction: position 45 in the range 20 to 70 gives 2500 / 50 = 50.
  // Values above 100 wrap, so 130 shows as 30%, while exactly 100 is kept from turning into 0.
  int p = (position - lower) * 100 / (upper - lower);
  if (p != 100) p %= 100;
  return std::to_string(p) + "%";
}

std::string HostConnectionName(const std::string& host) {
  return host.find("\\\\") != std::string::npos ? host : "\\\\" + host;
}

std::string StatusTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%b %d %Y %I:%M%p", &local);
  return text;
}

// --------------------------------------------------------------------- run

CAgentStatusRun::CAgentStatusRun(CSettingDBManagement* store, IServerOperationRunner& runner, Hooks hooks)
    : store_(store), runner_(runner), hooks_(std::move(hooks)) {
  // Each unset hook gets its default here, so later calls need no null check. The two store-backed
  // defaults capture this and are valid only as long as this object.
  if (!hooks_.hostType) {
    hooks_.hostType = [this](const std::string& host) {
      int type = -1;
      if (store_ != nullptr) store_->GetHostType(host, type);
      return type;
    };
  }
  if (!hooks_.connectionType) {
    hooks_.connectionType = [this](const std::string& host) {
      int type = 0;
      if (store_ != nullptr) store_->GetConnectionType(host, type);
      return type;
    };
  }
  if (!hooks_.now) hooks_.now = StatusTimeStamp;
  if (!hooks_.cancelConnections) hooks_.cancelConnections = CancelHostConnections;
  if (!hooks_.activity) {
    hooks_.activity = [](const std::string& action, const std::string& item) {
      console::WriteActivityLog(action, item);
    };
  }
}

void CAgentStatusRun::Prepare(int operation, std::vector<StatusServer> servers) {
  operation_ = operation;
  runIndex_ = 0;
  // A repeat install takes the retry list when the lengths differ: with five servers passed and
  // two on the retry list, just those two run. With equal lengths the caller's entries are used,
  // including any changed accounts in them.
  if (operation == kOpInstallMovedFiler && !failed_.empty() && failed_.size() != servers.size()) {
    servers = failed_;
  }
  servers_ = std::move(servers);
  tasks_.clear();
  const std::string prefix = StatusTaskPrefix(operation);
  for (const StatusServer& s : servers_) tasks_.push_back(prefix + s.host);
  // Without this a run prepared after a cancelled one would end before its first server.
  cancel_.store(false);
}

std::vector<std::string> CAgentStatusRun::SaveAddedServers(int operation, const AddedServers& added,
                                                           const std::function<bool()>& addHosts) {
  if (store_ == nullptr) return {};
  if (operation == kOpAddFileServer) {
    if (addHosts && !addHosts()) return {};
    for (const std::string& host : added.hosts) {
      store_->SaveAgentHostInfo(host, added.hostType, added.agentServer, added.connectionType, added.agentUser,
                                added.agentPassword, "");
    }
    return added.hosts;
  }
  if (operation == kOpInstallMovedFiler && !added.agentServer.empty() && !added.agentUser.empty()) {
    for (const std::string& host : added.hosts) {
      const int type = hooks_.hostType(host);
      const int connection = type == 1 ? added.connectionType : hooks_.connectionType(host);
      store_->SaveAgentHostInfo(host, type, added.agentServer, connection, added.agentUser, added.agentPassword, "");
    }
  }
  return {};
}

// Call after Prepare and before RunAll, whose button choice depends on addFileServer and on the
// failures of this run alone.
void CAgentStatusRun::BeginRun(int addFileServer) {
  failed_.clear();
  addFileServer_ = addFileServer;
  m_arrResultHosts.clear();
  m_arrResultHostsCopy.clear();
  m_arrResultDomains.clear();
  m_arrResultInstalled.clear();
  m_arrResultAudit.clear();
  m_arrResultTimes.clear();
}

int CAgentStatusRun::RunAll() {
  while (runIndex_ < static_cast<int>(tasks_.size()) && !cancel_.load()) {
    WaitWhileHeld();
    // Cancel can be requested while the worker waits above, so the flag is read again before a
    // server is touched.
    if (cancel_.load()) break;
    RunOperationOnServer(runIndex_);
    ++runIndex_;
  }
  if (addFileServer_ == 1 || !failed_.empty()) return kWizBackFinish;
  return kWizFinish;
}

bool CAgentStatusRun::RunOperationOnServer(int index) {
  if (index < 0 || index >= static_cast<int>(servers_.size())) return false;
  if (view_ != nullptr && !cancel_.load()) view_->OnServerStarted(index);
  StatusServer s = servers_[index];
  const int hostType = hooks_.hostType(s.host);
  const int connectionType = hooks_.connectionType(s.host);
  const OperationOutcome outcome = runner_.Run(operation_, hostType, connectionType, s, this);
  const AgentWizardFlow flow = FlowOfOperation(operation_);
  // Each filer install overwrites the flag, so it tells about the last one; other servers leave it
  // as it was.
  if (flow == AgentWizardFlow::kInstall && IsFiler(hostType)) filerAgentInstalled_ = outcome.filerAgentInstalled;

  const StatusAfterRun after = StatusAfterOperation(flow, outcome.ok, outcome.status);
  // The stamp is stored before GetHostCredentials further down, whose lastUpdate is passed on to
  // UpdateHost; in the other order the row could get its earlier time back.
  if (after.stampLastUpdate) {
    const std::string stamp = hooks_.now();
    if (after.appendResultTime) m_arrResultTimes.push_back(stamp);
    if (store_ != nullptr) store_->SetHostLastUpdate(s.host, s.domain, stamp);
  }
  if (!after.activity.empty()) hooks_.activity(after.activity, s.host);
  // Queued before the stored account is filled in below, so a retry starts from the account this
  // run was given.
  if (after.retry) failed_.push_back(s);

  if (IsFiler(hostType) && s.user.empty() && store_ != nullptr) {
    std::string lastUpdate;
    store_->GetHostCredentials(s.host, s.domain, s.user, s.password, lastUpdate);
  }
  if (store_ != nullptr) {
    store_->SetInstalledStatus(s.host, s.domain, after.installed);
    store_->SetAuditStatus(s.host, s.domain, after.audit);
    if (outcome.ok && !s.host.empty()) {
      // The account that served becomes the stored one.
      std::string user, password, lastUpdate;
      store_->GetHostCredentials(s.host, s.domain, user, password, lastUpdate);
      store_->UpdateHost(s.host, s.domain, after.installed, after.audit, s.user, s.password, lastUpdate);
    }
  }
  // These lists get one entry per server in run order and match by index. m_arrResultTimes is
  // filled for some outcomes only, so it must not be indexed along with them.
  m_arrResultHosts.push_back(s.host);
  m_arrResultHostsCopy.push_back(s.host);
  m_arrResultDomains.push_back(s.domain);
  m_arrResultInstalled.push_back(std::to_string(after.installed));
  m_arrResultAudit.push_back(std::to_string(after.audit));
  hooks_.cancelConnections(HostConnectionName(s.host));
  // After a cancel the view is no longer told, although the result lists already hold this server.
  if (view_ != nullptr && !cancel_.load()) view_->OnServerFinished(index, outcome.ok, outcome.text);
  return true;
}

// Returns at once; the worker goes on until its next pause point, so a view call can still arrive
// after this.
void CAgentStatusRun::Hold() {
  std::lock_guard lock(holdMutex_);
  held_ = true;
}

// A cancel during a hold needs this call too: RequestCancel sets the flag but does not wake the
// waiting worker.
void CAgentStatusRun::Release() {
  {
    std::lock_guard lock(holdMutex_);
    held_ = false;
  }
  holdChanged_.notify_all();
}

void CAgentStatusRun::WaitWhileHeld() {
  std::unique_lock lock(holdMutex_);
  // The condition is checked before sleeping and after each wake-up, so an earlier Release is not
  // missed and a spurious wake-up does not end the hold.
  holdChanged_.wait(lock, [this] { return !held_; });
}

// Called from within the engine's work, so a hold here pauses the operation midway through a
// server.
void CAgentStatusRun::OnAgentProgress(int percent) {
  WaitWhileHeld();
  if (cancel_.load()) return;
  if (view_ != nullptr) view_->OnProgress(percent);
}

// A cancelled run, or one without a view, answers No without asking.
bool CAgentStatusRun::AskYesNo(const std::string& text) {
  WaitWhileHeld();
  if (cancel_.load() || view_ == nullptr) return false;
  return view_->AskYesNo(text);
}
