// File servers (HostsList), their states and credentials, and the agent host
// information (AgentHostsInfo).
#include "common/PasswordScramble.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"

using settingsstore_detail::Lock;
using settingsstore_detail::ToInt;

namespace {

// HostsList columns in table order.
enum HostColumn { kHostName, kDomain, kInstalled, kAudit, kLogon, kPassword, kLastUpdate, kHostColumns };

}  // namespace

// ----------------------------------------------------------------- HostsList

bool CSettingDBManagement::GetAllHosts(StringArray& names, StringArray& domains, StringArray& installed,
                                       StringArray& audit, StringArray& logonNames, StringArray& passwords,
                                       StringArray& lastUpdates) {
  // Lists the hosts as parallel lists, one index per host. The passwords list should come in
  // empty: it is appended to, while the other six are replaced, and leftovers would shift its
  // indexes.
  Lock lock(m_mutex);
  // kHostColumns is the last enumerator and so the column count, 7. "Select *" is read by
  // position, so a change to the table's column order needs the same change in HostColumn.
  StringArray read[kHostColumns];
  // A failed read must not pass for a table without hosts.
  const bool ok = ReadColumns("Select * From HostsList", read);
  if (!ok) SetDbError();
  names = std::move(read[kHostName]);
  domains = std::move(read[kDomain]);
  installed = std::move(read[kInstalled]);
  audit = std::move(read[kAudit]);
  logonNames = std::move(read[kLogon]);
  lastUpdates = std::move(read[kLastUpdate]);
  // Stored passwords are scrambled, so this list is converted entry by entry and not moved like
  // the others.
  for (const std::string& scrambled : read[kPassword]) passwords.push_back(UnscrambleStoredPassword(scrambled));
  return ok;
}

bool CSettingDBManagement::GetAllHostsOrDefault(StringArray& names, StringArray& domains, StringArray& installed,
                                                StringArray& audit, StringArray& logonNames, StringArray& passwords,
                                                StringArray& lastUpdates) {
  // GetAllHosts takes the same lock again on this thread, so the mutex has to be one that allows
  // re-entry.
  Lock lock(m_mutex);
  GetAllHosts(names, domains, installed, audit, logonNames, passwords, lastUpdates);
  // With no names, five lists get one default entry while names and domains get none. False covers
  // both an empty table and a failed read that gave no names; a caller that must tell them apart
  // should use GetAllHosts.
  if (!names.empty()) return true;
  installed.push_back("0");
  audit.push_back("0");
  logonNames.push_back("");
  passwords.push_back("");
  lastUpdates.push_back("");
  return false;
}

// An empty list returns false before a transaction is opened.
bool CSettingDBManagement::AddHosts(const StringArray& names, const StringArray& domains) {
  Lock lock(m_mutex);
  if (names.empty()) return false;
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // All hosts go in or none: a host left out must not pass for added.
  bool ok = true;
  // The loop ends at the first failed insert, and Finish is then told that the whole batch failed.
  for (size_t i = 0; ok && i < names.size(); ++i) {
    // Domains may be shorter than names: with three names and one domain, the second and third
    // host get an empty domain.
    const std::string domain = i < domains.size() ? domains[i] : std::string();
    // Both statuses start at 0, so a new host turns up in GetNotInstalledHosts until
    // SetInstalledStatus or UpdateHost changes it.
    ok = Exec("INSERT INTO HostsList VALUES (?, ?, 0, 0, '', '', '')", {names[i], domain});
  }
  return tx.Finish(ok);
}

// Searches by host name alone; if several rows share the name, the first one returned is used. The
// domain stays unchanged when no row is found, and the result is still true.
bool CSettingDBManagement::GetHostDomain(const std::string& host, std::string& domain) {
  Lock lock(m_mutex);
  StringArray read[1];
  // Doamain_Name is the spelling used throughout the statements in these methods, and it has to
  // match the table's column.
  const bool ok = ReadColumns("Select Doamain_Name From HostsList WHERE Host_Name = ?", read, {host});
  if (ok && !read[0].empty()) domain = read[0].front();
  return ok;
}

