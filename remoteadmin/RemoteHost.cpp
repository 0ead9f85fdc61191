/*
 * Decides how a host is reached and carries out the work when that host is this machine.
 * OpenRemoteHost picks between an SSH host and LocalHost, which passes service calls and host
 * facts to hostcontrol and does the file work itself. Names below the agent folder go through
 * AgentPath before a file is touched, and absolute paths through UsableAbsolutePath. System errors
 * leave as a text with a Win32-style code, so callers can tell a missing file from a refused one.
 * The name checks at the end work on text alone and touch no disk.
 */
#include "remoteadmin/RemoteHost.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "common/IniFile.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/service/ServiceManager.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"
#include "remoteadmin/HostControl/HostOps.h"
#include "remoteadmin/HostControl/PamLogon.h"
#include "remoteadmin/SshHost.h"

namespace {

using platform::Result;
using platform::service::ServiceState;

bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

bool IsLocalAddress(const std::string& address) {
  if (address.empty()) return false;
  if (IsLoopback(address)) return true;
  for (const std::string& local : platform::net::LocalIPv4Addresses()) {
    if (local == address) return true;
  }
  return false;
}

// The text of an errno value, with the Win32-style code callers tell apart.
Result SystemFailure(int code) {
  // An errno value not listed keeps code 0, so only the text tells what happened. ENOENT, for
  // example, gives code 2, while ENOSPC gives 0.
  int win32 = 0;
  switch (code) {
    case ENOENT: win32 = 2; break;
    case ENOTDIR: win32 = 3; break;
    case EACCES:
    case EPERM: win32 = 5; break;
    case EEXIST: win32 = 183; break;
    case ENOTEMPTY: win32 = 145; break;
    default: break;
  }
  return Result::Fail(platform::net::FormatError(code), win32);
}

// <agent root>/<relative>, or false for a name that could leave the agent
// folder.
bool AgentPath(const std::string& relative, std::string& path) {
  if (!IsAgentRelativeName(relative)) return false;
  const std::string root = platform::paths::AgentRoot();
  // An empty name means the agent folder itself. Methods that delete, replace or open a single
  // file, or remove a folder, therefore test for an empty name as well.
  path = relative.empty() ? root : platform::paths::Join(root, relative);
  return true;
}

Result RefusedName(const std::string& relative) { return RefusedPathName(relative); }

bool UsableAbsolutePath(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

Result ListLocalFolder(const std::string& path, std::vector<AgentFolderEntry>& entries) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return SystemFailure(errno);
  std::vector<AgentFolderEntry> found;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It must
  // be 0 before each call, hence the second reset in the loop, since fstatat may have set it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Links are not followed, so a link to a folder is listed as no folder. An entry whose fstatat
    // fails, such as one deleted meanwhile, is still listed, also as no folder.
    const bool isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    found.push_back({name, isFolder});
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  const int code = errno;
  ::closedir(dir);
  if (code != 0) return SystemFailure(code);
  // The caller's list is replaced only after a full read; a failure part way leaves it as it was.
  entries = std::move(found);
  return Result::Ok();
}

// This machine: services through platform/service, the agent folder under
// the system root.
class LocalHost : public IRemoteHost {
 public:
  LocalHost(std::string host, const RemoteHostTimings& timings) : host_(std::move(host)) {
    platform::service::ManagerTimings managerTimings;
    // The stop wait is the only timing taken over from the caller; the manager's other timings
    // keep their defaults.
    managerTimings.stopLimit = timings.serviceStopWait;
    services_ = std::make_unique<hostcontrol::HostServices>(managerTimings);
  }

  const std::string& HostName() const override { return host_; }
  bool IsLocal() const override { return true; }
  std::string SystemRootPath() const override { return platform::paths::SystemRoot(); }
  std::string ProgramFolderPath() const override { return platform::paths::ExecutableFolder(); }

  bool Ping() override { return true; }
  // The caller's own account reaches its own host's files and services; a
  // named account must pass PAM.
  Result Connect(const std::string& user, const std::string& password) override {
    const size_t backslash = user.find('\\');
    // The part up to the first backslash is dropped, so "CORP\anna" is checked as the local
    // account "anna".
    const std::string bare = backslash == std::string::npos ? user : user.substr(backslash + 1);
    if (bare.empty()) return Result::Ok();
    return hostcontrol::CheckPassword(bare, password);
  }
  // Connect keeps no session or account in this object, so there is nothing to end.
  void CancelConnections() override {}

