#pragma once
// The directory dialogs the console shows for the remote-administration
// classes: the object picker (users, groups, computers of a domain's
// directory) and the container dialog (the users below chosen containers).
// The console sets one implementation for the process; unset, every dialog
// counts as failed and nothing is picked.
#include <memory>
#include <string>
#include <vector>

// What the object picker is to offer.
struct DirectoryPickerRequest {
  std::vector<std::string> classes;  // object classes offered: "user", "group", "computer"
  std::string filter;                // LDAP filter of the objects offered
  bool multipleSelection = false;
};

// One chosen object, as the picker found it in the directory.
struct DirectoryPickerRow {
  std::string name;               // its name (cn)
  std::string path;               // its directory path, "LDAP://server/DN"
  std::string objectClass;        // its most specific class
  std::string userPrincipalName;  // of users; may be empty
};

// The picker's answer: the chosen rows in order, and where and as whom the
// picker read the directory (later reads of the chosen objects use the same).
struct DirectoryPickerResult {
  std::vector<DirectoryPickerRow> rows;
  std::string domain;
  std::string server;       // empty: the domain's configured server
  std::string bindAccount;  // empty: anonymous
  std::string bindPassword;
};

// The container dialog's answer: the users found and the domain at OK.
struct ContainerUsersResult {
  std::vector<std::string> users;
  std::string domain;
};

class IDirectoryDialogs {
 public:
  virtual ~IDirectoryDialogs() = default;
  // Modal over `owner` (the console's window, passed through). False when
  // cancelled or failed.
  virtual bool PickObjects(const DirectoryPickerRequest& request, void* owner, DirectoryPickerResult& result) = 0;
  virtual bool PickContainerUsers(void* owner, ContainerUsersResult& result) = 0;
};

// Process-wide; nullptr unsets.
void SetDirectoryDialogs(std::shared_ptr<IDirectoryDialogs> dialogs);
std::shared_ptr<IDirectoryDialogs> GetDirectoryDialogs();
