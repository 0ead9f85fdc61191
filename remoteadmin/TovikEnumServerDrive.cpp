#include "remoteadmin/TovikEnumServerDrive.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/StringListNoCase.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/paths/Paths.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/RemoteHost.h"

namespace {

constexpr int kErrAccessDenied = 5;
constexpr int kErrLogonFailure = 1326;
constexpr int kModeFolders = 10;
constexpr int kModeFoldersAndFiles = 11;

// "Error: %d %s", as the consoles show system errors.
std::string ErrorText(const platform::Result& r) { return "Error: " + std::to_string(r.code()) + " " + r.error(); }

// The administrative shares a listing leaves out: IPC$, ADMIN$, drive
// shares ("C$") and a filer's ETC$.
bool IsAdministrativeShare(const std::string& name) {
  if (EqualsNoCase(name, "IPC$") || EqualsNoCase(name, "ADMIN$") || EqualsNoCase(name, "ETC$")) return true;
  return name.size() == 2 && name[1] == '$' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// "\\host\/path" -> host, "/path"; "/path" -> this machine.
bool SplitFolder(const std::string& folder, std::string& host, std::string& path) {
  if (folder.rfind("\\\\", 0) == 0) {
    const size_t slash = folder.find('\\', 2);
    if (slash == std::string::npos || slash == 2) return false;
    host = folder.substr(2, slash - 2);
    path = folder.substr(slash + 1);
  } else {
    host = "localhost";
    path = folder;
  }
  return !path.empty() && path.front() == '/';
}

}  // namespace

CTovikEnumServerDrive::CTovikEnumServerDrive()
    : opener_([](const std::string& host) { return OpenRemoteHost(host); }) {}

CTovikEnumServerDrive::CTovikEnumServerDrive(HostOpener opener) : opener_(std::move(opener)) {}

bool CTovikEnumServerDrive::EnumDrives(const std::string& server, std::vector<std::string>& drives, void* owner) {
  if (QueryHostType(server) == kHostTypeFiler) return true;
  std::unique_ptr<IRemoteHost> host = opener_(server);
  std::vector<std::string> found;
  platform::Result r = host->EnumDisks(found);
  // A host reached over SSH refuses the console's own logon as a logon
  // failure; both mean the current account is not let in.
  if (!r && (r.code() == kErrAccessDenied || r.code() == kErrLogonFailure)) {
    std::string user;
    std::string password;
    if (!RequestLogin(server, user, password)) return false;
    // A new logon replaces the host's earlier session, so the second
    // connection that Windows refused (1219) cannot arise here.
    const platform::Result connected = host->Connect(user, password);
    if (!connected) {
      ShowConsoleMessage(ErrorText(connected), kScanAndAddCaption, MessageIcon::kStop, owner);
      return false;
    }
    found.clear();
    r = host->EnumDisks(found);
  }
  if (!r) {
    ShowConsoleMessage(ErrorText(r), kScanAndAddCaption, MessageIcon::kStop, owner);
    return false;
  }
  drives.insert(drives.end(), found.begin(), found.end());
  return true;
}

void CTovikEnumServerDrive::Disconnect(const std::string& server) { opener_(server)->CancelConnections(); }

void CTovikEnumServerDrive::EnumShares(const std::string& server, std::vector<std::string>& names,
                                       std::vector<std::string>& kinds) {
  if (QueryHostType(server) == kHostTypeFiler) {
    EnumFilerShares(server, names, kinds);
    return;
  }
  std::vector<HostShare> shares;
  if (!opener_(server)->EnumShares(shares)) return;
  for (const HostShare& share : shares) {
    if (IsAdministrativeShare(share.name)) continue;
    names.push_back(share.path);
    kinds.push_back("DIRECTORY");
  }
}

void CTovikEnumServerDrive::EnumFilerShares(const std::string& filer, std::vector<std::string>& names,
                                            std::vector<std::string>& kinds) {
  std::string error;
  if (!platform::ontapi::OntapiStartup(error)) return;
  platform::ontapi::OntapiConnectionOptions options;
  options.host = filer;
  options.port = OntapiPortSetting();
  // The console keeps no session with a filer: its account is the one the
  // console recorded for it, else the person at the console gives one.
  if (!QueryFilerAccount(filer, options.user, options.password) &&
      !RequestLogin(filer, options.user, options.password)) {
    return;
  }
  const size_t backslash = options.user.find('\\');
  if (backslash != std::string::npos) options.user = options.user.substr(backslash + 1);
  // The filer's own certificate, when the console keeps one in the filer's
  // folder.
  const std::string folder = FilerFolderName(filer);
  if (!folder.empty()) {
    const std::string pin = platform::paths::Join(platform::paths::Join(platform::paths::NetAppsFolder(), folder),
                                                  kFilerCertFile);
    struct stat st {};
    if (::stat(pin.c_str(), &st) == 0) options.pinnedCertFile = pin;
  }

  platform::ontapi::OntapiConnection connection(options);
  const std::optional<platform::ontapi::OntapiReply> start = connection.Invoke({"cifs-share-list-iter-start", {}});
  if (!start || !start->passed) return;
  const std::string tag = start->ChildValue("tag");
  // Bounded by the count the filer announced, so a filer that never ends the
  // listing cannot hold the console.
  const long announced = std::atol(start->ChildValue("records").c_str());
  long seen = 0;
  while (seen <= announced) {
    const std::optional<platform::ontapi::OntapiReply> next =
        connection.Invoke({"cifs-share-list-iter-next", {{"tag", tag}, {"maximum", "100"}}});
    if (!next || !next->passed) break;
    long count = 0;
    for (const platform::ontapi::OntapiElement& element : next->elements) {
      if (element.name != "cifs-shares") continue;
      for (const platform::ontapi::OntapiElement& share : element.children) {
        const std::string name = share.ChildValue("share-name");
        ++count;
        if (name.empty() || IsAdministrativeShare(name)) continue;
        names.push_back(name);
        kinds.push_back("DIRECTORY");
      }
    }
    if (count == 0) break;
    seen += count;
  }
  connection.Invoke({"cifs-share-list-iter-end", {{"tag", tag}}});
}

int CTovikEnumServerDrive::EnumFolder(int mode, const std::string& folder, std::vector<std::string>& names,
                                      std::vector<std::string>& kinds) {
  if (mode != kModeFolders && mode != kModeFoldersAndFiles) return 0;
  std::string host;
  std::string path;
  if (!SplitFolder(folder, host, path)) return 0;
  std::vector<AgentFolderEntry> entries;
  if (!opener_(host)->ListFolder(path, entries)) return 0;
  for (const AgentFolderEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.isFolder) {
      names.push_back(entry.name);
      kinds.push_back("DIRECTORY");
    } else if (mode == kModeFoldersAndFiles) {
      names.push_back(entry.name);
      kinds.push_back("FILE");
    }
  }
  return 0;
}
