#pragma once
// CSelectComputerNetwork: the domains and workgroups of the network and the
// servers of one of them, for the console's host trees, the directory object
// picker and the container browser. The console's main frame holds one for
// as long as it runs.
//
// The network is what this console can administer:
//  - domains: every directory domain configured under
//    SOFTWARE\Varnel\Meltrix\Directory (platform/directory), and this host's
//    workgroup;
//  - the servers of a directory domain: the computer objects of its
//    directory (their cn); read anonymously, and when the directory refuses
//    anonymous searches with the account the console's login request gives
//    for the domain (kept for this object's life);
//  - the servers of this host's workgroup: this host and the hosts with an
//    entry under SOFTWARE\Varnel\Meltrix\RemoteHosts.
#include <map>
#include <string>
#include <vector>

class CSelectComputerNetwork {
 public:
  CSelectComputerNetwork() = default;
  virtual ~CSelectComputerNetwork() = default;
  CSelectComputerNetwork(const CSelectComputerNetwork&) = delete;
  CSelectComputerNetwork& operator=(const CSelectComputerNetwork&) = delete;

  // Empties the names, finds the domains and workgroups, and replaces `out`
  // with a copy of them. On failure shows the error text in a message box
  // (ConsoleHooks.h) and returns false; what was found stays.
  bool GetDomainList(std::vector<std::string>& out);
  // Appends the server names (no leading "\\") of the domain or workgroup.
  // False for a name that is neither, or when its directory cannot be read
  // (the names read before the failure stay); nothing is shown.
  bool GetComputersInDomain(const std::string& domain, std::vector<std::string>& out);
  // Appends the domains and workgroups to the names; false with the error
  // text set when this host's workgroup cannot be read.
  bool EnumNetworkLevel();

  void SetErrorText(const std::string& text) { m_lastError = text; }
  const std::string& GetErrorText() const { return m_lastError; }
  const std::vector<std::string>& GetNames() const { return m_names; }

 private:
  bool ReadWorkgroup(std::string& workgroup);
  bool ComputersOfDirectory(const std::string& domain, std::vector<std::string>& out);

  struct Account {
    std::string user;
    std::string password;
  };
  std::vector<std::string> m_names;
  std::string m_lastError;
  std::map<std::string, Account> m_accounts;  // by domain as configured
};
