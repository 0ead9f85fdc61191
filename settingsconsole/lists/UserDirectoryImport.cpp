/*
 * Turns the objects chosen in the directory picker into member rows. PickFromDirectory runs the
 * dialog and ImportPickedObjects does the directory reads; they are separate so that the reads can
 * run on another thread, and ImportFromDirectory chains them on one. Each import or group query
 * builds one DirectoryReader, whose single connection serves all its reads. Objects that can't be
 * bound to or read are skipped without an error.
 */
#include "settingsconsole/lists/UserDirectoryImport.h"

#include <memory>

#include "platform/directory/DirectoryConnection.h"
#include "platform/directory/DirectoryNames.h"
#include "remoteadmin/TovikADManagement.h"

namespace lists {

namespace {

using platform::directory::DirectoryConnection;
using platform::directory::DirectoryEntry;
using platform::directory::DirectoryLogin;

// The match is exact and respects case. It is applied to the picker's own class for a row and to
// the most specific class of an entry that was read.
bool IsUserClass(const std::string& objectClass) {
  return objectClass == "user" || objectClass == "inetOrgPerson";
}

// One connection for the objects of one picker answer, opened on first use:
// as the console first, with the picker's account when that is refused.
class DirectoryReader {
 public:
  // The logon is held by reference, so it must outlive the reader.
  DirectoryReader(std::string domain, std::string server, const DirectoryLogon& logon)
      : domain_(std::move(domain)), server_(std::move(server)), logon_(logon) {}

  DirectoryConnection* Connection() {
    // The first call decides for good: later calls get the same pointer, null included, so a
    // server that refuses isn't tried again for each picked object. The reader keeps ownership.
    if (tried_) return connection_.get();
    tried_ = true;
    if (DirectoryConnection::Open(DirectoryLogin{domain_, server_, "", ""}, connection_)) return connection_.get();
    // Cleared so that a null result means failure, whatever the refused attempt left behind.
    connection_.reset();
    if (logon_.user.empty()) return nullptr;
    if (!DirectoryConnection::Open(DirectoryLogin{domain_, server_, logon_.user, logon_.password}, connection_))
      connection_.reset();
    return connection_.get();
  }

