#pragma once
// CTovikADManagement: the questions the consoles, the database wizard and the
// central server ask about other computers and about the directory: the name
// of an address and the address of a name, the accounts of a server, and the
// users, groups and computers an administrator picks in the directory.
//
// Instances are cheap: make one per use or hold one as a member. Each keeps
// the text of its last failure; nothing clears it, so a successful call
// leaves an earlier failure's text in place. One object may serve several
// threads (the resolver calls); the pickers run on the console's GUI thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct DirectoryPickerResult;
namespace platform::directory {
struct DirectoryLogin;
}

// A member of a group as the directory describes it.
struct DirectoryGroupMember {
  std::string objectClass;  // its most specific class
  std::string cn;
};

class CTovikADManagement {
 public:
  CTovikADManagement() = default;
  virtual ~CTovikADManagement() = default;
  CTovikADManagement(const CTovikADManagement&) = delete;
  CTovikADManagement& operator=(const CTovikADManagement&) = delete;

  // ---- names and addresses ----
  // For a dotted IPv4 address, the host name the resolver gives for it, cut
  // before its first "."; for any other text, the first IPv4 address of the
  // name as dotted text. Empty, with the last error text set, when the text
  // cannot be resolved. The text is narrowed first (ToNarrowText).
  std::string ResolveHostName(const std::string& nameOrAddress);
  // The resolver's host name of the address, not cut; empty on failure.
  std::string AddressToHostName(const std::string& address);
  // The first IPv4 address of the name (blanks around it removed); empty on
  // failure.
  std::string HostNameToAddress(const std::string& name);
  // Four dot-separated decimal numbers each below 256; anything after the
  // fourth number is not looked at ("1.2.3.4 x" is an address).
  static bool IsIpAddressText(const std::string& text);
  // The text of a resolver failure numbered as the socket layer numbers it
  // ("Err:11001. Authoritative answer file server not found.").
  static std::string SocketErrorText(int socketError);
  // Each UTF-16 unit of the text cut to its low byte (no code-page
  // conversion), as host names go to the resolver.
  static std::string ToNarrowText(const std::string& text);

  // The last resolver or directory error; empty when none was recorded.
  std::string GetLastErrorText() const;
  void SetErrorText(const std::string& text);

  // ---- accounts of a server ----
  // Appends the user accounts of the server (this machine or a remote host)
  // to `users`; 0 on success, else the failure's number (53 unreachable,
  // 5 denied, ...) with the last error text set.
  int EnumServerUsers(const std::string& server, std::vector<std::string>& users);

  // ---- directory object picker ----
  // Each shows the console's object picker (DirectoryDialogHook.h) over
  // `owner` and appends what was chosen to the lists (never cleared): names
  // of users and computers, and the members of chosen groups; paths of the
  // chosen objects. Without a picker, or when it is cancelled, nothing is
  // added.
  void BrowseUser(std::vector<std::string>& names, std::vector<std::string>& paths, void* owner);
  void BrowseUsersAndGroups(std::vector<std::string>& names, std::vector<std::string>& paths, void* owner);
  // True when a selection was read.
  bool BrowseComputers(std::vector<std::string>& names, std::vector<std::string>& paths, void* owner);

  // Reads a picker's answer into the lists, each row by its own class:
  // a computer adds its name and path; a group the names of its user
  // members and its own path; anything else (a user) the part of its
  // principal name before "@" (its name when it has none) and its path.
  // Names already in `names` (ignoring case) add nothing. 0 (S_OK), or
  // E_INVALIDARG (0x80070057) without an answer.
  int32_t ReadPickerSelection(std::vector<std::string>& names, const DirectoryPickerResult* selection,
                              std::vector<std::string>& paths);
  // Appends the common names of the group's user members (path
  // "LDAP://server/DN"), read as `login` says (its domain's entry, its
  // account or anonymous). Any failure ends the call quietly.
  void AddGroupMembers(const std::string& groupPath, std::vector<std::string>& names,
                       const platform::directory::DirectoryLogin& login);
  // Appends the cn of every member whose class is exactly "user" or
  // "inetOrgPerson", without a duplicate check; other members (computers,
  // nested groups) are skipped.
  void CollectMemberNames(const std::vector<DirectoryGroupMember>& members, std::vector<std::string>& names);

 private:
  mutable std::mutex m_mutex;
  std::string m_lastError;
};

// The LDAP filters the pickers hand to the object picker.
inline constexpr const char* kPickerUserFilter = "(&(objectClass=user)(!(objectClass=computer)))";
inline constexpr const char* kPickerGroupFilter = "(objectClass=group)";
inline constexpr const char* kPickerComputerFilter = "(objectClass=computer)";