  bool ServiceExists(const std::string& service) override { return services_->Exists(service); }
  Result QueryServiceState(const std::string& service, ServiceState& state) override {
    return services_->QueryState(service, state);
  }
  Result StartService(const std::string& service) override { return services_->Start(service); }
  Result StopService(const std::string& service, ServiceState& state) override {
    return services_->Stop(service, state);
  }
  Result CreateService(const platform::service::ServiceConfig& config) override { return services_->Create(config); }
  Result DeleteService(const std::string& service) override { return services_->Delete(service); }
  Result QueryServiceConfig(const std::string& service, platform::service::ServiceConfig& config) override {
    return services_->QueryConfig(service, config);
  }
  Result ChangeServiceConfig(const platform::service::ServiceConfig& config) override {
    return services_->ChangeConfig(config);
  }

  Result QueryWorkgroup(std::string& workgroup) override { return hostcontrol::QueryWorkgroup(workgroup); }
  Result EnumUsers(std::vector<std::string>& users) override { return hostcontrol::EnumUsers(users); }
  Result EnumDisks(std::vector<std::string>& mountPoints) override { return hostcontrol::EnumDisks(mountPoints); }
  Result EnumShares(std::vector<HostShare>& shares) override { return hostcontrol::EnumShares(shares); }

  Result ListFolder(const std::string& absolutePath, std::vector<AgentFolderEntry>& entries) override {
    if (!UsableAbsolutePath(absolutePath)) return RefusedName(absolutePath);
    return ListLocalFolder(absolutePath, entries);
  }
  Result MakeFolder(const std::string& absolutePath) override {
    if (!UsableAbsolutePath(absolutePath)) return RefusedName(absolutePath);
    std::string path;
    if (!FolderToMake(absolutePath, path)) return RefusedName(absolutePath);
    // mkdir makes one level only. A missing parent comes back as code 2 and a name already in use
    // as 183.
    if (::mkdir(path.c_str(), 0755) != 0) return SystemFailure(errno);
    return Result::Ok();
  }

  std::optional<int32_t> ReadAgentInt32(const std::string& file) override {
    std::string path;
    // A refused name gives no value and no code, unlike the write below, which returns the
    // refusal.
    if (!AgentPath(file, path)) return std::nullopt;
    return platform::text::ReadInt32File(path);
  }
  Result WriteAgentInt32(const std::string& file, int32_t value) override {
    std::string path;
    if (!AgentPath(file, path)) return RefusedName(file);
    // This step covers the agent folder only; it does not make a subfolder named in file.
    Result folder = platform::paths::EnsureFolder(platform::paths::AgentRoot());
    if (!folder) return folder;
    return platform::text::WriteInt32File(path, value);
  }

  Result ReadAgentFile(const std::string& file, std::string& bytes) override {
    std::string path;
    if (!AgentPath(file, path)) return RefusedName(file);
    std::optional<std::string> read = platform::text::ReadWholeFile(path);
    // errno has to be read directly after ReadWholeFile, as another call in between could
    // overwrite the cause.
    if (!read) return SystemFailure(errno);
    bytes = std::move(*read);
    return Result::Ok();
  }

  Result WriteAgentFile(const std::string& file, std::string_view bytes, unsigned newFileMode) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    Result folder = platform::paths::EnsureFolder(platform::paths::AgentRoot());
    if (!folder) return folder;
    platform::text::ReplaceOptions options;
    options.newFileMode = newFileMode;
    return platform::text::ReplaceFileContents(path, bytes, options);
  }

  bool AgentPathExists(const std::string& relative) override {
    std::string path;
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is gone still exists here. A refused
    // name counts as not existing, and path is used only once AgentPath has set it.
    return AgentPath(relative, path) && ::lstat(path.c_str(), &st) == 0;
  }

