#pragma once
// The agent log "ZyrAgentLog.txt" in the agent program's folder: one line per
// call, "<local date> <local time>  <text>". Any thread may write.
#include <string>
#include <string_view>

inline constexpr const char* kAgentLogFileName = "ZyrAgentLog.txt";
// A log above this size is started afresh before the next line.
inline constexpr long long kAgentLogMaxBytes = 5266224;
// The agent's own files that name users and paths (the logs, the spool and
// its side file) are its owner's alone.
inline constexpr unsigned kAgentPrivateFileMode = 0600;

// The folder the log lives in; the executable's folder until set. The agent
// sets it once at start-up, tests point it at their own folder.
void SetAgentLogFolder(const std::string& folder);
std::string AgentLogPath();

// Appends one line; the file is opened and closed on every call, so an
// outside rotation or deletion never loses later lines. Failures are silent:
// there is nowhere else to report them.
void WriteAgentLog(std::string_view text);
