#pragma once
// A host reached over SSH: its services and facts through the program
// HostControl in its program folder, its files through SFTP. The host's
// system root stands for ADMIN$; the agent folder is <system root>/QvrAgent
// with the same name checks as on this machine. Sessions are the process's
// per-host sessions of platform/ssh (Connect replaces the host's session,
// CancelConnections ends it; without one this process's user logs on by
// key).
#include <cstdint>
#include <memory>
#include <string>

#include "remoteadmin/RemoteHost.h"

inline constexpr const char* kRemoteHostsKey = "SOFTWARE\\Varnel\\Meltrix\\RemoteHosts";
inline constexpr const char* kDefaultRemoteSystemRoot = "/var/lib/varnel";

struct SshHostSettings {
  std::string host;  // as opened, without leading backslashes
  uint16_t port = 22;
  std::string systemRoot = kDefaultRemoteSystemRoot;
  std::string programFolder;  // empty: this program's own folder
};

// The registry entry kRemoteHostsKey\<host> (SshPort, SystemRoot,
// ProgramFolder) over the defaults; false when the host has no entry.
// Values that are not usable (a port of 0 or above 65535, a relative path)
// are ignored.
bool ReadRemoteHostSettings(const std::string& host, SshHostSettings& settings);

std::unique_ptr<IRemoteHost> OpenSshHost(const SshHostSettings& settings, const RemoteHostTimings& timings = {});