// Rows are added behind what the lists already hold, so they should have equal lengths on entry
// for the indexes to line up.
bool CSettingDBManagement::GetHostsWithCredentials(StringArray& names, StringArray& domains, StringArray& logonNames,
                                                   StringArray& passwords, StringArray& lastUpdates) {
  Lock lock(m_mutex);
  StringArray read[5];
  const bool ok =
      ReadColumns("Select Host_Name,Doamain_Name,Logon_Name,LogOn_Password,Last_Update FROM HostsList;", read);
  // Returns false for a failed read and true for an empty table; the caller's lists stay as they
  // were in both cases.
  if (!ok || read[0].empty()) return ok;
  names.insert(names.end(), read[0].begin(), read[0].end());
  domains.insert(domains.end(), read[1].begin(), read[1].end());
  logonNames.insert(logonNames.end(), read[2].begin(), read[2].end());
  for (const std::string& scrambled : read[3]) passwords.push_back(UnscrambleStoredPassword(scrambled));
  lastUpdates.insert(lastUpdates.end(), read[4].begin(), read[4].end());
  return true;
}

// The domain is not part of the match, so hosts of the same name in different domains go together.
// The host's row in AgentHostsInfo is not touched; DeleteAgentHostInfo removes that one.
bool CSettingDBManagement::DeleteHost(const std::string& host) {
  Lock lock(m_mutex);
  if (Exec("DELETE FROM HostsList WHERE Host_Name = ?", {host})) return true;
  SetError(kReadErrorText);
  return false;
}

// ------------------------------------------------------ states and selections

bool CSettingDBManagement::SelectHosts(const std::string& sql, StringArray& hosts, StringArray& domains,
                                       bool dbErrorText) {
  // Common body of the status lists below. The SQL must select the host name first and the domain
  // second, because they are taken by position. On failure dbErrorText picks between SetDbError
  // and the fixed read error text; the lists are replaced either way.
  Lock lock(m_mutex);
  StringArray read[2];
  const bool ok = ReadColumns(sql, read);
  hosts = std::move(read[0]);
  domains = std::move(read[1]);
  if (!ok) {
    if (dbErrorText) SetDbError();
    else SetError(kReadErrorText);
  }
  return ok;
}

// Takes status 1 alone; hosts with status 3 or 7 appear in GetAgentReachableHosts but not here.
bool CSettingDBManagement::GetInstalledHosts(StringArray& hosts, StringArray& domains) {
  return SelectHosts("Select Host_Name,Doamain_Name FROM HostsList WHERE Installed_Status=1", hosts, domains, false);
}

// A wider choice than GetInstalledHosts: status 1, 3 or 7. It is also the one list that reports a
// failure through SetDbError.
bool CSettingDBManagement::GetAgentReachableHosts(StringArray& hosts, StringArray& domains) {
  return SelectHosts(
      "Select Host_Name,Doamain_Name FROM HostsList WHERE Installed_Status = 1 OR Installed_Status = 3 OR "
      "Installed_Status = 7",
      hosts, domains, true);
}

// Together with GetAuditedHosts this divides the hosts of status 1 by Audit_Status, 0 here and 1
// there. A host with another audit value is in neither list.
bool CSettingDBManagement::GetStoppedHosts(StringArray& hosts, StringArray& domains) {
  return SelectHosts("Select Host_Name,Doamain_Name FROM HostsList WHERE Installed_Status=1 AND Audit_Status=0", hosts,
                     domains, false);
}

// The installed status is tested too, so a host with Audit_Status 1 but Installed_Status 3 is left
// out.
bool CSettingDBManagement::GetAuditedHosts(StringArray& hosts, StringArray& domains) {
  return SelectHosts("Select Host_Name,Doamain_Name FROM HostsList WHERE Installed_Status=1 AND Audit_Status=1", hosts,
                     domains, false);
}

// Status 0, 2 and 4 share no value with GetAgentReachableHosts, so a host is never in both lists.
// A status such as 5 would be in neither.
bool CSettingDBManagement::GetNotInstalledHosts(StringArray& hosts, StringArray& domains) {
  return SelectHosts(
      "Select Host_Name,Doamain_Name FROM HostsList WHERE Installed_Status=0 OR Installed_Status=2 OR "
      "Installed_Status=4",
      hosts, domains, false);
}

// The output is set to 0 or 1 even when the read fails, so check the return value before taking 0
// to mean that there are no installed hosts.
bool CSettingDBManagement::HasInstalledHosts(int& any) {
  Lock lock(m_mutex);
  StringArray read[1];
  const bool ok = ReadColumns("Select Host_Name FROM HostsList WHERE Installed_Status=1", read);
  any = read[0].empty() ? 0 : 1;
  if (!ok) SetError(kReadErrorText);
  return ok;
}

// Host and domain must both match the row. The status is stored as given, without a range check,
// and decides which of the lists above show the host.
bool CSettingDBManagement::SetInstalledStatus(const std::string& host, const std::string& domain, int status) {
  Lock lock(m_mutex);
  if (Exec("UPDATE HostsList SET Installed_Status = ? WHERE Host_Name = ? AND Doamain_Name = ?",
           {status, host, domain}))
    return true;
  SetError(kReadErrorText);
  return false;
}

