#pragma once
// The files the settings console writes for a filer agent, and where they lie.
// The agent folder is <agent root>/<agent folder name>; the upload flag file
// lies beside it as "<agent folder name>.net". All readers take whatever part
// of a truncated file is whole and never read past its end.
#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kAgentCommSettingsFileName = "CommSett.txt";
inline constexpr const char* kAgentConnectSettingsFileName = "ConSett.txt";
inline constexpr const char* kAgentUpdateMarkerFileName = "update.txt";
inline constexpr const char* kAgentUploadFlagSuffix = ".net";

// <agent root>/<name>.
std::string AgentFolderPath(const std::string& agentFolderName);
// The flag file of an agent folder: its path with ".net" appended.
std::string AgentUploadFlagPath(const std::string& agentFolder);

// "CommSett.txt": three counted UTF-16 texts, then int32 "Duplicate Entry"
// and int32 "Rename-Delete". Fields a truncated file lacks stay unset (texts
// empty).
struct AgentCommSettings {
  std::string firstAddress;
  std::string secondAddress;
  std::string port;
  std::optional<int32_t> duplicateEntry;  // hold time in seconds as stored; see HoldSeconds()
  std::optional<int32_t> renameDelete;    // 1: Office save handling on

  // The hold time the pipeline uses: 0 stands for 10.
  int32_t HoldSeconds() const;
};

// nullopt when the file cannot be opened.
std::optional<AgentCommSettings> ReadAgentCommSettings(const std::string& agentFolder);

// "ConSett.txt": "\\" and the agent host as the settings console reached it.
// Empty when the file is missing or its text is incomplete.
std::string ReadAgentConnectSettings(const std::string& agentFolder);

// True exactly when the flag file's first four bytes hold the int32 1.
bool IsUploadEnabled(const std::string& agentFolder);

// "update.txt" in the agent program's folder: while it exists the agent sends
// no start or stop notices.
bool AgentUpdateMarkerExists(const std::string& programFolder);
