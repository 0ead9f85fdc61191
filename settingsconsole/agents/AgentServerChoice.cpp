/*
 * Picks the servers, texts and account rows for an agent operation, mostly by switching on its
 * numeric code. ReadChoosableServers fills a pair of host and domain lists from the store,
 * AddTickedServer builds such a pair without duplicates, BuildCredentialRows turns a pair into
 * grid rows with stored accounts, and CollectCredentials splits the rows into four lists. Hosts
 * and domains are matched by index, so both lists must change together.
 */
#include "settingsconsole/agents/AgentServerChoice.h"

#include <QString>

#include "remoteadmin/AgentWizardOperation.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

ServerChoiceTexts ServerChoiceTextsFor(int operation) {
  switch (operation) {
    case kOpInstallAll:
      // The install page's own caption is spelt this way; its cancel question is not.
      return {"Insall Agent", "File Server(s)", "Install Agent"};
    case kOpUninstallAll:
      return {"Uninstall Agent", "File Server(s)", "Uninstall Agent"};
    case kOpStartAll:
      return {"Start Auditing", "File Server Group with Hosts", "Start Auditing"};
    case kOpStopAll:
      return {"Stop Auditing", "File Server(s)", "Stop Auditing"};
    default:
      return {};
  }
}

// The code selects one store query, whose rows are then filtered. The lists are emptied first, so
// nothing from an earlier call survives, whichever way this one ends.
bool ReadChoosableServers(CSettingDBManagement& store, int operation, ServerList& hosts, ServerList& domains) {
  hosts.clear();
  domains.clear();
  bool ok = false;
  switch (operation) {
    case kOpInstallAll:
      ok = store.GetNotInstalledHosts(hosts, domains);
      break;
    case kOpUninstallAll:
      ok = store.GetAgentReachableHosts(hosts, domains);
      break;
    case kOpStartAll:
      ok = store.GetStoppedHosts(hosts, domains);
      break;
    case kOpStopAll:
      ok = store.GetAuditedHosts(hosts, domains);
      break;
    default:
      break;
  }
  // A length mismatch counts as a failed read, because the loop below indexes both lists with the
  // same i.
  if (!ok || hosts.size() != domains.size()) {
    hosts.clear();
    domains.clear();
    return false;
  }
  // The store's rows that stand for every file server (rule targets) are
  // no machine an agent could be installed on.
  ServerList keptHosts, keptDomains;
  // Host and domain are kept or dropped as a pair; removing a host alone would shift later domains
  // onto the wrong servers.
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (IsAllFileServersName(hosts[i])) continue;
    keptHosts.push_back(hosts[i]);
    keptDomains.push_back(domains[i]);
  }
  hosts = std::move(keptHosts);
  domains = std::move(keptDomains);
  return true;
}

void AddTickedServer(ServerList& hosts, ServerList& domains, const std::string& host, const std::string& domain) {
  const QString name = QString::fromStdString(host);
  for (size_t i = 0; i < hosts.size(); ++i) {
    // Only the name ignores case: FS1 and fs1 in CORP are one entry, but CORP and corp as domains
    // make two.
    if (QString::fromStdString(hosts[i]).compare(name, Qt::CaseInsensitive) == 0 && domains[i] == domain) return;
  }
  hosts.push_back(host);
  domains.push_back(domain);
}

bool OperationTakesCredentials(int operation) {
  switch (operation) {
    case kOpInstallAll:
    case kOpUninstallAll:
    case kOpInstallSelected:
    case kOpUninstallSelected:
    case kOpUninstallMovedFiler:
    case kOpInstallMovedFiler:
      return true;
    default:
      return false;
  }
}

std::vector<std::pair<std::string, int>> CredentialColumns(int operation) {
  // The account columns appear for the same codes whose accounts CollectCredentials passes on,
  // since both ask OperationTakesCredentials.
  if (OperationTakesCredentials(operation)) {
    return {{"File Server Name", 100}, {"Domain Name", 100}, {"User Name", 102}, {"Password", 105}};
  }
  return {{"File Server Name", 150}, {"Domain Name", 150}};
}

