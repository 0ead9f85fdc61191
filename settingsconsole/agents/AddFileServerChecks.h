#pragma once
// What the add-file-server pages decide on Next, without widgets: the input
// checks, the domain clean-up, reachability, the account test, the domain
// membership and ADMIN$ write test of a Windows file server, and the refusal
// of a server the settings database already lists. The network steps are
// hooks so tests can stand in for a host; the defaults reach the host
// through the remote-administration layer (this machine locally, others
// over SSH; a NetApp filer through its ONTAPI logon).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CSettingDBManagement;

namespace addserver {

inline constexpr const char* kCaption = "Add File Server";
inline constexpr const char* kEnterServerText = "Please enter File Server Name/IP and click Next to continue.";
inline constexpr const char* kEnterDomainText = "Please enter Domain/Workgroup name and click Next to continue.";
inline constexpr const char* kEnterUserText = "Please enter the user name and click Next to continue.";
inline constexpr const char* kFilerUserFormatText = "Please enter user name in \"NetAppFiler\\UserName\" format.";
inline constexpr const char* kUnavailableText = "The file server is unavailable or access denied.";
inline constexpr const char* kNotMemberText = "The file server is not a member of given Domain or Workgroup.";
inline constexpr const char* kFilerNote = "Note: Enter User Name in \"NetAppFiler\\UserName\" format.";
inline constexpr const char* kWindowsNote = "Note: Enter user name in \"Domain\\UserName\" format.";

// Keeps the domain's first label: a leading "www." goes, then the text is
// cut before its first "." when that dot is not its first character.
std::string CleanDomain(const std::string& domain);

// "Failed to reach "<server>"" for an address, with a final "." for a name.
std::string UnreachableText(const std::string& server, bool isAddress);

// "File server "a""b" already exists." for the stored names equal (ignoring
// case) to the server or its resolved form; empty when none is.
std::string DuplicateText(const std::string& server, const std::string& resolved,
                          const std::vector<std::string>& storedNames);

// The caption of the Windows page's current-user radio.
std::string CurrentUserCaption(const std::string& userDomain, const std::string& userName);

struct Network {
  // filer: the host is a filer, reached on its ONTAPI port rather than SSH.
  std::function<bool(const std::string& host, bool filer)> ping;
  // The other form of a name or an address (CTovikADManagement::ResolveHostName).
  std::function<std::string(const std::string& host)> resolve;
  std::function<void(const std::string& host)> cancelConnections;
  // The account test (ConnectFileServer); error "Error: %d %s" on failure.
  std::function<bool(const std::string& server, const std::string& resolved, const std::string& user,
                     const std::string& password, bool filer, std::string& error)>
      connect;
  // CheckDomainMembership: text = the server's domain or workgroup or the
  // failure; status = the failure code, 0 for another domain.
  std::function<bool(const std::string& server, const std::string& domain, std::string& text, int& status)>
      domainMembership;
  std::function<bool(const std::string& host, const std::string& user, const std::string& password,
                     std::string& error)>
      adminShareWrite;
  std::function<void(std::chrono::milliseconds)> pause;
};
Network DefaultNetwork();

struct Input {
  std::string server, domain, user, password;
  bool filer = false;           // the NetApp filer page
  bool followingUser = false;   // Windows page: "The following user" chosen
  int hostType = 0;             // the sheet's m_nHostType
  int operation = 119;          // the sheet's m_nOperation
};

struct Decision {
  bool accepted = false;
  std::string message;  // shown when not accepted (caption kCaption)
  bool errorIcon = false;
  // After trimming and the domain clean-up; what the page lists take.
  std::string server, domain, user, password;
  bool sheetListsReplaced = false;  // the sheet's m_arrHosts/m_arrDomains = [server]/[domain]
  int operation = 119;              // the sheet's code afterwards
};

// OnWizardNext of both pages. lastNames/lastDomains: the page lists of the
// previous accepted Next.
Decision DecideNext(const Input& input, const std::vector<std::string>& lastNames,
                    const std::vector<std::string>& lastDomains, CSettingDBManagement* store, const Network& net);

}  // namespace addserver
