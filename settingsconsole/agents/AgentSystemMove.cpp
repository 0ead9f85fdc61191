/*
 * Moves a filer's agent from one agent system to another, or only rewrites the recorded account
 * when the computer stays the same. MoveAgentSystem drives the run: it tests the new computer,
 * loads the filer's credentials, checks both agent systems, installs on the new one, uninstalls
 * from the old one and records the result. Its check, install and uninstall steps return a bool
 * and a text, and MoveAgentSystem picks the callback that shows it. The steps read the filer and
 * old-system members, so those must be filled before a step is called on its own.
 */
#include "settingsconsole/agents/AgentSystemMove.h"

#include <thread>

#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// Used in two places: TestAdminShareWrite stops on this code, and ConnectAgentSystem falls back to
// it when a failed connect carries no code.
constexpr int kLogonFailure = 1326;
constexpr const char* kTestFile = "TestFile.txt";

// Strips leading backslashes only, so \\AGENT1 becomes AGENT1. A name made up of nothing but
// backslashes becomes empty.
std::string BareHost(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && name[i] == '\\') ++i;
  return name.substr(i);
}

// CORP\anna gives CORP. A name without a backslash gives an empty domain, not the whole name.
std::string DomainOf(const std::string& user) {
  const size_t slash = user.find('\\');
  return slash == std::string::npos ? std::string() : user.substr(0, slash);
}

}  // namespace

// The user format is tested first, so when both fields are empty the message is about the user
// name.
std::string CheckAgentMoveInput(const std::string& computer, const std::string& user) {
  if (user.find('\\') == std::string::npos) return kMoveUserFormat;
  if (computer.empty()) return kMoveEnterComputer;
  return {};
}

// Dots are dropped, so nas1.corp.local becomes nas1corplocal. Names that differ only in their dots
// share one folder.
std::string FilerAgentFolderName(const std::string& filer) {
  std::string name;
  for (char c : filer)
    if (c != '.') name += c;
  return name;
}

// The lambdas and the settings builder work on the store by reference, so the store must outlive
// the returned console and the CAgentSystemMove that holds it.
AgentMoveConsole MoveConsoleFor(CSettingDBManagement& store, std::function<void()> showAgentUpdateNotice) {
  AgentMoveConsole c;
  c.validateAgentServer = [](const std::string& host, const std::string& domain, const std::string& user,
                             const std::string& password, std::string& error) {
    return ValidateAgentServer(error, nullptr, host, domain, user, password);
  };
  c.resolveHostName = [&store](const std::string& name) { return store.ResolveHostName(name); };
  c.connectionType = [&store](const std::string& filer) {
    // Stays 0 when the store fills in nothing, the same value InstallOnNewAgentSystem uses when no
    // connectionType is bound.
    int type = 0;
    store.GetConnectionType(filer, type);
    return type;
  };
  c.showAgentUpdateNotice = std::move(showAgentUpdateNotice);
  c.hostCredentials = [&store](const std::string& filer, std::string& domain, std::string& logonName,
                               std::string& password) {
    // The store call requires this argument; the move has no use for the value.
    std::string lastUpdate;
    store.GetHostCredentialsByName(filer, domain, logonName, lastUpdate, password);
  };
  c.settingsBuilder = std::make_shared<CStoreSettingsBuilder>(store);
  c.setAgentCredentials = [&store](const std::string& filer, const std::string& agentName, const std::string& user,
                                   const std::string& password) {
    store.SetAgentCredentials(filer, agentName, user, password);
  };
  return c;
}

CAgentSystemMove::CAgentSystemMove(AgentMoveConsole console, AgentMoveUi ui, AgentMoveTimings timings)
    : console_(std::move(console)), ui_(std::move(ui)), timings_(std::move(timings)) {}

// Accepts both UNC and bare names, because the opener is given the name without its leading
// backslashes. An opener set in the timings replaces OpenRemoteHost.
std::unique_ptr<IRemoteHost> CAgentSystemMove::Open(const std::string& host) const {
  const std::string bare = BareHost(host);
  return timings_.opener ? timings_.opener(bare, timings_.engine.host) : OpenRemoteHost(bare, timings_.engine.host);
}

// Zero is reserved for success, so a failure whose code is 0 is reported as 1326 instead of
// passing for a good connect.
int CAgentSystemMove::ConnectAgentSystem(IRemoteHost& host, const std::string& user,
                                         const std::string& password) const {
  const platform::Result r = host.Connect(user, password);
  return r ? 0 : (r.code() != 0 ? r.code() : kLogonFailure);
}

