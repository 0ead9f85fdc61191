/*
 * Cleans, checks and stores the port text. ApplyAgentPort runs the rest in order:
 * NormalizePortText turns the typed text into plain digits, IsValidPortText refuses what is out of
 * range, and only then are the registry and the other steps touched. A step left unset is skipped.
 */
#include "settingsconsole/agents/AgentPortSetting.h"

#include <QString>

#include "platform/registry/Registry.h"

namespace agentport {

bool ReadAgentCommunicationPort(std::string& port) {
  std::string value;
  if (!platform::registry::ReadString(platform::registry::kProductKey, kPortValue, value)) return false;
  port = value;
  return true;
}

bool WriteAgentCommunicationPort(const std::string& port, std::string& error) {
  const platform::Result written = platform::registry::WriteString(platform::registry::kProductKey, kPortValue, port);
  if (!written) error = written.error();
  return static_cast<bool>(written);
}

std::string NormalizePortText(const std::string& text) {
  if (text.empty()) return text;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Stopping here also keeps the multiplication from overflowing; the number left has at least
    // ten digits, so its length alone gets it refused.
    if (value > 0xFFFFFFFFull) break;  // far beyond any port; the range check refuses it
  }
  // "0080x" gives "80", while "abc" and "0" both end at 0 and so give the default.
  return value > 0 ? std::to_string(value) : kDefaultPort;
}

bool IsValidPortText(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

PortApplyResult ApplyAgentPort(const std::string& text, const PortApplySteps& steps) {
  const std::string port = NormalizePortText(text);
  if (!IsValidPortText(port)) {
    if (steps.message) steps.message(kPortRangeText, false);
    return PortApplyResult::Refused;
  }
  std::string stored;
  // The result can be ignored: a missing value leaves stored empty, which differs from any valid
  // port, so the port is written.
  ReadAgentCommunicationPort(stored);
  if (QString::fromStdString(port).compare(QString::fromStdString(stored), Qt::CaseInsensitive) != 0) {
    std::string error;
    if (!WriteAgentCommunicationPort(port, error) && steps.message) steps.message("Error: " + error, true);
    if (steps.showUpdateNotice) steps.showUpdateNotice();
    if (steps.stopServer && steps.stopServer()) {
      if (steps.startServer && !steps.startServer() && steps.message) steps.message(kRestartFailedText, false);
    }
  }
  // Runs for an unchanged port too; stol cannot throw, since the text is one to five digits here.
  if (steps.openFirewallPort) steps.openFirewallPort(kFirewallRule, std::stol(port));
  return PortApplyResult::Done;
}

}  // namespace agentport
