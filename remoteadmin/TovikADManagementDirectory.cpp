// CTovikADManagement's directory and account questions (the resolver part is
// in TovikADManagement.cpp, which builds without the directory client).
#include <memory>

#include "common/StringListNoCase.h"
#include "platform/directory/DirectoryConnection.h"
#include "platform/directory/DirectoryNames.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/TovikADManagement.h"

namespace {

constexpr int32_t kSOk = 0;
// The value is above the largest int32_t, so the cast makes it negative, as failure codes of this
// kind are.
constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057u);
// A failure that carries no number of its own.
constexpr int kErrGenFailure = 31;

// The picker with its request; false when there is none or it was
// cancelled.
bool RunPicker(const DirectoryPickerRequest& request, void* owner, DirectoryPickerResult& result) {
  // The local shared_ptr keeps the picker alive while its dialog is open, even if the registered
  // one is replaced meanwhile.
  const std::shared_ptr<IDirectoryDialogs> dialogs = GetDirectoryDialogs();
  return dialogs != nullptr && dialogs->PickObjects(request, owner, result);
}

void AppendUnique(std::vector<std::string>& names, std::vector<std::string>& paths, const std::string& name,
                  const std::string& path) {
  // The name alone decides: a second object with the same name is dropped together with its path,
  // so the two lists grow in step here.
  if (IsStringInArrayNoCase(name, names)) return;
  names.push_back(name);
  paths.push_back(path);
}

}  // namespace

int CTovikADManagement::EnumServerUsers(const std::string& server, std::vector<std::string>& users) {
  std::unique_ptr<IRemoteHost> host = OpenRemoteHost(server);
  std::vector<std::string> found;
  const platform::Result r = host->EnumUsers(found);
  // Done before the result is checked, so accounts read before a failure still reach the caller.
  users.insert(users.end(), found.begin(), found.end());
  if (r) return 0;
  SetErrorText(r.error());
  // 0 means success to the caller, so a failure without a number is returned as 31.
  return r.code() != 0 ? r.code() : kErrGenFailure;
}

void CTovikADManagement::BrowseUser(std::vector<std::string>& names, std::vector<std::string>& paths, void* owner) {
  // Active Directory derives computer from user, so objectClass=user alone would match computers
  // too; the filter excludes them.
  DirectoryPickerRequest request{{"user"}, kPickerUserFilter, /*multipleSelection=*/false};
  DirectoryPickerResult result;
  if (RunPicker(request, owner, result)) ReadPickerSelection(names, &result, paths);
}

void CTovikADManagement::BrowseUsersAndGroups(std::vector<std::string>& names, std::vector<std::string>& paths,
                                              void* owner) {
  // The two filters are joined by an LDAP "or":
  // (|(&(objectClass=user)(!(objectClass=computer)))(objectClass=group)).
  DirectoryPickerRequest request{
      {"user", "group"}, std::string("(|") + kPickerUserFilter + kPickerGroupFilter + ")", /*multipleSelection=*/true};
  DirectoryPickerResult result;
  if (RunPicker(request, owner, result)) ReadPickerSelection(names, &result, paths);
}

bool CTovikADManagement::BrowseComputers(std::vector<std::string>& names, std::vector<std::string>& paths,
                                         void* owner) {
  DirectoryPickerRequest request{{"computer"}, kPickerComputerFilter, /*multipleSelection=*/true};
  DirectoryPickerResult result;
  if (!RunPicker(request, owner, result)) return false;
  // True says that the picker delivered an answer, not that the lists grew: rows already present
  // add nothing.
  return ReadPickerSelection(names, &result, paths) == kSOk;
}

int32_t CTovikADManagement::ReadPickerSelection(std::vector<std::string>& names, const DirectoryPickerResult* selection,
                                                std::vector<std::string>& paths) {
  if (selection == nullptr) return kEInvalidArg;
  // Groups are read later with the same domain, server and account the picker used.
  const platform::directory::DirectoryLogin login{selection->domain, selection->server, selection->bindAccount,
                                                  selection->bindPassword};
  for (const DirectoryPickerRow& row : selection->rows) {
    if (EqualsNoCase(row.objectClass, "computer")) {
      AppendUnique(names, paths, row.name, row.path);
    } else if (EqualsNoCase(row.objectClass, "group")) {
      // Compares the group's own name, which is not itself added to names below; only its members'
      // names are.
      if (IsStringInArrayNoCase(row.name, names)) continue;
      AddGroupMembers(row.path, names, login);
      // A group adds one path but any number of names, even none when its members cannot be read,
      // so names and paths must not be paired by index.
      paths.push_back(row.path);
    } else {
      std::string name = row.name;
      if (!row.userPrincipalName.empty()) name = row.userPrincipalName.substr(0, row.userPrincipalName.find('@'));
      AppendUnique(names, paths, name, row.path);
    }
  }
  return kSOk;
}

void CTovikADManagement::AddGroupMembers(const std::string& groupPath, std::vector<std::string>& names,
                                         const platform::directory::DirectoryLogin& login) {
  using namespace platform::directory;
  std::string server;
  std::string groupDn;
  // Only the group's DN is used from here on; the connection is opened from the login.
  if (!ParseAdsPath(groupPath, server, groupDn)) return;
  std::unique_ptr<DirectoryConnection> connection;
  if (!DirectoryConnection::Open(login, connection)) return;
  std::vector<std::string> memberDns;
  if (!connection->ReadAllValues(groupDn, "member", memberDns)) return;
  std::vector<DirectoryGroupMember> members;
  for (const std::string& dn : memberDns) {
    DirectoryEntry entry;
    // A member this account cannot read is left out, as one without a class.
    if (!connection->ReadEntry(dn, {"objectClass", "structuralObjectClass", "cn"}, entry)) continue;
    DirectoryGroupMember member;
    // structuralObjectClass comes first because it names the one class directly, whatever the
    // order of the objectClass values.
    member.objectClass = entry.First("structuralObjectClass");
    if (member.objectClass.empty()) {
      // Active Directory lists the classes from top to the most specific.
      const std::vector<std::string>* classes = entry.Values("objectClass");
      if (classes != nullptr && !classes->empty()) member.objectClass = classes->back();
    }
    member.cn = entry.First("cn");
    members.push_back(std::move(member));
  }
  // Names are added only after the whole member list has been walked, so the early returns above
  // leave names untouched.
  CollectMemberNames(members, names);
}

void CTovikADManagement::CollectMemberNames(const std::vector<DirectoryGroupMember>& members,
                                            std::vector<std::string>& names) {
  for (const DirectoryGroupMember& member : members) {
    // The comparison is case-sensitive, unlike the picker's row classes. A class derived from
    // user, such as computer, does not match, because only the most specific class was kept.
    if (member.objectClass == "user" || member.objectClass == "inetOrgPerson") names.push_back(member.cn);
  }
}
