/*
 * Collects the names of the configured directory domains and of this host's workgroup, and finds
 * the servers that belong to one of them. GetDomainList empties the shared name list, has
 * EnumNetworkLevel fill it, and shows the stored error text when the workgroup cannot be read.
 * GetComputersInDomain sends a configured domain to a directory search and compares another name
 * with the workgroup. An account the directory has accepted is kept by domain, so a later search
 * of that domain starts with it instead of asking again.
 */
#include "remoteadmin/SelectComputerNetwork.h"

#include <memory>

#include "common/StringListNoCase.h"
#include "platform/directory/DirectoryConnection.h"
#include "platform/directory/DirectoryErrors.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/net/HostInfo.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/SshHost.h"

namespace {

// Case is ignored and the first spelling wins: with "Filer1" in the list, "FILER1" is dropped.
void AppendNew(std::vector<std::string>& list, const std::string& name) {
  if (!name.empty() && !IsStringInArrayNoCase(name, list)) list.push_back(name);
}

}  // namespace

bool CSelectComputerNetwork::ReadWorkgroup(std::string& workgroup) {
  std::unique_ptr<IRemoteHost> self = OpenRemoteHost("localhost");
  const platform::Result r = self->QueryWorkgroup(workgroup);
  if (!r) SetErrorText(r.error());
  return r.ok();
}

// The domains go in before the workgroup is queried, so a failed query still leaves them in the
// names.
bool CSelectComputerNetwork::EnumNetworkLevel() {
  for (const std::string& domain : platform::directory::ConfiguredDomains()) AppendNew(m_names, domain);
  std::string workgroup;
  if (!ReadWorkgroup(workgroup)) return false;
  AppendNew(m_names, workgroup);
  return true;
}

bool CSelectComputerNetwork::GetDomainList(std::vector<std::string>& out) {
  m_names.clear();
  const bool ok = EnumNetworkLevel();
  out = m_names;
  if (!ok) ShowConsoleMessage(m_lastError, "", MessageIcon::kNone, nullptr);
  return ok;
}

bool CSelectComputerNetwork::ComputersOfDirectory(const std::string& domain, std::vector<std::string>& out) {
  using namespace platform::directory;
  DirectoryLogin login{domain, "", "", ""};
  auto known = m_accounts.find(domain);
  if (known != m_accounts.end()) {
    login.user = known->second.user;
    login.password = known->second.password;
  }
  std::unique_ptr<DirectoryConnection> connection;
  platform::Result r = DirectoryConnection::Open(login, connection);
  // Only a refused logon leads to the login request; another failure, such as an unreachable
  // directory, ends the call without asking.
  if (!r && r.code() == kErrLogonFailure) {
    // The console has no directory identity of its own: a directory that
    // turns away anonymous clients (or a stale account) needs one from the
    // person at the console.
    Account account;
    if (!RequestLogin(domain, account.user, account.password)) return false;
    login.user = account.user;
    login.password = account.password;
    r = DirectoryConnection::Open(login, connection);
    // Kept only once the directory has accepted it, so a mistyped password is not used again.
    if (r) m_accounts[domain] = std::move(account);
  }
  if (!r) return false;
  std::vector<DirectoryEntry> computers;
  r = connection->Search(connection->BaseDn(), SearchScope::kSubtree, "(objectClass=computer)", {"cn"}, computers);
  for (const DirectoryEntry& computer : computers) {
    const std::string name = computer.First("cn");
    if (!name.empty()) out.push_back(name);
  }
  return r.ok();
}

bool CSelectComputerNetwork::GetComputersInDomain(const std::string& domain, std::vector<std::string>& out) {
  platform::directory::DomainSettings settings;
  // The configured spelling is passed on, not the caller's, because the accounts are looked up by
  // it.
  if (platform::directory::ReadDomainSettings(domain, settings)) return ComputersOfDirectory(settings.domain, out);

  std::string workgroup;
  if (!ReadWorkgroup(workgroup) || !EqualsNoCase(workgroup, domain)) return false;
  // Duplicates are dropped among these servers only; names already in `out` are not compared. This
  // host may also have an entry of its own.
  std::vector<std::string> servers;
  AppendNew(servers, platform::net::ShortHostName());
  for (const std::string& host : platform::registry::ListSubkeys(kRemoteHostsKey)) AppendNew(servers, host);
  out.insert(out.end(), servers.begin(), servers.end());
  return true;
}
