#pragma once
// The filer settings of "AuditAgentInfo.ini", the file the console and the
// filer coordinator keep beside the agent program: which filer this agent
// serves, the account it connects with, the FPolicy policy, and the filer's
// address, domain and name that every exchange with the central server
// carries in its header.
#include <cstdint>
#include <string>

inline constexpr const char* kFilerAgentInfoFileName = "AuditAgentInfo.ini";

// Read into memory only; the password is held unscrambled and is never
// written anywhere by the agent.
struct FilerSettings {
  std::string filerName;   // "{SERVERNAME} "
  std::string userName;    // "{USERNAME} ": DOMAIN\name or a bare name
  std::string password;    // "{PASSWORD} ", stored scrambled
  std::string policyName;  // "{POLICYNAME} "
  std::string pipeName;    // "{PIPENAME} ", written by the coordinator
  std::string operations;  // "{OPERATIONS} ": comma-separated operation words
  std::string version;     // "{VSRSION} ": filer release, such as 8.1
  int32_t resultFlag = 0;  // "{RESUST} " is exactly "1"
  int32_t asyncFlag = 0;   // "{ASYNC} " is exactly "TRUE"
};

// The filer texts the exchange headers carry.
struct FilerTexts {
  std::string address;  // "{SERVERIP} "
  std::string domain;   // "{SERVERDOMAIN} "
  std::string name;     // "{SERVERNAME} "
};

// Reads the first section of <programFolder>/AuditAgentInfo.ini. False (with
// *error set when given) when the file is missing or cannot be loaded; true
// otherwise, also for a file without sections, whose fields then stay empty
// and 0. Both outputs are overwritten only on success.
bool ReadFilerSettings(const std::string& programFolder, FilerSettings& settings, FilerTexts& texts,
                       std::string* error = nullptr);
