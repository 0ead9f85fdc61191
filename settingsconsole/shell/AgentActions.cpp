/*
 * Decides whether an agent wizard may run and turns probe results into stored statuses and row
 * texts. The one-row actions judge by the texts in the grid row, the all-servers actions by a
 * fresh query of the store; both end in a message or a wizard request to the frame. A refresh
 * builds a target, probes it, maps the probe code to an installed and an audit code, and stores
 * these. The single refresh also returns the row's new texts, which FileServerRowRewrites can
 * spread over the matching grid rows.
 */
#include "settingsconsole/shell/AgentActions.h"

#include "common/StringListNoCase.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

// Matched exactly, letter case included, against columns 2 and 3 of a row. A refresh fills those
// columns from AgentStatusText and AuditStatusText, so a changed wording there would slip past
// these checks.
constexpr const char* kInstalledText = "Installed";
constexpr const char* kNotInstalledText = "Not Installed";
constexpr const char* kAuditingStoppedText = "Auditing Stopped";
constexpr int kServerKindAll = 5;

// A row with too few columns yields empty text instead of a read past its end.
std::string Cell(const StringArray& row, std::size_t column) {
  return column < row.size() ? row[column] : std::string();
}

// The rows that stand for every server in rules are no file servers.
StringArray WithoutPseudoServers(const StringArray& hosts) {
  StringArray out;
  for (const std::string& host : hosts) {
    if (!host.empty() && !IsAllFileServersName(host)) out.push_back(host);
  }
  return out;
}

}  // namespace

AgentProbeTarget ProbeTargetFor(CSettingDBManagement& store, const std::string& host, const std::string& domain,
                                const std::string& user, const std::string& password) {
  AgentProbeTarget target;
  target.host = host;
  target.domain = domain;
  target.user = user;
  target.password = password;
  // -1 marks an unknown type; ProbeAgentWithEngine then keeps the engine's own target kind and
  // asks the server directly.
  if (!store.GetHostType(host, target.hostType)) target.hostType = -1;
  if (target.hostType == 1) {
    int storedType = 0, connectionType = 0;
    std::string extra;
    store.GetAgentHostInfo(host, storedType, target.agentSystem, connectionType, target.agentUser,
                           target.agentPassword, extra);
    // The agent system's account names its domain; else the filer's.
    target.agentDomain = domain;
    const std::size_t slash = target.agentUser.find('\\');
    // "CORP\svc" has its slash at 4 and gives the domain "CORP"; "svc" and "\svc" keep the filer's
    // domain. The user text itself keeps its prefix.
    if (slash != std::string::npos && slash > 0) target.agentDomain = target.agentUser.substr(0, slash);
  }
  return target;
}

// For a filer the engine gets two logons: the filer's in its members, and the agent system's
// through SetTarget as the machine to reach. In the other case the server is its own target.
AgentProbeOutcome ProbeAgentWithEngine(const AgentProbeTarget& target, const AgentEngineFactory& factory) {
  std::unique_ptr<CAgentManagement> engine = factory ? factory() : std::make_unique<CAgentManagement>();
  if (target.hostType == 1) {
    engine->m_filerName = target.host;
    engine->m_filerUser = target.user;
    engine->m_filerPassword = target.password;
    engine->m_targetKind = 1;
    engine->SetTarget(nullptr, target.agentSystem, target.agentDomain, target.agentUser, target.agentPassword);
  } else {
    if (target.hostType >= 0) engine->m_targetKind = target.hostType;
    engine->SetTarget(nullptr, target.host, target.domain, target.user, target.password);
  }
  AgentProbeOutcome outcome;
  outcome.completed = engine->QueryAgentState(outcome.resolved, outcome.code, false);
  return outcome;
}

