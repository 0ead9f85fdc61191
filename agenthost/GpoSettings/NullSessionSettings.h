#pragma once
// GpoSettings: the four machine settings that decide whether the filer may
// reach the agent's pipe "NTAPVSRQ" without a logged-on session. A flag file
// beside the program chooses between reporting them and applying the values
// FPolicy needs. On Linux the values are kept in the registry store for the
// settings console; nothing else reads them.
#include <string>

inline constexpr const char* kLocalSettFlagFile = "LocalSettflag.sys";
inline constexpr const char* kRegistryReportFile = "SerRegistryupt.ini";
inline constexpr const char* kLsaKey = "System\\CurrentControlSet\\Control\\Lsa";
inline constexpr const char* kLanManServerKey = "System\\CurrentControlSet\\Services\\LanManServer\\Parameters";
inline constexpr const char* kNullSessionPipe = "NTAPVSRQ";
inline constexpr int kReportMode = 1;

// The current values as texts: the numbers in signed decimal, the pipe list
// with its entries separated by CR LF; a value that cannot be read is empty.
struct NullSessionValues {
  std::string restrictAnonymous;
  std::string everyoneIncludesAnonymous;
  std::string restrictNullSessAccess;
  std::string nullSessionPipes;
};

NullSessionValues ReadNullSessionValues();

// The five CR LF-ended lines of the report file.
std::string FormatNullSessionReport(const NullSessionValues& values);

// Writes the values FPolicy needs; the pipe list gains "NTAPVSRQ" unless its
// text holds it already. A value that cannot be written is skipped.
void ApplyNullSessionSettings(const NullSessionValues& current);

// The whole program for its folder: report mode when the flag file holds 1,
// apply mode otherwise (also when it is missing or unreadable).
void RunGpoSettings(const std::string& folder);
