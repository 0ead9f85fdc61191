/*
 * Reads text values of the product key and turns missing or unusable ones into defaults.
 */
#include "server/ServerRegistry.h"

#include <limits>

#include "platform/registry/Registry.h"

bool CServerRegistry::ReadAgentCommunicationPort(std::string& port) {
  std::string value;
  if (!platform::registry::ReadString(platform::registry::kProductKey, kAgentPortValue, value)) return false;
  // Assigned only after a successful read, so the caller's text survives a missing value.
  port = value;
  return true;
}

std::string CServerRegistry::AgentPort() {
  std::string port;
  if (!ReadAgentCommunicationPort(port) || port.empty()) return kDefaultAgentPort;
  return port;
}

std::string CServerRegistry::ReadRegistryValue(const std::string& name) {
  std::string value;
  if (!platform::registry::ReadString(platform::registry::kProductKey, name, value)) return std::string();
  return value;
}

int32_t CServerRegistry::LeadingNumber(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps the int64 from overflowing, as no step starts above the
    // int32 maximum.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

int32_t CServerRegistry::ReadHoldTime() {
  const int32_t hold = LeadingNumber(ReadRegistryValue(kHoldTimeValue));
  // "15 s" gives 15, while "-5" has no leading digit, reads as 0 and gives 10.
  return hold == 0 ? kDefaultHoldSeconds : hold;
}