// Both entries must exist: for nas1.corp these are nas1corp and nas1corp.net. A folder without its
// flag file counts as no agent. The host must already be connected.
bool CAgentSystemMove::FilerAgentPresent(IRemoteHost& host) const {
  const std::string folder = FilerAgentFolderName(m_filerName);
  return host.AgentPathExists(folder) && host.AgentPathExists(folder + ".net");
}

void CAgentSystemMove::Sleep(std::chrono::milliseconds span) const {
  if (timings_.sleep) {
    timings_.sleep(span);
  } else {
    std::this_thread::sleep_for(span);
  }
}

// An unset callback drops the text, so a move can run without any user interface.
void CAgentSystemMove::Status(const std::string& text) const {
  if (ui_.status) ui_.status(text);
}
void CAgentSystemMove::Info(const std::string& text) const {
  if (ui_.info) ui_.info(text);
}
void CAgentSystemMove::Error(const std::string& text) const {
  if (ui_.error) ui_.error(text);
}

// Only a logon failure ends the test at the connect. After another connect error the write is
// still tried, and its own failure text is what the user sees.
bool CAgentSystemMove::TestAdminShareWrite(const std::string& host, const std::string& user,
                                           const std::string& password, std::string& error) {
  std::unique_ptr<IRemoteHost> remote = Open(host);
  remote->CancelConnections();
  if (ConnectAgentSystem(*remote, user, password) == kLogonFailure) {
    error = kMoveLogonFailure;
    return false;
  }
  // The host interface writes only below the system root's agent folder;
  // a write there proves the account may write on the system root.
  const char zeros[4] = {0, 0, 0, 0};
  // The length is given explicitly because the content is four zero bytes; taken as a C string it
  // would be empty.
  const platform::Result written = remote->WriteAgentFile(kTestFile, std::string_view(zeros, sizeof zeros));
  if (!written) {
    error = AgentSystemFailureText(written);
    remote->CancelConnections();
    return false;
  }
  // The result of the delete is ignored: the write has already answered the question.
  remote->DeleteAgentFile(kTestFile);
  remote->CancelConnections();
  return true;
}

// Here an agent that is already present is the failure, the reverse of CheckOldAgentSystem.
bool CAgentSystemMove::CheckNewAgentSystem(const std::string& host, const std::string& user,
                                           const std::string& password, std::string& error) {
  std::unique_ptr<IRemoteHost> remote = Open(host);
  if (ConnectAgentSystem(*remote, user, password) != 0) {
    error = kMoveNewUnavailable;
    remote->CancelConnections();
    return false;
  }
  // Looked up before the connection is cancelled, since the lookup runs over it.
  const bool present = FilerAgentPresent(*remote);
  remote->CancelConnections();
  if (present) {
    error = kMoveAlreadyInstalled;
    return false;
  }
  return true;
}

// False has two meanings, told apart by the error text. kMoveOldUnavailable stops the move, while
// kMoveRecordOnly is a marker that is not shown: the old system has no agent, so the caller only
// updates the record.
bool CAgentSystemMove::CheckOldAgentSystem(std::string& error) {
  std::unique_ptr<IRemoteHost> remote = Open(m_oldAgentSystem);
  if (ConnectAgentSystem(*remote, m_oldUser, m_oldPassword) != 0) {
    error = kMoveOldUnavailable;
    remote->CancelConnections();
    return false;
  }
  const bool present = FilerAgentPresent(*remote);
  remote->CancelConnections();
  if (!present) error = kMoveRecordOnly;
  return present;
}

