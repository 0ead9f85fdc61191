/*
 * Turns the status texts of a grid row into a class letter, and that letter into the set of menu
 * items to enable. It also passes on the notification flag and its address from the alert file and
 * words the flag for display.
 */
#include "settingsconsole/agents/AgentViewMenu.h"

#include "settingsstore/AlertNotifyFile.h"

namespace agentview {

// The texts are compared whole and with case, so a status reworded where it is produced no longer
// matches here and its row loses its menu.
std::optional<char> ClassifyAgentRow(const std::string& agent, const std::string& audit) {
  if (agent == "Not Installed" || agent == "File Server Logon Failure" ||
      agent == "File Server Unavailable or Access Denied") {
    return 'A';
  }
  if (agent == "File Server IP Conflict" || agent == "Invalid Domain/Workgroup") return 'B';
  if (agent == "Installed Via Foreign Server") return 'C';
  if (agent ==
      "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)") {
    return 'D';
  }
  if (agent == "File or Agent Server are Unavailable or Access Denied" || agent == "File\\Agent Server: Logon Failure" ||
      agent == "File\\Agent Server IP may be Conflict") {
    return 'E';
  }
  if (agent == "Installed") {
    if (audit == "Auditing Started" || audit == "Auditing Started (No rule applied)") return 'F';
    // An installed agent with any other auditing text falls through to no class.
    if (audit == "Auditing Stopped") return 'G';
  }
  return std::nullopt;
}

std::set<int> EnabledMenuItems(char rowClass) {
  switch (rowClass) {
    case 'A': return {kInstall, kRefresh, kProperties, kAgentProperties};
    case 'B': return {kRefresh, kProperties, kAgentProperties};
    case 'C': return {kUninstall, kRefresh, kProperties, kAgentProperties};
    case 'D': return {kUninstall, kStopAuditing, kRefresh, kProperties, kAgentProperties};
    case 'E': return {kRefresh};
    case 'F': return {kUninstall, kStopAuditing, kUpdateAgent, kRefresh, kProperties, kAgentProperties};
    case 'G': return {kUninstall, kStartAuditing, kUpdateAgent, kRefresh, kProperties, kAgentProperties};
    default: return {};
  }
}

// The leading :: reaches the global function; without it this one would call itself.
std::string AlertNotifyFilePath() { return ::AlertNotifyFilePath(); }

void ReadAlertNotifyFlag(const std::string& path, int32_t& flag, std::string& address) {
  LoadAlertNotifyAddress(path, flag, address);
}

std::string AuditStatusTaskText(int32_t flag) { return flag != 0 ? "Audit Status: ON" : "Audit Status: OFF"; }

}  // namespace agentview
