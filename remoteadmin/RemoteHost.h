#pragma once
// What the console and the server do on a file server's or agent system's
// host: reach it, log on, control its agent services, and read and write the
// files of its agent folder (\\host\ADMIN$\QvrAgent).
//
// A host that is this machine is served locally: platform/service controls
// its services and the agent folder is <system root>/QvrAgent. Other hosts
// are not reachable from this build: they do not answer, so callers report
// "The file server is unavailable or access denied." and change nothing.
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

class IRemoteHost {
 public:
  virtual ~IRemoteHost() = default;

  // Whether the host answers at all.
  virtual bool Ping() = 0;
  // Logs on with the account (user with or without its domain part).
  virtual platform::Result Connect(const std::string& user, const std::string& password) = 0;
  virtual void CancelConnections() = 0;

  virtual bool ServiceExists(const std::string& service) = 0;
  virtual platform::Result QueryServiceState(const std::string& service, platform::service::ServiceState& state) = 0;
  virtual platform::Result StartService(const std::string& service) = 0;
  // Sends the stop control and waits for the service to end, at most the
  // stop wait of the timings; `state` gets the state last reported.
  virtual platform::Result StopService(const std::string& service, platform::service::ServiceState& state) = 0;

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
  // folder is success.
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
};

// Four dot-separated decimal numbers, each at most 255.
bool IsIpAddress(const std::string& text);

// "localhost", a loopback address, this machine's name (short or long), one
// of its addresses, or a name that resolves to one of these.
bool IsThisHost(const std::string& nameOrAddress);

// host: a name or a dotted address, without leading backslashes.
std::unique_ptr<IRemoteHost> OpenRemoteHost(const std::string& host, const RemoteHostTimings& timings = {});
