/*
 * Maps stored status codes and probe results to display texts, a picture index and the codes to
 * store. These are lookups without shared state. The text functions compare codes as exact
 * strings, so "02" is not "2", while StatusCodesForProbe yields the same codes as numbers.
 */
#include "settingsconsole/shell/AgentStatusText.h"

#include <algorithm>
#include <cctype>

namespace console {

std::string AgentStatusText(const std::string& installedStatus, int hostType) {
  const bool filer = hostType == 1;
  if (installedStatus == "0") return "Not Installed";
  if (installedStatus == "2")
    return filer ? "File or Agent Server are Unavailable or Access Denied" : "File Server Unavailable or Access Denied";
  if (installedStatus == "3") return "Installed Via Foreign Server";
  if (installedStatus == "4") return filer ? "File\\Agent Server: Logon Failure" : "File Server Logon Failure";
  if (installedStatus == "5") return "Invalid Domain/Workgroup";
  if (installedStatus == "6") return filer ? "File\\Agent Server IP may be Conflict" : "File Server IP Conflict";
  if (installedStatus == "7")
    return "Installed (Old version of agent already installed on selected file server. Please uninstall and "
           "reinstall.)";
  // Reached by "1" but also by an empty or unknown code, so a new code needs its own line above.
  return "Installed";
}

std::string AuditStatusText(const std::string& auditStatus, bool namedByRule) {
  if (auditStatus == "0" || auditStatus == "3") return "Auditing Stopped";
  return namedByRule ? "Auditing Started" : "Auditing Started (No rule applied)";
}

int AgentStatusImage(const std::string& installedStatus, const std::string& auditStatus) {
  // The agent code is tested first and outranks the audit code: "2" with "3" gives 1, "1" with "3"
  // gives 0, "1" with "0" gives 3 and "1" with "1" gives 2.
  if (installedStatus == "0" || installedStatus == "2" || installedStatus == "4" || installedStatus == "5" ||
      installedStatus == "6")
    return 1;
  if (installedStatus == "3" || auditStatus == "3") return 0;
  if (auditStatus == "0") return 3;
  return 2;
}

std::string LastUpdateText(const std::string& lastUpdate) {
  std::string lower = lastUpdate;
  // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "jan 1 1900 12:00am" || lastUpdate.find("1900") != std::string::npos) return "NULL";
  return lastUpdate;
}

HostStatusCodes StatusCodesForProbe(unsigned probeCode) {
  // Codes without a case count like 112: not installed, auditing stopped.
  switch (probeCode) {
    case 112: return {0, 0};
    case 113: return {1, 1};
    case 114: return {1, 0};
    case 115: return {2, 0};
    case 122: return {3, 3};
    case 123: return {4, 0};
    case 125: return {5, 0};
    case 127: return {7, 1};
    default: return {0, 0};
  }
}

}  // namespace console
