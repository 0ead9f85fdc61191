#pragma once
// The FPolicy log "fpserver_stderr.log": every entry goes to standard error,
// to the log file as "<local time>: <text>" (the time as asctime writes it,
// without its line end), and to the agent log. One lock orders the entries of
// all threads. A log file that cannot be opened is reported on standard error
// and the entry still reaches the other two; the agent goes on.
//
// The text is UTF-8: the wide entries of the FPolicy code (filer names, paths)
// need no form of their own.
#include <string>

inline constexpr const char* kFpolicyLogFileName = "fpserver_stderr.log";
// Longest entry text; longer ones are cut.
inline constexpr size_t kFpolicyLogMaxEntry = 4095;

// The folder of the log; the current directory until set.
void SetFpolicyLogFolder(const std::string& folder);
std::string FpolicyLogPath();

void LogFpolicy(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Wed Jan 02 02:03:55 2013" for the local time of `t`.
std::string FpolicyLogTime(long long unixSeconds);
