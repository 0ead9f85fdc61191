#pragma once
// The unit file the systemd manager writes for a service.
#include <string>

#include "platform/service/ServiceTypes.h"

namespace platform::service {

inline constexpr const char* kUnitFolder = "/etc/systemd/system";

// "varnel-<normalized name>.service"
std::string UnitName(const std::string& serviceName);

// The unit: Type=exec, the program with its arguments in its own folder,
// kServiceNameEnv and the system root in the environment, the account as
// User=, KillMode=mixed (SIGTERM to the host only, so it stops its children
// itself; SIGKILL to everything left after the limit), TimeoutStopSec=420
// (above the hosts' 360 s stop handshakes), no restart (the hosts restart
// their own children), and WantedBy=multi-user.target for automatic starts.
std::string FormatUnitFile(const ServiceConfig& config, const std::string& systemRoot);

// One word of ExecStart= or an Environment= assignment, quoted for systemd
// with its specifiers ('%') and variables ('$') kept literal.
std::string QuoteForUnit(const std::string& word);

}  // namespace platform::service
