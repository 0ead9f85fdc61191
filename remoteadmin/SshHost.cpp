/*
 * Serves the host interface for a machine reached over SSH. Service verbs and host facts go
 * through Run, which starts HostControl on the host and turns its output and exit status into a
 * Result. Agent files and folders use the session's file calls, after AgentPath has checked the
 * relative name and made it absolute. The object holds only settings and timings; operations ask
 * for the session by host and port when they need it. ReadRemoteHostSettings fills the settings
 * from the registry, and OpenSshHost builds the host object from them.
 */
#include "remoteadmin/SshHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/IniFile.h"
#include "platform/net/Ping.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/ssh/Session.h"
#include "platform/ssh/Sessions.h"
#include "platform/ssh/ShellQuote.h"
#include "platform/text/FileIo.h"
#include "remoteadmin/HostControl/HostControlWire.h"

namespace {

using platform::Result;
using platform::service::ServiceConfig;
using platform::service::ServiceState;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPingTimeout{1000};
// HostControl's verbs answer at once except a stop, which waits for the
// service on top of this.
constexpr std::chrono::milliseconds kCommandLimit{60000};

// Applied to folders given by callers, to registry values and to the two folders Run puts into its
// command. A newline is refused along with NUL, as Run refuses it in its words.
bool UsableAbsolutePath(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos &&
         path.find('\n') == std::string::npos;
}

Result RefusedName(const std::string& name) { return RefusedPathName(name); }

// The shifts work on the unsigned value, so negative numbers are well defined: 258 becomes the
// bytes 02 01 00 00 and -2 becomes FE FF FF FF. ReadAgentInt32 does the reverse.
std::string LittleEndian(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// A private 0600 copy of a far file for CIniFile, removed with its folder.
class LocalCopy {
 public:
  LocalCopy() {
    // The user's temporary folder ($TMPDIR), as everything else uses.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // A relative folder would depend on the working directory, so it is passed over like a failed
    // lookup.
    if (ec || !base.is_absolute()) base = "/tmp";
    std::string folder = (base / "vini-XXXXXX").string();
    // mkdtemp writes the final name over the X's in the string's own buffer, so `folder` is
    // correct afterwards. On failure folder_ stays empty, which is what ok() tests and what keeps
    // the destructor from removing anything.
    if (::mkdtemp(folder.data()) != nullptr) folder_ = folder;  // made 0700
  }
  ~LocalCopy() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  LocalCopy(const LocalCopy&) = delete;
  LocalCopy& operator=(const LocalCopy&) = delete;
  bool ok() const { return !folder_.empty(); }
  // Names a file that does not exist yet; the user of the copy creates it.
  std::string path() const { return folder_ + "/copy.ini"; }

 private:
  std::string folder_;
};

class SshHost : public IRemoteHost {
 public:
  SshHost(SshHostSettings settings, const RemoteHostTimings& timings)
      : settings_(std::move(settings)), timings_(timings) {
    // Without a configured folder, HostControl is looked for on the far host under the same path
    // as this program's folder here.
    if (settings_.programFolder.empty()) settings_.programFolder = platform::paths::ExecutableFolder();
  }

  const std::string& HostName() const override { return settings_.host; }
  bool IsLocal() const override { return false; }
  std::string SystemRootPath() const override { return settings_.systemRoot; }
  std::string ProgramFolderPath() const override { return settings_.programFolder; }

  bool Ping() override { return platform::net::Ping(settings_.host, settings_.port, kPingTimeout); }

  Result Connect(const std::string& user, const std::string& password) override {
    const size_t backslash = user.find('\\');
    // "DOM\anna" logs on as "anna". "DOM\" leaves nothing after the backslash and is treated like
    // an empty user.
    const std::string bare = backslash == std::string::npos ? user : user.substr(backslash + 1);
    if (bare.empty()) {
      std::shared_ptr<platform::ssh::Session> session;
      // The session is asked for just to learn whether the host can be reached with this program's
      // own account; the password plays no part and the pointer is dropped.
      return platform::ssh::HostSession(Endpoint(), timings_.connectTimeout, session);
    }
    return platform::ssh::ConnectHost(Endpoint(), bare, password, timings_.connectTimeout);
  }
  void CancelConnections() override { platform::ssh::CloseHost(Endpoint()); }

  // False covers a failure of the query itself too, such as an unreachable host, so it does not
  // prove that the service is missing.
  bool ServiceExists(const std::string& service) override {
    hostcontrol::Reply reply;
    return Run({"query", service}, reply, kCommandLimit).ok();
  }
  Result QueryServiceState(const std::string& service, ServiceState& state) override {
    hostcontrol::Reply reply;
    Result r = Run({"query", service}, reply, kCommandLimit);
    if (!r) return r;
    const std::string reported = reply.Get("state");
    // The query can succeed while the state alone is unknown; the reply then says why in its own
    // two values. ServiceExists and QueryServiceConfig still count such a reply as success. A
    // missing code becomes 0 through atoi.
    if (reported.empty()) return Result::Fail(reply.Get("stateerror"), std::atoi(reply.Get("statecode").c_str()));
    state = static_cast<ServiceState>(std::strtoul(reported.c_str(), nullptr, 10));
    return Result::Ok();
  }
  Result StartService(const std::string& service) override {
    hostcontrol::Reply reply;
    return Run({"start", service}, reply, kCommandLimit);
  }
  Result StopService(const std::string& service, ServiceState& state) override {
    hostcontrol::Reply reply;
    // HostControl gets the stop wait in milliseconds, and the command may run longer than that:
    // with the default timings 30000 for the stop and 90000 for the command. HostControl thus has
    // time to report a stop that took too long before the command itself is cut off.
    Result r = Run({"stop", service, std::to_string(timings_.serviceStopWait.count())}, reply,
                   timings_.serviceStopWait + kCommandLimit);
    // Read before the result is looked at, since a failed stop can still report the state the
    // service was left in. Without a reported state the caller's value is not touched.
    const std::string reported = reply.Get("state");
    if (!reported.empty()) state = static_cast<ServiceState>(std::strtoul(reported.c_str(), nullptr, 10));
    return r;
  }
  Result CreateService(const ServiceConfig& config) override {
    std::vector<std::string> words = {"create"};
    for (std::string& word : hostcontrol::ConfigWords(config)) words.push_back(std::move(word));
    hostcontrol::Reply reply;
    return Run(words, reply, kCommandLimit);
  }
  Result DeleteService(const std::string& service) override {
    hostcontrol::Reply reply;
    return Run({"delete", service}, reply, kCommandLimit);
  }
  Result QueryServiceConfig(const std::string& service, ServiceConfig& config) override {
    hostcontrol::Reply reply;
    Result r = Run({"query", service}, reply, kCommandLimit);
    if (!r) return r;
    std::vector<std::string> words;
    // The pairs are joined into "key=value" words again because ParseConfigWords takes that form.
    // The whole reply is handed over without filtering.
    for (const auto& [key, value] : reply.values) words.push_back(key + "=" + value);
    std::string error;
    if (!hostcontrol::ParseConfigWords(words, config, error)) return Result::Fail(error);
    return Result::Ok();
  }
  Result ChangeServiceConfig(const ServiceConfig& config) override {
    std::vector<std::string> words = {"config"};
    for (std::string& word : hostcontrol::ConfigWords(config)) words.push_back(std::move(word));
    hostcontrol::Reply reply;
    return Run(words, reply, kCommandLimit);
  }

  Result QueryWorkgroup(std::string& workgroup) override {
    hostcontrol::Reply reply;
    Result r = Run({"workgroup"}, reply, kCommandLimit);
    if (r) workgroup = reply.Get("workgroup");
    return r;
  }
  Result EnumUsers(std::vector<std::string>& users) override {
    hostcontrol::Reply reply;
    Result r = Run({"users"}, reply, kCommandLimit);
    if (r) users = reply.All("user");
    return r;
  }
  Result EnumDisks(std::vector<std::string>& mountPoints) override {
    hostcontrol::Reply reply;
    Result r = Run({"disks"}, reply, kCommandLimit);
    if (r) mountPoints = reply.All("disk");
    return r;
  }
  Result EnumShares(std::vector<HostShare>& shares) override {
    hostcontrol::Reply reply;
    Result r = Run({"shares"}, reply, kCommandLimit);
    if (!r) return r;
    std::vector<HostShare> found;
    // The reply is a flat list whose order matters: a path belongs to the share named last before
    // it. "share=data", "path=/srv/data", "share=tmp" gives data with its path and tmp with an
    // empty one. A path ahead of the first share is ignored.
    for (const auto& [key, value] : reply.values) {
      if (key == "share") found.push_back({value, {}});
      if (key == "path" && !found.empty()) found.back().path = value;
    }
    // Handed over only at the end, so a failed query leaves the caller's list as it was.
    shares = std::move(found);
    return Result::Ok();
  }

  Result ListFolder(const std::string& absolutePath, std::vector<AgentFolderEntry>& entries) override {
    if (!UsableAbsolutePath(absolutePath)) return RefusedName(absolutePath);
    return List(absolutePath, entries);
  }
  Result MakeFolder(const std::string& absolutePath) override {
    if (!UsableAbsolutePath(absolutePath)) return RefusedName(absolutePath);
    std::string path;
    // The first check covers the start of the path and forbidden characters; this one strips
    // trailing slashes and checks the last piece, so "/srv/new/" creates "/srv/new".
    if (!FolderToMake(absolutePath, path)) return RefusedName(absolutePath);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    return session->MakeFolder(path, 0755);
  }

  std::optional<int32_t> ReadAgentInt32(const std::string& file) override {
    std::string bytes;
    if (!ReadAgentFile(file, bytes) || bytes.size() < 4) return std::nullopt;
    uint32_t v = 0;
    // Goes from the highest byte down: 02 01 00 00 takes v through 0, 0, 1 and 258. The cast to
    // uint8_t matters where char is signed, as a byte of 0x80 or more would otherwise fill the
    // upper bits with ones. Bytes after the fourth are ignored.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[size_t(i)]);
    return static_cast<int32_t>(v);
  }
  Result WriteAgentInt32(const std::string& file, int32_t value) override {
    return WriteAgentFile(file, LittleEndian(value), 0644);
  }

  Result ReadAgentFile(const std::string& file, std::string& bytes) override {
    std::string path;
    // AgentPath accepts "" as the agent folder itself, so calls that need a file refuse it
    // separately.
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    return session->ReadFile(path, bytes);
  }

  Result WriteAgentFile(const std::string& file, std::string_view bytes, unsigned newFileMode) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    // Makes the agent folder but nothing below it: for "10123/CommSett.txt" the folder "10123"
    // must already exist, which is MakeAgentFolder's work.
    Result root = EnsureAgentRoot(*session);
    if (!root) return root;
    // An existing file keeps its mode; the new bytes never pass through a
    // file with wider rights.
    unsigned mode = newFileMode;
    platform::ssh::FileInfo info;
    if (session->Stat(path, info) && !info.isFolder) mode = info.mode;
    return session->ReplaceFile(path, bytes, mode);
  }

  bool AgentPathExists(const std::string& relative) override {
    std::string path;
    if (!AgentPath(relative, path)) return false;
    std::shared_ptr<platform::ssh::Session> session;
    platform::ssh::FileInfo info;
    // Lstat looks at the name itself, so a link whose target is gone still exists. A host that
    // gives no session answers false.
    return Session(session) && session->Lstat(path, info);
  }

  Result DeleteAgentFile(const std::string& file) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    platform::ssh::FileInfo info;
    // Lstat rather than Stat, so that a link to a folder is seen as a link and can be deleted.
    Result found = session->Lstat(path, info);
    if (!found) return found;
    if (info.isFolder) return Result::Fail("Access is denied. (" + path + " is a folder)", 5);
    return session->Unlink(path);  // a link goes itself, never what it names
  }