// One engine serves two targets in turn. It first points at the filer, to prove the filer's
// account and write the operation's info file, and then at the new agent system for the install
// itself.
bool CAgentSystemMove::InstallOnNewAgentSystem(const std::string& host, const std::string& domain,
                                               const std::string& user, const std::string& password,
                                               std::string& error) {
  CAgentManagement engine(timings_.engine, timings_.opener);
  engine.m_targetKind = 1;
  const int connectionType = console_.connectionType ? console_.connectionType(m_filerName) : 0;
  engine.SetTarget(nullptr, m_filerName, m_filerDomain, m_filerLogonName, m_filerPassword);
  int status = 0;
  // The filer's logon is proved before anything is installed, so a wrong filer account leaves the
  // new system without a half-made install.
  if (!engine.CheckLogon(status)) {
    error = kMoveFilerUnavailable;
    return false;
  }
  engine.m_filerName = m_filerName;
  engine.m_async = static_cast<unsigned>(connectionType);
  if (!engine.WriteAgentInfoForOperation(kOpInstallAll)) {
    error = kMoveInfoFileFailed;
    return false;
  }
  // From here on the engine works on the agent system; the filer checks above must be finished by
  // then.
  engine.SetTarget(nullptr, host, domain, user, password);
  // The agent takes the filer's rules and this console's address with it,
  // not whatever the staging folder held from an earlier install.
  engine.m_settingsBuilder = console_.settingsBuilder.get();
  std::string resolved;
  // Zero means failure here, unlike in ConnectAgentSystem. The pause, 7 seconds by default, comes
  // before the cleanup of what the failed install left behind.
  if (engine.InstallFilerAgent(status, resolved) == 0) {
    Sleep(timings_.beforeCleanup);
    engine.CleanupAfterFailedInstall();
    error = engine.m_resultText;
    return false;
  }
  // Returns nothing, so a problem with the local settings does not turn a finished install into a
  // failed one.
  ApplyAnonymousAccessSettings(host, user, password, kMoveCaption);
  return true;
}

// Asks for auditing to stop, waits, then uninstalls. The result of the stop is not tested, so the
// uninstall is tried either way.
bool CAgentSystemMove::UninstallFromOldAgentSystem(std::string& error) {
  CAgentManagement engine(timings_.engine, timings_.opener);
  engine.m_targetKind = 1;
  engine.m_filerName = m_filerName;
  engine.m_filerUser = m_filerLogonName;
  engine.m_filerPassword = m_filerPassword;
  engine.SetTarget(nullptr, m_oldAgentSystem, DomainOf(m_oldUser), m_oldUser, m_oldPassword);
  int status = 0;
  std::string resolved;
  engine.StopAuditing(status, resolved);
  Sleep(timings_.afterStopAuditing);
  engine.m_agentServerWording = 1;
  if (engine.UninstallAgent(status, resolved) != 0) return true;
  error = engine.m_resultText;
  return false;
}

void CAgentSystemMove::ApplyAnonymousAccessSettings(const std::string& host, const std::string& user,
                                                    const std::string& password, const std::string& caption) {
  // The service operations are given the UNC form; Open strips the backslashes again for its own
  // connection.
  const std::string unc = AgentServerUnc(host);
  std::unique_ptr<IRemoteHost> remote = Open(unc);
  remote->Connect(user, password);
  AgentSystemServiceTimings serviceTimings = timings_.services;
  // Both connections to this host then follow the same host timings, those of the engine.
  serviceTimings.host = timings_.engine.host;
  CAgentSystemServices services(serviceTimings, timings_.opener);
  services.m_strAgentServerUnc = unc;
  // The shared run writes the report flag, starts GpoSettings as the
  // service, waits a bounded time for its report, asks, and always removes
  // the service it created; its failures go to the error callback.
  LocalSettingsUi ui = ui_.localSettings;
  // Whether the program file is on the system decides between the report run and the plain
  // sequence.
  if (remote->AgentPathExists(kNullSessionProgramFile)) {
    RunLocalSettingsReport(services, *remote, user, password, caption, ui, timings_.localSettings);
  } else {
    // The engine's install copies the filer agent's programs, not the
    // console's agent-system template that the filer page copies: on a
    // system that never served a filer the service has no program to run.
    RunLocalSettingsSequence(services, *remote, user, password, caption, ui, timings_.localSettings);
  }
  remote->CancelConnections();
}

