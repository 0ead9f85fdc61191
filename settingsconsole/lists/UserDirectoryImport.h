#pragma once
// The group dialog's "From AD" entries: the directory object picker (through
// the console's directory-dialog hook) offers users or groups of a domain;
// a chosen user becomes one member row, a chosen group contributes its user
// members and the users whose primary group it is. Every row is
// DOMAIN\sAMAccountName of type "Domain User": the account name is what a
// logon carries, a common name matches none.
//
// Members count when their most specific class is exactly "user" or
// "inetOrgPerson" (so no computer, whose classes include user, enters);
// nested groups are neither taken nor expanded. Binds go through
// platform/directory (TLS with verified certificates): first as the console
// (anonymous), then with the account the picker logged on with. The password
// lives only in the caller's DirectoryLogon and is never logged.
#include <stop_token>
#include <string>
#include <vector>

#include "remoteadmin/DirectoryDialogHook.h"
#include "settingsconsole/lists/UserGroupRules.h"

namespace lists {

enum class DirectoryImportKind { kUsers, kGroups };

// The account the picker logged on with, kept for the binds of the import.
struct DirectoryLogon {
  std::string user;
  std::string password;
};

// What the picker is asked for: the class of the kind, several objects.
DirectoryPickerRequest DirectoryImportRequest(DirectoryImportKind kind);

// Adds the picker's chosen objects to `rows` (see above): chosen object c
// goes to row index c, member j of a chosen group to row index j, each
// unless a row present at that moment has its account name (ignoring case).
// A failed bind or read adds nothing for that object and shows nothing.
// The reads (one per group member) stop early once `stop` is requested.
void ImportPickedObjects(const DirectoryPickerResult& picked, std::vector<MemberRow>& rows,
                         std::stop_token stop = {});

// The picker over `owner`; its logon account is copied to `logon`. False
// when there is no picker or it was cancelled. The picked objects are then
// read with ImportPickedObjects (off the GUI thread: it reads the directory).
bool PickFromDirectory(DirectoryImportKind kind, void* owner, DirectoryPickerResult& picked, DirectoryLogon& logon);

// PickFromDirectory, then ImportPickedObjects on this thread. False (nothing
// changed) when there is no picker or it was cancelled.
bool ImportFromDirectory(DirectoryImportKind kind, void* owner, std::vector<MemberRow>& rows, DirectoryLogon& logon);

// The sAMAccountNames of a group's members that count (direct members, then
// the users whose primaryGroupID is the group's primaryGroupToken), read on
// `server` of `domain` as described above. Empty when the group cannot be
// read.
std::vector<std::string> GroupMemberAccounts(const std::string& domain, const std::string& server,
                                             const std::string& groupDn, const DirectoryLogon& logon,
                                             std::stop_token stop = {});

// The most specific class of an entry's classes as the directory lists them
// (top first); the structural class when the server names it.
std::string MostSpecificClass(const std::vector<std::string>* objectClasses, const std::string& structural);

}  // namespace lists