// Goes through every row without stopping at the first hit, so a server listed twice is rewritten
// twice. Empty texts give no rewrites, which also keeps texts[0] valid below.
std::vector<std::pair<std::size_t, StringArray>> FileServerRowRewrites(const std::vector<StringArray>& gridRows,
                                                                       const StringArray& texts,
                                                                       const std::string& alsoHost, bool probeOk) {
  std::vector<std::pair<std::size_t, StringArray>> rewrites;
  if (texts.empty()) return rewrites;
  for (std::size_t i = 0; i < gridRows.size(); ++i) {
    const StringArray& row = gridRows[i];
    const std::string shown = Cell(row, 0);
    StringArray newTexts = texts;
    // Position 0 in the one-name list means a match. With texts[0] "srv1" and a row showing
    // "SRV1", the row takes the new statuses but keeps its own spelling.
    if (FindStringNoCase(texts[0], {shown}) == 0) {
      newTexts[0] = shown;
      // newTexts is a fresh copy for each row, so moving it out leaves texts whole for the next
      // one.
      rewrites.emplace_back(i, std::move(newTexts));
    } else if (shown == alsoHost && Cell(texts, 3) == "File Server Unavailable or Access Denied" && probeOk &&
               FindStringNoCase(Cell(texts, 2), {Cell(row, 2)}) == 0) {
      // The row of alsoHost, compared with letter case, follows only when the probe completed, the
      // new audit text is the unavailable one and both agent status texts agree.
      newTexts[0] = shown;
      rewrites.emplace_back(i, std::move(newTexts));
    }
  }
  return rewrites;
}

CAgentActions::CAgentActions(CSettingDBManagement& store, IAgentActionsFrame& frame, AgentProber prober)
    : store_(store), frame_(frame), prober_(std::move(prober)) {}

AgentProbeOutcome CAgentActions::Probe(const AgentProbeTarget& target) {
  return prober_ ? prober_(target) : ProbeAgentWithEngine(target);
}

// Also refuses an empty row or an empty server name. The one-row actions call this first and
// dereference the row only after true.
bool CAgentActions::RowOrMessage(const StringArray* row) {
  if (row != nullptr && !row->empty() && !(*row)[0].empty()) return true;
  frame_.ShowMessage(kSelectFileServerFromList, "", MessageIcon::Information);
  return false;
}

void CAgentActions::RunOneRowWizard(const char* title, int operation, const StringArray& row, bool setServerKind) {
  AgentWizardRequest request;
  request.title = title;
  request.operation = operation;
  request.hostRow = row;
  if (setServerKind) {
    // Type 1 gives kind 1 and any other known type gives 0. Start and stop skip this lookup and
    // leave the wizard's default of -1.
    int hostType = -1;
    // A server without an AgentHostsInfo row leaves the wizard's default.
    if (store_.GetHostType(Cell(row, 0), hostType) && hostType >= 0) request.serverKind = hostType == 1 ? 1 : 0;
  }
  frame_.RunAgentWizard(request);
}

void CAgentActions::InstallAgentOnSelected(const StringArray* row) {
  if (!RowOrMessage(row)) return;
  // Comes before the status check, so the settings are written even when the action ends in the
  // "already installed" message.
  WriteConsoleCommSettings();
  // Only the exact text blocks a new install (the old-version text does not).
  if (Cell(*row, 2) != kInstalledText) {
    RunOneRowWizard("Install Agent", kOpInstallSelected, *row, true);
    return;
  }
  // Stays -1 if the lookup sets nothing, which selects the general wording.
  int hostType = -1;
  store_.GetHostType(Cell(*row, 0), hostType);
  frame_.ShowMessage(hostType == 1 ? "Agent is already installed on selected file server."
                                   : "Agent already installed on selected file server.",
                     "", MessageIcon::Information);
}

// Only the exact "Not Installed" text blocks the wizard; an empty or unfamiliar status still lets
// the uninstall run.
void CAgentActions::UninstallAgentOnSelected(const StringArray* row) {
  if (!RowOrMessage(row)) return;
  if (Cell(*row, 2) == kNotInstalledText) {
    frame_.ShowMessage(kAgentNotInstalledOnSelected, "", MessageIcon::Information);
    return;
  }
  RunOneRowWizard("Uninstall Agent", kOpUninstallSelected, *row, true);
}

void CAgentActions::StartAuditingOnSelected(const StringArray* row) {
  if (!RowOrMessage(row)) return;
  if (Cell(*row, 2) == kNotInstalledText) {
    frame_.ShowMessage(kAgentNotInstalledOnSelected, "", MessageIcon::Information);
    return;
  }
  const std::string audit = Cell(*row, 3);
  // Both texts count as started, with or without a rule applied. Anything else, even an empty
  // cell, goes on to the wizard.
  if (audit == "Auditing Started" || audit == "Auditing Started (No rule applied)") {
    frame_.ShowMessage("Auditing is already started for selected file server.", "", MessageIcon::Information);
    return;
  }
  RunOneRowWizard("Start Auditing", kOpStartSelected, *row, false);
}

