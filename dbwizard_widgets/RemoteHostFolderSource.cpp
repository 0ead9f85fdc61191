/*
 * Passes each picker request on to one owned host object and translates its platform::Result into
 * a FolderReply. Logon works on that same host object, so a request repeated after a successful
 * logon goes to the host that was just connected.
 */
#include "dbwizard_widgets/RemoteHostFolderSource.h"

namespace {

// Access denied and a refused account both mean: ask for an account.
constexpr int kAccessDenied = 5;
constexpr int kLogonFailure = 1326;

// Codes 5 and 1326 set logonRefused beside the error text; a failure with another code carries its
// text alone.
FolderReply Reply(const platform::Result& result) {
  if (result) return FolderReply::Ok();
  return FolderReply::Fail(result.error(), result.code() == kAccessDenied || result.code() == kLogonFailure);
}

}  // namespace

CRemoteHostFolderSource::CRemoteHostFolderSource(std::unique_ptr<IRemoteHost> host) : host_(std::move(host)) {}

FolderReply CRemoteHostFolderSource::EnumDisks(std::vector<std::string>& mountPoints) {
  return Reply(host_->EnumDisks(mountPoints));
}

void CRemoteHostFolderSource::ListFolders(const std::string& folder, std::vector<std::string>& names) {
  std::vector<AgentFolderEntry> entries;
  // This call has no reply to carry an error, so a failed listing leaves names as the caller
  // passed it.
  if (!host_->ListFolder(folder, entries)) return;
  for (const AgentFolderEntry& entry : entries) {
    if (entry.isFolder) names.push_back(entry.name);
  }
}

FolderReply CRemoteHostFolderSource::MakeFolder(const std::string& path) { return Reply(host_->MakeFolder(path)); }

FolderReply CRemoteHostFolderSource::Logon(const std::string& user, const std::string& password) {
  const platform::Result connected = host_->Connect(user, password);
  // A second refusal is shown, not asked again.
  return connected ? FolderReply::Ok() : FolderReply::Fail(connected.error());
}