// For a host with installed status 1, writing 0 or 1 moves it between GetStoppedHosts and
// GetAuditedHosts.
bool CSettingDBManagement::SetAuditStatus(const std::string& host, const std::string& domain, int status) {
  Lock lock(m_mutex);
  if (Exec("UPDATE HostsList SET Audit_Status = ? WHERE Host_Name = ? AND Doamain_Name = ?", {status, host, domain}))
    return true;
  SetError(kReadErrorText);
  return false;
}

// Overwrites all columns except the host and domain that find the row. An empty password or logon
// name is written too and does not mean "keep the old one"; use the narrower setters below to
// change a part.
bool CSettingDBManagement::UpdateHost(const std::string& host, const std::string& domain, int installedStatus,
                                      int auditStatus, const std::string& logonName, const std::string& password,
                                      const std::string& lastUpdate) {
  Lock lock(m_mutex);
  std::string scrambled, error;
  // A password that cannot be scrambled stops the update before any column is changed.
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) {
    SetError(error);
    return false;
  }
  if (Exec("UPDATE HostsList SET Installed_Status = ?, Audit_Status = ?, Logon_Name = ?, Logon_Password = ?, "
           "Last_Update = ? WHERE Host_Name = ? AND Doamain_Name = ?",
           {installedStatus, auditStatus, logonName, scrambled, lastUpdate, host, domain}))
    return true;
  SetError(kReadErrorText);
  return false;
}

// Leaves both statuses and the last update alone, so it can be used without reading the row first.
bool CSettingDBManagement::SetHostCredentials(const std::string& host, const std::string& domain,
                                              const std::string& logonName, const std::string& password) {
  Lock lock(m_mutex);
  std::string scrambled, error;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) {
    SetError(error);
    return false;
  }
  if (Exec("UPDATE HostsList SET Logon_Name = ?, Logon_Password = ? WHERE Host_Name = ? AND Doamain_Name = ?",
           {logonName, scrambled, host, domain}))
    return true;
  SetError(kReadErrorText);
  return false;
}

// The time is kept as the text the caller gives; its format is not checked here.
bool CSettingDBManagement::SetHostLastUpdate(const std::string& host, const std::string& domain,
                                             const std::string& lastUpdate) {
  Lock lock(m_mutex);
  if (Exec("UPDATE HostsList SET Last_Update = ? WHERE Host_Name = ? AND Doamain_Name = ?", {lastUpdate, host, domain}))
    return true;
  SetError(kReadErrorText);
  return false;
}

// Returns true with the outputs unchanged when no row matches host and domain, so an unknown host
// looks like a successful read.
bool CSettingDBManagement::GetHostCredentials(const std::string& host, const std::string& domain,
                                              std::string& logonName, std::string& password,
                                              std::string& lastUpdate) {
  Lock lock(m_mutex);
  StringArray read[3];
  if (!ReadColumns("SELECT Logon_Name, Logon_Password, Last_Update FROM HostsList WHERE Host_Name = ? AND "
                   "Doamain_Name = ?",
                   read, {host, domain})) {
    SetError(kReadErrorText);
    return false;
  }
  // Testing the first list covers all three, as a row gives one entry in each column.
  if (!read[0].empty()) {
    logonName = read[0].front();
    password = UnscrambleStoredPassword(read[1].front());
    lastUpdate = read[2].front();
  }
  return true;
}

// Finds the host without knowing its domain and gives the domain back. With the same name in
// several domains the first row is taken, and the query sets no order. Mind the parameters:
// lastUpdate comes before password here but after it in GetHostCredentials, and a mix-up would
// still compile because both are strings.
bool CSettingDBManagement::GetHostCredentialsByName(const std::string& host, std::string& domain,
                                                    std::string& logonName, std::string& lastUpdate,
                                                    std::string& password) {
  Lock lock(m_mutex);
  StringArray read[4];
  if (!ReadColumns("SELECT Doamain_Name, Logon_Name, Logon_Password, Last_Update FROM HostsList WHERE Host_Name = ?",
                   read, {host})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    domain = read[0].front();
    logonName = read[1].front();
    password = UnscrambleStoredPassword(read[2].front());
    lastUpdate = read[3].front();
  }
  return true;
}

std::string CSettingDBManagement::ResolveHostName(const std::string& nameOrAddress) {
  // The resolver may wait on the network: the store stays free meanwhile.
  const std::string resolved = m_directory.ResolveHostName(nameOrAddress);
  // An empty name means failure. The lock is taken now because the error text is shared with the
  // other methods.
  if (resolved.empty()) {
    Lock lock(m_mutex);
    SetError(m_directory.GetLastErrorText());
  }
  return resolved;
}