void CAgentActions::StopAuditingOnSelected(const StringArray* row) {
  if (!RowOrMessage(row)) return;
  if (Cell(*row, 2) == kNotInstalledText) {
    frame_.ShowMessage(kAgentNotInstalledOnSelected, "", MessageIcon::Information);
    return;
  }
  if (Cell(*row, 3) == kAuditingStoppedText) {
    frame_.ShowMessage("Auditing already stopped for selected file server.", "", MessageIcon::Information);
    return;
  }
  RunOneRowWizard("Stop Auditing", kOpStopSelected, *row, false);
}

// Has to come before the caller's test for an empty list, or a failed read could pass for finished
// work.
bool CAgentActions::HostsOrError(bool ok, const StringArray&) {
  if (ok) return true;
  // A failed read is no "already done": the store says what went wrong.
  frame_.ShowMessage(store_.GetErrorText(), "", MessageIcon::Error);
  return false;
}

void CAgentActions::InstallAgentOnAll() {
  WriteConsoleCommSettings();
  StringArray hosts, domains;
  const bool ok = store_.GetNotInstalledHosts(hosts, domains);
  if (!HostsOrError(ok, hosts)) return;
  // A list holding only the rows for all file servers counts as empty here.
  if (WithoutPseudoServers(hosts).empty()) {
    frame_.ShowMessage("Agent is installed on all file server(s).", "Install Agent", MessageIcon::Information);
    return;
  }
  // The hosts found only decide whether the wizard runs; they are not handed over, and the request
  // carries an empty row.
  frame_.RunAgentWizard({"Install Agent", kOpInstallAll, kServerKindAll, {}, -1});
}

void CAgentActions::UninstallAgentOnAll() {
  StringArray hosts, domains;
  const bool ok = store_.GetAgentReachableHosts(hosts, domains);
  if (!HostsOrError(ok, hosts)) return;
  if (WithoutPseudoServers(hosts).empty()) {
    frame_.ShowMessage("Agent already uninstalled on all file server(s).", "Uninstall Agent",
                       MessageIcon::Information);
    return;
  }
  frame_.RunAgentWizard({"Uninstall Agent", kOpUninstallAll, kServerKindAll, {}, -1});
}

// Two queries, in this order: the first tells "no agent anywhere" from "all started already". With
// only the second, a console without agents would report that auditing has started everywhere.
void CAgentActions::StartAuditingOnAll() {
  StringArray installed, installedDomains;
  const bool read = store_.GetInstalledHosts(installed, installedDomains);
  if (!HostsOrError(read, installed)) return;
  if (WithoutPseudoServers(installed).empty()) {
    frame_.ShowMessage("Please install agent.", "", MessageIcon::Information);
    return;
  }
  StringArray hosts, domains;
  const bool ok = store_.GetStoppedHosts(hosts, domains);
  if (!HostsOrError(ok, hosts)) return;
  if (WithoutPseudoServers(hosts).empty()) {
    frame_.ShowMessage("Auditing already started on all file server(s).", "Start Auditing",
                       MessageIcon::Information);
    return;
  }
  frame_.RunAgentWizard({"Start Auditing", kOpStartAll, -1, {}, -1});
}

// Asks only for audited hosts, so having no agent installed also ends in the "already stopped"
// message.
void CAgentActions::StopAuditingOnAll() {
  StringArray hosts, domains;
  const bool ok = store_.GetAuditedHosts(hosts, domains);
  if (!HostsOrError(ok, hosts)) return;
  if (WithoutPseudoServers(hosts).empty()) {
    frame_.ShowMessage("Auditing already stopped on all file server(s).", "Stop Auditing",
                       MessageIcon::Information);
    return;
  }
  frame_.RunAgentWizard({"Stop Auditing", kOpStopAll, -1, {}, -1});
}

bool CAgentActions::FileServerProperties(const StringArray* row, HostPropertyDialogValues& values) {
  if (!RowOrMessage(row)) return false;
  // Clears what an earlier row left, so that a credentials read that fills nothing cannot show
  // another server's logon.
  values = {};
  values.server = Cell(*row, 0);
  values.domain = Cell(*row, 1);
  values.agentStatus = Cell(*row, 2);
  values.auditStatus = Cell(*row, 3);
  std::string lastUpdate;
  store_.GetHostCredentials(values.server, values.domain, values.user, values.password, lastUpdate);
  int connectionType = 0;
  if (!store_.GetConnectionType(values.server, connectionType)) connectionType = 0;
  // Any stored value but 1 is shown as 0, as is a failed read.
  values.connectionType = connectionType == 1 ? 1 : 0;
  return true;
}