// Both flags start false and are only ever set to true here, so they describe a single run per
// object. A run can also end with neither set, for example when only the account is recorded or
// the user answers No.
void CAgentSystemMove::MoveAgentSystem(const std::string& computerText, const std::string& userText,
                                       const std::string& passwordText) {
  // The trimmed copies are used from here on, so the values recorded are the same ones that were
  // tested.
  const std::string computer = platform::text::TrimWhite(computerText);
  const std::string user = platform::text::TrimWhite(userText);
  const std::string password = platform::text::TrimWhite(passwordText);
  const std::string domain = DomainOf(user);
  // Stores the computer as typed, not its resolved name.
  auto record = [&] {
    if (console_.setAgentCredentials) console_.setAgentCredentials(m_filerName, computer, user, password);
  };
  auto notice = [&] {
    if (console_.showAgentUpdateNotice) console_.showAgentUpdateNotice();
  };

  Status(kMoveConnecting);
  std::string error;
  // A refusal without a text shows nothing but still marks the run as failed.
  if (console_.validateAgentServer && !console_.validateAgentServer(computer, domain, user, password, error)) {
    if (!error.empty()) Error(error);
    m_failed = true;
    return;
  }
  error.clear();
  if (!TestAdminShareWrite(computer, user, password, error)) {
    Error(error);
    m_failed = true;
    return;
  }
  const std::string resolved = console_.resolveHostName ? console_.resolveHostName(computer) : std::string();
  // The same machine may be typed under another name, so the resolved name is compared too. An
  // empty resolution is left out, because it would equal an empty m_oldAgentSystem.
  if (platform::text::EqualsNoCaseAscii(m_oldAgentSystem, computer) ||
      (!resolved.empty() && platform::text::EqualsNoCaseAscii(m_oldAgentSystem, resolved))) {
    record();
    return;
  }

  Status("Validating file server information...");
  // Cleared so that credentials from an earlier run cannot pass the test below when the store has
  // no record for this filer.
  m_filerDomain.clear();
  m_filerLogonName.clear();
  m_filerPassword.clear();
  if (console_.hostCredentials) console_.hostCredentials(m_filerName, m_filerDomain, m_filerLogonName, m_filerPassword);
  // The domain may be empty; the logon name and password may not, since the install logs on to the
  // filer with them.
  if (m_filerLogonName.empty() || m_filerPassword.empty()) {
    Info(kMoveFilerAccountMissing);
    m_failed = true;
    return;
  }

  CAgentManagement probe(timings_.engine, timings_.opener);
  Status("Connecting with old agent system...");
  // Reachability splits the run: a reachable old system is checked and uninstalled, an unreachable
  // one is left as it is after a question to the user.
  if (probe.IsFilerReachable(m_oldAgentSystem)) {
    std::string oldError;
    if (console_.validateAgentServer &&
        !console_.validateAgentServer(m_oldAgentSystem, DomainOf(m_oldUser), m_oldUser, m_oldPassword, oldError)) {
      if (!oldError.empty()) {
        Info(oldError);
        m_failed = true;
      }
      return;
    }
    Status("Check new agent system status...");
    // Both agent systems are checked before the install, so a refusal leaves the agent now serving
    // the filer untouched.
    if (!CheckNewAgentSystem(computer, user, password, error)) {
      Info(error);
      m_failed = true;
      return;
    }
    Status("Check old agent system status...");
    error.clear();
    if (!CheckOldAgentSystem(error)) {
      if (error == kMoveRecordOnly) {
        record();
      } else {
        Info(error);
        m_failed = true;
      }
      return;
    }
    Status("Installing agent...");
    // Installing comes before uninstalling, so a failed install leaves the filer with its old
    // agent.
    if (!InstallOnNewAgentSystem(computer, domain, user, password, error)) {
      Status("installation failed");
      Info(error);
      m_failed = true;
      return;
    }
    Status("Uninstalling agent from old agent system...");
    error.clear();
    // A failed uninstall leaves m_moved false but does not set m_failed. The new system has the
    // agent by then, so it is recorded all the same and the user is told to remove the old one by
    // hand.
    if (UninstallFromOldAgentSystem(error)) {
      m_moved = true;
    } else {
      Status("Uninstallation failed from old agent system...");
      Info(error + kMoveUninstallManually);
    }
    record();
    notice();
    Status("Installation  successfully");
    return;
  }

  // Without an ask callback the answer counts as No, and nothing is installed or recorded.
  if (!ui_.ask || !ui_.ask(kMoveOldUnavailableQuestion)) return;
  Status("Check new agent system status...");
  if (!CheckNewAgentSystem(computer, user, password, error)) {
    Info(error);
    m_failed = true;
    return;
  }
  Status("Installing agent...");
  if (!InstallOnNewAgentSystem(computer, domain, user, password, error)) {
    Status("installation failed");
    Info(error);
    m_failed = true;
    return;
  }
  // Set without an uninstall, as the old system cannot be reached; whatever is installed there
  // stays.
  m_moved = true;
  record();
  Status("installation  successfully");
  notice();
}