 private:
  std::string domain_;
  std::string server_;
  const DirectoryLogon& logon_;
  bool tried_ = false;
  std::unique_ptr<DirectoryConnection> connection_;
};

// The DN of a picker row's path ("LDAP://server/DN"); a bare DN as it is.
std::string DnOfPath(const std::string& path) {
  std::string server, dn;
  if (platform::directory::ParseAdsPath(path, server, dn)) return dn;
  return path;
}

// The account name of a user entry, when its class counts.
std::string AccountOfEntry(const DirectoryEntry& entry) {
  // A computer entry lists top, person, organizationalPerson, user, computer; its last class is
  // computer, so it yields an empty name. Callers drop empty names.
  if (!IsUserClass(MostSpecificClass(entry.Values("objectClass"), entry.First("structuralObjectClass"))))
    return std::string();
  return entry.First("sAMAccountName");
}

// Collects in two passes, the member attribute first and then a search for users who have this as
// their primary group. Names aren't checked for duplicates here. A stop request returns what has
// been gathered so far.
std::vector<std::string> MemberAccounts(DirectoryConnection& c, const std::string& groupDn, std::stop_token stop) {
  std::vector<std::string> accounts;
  const std::vector<std::string> attributes{"objectClass", "structuralObjectClass", "sAMAccountName"};
  std::vector<std::string> memberDns;
  // When the member list can't be read, the primary group search is not tried either.
  if (!c.ReadAllValues(groupDn, "member", memberDns)) return accounts;
  for (const std::string& dn : memberDns) {
    // Tested before each member because every ReadEntry is a separate directory read, and a large
    // group has many.
    if (stop.stop_requested()) return accounts;
    DirectoryEntry entry;
    // A member that cannot be read is left out, like one of another class.
    if (!c.ReadEntry(dn, attributes, entry)) continue;
    std::string account = AccountOfEntry(entry);
    if (!account.empty()) accounts.push_back(std::move(account));
  }
  // Users whose primary group this is are not among its members.
  if (stop.stop_requested()) return accounts;
  DirectoryEntry group;
  if (!c.ReadEntry(groupDn, {"primaryGroupToken"}, group)) return accounts;
  const std::string token = group.First("primaryGroupToken");
  if (token.empty()) return accounts;
  std::vector<DirectoryEntry> found;
  // A token of 513 gives "(primaryGroupID=513)".
  const std::string filter = "(primaryGroupID=" + platform::directory::EscapeFilterValue(token) + ")";
  // A failed search keeps what arrived before it, like a failed page.
  c.Search(c.BaseDn(), platform::directory::SearchScope::kSubtree, filter, attributes, found);
  for (const DirectoryEntry& entry : found) {
    std::string account = AccountOfEntry(entry);
    if (!account.empty()) accounts.push_back(std::move(account));
  }
  return accounts;
}

}  // namespace

std::string MostSpecificClass(const std::vector<std::string>* objectClasses, const std::string& structural) {
  // The structural class wins when present; otherwise the last class is taken, as the list runs
  // from general to specific. A null or empty list gives an empty text, which IsUserClass rejects.
  if (!structural.empty()) return structural;
  if (objectClasses == nullptr || objectClasses->empty()) return std::string();
  return objectClasses->back();
}

DirectoryPickerRequest DirectoryImportRequest(DirectoryImportKind kind) {
  if (kind == DirectoryImportKind::kUsers) return DirectoryPickerRequest{{"user"}, kPickerUserFilter, true};
  return DirectoryPickerRequest{{"group"}, kPickerGroupFilter, true};
}

std::vector<std::string> GroupMemberAccounts(const std::string& domain, const std::string& server,
                                             const std::string& groupDn, const DirectoryLogon& logon,
                                             std::stop_token stop) {
  DirectoryReader reader(domain, server, logon);
  DirectoryConnection* c = reader.Connection();
  // A failed connection gives the same empty result as a group without matching members.
  return c == nullptr ? std::vector<std::string>() : MemberAccounts(*c, groupDn, stop);
}

// Index c counts skipped objects too, while each group starts again at index 0. With an empty
// list, picking user ann and then a group of bob and cy gives ann, then bob, ann, then bob, cy,
// ann.
void ImportPickedObjects(const DirectoryPickerResult& picked, std::vector<MemberRow>& rows, std::stop_token stop) {
  const std::string& domain = picked.domain;
  const DirectoryLogon logon{picked.bindAccount, picked.bindPassword};
  DirectoryReader reader(domain, picked.server, logon);
  for (std::size_t c = 0; c < picked.rows.size() && !stop.stop_requested(); ++c) {
    const DirectoryPickerRow& row = picked.rows[c];
    if (IsUserClass(row.objectClass)) {
      DirectoryConnection* connection = reader.Connection();
      DirectoryEntry entry;
      if (connection == nullptr ||
          !connection->ReadEntry(DnOfPath(row.path), {"objectClass", "structuralObjectClass", "sAMAccountName"},
                                 entry))
        continue;
      const std::string account = entry.First("sAMAccountName");
      // Without an account name no DOMAIN\name can be formed, so the object is left out.
      if (account.empty()) continue;
      InsertMemberUnlisted(rows, c, MemberRow{domain + "\\" + account, domain, kDomainUser});
    } else if (row.objectClass == "group") {
      DirectoryConnection* connection = reader.Connection();
      if (connection == nullptr) continue;
      // If a stop arrives during this call, the names already found are still inserted below, and
      // the outer loop then ends at its next test.
      const std::vector<std::string> members = MemberAccounts(*connection, DnOfPath(row.path), stop);
      // Each insert compares with the rows as they are now, so a user found in two chosen groups
      // gets a single row.
      for (std::size_t j = 0; j < members.size(); ++j)
        InsertMemberUnlisted(rows, j, MemberRow{domain + "\\" + members[j], domain, kDomainUser});
    }
  }
}

bool PickFromDirectory(DirectoryImportKind kind, void* owner, DirectoryPickerResult& picked, DirectoryLogon& logon) {
  const std::shared_ptr<IDirectoryDialogs> dialogs = GetDirectoryDialogs();
  if (dialogs == nullptr || !dialogs->PickObjects(DirectoryImportRequest(kind), owner, picked)) return false;
  // The logon is filled only after the picker succeeded; on false it keeps its earlier content.
  logon.user = picked.bindAccount;
  logon.password = picked.bindPassword;
  return true;
}

bool ImportFromDirectory(DirectoryImportKind kind, void* owner, std::vector<MemberRow>& rows, DirectoryLogon& logon) {
  DirectoryPickerResult picked;
  if (!PickFromDirectory(kind, owner, picked, logon)) return false;
  // No stop token is passed, so this blocks the calling thread until every picked object has been
  // handled.
  ImportPickedObjects(picked, rows);
  return true;
}

}  // namespace lists
