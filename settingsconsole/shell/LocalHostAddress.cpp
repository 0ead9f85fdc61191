/*
 * Gathers the host name, the configured registry value, the address the name resolves to and the
 * interface addresses, then lets ChooseConsoleAddress, which reads nothing itself, pick one of
 * them.
 */
#include "settingsconsole/shell/LocalHostAddress.h"

#include "platform/net/HostInfo.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "remoteadmin/RemoteHost.h"

namespace {

bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

}  // namespace

std::string ChooseConsoleAddress(const std::string& configured, const std::string& resolved,
                                 const std::vector<std::string>& interfaceAddresses) {
  const std::string wanted = platform::text::TrimWhite(configured);
  // A configured address is taken even when it is a loopback one; text that is no IP address falls
  // through to the next choice.
  if (IsIpAddress(wanted)) return wanted;
  if (IsIpAddress(resolved) && !IsLoopback(resolved)) return resolved;
  for (const std::string& address : interfaceAddresses) {
    if (IsIpAddress(address) && !IsLoopback(address)) return address;
  }
  return resolved;
}

void GetLocalHostAddress(std::string& address, std::string& name) {
  const std::string host = platform::net::ShortHostName();
  if (host.empty()) return;
  std::string configured;
  platform::registry::ReadString(platform::registry::kProductKey, kConsoleAddressValue, configured);
  name = host;
  address = ChooseConsoleAddress(configured, platform::net::ResolveIPv4(host), platform::net::LocalIPv4Addresses());
}
