#pragma once
// What the console and the server do on a file server's or agent system's
// host: reach it, log on, control its agent services, and read and write the
// files of its agent folder (\\host\ADMIN$\QvrAgent).
//
// A host that is this machine is served locally: platform/service controls
// its services and the agent folder is <system root>/QvrAgent. Other hosts
// are reached over SSH (SshHost.h): HostControl in the host's program folder
// runs the service verbs and answers the host facts, SFTP reaches its files.
// A host with an entry under SOFTWARE\Varnel\Meltrix\RemoteHosts always
// goes over SSH, even when it is this machine.
//
// Files of the agent folder are named relative to it, with "/" between the
// pieces ("10123/CommSett.txt"); "" is the agent folder itself. A name that
// starts with "/" or has an empty, "." or ".." piece is refused, so no name
// reaches outside the agent folder.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"
#include "platform/service/ServiceTypes.h"

class CIniFile;

struct AgentFolderEntry {
  std::string name;
  bool isFolder = false;  // a symbolic link counts as a file, whatever it names
};

// A disk share of a host: its name and absolute path.
struct HostShare {
  std::string name;
  std::string path;
};

class IRemoteHost {
 public:
  virtual ~IRemoteHost() = default;

  // The name the host was opened with (no leading backslashes) and whether
  // it is this machine.
  virtual const std::string& HostName() const = 0;
  virtual bool IsLocal() const = 0;
  // The host's system root (what ADMIN$ was): its agent folder is
  // <SystemRootPath>/QvrAgent.
  virtual std::string SystemRootPath() const = 0;
  // Folder of the programs on the host (HostControl, FilerAgentService,
  // AuditAgent, ...).
  virtual std::string ProgramFolderPath() const = 0;

  // Whether the host answers at all.
  virtual bool Ping() = 0;
  // Logs on with the account (user with or without its domain part; the
  // user after the backslash is the host's account). This machine checks the
  // password with PAM; over SSH the session of the host is replaced. An empty
  // user is this program's own account. Codes: 53 unreachable, 1326 bad
  // account or password, 1396 host key refused, 5 denied.
  virtual platform::Result Connect(const std::string& user, const std::string& password) = 0;
  // Ends the host's session (over SSH); this machine has none.
  virtual void CancelConnections() = 0;

  virtual bool ServiceExists(const std::string& service) = 0;
  virtual platform::Result QueryServiceState(const std::string& service, platform::service::ServiceState& state) = 0;
  virtual platform::Result StartService(const std::string& service) = 0;
  // Sends the stop control and waits for the service to end, at most the
  // stop wait of the timings; `state` gets the state last reported.
  virtual platform::Result StopService(const std::string& service, platform::service::ServiceState& state) = 0;
  // The host's service manager. Codes: 1073 exists, 1060 missing, 5 denied,
  // 53 unreachable.
  virtual platform::Result CreateService(const platform::service::ServiceConfig& config) = 0;
  virtual platform::Result DeleteService(const std::string& service) = 0;
  virtual platform::Result QueryServiceConfig(const std::string& service,
                                              platform::service::ServiceConfig& config) = 0;
  // Replaces the stored configuration of an existing service (start type,
  // description, account, ...).
  virtual platform::Result ChangeServiceConfig(const platform::service::ServiceConfig& config) = 0;

  // Host facts.
  // smb.conf's workgroup, else the DNS domain's first label upper-cased,
  // else WORKGROUP.
  virtual platform::Result QueryWorkgroup(std::string& workgroup) = 0;
  // Local accounts with a UID from UID_MIN to UID_MAX (login.defs).
  virtual platform::Result EnumUsers(std::vector<std::string>& users) = 0;
  // Mount points of block devices.
  virtual platform::Result EnumDisks(std::vector<std::string>& mountPoints) = 0;
  // smb.conf's disk shares.
  virtual platform::Result EnumShares(std::vector<HostShare>& shares) = 0;

