/*
 * Decides what must happen to a server's agent before the server is removed. It reads the server's
 * account and type from the store, points a CAgentManagement at the machine that runs the agent,
 * and acts on the probe's code. Only the prompts handed in talk to the user; this code removes no
 * settings itself.
 */
#include "settingsconsole/shell/RemovalProbe.h"

#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentProbeCode.h"
#include "settingsstore/SettingDBManagement.h"

int PrepareFileServerRemoval(CSettingDBManagement& store, const std::string& host, int& removeAnyway,
                             const RemovalPrompts& prompts, IAgentProgressOwner* owner) {
  removeAnyway = 0;
  std::string domain;
  // The domain is read first because the credentials are looked up by host and domain.
  store.GetHostDomain(host, domain);
  std::string user;
  std::string password;
  std::string lastUpdate;
  store.GetHostCredentials(host, domain, user, password, lastUpdate);

  int hostType = -1;
  // An unknown type is treated like an ordinary file server, not as a filer.
  if (!store.GetHostType(host, hostType)) hostType = -1;
  const bool filer = hostType == 1;

  CAgentManagement manager;
  if (filer) {
    // The filer's agent runs on its agent system, reached with that
    // system's account; the filer's own account stays with the manager.
    int storedType = 0;
    int connectionType = 0;
    std::string agentSystem;
    std::string agentUser;
    std::string agentPassword;
    std::string extra;
    store.GetAgentHostInfo(host, storedType, agentSystem, connectionType, agentUser, agentPassword, extra);
    std::string agentDomain = domain;
    const size_t slash = agentUser.find('\\');
    // A domain in the account name wins over the filer's: "CORP\svc" gives "CORP", while "svc" or
    // "\svc" keeps the stored domain. The account name itself is passed on unchanged.
    if (slash != std::string::npos && slash > 0) agentDomain = agentUser.substr(0, slash);
    manager.m_filerName = host;
    manager.m_filerUser = user;
    manager.m_filerPassword = password;
    manager.m_targetKind = 1;
    manager.SetTarget(owner, agentSystem, agentDomain, agentUser, agentPassword);
  } else {
    manager.SetTarget(owner, host, domain, user, password);
  }

  std::string resolved;
  unsigned probed = 0;
  manager.QueryAgentState(resolved, probed, true);
  const int code = static_cast<int>(probed);
  // Either state proves that an agent answered, whether or not it is auditing.
  if (code == kProbeAuditing || code == kProbeStopped) {
    const std::vector<std::string> row = {host, domain, "Installed",
                                          code == kProbeAuditing ? "Auditing Started" : "Auditing Stopped", ""};
    if (prompts.runUninstallWizard) prompts.runUninstallWizard(row);
    return 0;
  }
  if (code == kProbeUnavailable) {
    // Without an askYesNo callback the answer counts as No, so the caller gets 1 with removeAnyway
    // still 0.
    const bool yes =
        prompts.askYesNo && prompts.askYesNo(filer ? kFilerNotAccessibleQuestion : kFileServerNotAccessibleQuestion);
    if (yes) removeAnyway = 1;
    return 1;
  }
  return 0;
}
