#pragma once
// The agents' communication port: the "Agent Communication Port" value of
// the product key, the port edit's clean-up and the steps of the port
// dialog's OK (store, agent-update notice, central server restart, firewall).
#include <functional>
#include <string>

namespace agentport {

inline constexpr const char* kPortValue = "Agent Communication Port";
inline constexpr const char* kDefaultPort = "3000";
inline constexpr const char* kFirewallRule = "ZYR_PORT";
inline constexpr const char* kCaption = "Communication Port";
inline constexpr const char* kRestartFailedText = "Failed to start Varnel Meltrix service. Please start service manually.";
// A port the central server could never listen on is not stored.
inline constexpr const char* kPortRangeText = "Please enter a port number from 1 to 65535.";

// False, `port` unchanged, when the key or the value is missing.
bool ReadAgentCommunicationPort(std::string& port);
// False with the reason when the value could not be stored.
bool WriteAgentCommunicationPort(const std::string& port, std::string& error);

// The edit's text when it loses the focus: empty stays empty; otherwise its
// leading digits in plain decimal when they give a number above 0, else
// "3000".
std::string NormalizePortText(const std::string& text);
// 1 to 65535 in plain decimal digits.
bool IsValidPortText(const std::string& text);

// What OK does besides storing; tests and the dialog supply them.
struct PortApplySteps {
  std::function<void()> showUpdateNotice;                      // banner in all views
  std::function<bool()> stopServer;                            // StopServerService
  std::function<bool()> startServer;                           // StartServerService
  std::function<void(const std::string& name, long port)> openFirewallPort;
  // A message box: text, caption, error (true) or information icon.
  std::function<void(const std::string& text, bool error)> message;
};

enum class PortApplyResult {
  Refused,  // not 1-65535: nothing stored, the dialog stays
  Done,     // the dialog ends
};

// The dialog's OK with the edit's text.
PortApplyResult ApplyAgentPort(const std::string& text, const PortApplySteps& steps);

}  // namespace agentport
