/*
 * Pings a host once through the platform with a 1000 ms limit, taking the TCP port from the host's
 * settings or the caller.
 */
#include "remoteadmin/IcmpEcho.h"

#include <chrono>
#include <string>

#include "platform/net/Ping.h"
#include "remoteadmin/SshHost.h"

bool CIcmpEcho::Ping(const char* host) {
  if (!ready_ || host == nullptr || *host == '\0') return false;
  SshHostSettings settings;
  // The result is ignored: a host without an entry is pinged too.
  ReadRemoteHostSettings(host, settings);
  return platform::net::Ping(host, settings.port, std::chrono::milliseconds(1000));
}

bool CIcmpEcho::Ping(const char* host, unsigned short fallbackPort) {
  if (!ready_ || host == nullptr || *host == '\0') return false;
  return platform::net::Ping(host, fallbackPort, std::chrono::milliseconds(1000));
}