  // Any folder of the host by absolute path (folder browsing); entries as
  // ListAgentFolder gives them.
  virtual platform::Result ListFolder(const std::string& absolutePath, std::vector<AgentFolderEntry>& entries) = 0;
  // Creates one folder whose parent exists; refuses a last piece that is
  // empty, ".", "..", or holds "/" or NUL.
  virtual platform::Result MakeFolder(const std::string& absolutePath) = 0;

  // A file of the agent folder holding one little-endian int32: nullopt when
  // it is missing, unreadable or shorter than four bytes.
  virtual std::optional<int32_t> ReadAgentInt32(const std::string& file) = 0;
  // Replaces the file whole; the agent folder is created when missing.
  virtual platform::Result WriteAgentInt32(const std::string& file, int32_t value) = 0;

  // The whole file; fails (with the system's text) when it cannot be read.
  virtual platform::Result ReadAgentFile(const std::string& file, std::string& bytes) = 0;
  // Replaces the file whole: a reader sees the old or the new bytes. The
  // agent folder is created when missing, other folders are not. An existing
  // file keeps its mode; a new one gets newFileMode.
  virtual platform::Result WriteAgentFile(const std::string& file, std::string_view bytes,
                                          unsigned newFileMode = 0644) = 0;
  // A file or folder of that name exists.
  virtual bool AgentPathExists(const std::string& path) = 0;
  // Deletes a file (not a folder).
  virtual platform::Result DeleteAgentFile(const std::string& file) = 0;
  // Creates the folder (and the agent folder when missing); an existing
  // folder is success. It and the agent folder are made or set 0755: they
  // hold the programs the host runs as root.
  virtual platform::Result MakeAgentFolder(const std::string& folder) = 0;
  // Removes an empty folder.
  virtual platform::Result RemoveAgentFolder(const std::string& folder) = 0;
  // The entries of a folder except "." and "..", in no particular order.
  virtual platform::Result ListAgentFolder(const std::string& folder, std::vector<AgentFolderEntry>& entries) = 0;
  // Opens an INI file of the agent folder as CIniFile's constructor does
  // (readOnly: it must exist; otherwise it is created with createMode when
  // missing) and hands it to `use`, which saves what it changes. Fails with
  // the open's error text when the file cannot be opened; `use` is then not
  // called.
  virtual platform::Result UseAgentIni(const std::string& file, bool readOnly, unsigned createMode,
                                       const std::function<void(CIniFile&)>& use) = 0;
};

struct RemoteHostTimings {
  // How long a stop may take before the service is given up on.
  std::chrono::milliseconds serviceStopWait{30000};
  // How long an SSH connection may take to be made.
  std::chrono::milliseconds connectTimeout{10000};
};

// A name of the agent folder: "" (the folder itself) or pieces joined by
// "/", none of them empty, "." or "..", and no NUL.
bool IsAgentRelativeName(const std::string& relative);

// The refusal of a name or path that could leave its folder (code 123).
platform::Result RefusedPathName(const std::string& name);

// The folder MakeFolder creates for an absolute path: the path without its
// trailing slashes; false when its last piece is empty, "." or "..".
bool FolderToMake(const std::string& absolutePath, std::string& folder);

// Four dot-separated decimal numbers, each at most 255.
bool IsIpAddress(const std::string& text);

// "localhost", a loopback address, this machine's name (short or long), one
// of its addresses, or a name that resolves to one of these.
bool IsThisHost(const std::string& nameOrAddress);

// host: a name or a dotted address, without leading backslashes. A host with
// a RemoteHosts entry uses SSH with its settings; otherwise this machine is
// LocalHost and any other host uses SSH on port 22 with the system root
// /var/lib/varnel and this program's folder as its program folder.
std::unique_ptr<IRemoteHost> OpenRemoteHost(const std::string& host, const RemoteHostTimings& timings = {});