  Result MakeAgentFolder(const std::string& folder) override {
    std::string path;
    if (!AgentPath(folder, path)) return RefusedName(folder);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    Result root = EnsureAgentRoot(*session);
    // EnsureAgentRoot leaves the mode of an existing agent folder alone, so it is set here, before
    // anything is made inside. For "" the work ends after this step.
    if (root) root = SetProgramFolderMode(*session, platform::paths::Join(settings_.systemRoot, "QvrAgent"));
    if (!root || folder.empty()) return root;
    Result made = MakeExisting(*session, path);
    if (!made) return made;
    return SetProgramFolderMode(*session, path);
  }

  Result RemoveAgentFolder(const std::string& folder) override {
    std::string path;
    // Refusing "" keeps the agent folder itself from being removed.
    if (!AgentPath(folder, path) || folder.empty()) return RefusedName(folder);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    return session->RemoveFolder(path);
  }

  Result ListAgentFolder(const std::string& folder, std::vector<AgentFolderEntry>& entries) override {
    std::string path;
    if (!AgentPath(folder, path)) return RefusedName(folder);
    return List(path, entries);
  }

  Result UseAgentIni(const std::string& file, bool readOnly, unsigned createMode,
                     const std::function<void(CIniFile&)>& use) override {
    std::string path;
    if (!AgentPath(file, path) || file.empty()) return RefusedName(file);
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    std::string original;
    bool created = false;
    unsigned mode = createMode;
    Result read = session->ReadFile(path, original);
    if (!read) {
      // Only a file that is really missing counts as new. After another read error, going on would
      // put a fresh INI in the place of one that exists but could not be read.
      if (readOnly || read.code() != platform::ssh::kErrFileNotFound) return read;
      created = true;
    } else {
      platform::ssh::FileInfo info;
      // When the mode cannot be read, createMode stays in force.
      if (session->Stat(path, info)) mode = info.mode;
    }
    // The INI is edited in a private copy and written back whole when it
    // changed (or was made).
    LocalCopy copy;
    if (!copy.ok()) return Result::Fail("Cannot make a private copy of " + file);
    if (!created) {
      platform::text::UniqueFd fd(::open(copy.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      // Close is checked as well, because a write error may show up only then and the INI would be
      // parsed from an incomplete copy. A new file skips this step and CIniFile creates the copy.
      if (!fd.valid() || !platform::text::WriteAll(fd.get(), original) || !fd.Close()) {
        return Result::Fail("Cannot make a private copy of " + file);
      }
    }
    {
      // The inner block ends the CIniFile object before the copy is read back below. Its mode of
      // 0600 applies to the copy only; the far file gets `mode`.
      CIniFile ini(copy.path(), readOnly, 0600);
      if (!ini.IsOpen()) return Result::Fail(ini.GetErrorText());
      use(ini);
    }
    if (readOnly) return Result::Ok();
    std::optional<std::string> edited = platform::text::ReadWholeFile(copy.path());
    if (!edited) return Result::Fail("Cannot read the private copy of " + file);
    // The comparison is byte for byte, so a `use` that changes nothing causes no write on the
    // host. A new file is written even if it stayed empty.
    if (!created && *edited == original) return Result::Ok();
    return session->ReplaceFile(path, *edited, mode);
  }

 private:
  platform::ssh::Endpoint Endpoint() const { return {settings_.host, settings_.port}; }

  // The caller's shared_ptr keeps the session object alive until its operation is done.
  Result Session(std::shared_ptr<platform::ssh::Session>& session) {
    return platform::ssh::HostSession(Endpoint(), timings_.connectTimeout, session);
  }

  // `path` is set only when the name is accepted. With the system root /var/lib/varnel,
  // "10123/CommSett.txt" becomes /var/lib/varnel/QvrAgent/10123/CommSett.txt, and "" becomes
  // /var/lib/varnel/QvrAgent.
  bool AgentPath(const std::string& relative, std::string& path) const {
    if (!IsAgentRelativeName(relative)) return false;
    path = platform::paths::Join(settings_.systemRoot, "QvrAgent");
    if (!relative.empty()) path = platform::paths::Join(path, relative);
    return true;
  }

  // Tries to create first and looks afterwards, so a folder that another program makes at the same
  // moment is still success. If the name belongs to a file, the first failure is returned.
  static Result MakeExisting(platform::ssh::Session& session, const std::string& path) {
    Result made = session.MakeFolder(path, 0755);
    if (made) return made;
    platform::ssh::FileInfo info;
    if (made.code() == 183 && session.Stat(path, info) && info.isFolder) return Result::Ok();
    return made;
  }

  // The agent folder and its filer folders hold programs run as root: 0755,
  // even when an earlier mode let others write there.
  static Result SetProgramFolderMode(platform::ssh::Session& session, const std::string& path) {
    platform::ssh::FileInfo info;
    Result found = session.Stat(path, info);
    if (!found) return found;
    // The mask drops the file type bits but keeps setuid, setgid and sticky: 040755 counts as
    // 0755, while 02755 is changed.
    if ((info.mode & 07777) == 0755) return Result::Ok();
    return session.Chmod(path, 0755);
  }

  // The system root and its agent folder, made when missing.
  Result EnsureAgentRoot(platform::ssh::Session& session) {
    const std::string agentRoot = platform::paths::Join(settings_.systemRoot, "QvrAgent");
    platform::ssh::FileInfo info;
    if (session.Stat(agentRoot, info) && info.isFolder) return Result::Ok();
    std::string built;
    // Starting at 1 skips the leading slash, so the first piece is not empty. For
    // /var/lib/varnel/QvrAgent the loop visits /var, /var/lib, /var/lib/varnel and then the whole
    // path, where find gives npos and substr returns everything. Parents come first because a
    // folder can only be made inside an existing one.
    size_t start = 1;
    while (start <= agentRoot.size()) {
      const size_t slash = agentRoot.find('/', start);
      built = agentRoot.substr(0, slash);
      if (!session.Stat(built, info)) {
        Result made = MakeExisting(session, built);
        if (!made) return made;
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return Result::Ok();
  }

  Result List(const std::string& path, std::vector<AgentFolderEntry>& entries) {
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    std::vector<platform::ssh::FolderEntry> found;
    Result listed = session->List(path, found);
    if (!listed) return listed;
    // Cleared only after the listing succeeded, so a failure leaves the caller's entries alone.
    entries.clear();
    for (const platform::ssh::FolderEntry& e : found) entries.push_back({e.name, e.isFolder && !e.isLink});
    return Result::Ok();
  }

  // Runs HostControl on the host. Its arguments are quoted words; the
  // system root goes in the environment the same way.
  Result Run(const std::vector<std::string>& words, hostcontrol::Reply& reply, std::chrono::milliseconds limit) {
    std::vector<std::string> argv = {platform::paths::Join(settings_.programFolder, hostcontrol::kProgramName)};
    argv.insert(argv.end(), words.begin(), words.end());
    std::string quoted;
    // The settings may come straight from a caller of OpenSshHost, so both folders are checked
    // here too. This and the newline check run before a session is asked for, so a bad argument
    // costs no connection.
    if (!UsableAbsolutePath(settings_.systemRoot) || !UsableAbsolutePath(settings_.programFolder) ||
        !platform::ssh::JoinQuoted(argv, quoted)) {
      return Result::Fail("The parameter is incorrect.", 87);
    }
    for (const std::string& word : words) {
      if (word.find('\n') != std::string::npos) return Result::Fail("The parameter is incorrect.", 87);
    }
    // An assignment in front of a command sets the variable for that command alone. Only the value
    // is quoted, since the shell would not take a quoted name as an assignment.
    const std::string command = "VARNEL_SYSROOT=" + platform::ssh::ShellQuote(settings_.systemRoot) + " " + quoted;
    std::shared_ptr<platform::ssh::Session> session;
    Result r = Session(session);
    if (!r) return r;
    platform::ssh::ExecResult result;
    Result ran = session->Exec(command, result, limit);
    if (!ran) return ran;
    // Parsed before the exit status is looked at, because StopService reads the state from the
    // reply of a failed command as well.
    reply = hostcontrol::ParseReply(result.out);
    if (result.exitStatus == 0) return Result::Ok();
    // These are the shell's own statuses for a program it found but could not execute and for one
    // it did not find, so HostControl itself said nothing.
    if (result.exitStatus == 126 || result.exitStatus == 127) {
      return Result::Fail("HostControl cannot be run in " + settings_.programFolder + " on " + settings_.host + ".",
                          2);
    }
    // HostControl's own error and code come first, then the first line of its error output, then a
    // text made here: exit status 3 without output on host filer1 gives "HostControl failed on
    // filer1 (3).".
    if (!reply.error.empty() || reply.code != 0) return Result::Fail(reply.error, reply.code);
    std::string text = result.err.substr(0, result.err.find('\n'));
    if (text.empty()) text = "HostControl failed on " + settings_.host + " (" + std::to_string(result.exitStatus) + ").";
    return Result::Fail(text);
  }

  SshHostSettings settings_;
  RemoteHostTimings timings_;
};

}  // namespace

bool ReadRemoteHostSettings(const std::string& host, SshHostSettings& settings) {
  const std::string key = std::string(kRemoteHostsKey) + "\\" + host;
  // A backslash in the name would reach a key below another host's entry. When this returns false,
  // `settings` has not been touched.
  if (host.empty() || host.find('\\') != std::string::npos || !platform::registry::KeyExists(key)) return false;
  settings.host = host;
  uint32_t port = 0;
  // A value that is missing or out of range, such as 0 or 70000, leaves the port already in
  // `settings`. The two folders below work the same way: a relative path is ignored and does not
  // make the call fail.
  if (platform::registry::ReadDword(key, "SshPort", port) && port > 0 && port <= 65535) settings.port = uint16_t(port);
  std::string text;
  if (platform::registry::ReadString(key, "SystemRoot", text) && UsableAbsolutePath(text)) settings.systemRoot = text;
  if (platform::registry::ReadString(key, "ProgramFolder", text) && UsableAbsolutePath(text)) {
    settings.programFolder = text;
  }
  return true;
}

// The settings are copied, so the caller's need not outlive the call. Nothing is connected here;
// that waits for the first operation that needs the host.
std::unique_ptr<IRemoteHost> OpenSshHost(const SshHostSettings& settings, const RemoteHostTimings& timings) {
  return std::make_unique<SshHost>(settings, timings);
}