// ----------------------------------------------------------- AgentHostsInfo

bool CSettingDBManagement::SaveAgentHostInfo(const std::string& host, int hostType, const std::string& agentName,
                                             int connectionType, const std::string& userName,
                                             const std::string& password, const std::string& extra) {
  // Replaces the host's row as a whole: the password is scrambled first, then delete and insert
  // run in one transaction. A failed insert therefore does not leave the host without its earlier
  // row.
  Lock lock(m_mutex);
  std::string scrambled, error;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) {
    SetError(error);
    return false;
  }
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // An old row that stays would stand beside the new one.
  if (IsRecordExistInTable("AgentHostsInfo", "Host_Name", host) &&
      !Exec("DELETE FROM AgentHostsInfo WHERE Host_Name = ?", {host})) {
    SetError(kReadErrorText);
    return tx.Finish(false);
  }
  // The order of the seven values is the table's column order, which GetAgentHostInfo relies on
  // when it reads by position.
  const bool ok = Exec("INSERT INTO AgentHostsInfo VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {host, hostType, agentName, connectionType, userName, scrambled, extra});
  if (!ok) SetError(kReadErrorText);
  return tx.Finish(ok);
}

// Touches AgentHostsInfo alone; the host stays in HostsList until DeleteHost is called.
bool CSettingDBManagement::DeleteAgentHostInfo(const std::string& host) {
  Lock lock(m_mutex);
  if (Exec("DELETE FROM AgentHostsInfo WHERE Host_Name = ?", {host})) return true;
  SetError(kReadErrorText);
  return false;
}

// Gives back what SaveAgentHostInfo stored, with the password unscrambled. An unknown host returns
// true and leaves the outputs alone.
bool CSettingDBManagement::GetAgentHostInfo(const std::string& host, int& hostType, std::string& agentName,
                                            int& connectionType, std::string& userName, std::string& password,
                                            std::string& extra) {
  Lock lock(m_mutex);
  StringArray read[7];
  if (!ReadColumns("SELECT * FROM AgentHostsInfo WHERE Host_Name = ?", read, {host})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    // Slot 0 holds the host name, which the caller already has, so the outputs start at slot 1.
    hostType = ToInt(read[1].front());
    agentName = read[2].front();
    connectionType = ToInt(read[3].front());
    userName = read[4].front();
    password = UnscrambleStoredPassword(read[5].front());
    extra = read[6].front();
  }
  return true;
}

// Changes an existing row and does not create one; a host without a row needs SaveAgentHostInfo
// first. Host type and connection type are kept.
bool CSettingDBManagement::SetAgentCredentials(const std::string& host, const std::string& agentName,
                                               const std::string& userName, const std::string& password) {
  Lock lock(m_mutex);
  std::string scrambled, error;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) {
    SetError(error);
    return false;
  }
  // The values follow the placeholders and not the parameter list: user name, password, agent
  // name, then host. All are strings, so a wrong order would not be caught by the compiler.
  if (Exec("UPDATE AgentHostsInfo SET UserName = ?, AgentPwd = ?, AgentName = ? WHERE Host_Name = ?",
           {userName, scrambled, agentName, host}))
    return true;
  SetError(kReadErrorText);
  return false;
}

// Lets the connection type change without the password being scrambled and stored again.
bool CSettingDBManagement::SetConnectionType(const std::string& host, int connectionType) {
  Lock lock(m_mutex);
  if (Exec("UPDATE AgentHostsInfo SET ConnectionType = ? WHERE Host_Name = ?", {connectionType, host})) return true;
  SetError(kReadErrorText);
  return false;
}

// Set hostType to a default before the call: it is written only when the host has a row.
bool CSettingDBManagement::GetHostType(const std::string& host, int& hostType) {
  Lock lock(m_mutex);
  StringArray read[1];
  if (!ReadColumns("SELECT HostType FROM AgentHostsInfo WHERE Host_Name = ?", read, {host})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) hostType = ToInt(read[0].front());
  return true;
}

// As with GetHostType, the output keeps the caller's value for a host without a row, and false is
// kept for a failed read.
bool CSettingDBManagement::GetConnectionType(const std::string& host, int& connectionType) {
  Lock lock(m_mutex);
  StringArray read[1];
  if (!ReadColumns("SELECT ConnectionType FROM AgentHostsInfo WHERE Host_Name = ?", read, {host})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) connectionType = ToInt(read[0].front());
  return true;
}
