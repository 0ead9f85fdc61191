#pragma once
// The time-outs in the report console's database settings file
// (<root>/SettingsConsole/DBSettingInfo.ini, section "REPORT DBINFO"), which
// also holds the scrambled report database password: mode 0600. Their
// reader, ReadConnectionTimeouts, is in DBManagement.h.
#include <string>
#include "common/SettingsFolderFiles.h"

inline constexpr const char* kReportDbSettingsFileName = settings_folder::kReportDbSettings;
inline constexpr const char* kReportDbSection = "REPORT DBINFO";

std::string ReportDbSettingsFilePath();

// Sets "Connection Timeout" and "Query Timeout", keeping every other key;
// makes the folder and the file when missing. False when the file cannot
// be opened or written.
bool SaveReportDbSettings(const std::string& connectionTimeout, const std::string& queryTimeout);