  Result DeleteAgentFile(const std::string& file) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    if (::unlink(path.c_str()) != 0) return SystemFailure(errno);
    return Result::Ok();
  }

  Result MakeAgentFolder(const std::string& folder) override {
    std::string path;
    if (!AgentPath(folder, path)) return RefusedName(folder);
    // The agent folder and its filer folders hold programs run as root.
    return platform::paths::EnsureProgramFolder(path);
  }

  Result RemoveAgentFolder(const std::string& folder) override {
    std::string path;
    if (!AgentPath(folder, path) || folder.empty()) return RefusedName(folder);
    // rmdir takes only an empty folder; ENOTEMPTY reaches the caller as code 145. Contents have to
    // be deleted first.
    if (::rmdir(path.c_str()) != 0) return SystemFailure(errno);
    return Result::Ok();
  }

  Result ListAgentFolder(const std::string& folder, std::vector<AgentFolderEntry>& entries) override {
    std::string path;
    if (!AgentPath(folder, path)) return RefusedName(folder);
    return ListLocalFolder(path, entries);
  }

  Result UseAgentIni(const std::string& file, bool readOnly, unsigned createMode,
                     const std::function<void(CIniFile&)>& use) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    // The object lives only for this call, so use must not keep the reference it is given.
    CIniFile ini(path, readOnly, createMode);
    if (!ini.IsOpen()) return Result::Fail(ini.GetErrorText());
    use(ini);
    // use returns nothing, so success means that the file was opened and use has run, not that its
    // reads or writes worked.
    return Result::Ok();
  }

 private:
  std::string host_;
  std::unique_ptr<hostcontrol::HostServices> services_;
};

}  // namespace

platform::Result RefusedPathName(const std::string& name) {
  return platform::Result::Fail("The filename, directory name, or volume label syntax is incorrect: " + name, 123);
}

// Strips trailing slashes and checks the last piece: "/srv/data//" becomes "/srv/data" and passes.
// "/" keeps its one slash, leaves an empty last piece and is refused, as are "/srv/." and
// "/srv/..". folder is overwritten even when the answer is false.
bool FolderToMake(const std::string& absolutePath, std::string& folder) {
  folder = absolutePath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string last = folder.substr(folder.rfind('/') + 1);
  return !(last.empty() || last == "." || last == "..");
}

bool IsAgentRelativeName(const std::string& relative) {
  if (relative.empty()) return true;
  if (relative.find('\0') != std::string::npos || relative.front() == '/') return false;
  size_t start = 0;
  while (true) {
    const size_t slash = relative.find('/', start);
    const std::string piece = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty piece comes from a double or trailing slash, so "a//b" and "a/" are refused while
    // "a/b" passes. Only a whole piece of dots counts: "..a" is an ordinary name.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Accepts exactly four decimal numbers from 0 to 255 with single dots between them. "10.0.0" fails
// for want of a fourth number, and "10.0.0.5." fails at the end because a character is left over.
// Leading zeros are allowed and read as decimal.
bool IsIpAddress(const std::string& text) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    unsigned long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + unsigned(text[i] - '0');
      // Tested after each digit, so value cannot overflow however long the run of digits: "256" is
      // refused at its third digit.
      if (value > 255) return false;
      ++i;
    }
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}

// The cheap comparisons come first; the name is resolved only when they have not settled the
// answer, as that may have to wait for a name server.
bool IsThisHost(const std::string& nameOrAddress) {
  const std::string name = platform::text::TrimWhite(nameOrAddress);
  if (name.empty()) return false;
  if (platform::text::EqualsNoCaseAscii(name, "localhost")) return true;
  if (IsLocalAddress(name)) return true;
  // "host" or "host.domain" of this machine's short name.
  const std::string shortName = platform::net::ShortHostName();
  // Only the part before the first dot is compared, so on a machine called "web1" both "WEB1" and
  // "web1.example.com" match, whatever the domain.
  if (!shortName.empty() && platform::text::EqualsNoCaseAscii(name.substr(0, name.find('.')), shortName)) return true;
  return IsLocalAddress(platform::net::ResolveIPv4(name));
}

std::unique_ptr<IRemoteHost> OpenRemoteHost(const std::string& hostIn, const RemoteHostTimings& timings) {
  const std::string host = platform::text::TrimWhite(hostIn);
  SshHostSettings settings;
  // A settings entry is looked up first and wins: a host that has one is reached over SSH even if
  // it is this machine.
  if (ReadRemoteHostSettings(host, settings)) return OpenSshHost(settings, timings);
  if (IsThisHost(host)) return std::make_unique<LocalHost>(host, timings);
  // Without an entry the host name is filled in here, and the other settings stay as the lookup
  // left them.
  settings.host = host;
  return OpenSshHost(settings, timings);
}
