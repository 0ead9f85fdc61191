/*
 * Builds the name and the text of the systemd unit for a service. FormatUnitFile puts the sections
 * together as a string and returns it; nothing here touches the disk. Text taken from the
 * configuration goes through QuoteForUnit or EscapeSpecifiers first, so that systemd does not
 * expand a '%' in it.
 */
#include "platform/service/SystemdUnit.h"

namespace platform::service {

std::string UnitName(const std::string& serviceName) {
  return "varnel-" + NormalizedServiceName(serviceName) + ".service";
}

std::string QuoteForUnit(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      default: out.push_back(c);
    }
  }
  out += "\"";
  return out;
}

namespace {

// Unlike QuoteForUnit this adds no quotes, for settings that take the rest of the line: "50% load"
// becomes "50%% load".
std::string EscapeSpecifiers(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += "%%";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

std::string FormatUnitFile(const ServiceConfig& config, const std::string& systemRoot) {
  const size_t slash = config.programPath.rfind('/');
  // "/opt/app/host" gives "/opt/app"; for "/host" the slash is at 0 and substr would give an empty
  // folder, hence "/".
  const std::string folder = slash == 0 ? "/" : config.programPath.substr(0, slash);
  std::string unit;
  unit += "# Written by the service manager; removed when the service is uninstalled.\n";
  unit += "[Unit]\n";
  unit += "Description=" + EscapeSpecifiers(config.displayName.empty() ? config.name : config.displayName) + "\n";
  unit += "\n[Service]\n";
  unit += "Type=exec\n";
  unit += "ExecStart=" + QuoteForUnit(config.programPath);
  for (const std::string& a : config.arguments) unit += " " + QuoteForUnit(a);
  unit += "\n";
  unit += "WorkingDirectory=" + EscapeSpecifiers(folder) + "\n";
  unit += "Environment=" + QuoteForUnit(std::string(kServiceNameEnv) + "=" + config.name) + "\n";
  unit += "Environment=" + QuoteForUnit("VARNEL_SYSROOT=" + systemRoot) + "\n";
  if (!config.account.empty()) unit += "User=" + EscapeSpecifiers(config.account) + "\n";
  unit += "KillMode=mixed\n";
  unit += "TimeoutStopSec=420\n";
  unit += "Restart=no\n";
  unit += "\n[Install]\n";
  unit += "WantedBy=multi-user.target\n";
  return unit;
}

}  // namespace platform::service
