#pragma once
// The report log, ZyrRepLog.txt under the system root: one line per event,
// the local date and time, two blanks, the text. A log above
// kReportLogMaxBytes is moved to the first free ZyrRepLog_<n>.txt and a new
// one begun. The ReportShell of the console writes here (AppendReportLog),
// and so do the unattended runs in place of message boxes.
#include <cstdint>
#include <string>

#include "reportconsole/data/ReportDateTime.h"

inline constexpr const char* kReportLogFileName = "ZyrRepLog.txt";
inline constexpr std::uintmax_t kReportLogMaxBytes = 5266224;

// The folder of the log: the system root.
std::string ReportLogFolder();
std::string ReportLogFilePath();

// Appends one line to the log in folder (made when missing; a new file gets
// 0660 in the group varnel-reports, for the runs of every run-as account); false when it cannot be opened or written, or a full log cannot be
// moved aside. Line ends inside text are written as blanks.
bool AppendReportLogLine(const std::string& folder, const std::string& text, const ReportDateTime& now);
// The same in ReportLogFolder() at the report clock's now.
bool WriteReportLog(const std::string& text);
