#pragma once
// The server's registry values, under the product key (HKLM
// "SOFTWARE\Varnel\Meltrix"): the agent port and the hold time of the
// duplicate filter. Missing values give the product's defaults; nothing is
// logged for them.
#include <cstdint>
#include <string>

class CServerRegistry {
 public:
  static constexpr const char* kAgentPortValue = "Agent Communication Port";
  static constexpr const char* kHoldTimeValue = "Duplicate Entry";
  static constexpr const char* kDefaultAgentPort = "3000";
  static constexpr int32_t kDefaultHoldSeconds = 10;

  // The "Agent Communication Port" text; false when the key or the value is
  // missing.
  static bool ReadAgentCommunicationPort(std::string& port);
  // The port text to listen on: the registry's, or "3000" when it is
  // missing or empty.
  static std::string AgentPort();
  // A string value of the product key; empty when the key or value is missing.
  static std::string ReadRegistryValue(const std::string& name);
  // "Duplicate Entry" read as a decimal number (its leading digits); 10 when
  // that gives 0.
  static int32_t ReadHoldTime();
  // Leading decimal digits of text; 0 when there are none. Values past the
  // int32 range stop at its maximum.
  static int32_t LeadingNumber(const std::string& text);
};