std::string CredentialNote(int hostType) {
  switch (hostType) {
    case 1:
      return "Note: Enter user name in \"NetAppFiler\\UserName\" format.";
    case 0:
      return "Note: Enter user name in \"Domain\\UserName\" format.";
    case 5:
      return "Note: For WINDOWS :- Enter user name in \"Domain\\UserName\" format.\n"
             "For NETAPP :- Enter user name in \"NetAppFiler\\UserName\" format.";
    default:
      return {};
  }
}

std::string CredentialTitle(int operation) {
  switch (operation) {
    case kOpUninstallAll:
    case kOpUninstallSelected:
      return "Agent will be uninstalled from following File Server(s).";
    case kOpStartAll:
    case kOpStartSelected:
      return "Audit will be start for following File server(s).";
    case kOpStopAll:
    case kOpStopSelected:
      return "Audit will be stopped for following File server(s).";
    case kOpInstallAll:
    case kOpInstallSelected:
      return "Enter login name and password for file server(s) to install agent.";
    // The two moved-filer codes and kOpAddFileServer have no title and end here.
    default:
      return {};
  }
}

std::string CredentialCancelCaption(int operation) {
  switch (operation) {
    case kOpUninstallAll:
    case kOpUninstallSelected:
    case kOpUninstallMovedFiler:
      return "Uninstall Agent";
    case kOpStartAll:
    case kOpStartSelected:
      return "Start Auditing";
    case kOpStopAll:
    case kOpStopSelected:
      return "Stop Auditing";
    case kOpAddFileServer:
      return "Add File Server";
    case kOpInstallAll:
    case kOpInstallSelected:
    case kOpInstallMovedFiler:
      return "Install Agent";
    default:
      return {};
  }
}

namespace {
CredentialRow StoredRow(CSettingDBManagement& store, const std::string& host, const std::string& domain) {
  CredentialRow row{host, domain, {}, {}};
  std::string lastUpdate;
  // A failed lookup must not leave half an account in the row, so both cells are cleared.
  if (!store.GetHostCredentials(host, domain, row.user, row.password, lastUpdate)) {
    row.user.clear();
    row.password.clear();
  }
  return row;
}
}  // namespace

std::vector<CredentialRow> BuildCredentialRows(CSettingDBManagement& store, int operation,
                                               const std::vector<std::string>& selectedRow,
                                               const ServerList& hosts, const ServerList& domains,
                                               const ServerList& retryUsers) {
  std::vector<CredentialRow> rows;
  // This range test relies on the selected-row codes being consecutive numbers, from
  // kOpInstallSelected to kOpStopSelected.
  if (operation >= kOpInstallSelected && operation <= kOpStopSelected) {
    // Without both a server and a domain in the selected row the grid stays empty.
    if (selectedRow.size() >= 2) rows.push_back(StoredRow(store, selectedRow[0], selectedRow[1]));
    return rows;
  }
  const bool retry = operation == kOpUninstallMovedFiler || operation == kOpInstallMovedFiler;
  for (size_t i = 0; i < hosts.size(); ++i) {
    // A domain list that is too short gives an empty domain instead of a read past its end.
    CredentialRow row = StoredRow(store, hosts[i], i < domains.size() ? domains[i] : std::string());
    // The retry name replaces the stored one, but the password stays the stored one; servers
    // beyond the end of retryUsers keep their stored name.
    if (retry && i < retryUsers.size()) row.user = retryUsers[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

CredentialLists CollectCredentials(int operation, const std::vector<CredentialRow>& rows) {
  CredentialLists lists;
  const bool account = OperationTakesCredentials(operation);
  for (const CredentialRow& row : rows) {
    lists.hosts.push_back(row.host);
    lists.domains.push_back(row.domain);
    // Empty strings are pushed rather than skipped, so the four lists keep equal lengths and index
    // i is the same server in each.
    lists.users.push_back(account ? row.user : std::string());
    lists.passwords.push_back(account ? row.password : std::string());
  }
  return lists;
}
