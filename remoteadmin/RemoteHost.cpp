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

Result SystemFailure(int code) { return Result::Fail(platform::net::FormatError(code)); }

// <agent root>/<relative>, or false for a name that could leave the agent
// folder.
bool AgentPath(const std::string& relative, std::string& path) {
  const std::string root = platform::paths::AgentRoot();
  if (relative.empty()) {
    path = root;
    return true;
  }
  if (relative.front() == '/') return false;
  size_t start = 0;
  while (true) {
    const size_t slash = relative.find('/', start);
    const std::string piece = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  path = platform::paths::Join(root, relative);
  return true;
}

Result RefusedName(const std::string& relative) {
  return Result::Fail("The filename, directory name, or volume label syntax is incorrect: " + relative);
}

// This machine: services through platform/service, the agent folder under
// the system root.
class LocalHost : public IRemoteHost {
 public:
  explicit LocalHost(const RemoteHostTimings& timings) {
    platform::service::ManagerTimings managerTimings;
    managerTimings.stopLimit = timings.serviceStopWait;
    manager_ = platform::service::OpenServiceManager(managerTimings);
  }

  bool Ping() override { return true; }
  // The caller's own account reaches its own host's files and services.
  Result Connect(const std::string&, const std::string&) override { return Result::Ok(); }
  void CancelConnections() override {}

  bool ServiceExists(const std::string& service) override { return manager_->Exists(service); }
  Result QueryServiceState(const std::string& service, ServiceState& state) override {
    return manager_->QueryState(service, state);
  }
  Result StartService(const std::string& service) override { return manager_->Start(service); }
  Result StopService(const std::string& service, ServiceState& state) override {
    return manager_->Stop(service, &state);
  }

  std::optional<int32_t> ReadAgentInt32(const std::string& file) override {
    std::string path;
    if (!AgentPath(file, path)) return std::nullopt;
    return platform::text::ReadInt32File(path);
  }
  Result WriteAgentInt32(const std::string& file, int32_t value) override {
    std::string path;
    if (!AgentPath(file, path)) return RefusedName(file);
    Result folder = platform::paths::EnsureFolder(platform::paths::AgentRoot());
    if (!folder) return folder;
    return platform::text::WriteInt32File(path, value);
  }

  Result ReadAgentFile(const std::string& file, std::string& bytes) override {
    std::string path;
    if (!AgentPath(file, path)) return RefusedName(file);
    std::optional<std::string> read = platform::text::ReadWholeFile(path);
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
    Result root = platform::paths::EnsureFolder(platform::paths::AgentRoot());
    if (!root || folder.empty()) return root;
    if (::mkdir(path.c_str(), 0755) == 0) return Result::Ok();
    const int code = errno;
    struct stat st {};
    if (code == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Result::Ok();
    return SystemFailure(code);
  }

  Result RemoveAgentFolder(const std::string& folder) override {
    std::string path;
    if (!AgentPath(folder, path) || folder.empty()) return RefusedName(folder);
    if (::rmdir(path.c_str()) != 0) return SystemFailure(errno);
    return Result::Ok();
  }

  Result ListAgentFolder(const std::string& folder, std::vector<AgentFolderEntry>& entries) override {
    std::string path;
    if (!AgentPath(folder, path)) return RefusedName(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return SystemFailure(errno);
    std::vector<AgentFolderEntry> found;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      const bool isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      found.push_back({name, isFolder});
      errno = 0;
    }
    const int code = errno;
    ::closedir(dir);
    if (code != 0) return SystemFailure(code);
    entries = std::move(found);
    return Result::Ok();
  }

  Result UseAgentIni(const std::string& file, bool readOnly, unsigned createMode,
                     const std::function<void(CIniFile&)>& use) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    CIniFile ini(path, readOnly, createMode);
    if (!ini.IsOpen()) return Result::Fail(ini.GetErrorText());
    use(ini);
    return Result::Ok();
  }

 private:
  std::unique_ptr<platform::service::ServiceManager> manager_;
};

// A host this build has no way to reach.
class UnreachableHost : public IRemoteHost {
 public:
  bool Ping() override { return false; }
  Result Connect(const std::string&, const std::string&) override { return Fail(); }
  void CancelConnections() override {}
  bool ServiceExists(const std::string&) override { return false; }
  Result QueryServiceState(const std::string&, ServiceState&) override { return Fail(); }
  Result StartService(const std::string&) override { return Fail(); }
  Result StopService(const std::string&, ServiceState&) override { return Fail(); }
  std::optional<int32_t> ReadAgentInt32(const std::string&) override { return std::nullopt; }
  Result WriteAgentInt32(const std::string&, int32_t) override { return Fail(); }
  Result ReadAgentFile(const std::string&, std::string&) override { return Fail(); }
  Result WriteAgentFile(const std::string&, std::string_view, unsigned) override { return Fail(); }
  bool AgentPathExists(const std::string&) override { return false; }
  Result DeleteAgentFile(const std::string&) override { return Fail(); }
  Result MakeAgentFolder(const std::string&) override { return Fail(); }
  Result RemoveAgentFolder(const std::string&) override { return Fail(); }
  Result ListAgentFolder(const std::string&, std::vector<AgentFolderEntry>&) override { return Fail(); }
  Result UseAgentIni(const std::string&, bool, unsigned, const std::function<void(CIniFile&)>&) override {
    return Fail();
  }

 private:
  static Result Fail() { return Result::Fail("The network path was not found."); }
};

}  // namespace

bool IsIpAddress(const std::string& text) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    unsigned long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + unsigned(text[i] - '0');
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

bool IsThisHost(const std::string& nameOrAddress) {
  const std::string name = platform::text::TrimWhite(nameOrAddress);
  if (name.empty()) return false;
  if (platform::text::EqualsNoCaseAscii(name, "localhost")) return true;
  if (IsLocalAddress(name)) return true;
  // "host" or "host.domain" of this machine's short name.
  const std::string shortName = platform::net::ShortHostName();
  if (!shortName.empty() && platform::text::EqualsNoCaseAscii(name.substr(0, name.find('.')), shortName)) return true;
  return IsLocalAddress(platform::net::ResolveIPv4(name));
}

std::unique_ptr<IRemoteHost> OpenRemoteHost(const std::string& host, const RemoteHostTimings& timings) {
  if (IsThisHost(host)) return std::make_unique<LocalHost>(timings);
  return std::make_unique<UnreachableHost>();
}