bool CAgentActions::RefreshFileServerStatus(const StringArray* row, FileServerRowUpdate& update) {
  if (!RowOrMessage(row)) return false;
  const std::string host = Cell(*row, 0);
  const std::string domain = Cell(*row, 1);
  std::string user, password, lastUpdate;
  // A filer's row keeps the filer's own logon; the probe reaches its agent
  // system with that system's.
  store_.GetHostCredentials(host, domain, user, password, lastUpdate);
  // The statuses are stored whatever the probe gave. The whole host row is rewritten only after a
  // completed probe whose installed code is not 2, and then with the logon and last update read
  // above, so these survive.
  const AgentProbeTarget target = ProbeTargetFor(store_, host, domain, user, password);
  const AgentProbeOutcome outcome = Probe(target);
  const HostStatusCodes codes = StatusCodesForProbe(outcome.code);
  store_.SetInstalledStatus(host, domain, codes.installed);
  store_.SetAuditStatus(host, domain, codes.audit);
  if (outcome.completed && !host.empty() && codes.installed != 2) {
    store_.UpdateHost(host, domain, codes.installed, codes.audit, user, password, lastUpdate);
  }
  const std::string installed = std::to_string(codes.installed);
  const std::string audit = std::to_string(codes.audit);
  int used = 0;
  // Rule use is looked up only for audit codes other than 0 and 3; for those two, and when the
  // lookup fails, the text is built as for a server without rules.
  if (codes.audit != 0 && codes.audit != 3 && !store_.IsHostUsedByRules(host, used)) used = 0;
  update.probeOk = outcome.completed;
  update.host = host;
  update.texts = {host, domain, AgentStatusText(installed, target.hostType), AuditStatusText(audit, used != 0)};
  update.images = {AgentStatusImage(installed, audit), -1, -1, -1};
  return true;
}

// A stopped run also returns true. A stop set beforehand probes nothing, while one set during a
// probe lets that server finish and be stored.
bool CAgentActions::RefreshAgentStates(const std::atomic<bool>& stop,
                                       const std::function<void(const std::string& host)>& probed) {
  StringArray names, domains, logons, passwords, lastUpdates;
  if (!store_.GetHostsWithCredentials(names, domains, logons, passwords, lastUpdates)) return false;
  // The columns run parallel to the names; a shorter one gives empty text for the servers past its
  // end.
  auto at = [](const StringArray& column, std::size_t i) { return i < column.size() ? column[i] : std::string(); };
  for (std::size_t i = 0; i < names.size() && !stop.load(); ++i) {
    const std::string& host = names[i];
    if (host.empty() || IsAllFileServersName(host)) continue;
    const std::string domain = at(domains, i);
    const AgentProbeOutcome outcome =
        Probe(ProbeTargetFor(store_, host, domain, at(logons, i), at(passwords, i)));
    const HostStatusCodes codes = StatusCodesForProbe(outcome.code);
    store_.SetInstalledStatus(host, domain, codes.installed);
    store_.SetAuditStatus(host, domain, codes.audit);
    if (outcome.completed && !outcome.resolved.empty() && codes.installed != 2) {
      // Unlike the single refresh, this passes the resolved name, hence the test that it is not
      // empty; the two status calls above use the listed name.
      store_.UpdateHost(outcome.resolved, domain, codes.installed, codes.audit, at(logons, i), at(passwords, i),
                        at(lastUpdates, i));
    }
    if (probed) probed(host);
  }
  return true;
}

// The selection tests apply to origins 1 and 2 alone and come before the store is read; any other
// origin goes straight to the query.
AgentUpdateStep DecideAgentUpdate(CSettingDBManagement& store, long origin, bool agentGridHasSelection,
                                  bool overviewGridHasSelectionOrRows) {
  if (origin == 1 && !agentGridHasSelection) return AgentUpdateStep::Nothing;
  if (origin == 2 && !overviewGridHasSelectionOrRows) return AgentUpdateStep::Nothing;
  StringArray hosts, domains;
  // A failed read gives the same answer as no installed agent, without the store's error text that
  // the all-servers actions show.
  if (!store.GetInstalledHosts(hosts, domains) || WithoutPseudoServers(hosts).empty()) {
    return AgentUpdateStep::NoAgentMessage;
  }
  return AgentUpdateStep::RunWizard;
}

}  // namespace console
