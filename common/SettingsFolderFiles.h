#pragma once
// The INI files the system itself keeps in the settings folder
// (<root>/SettingsConsole). Report and archive schedules keep "<name>.ini"
// in the same folder, so a schedule name must never name one of these: the
// writers of the files take their names from here and the schedule checks
// refuse them, both from the one list.
#include <array>
#include <string_view>

namespace settings_folder {

inline constexpr const char* kReportDbSettings = "DBSettingInfo.ini";       // report database settings
inline constexpr const char* kCustomReports = "ReportConsole.ini";          // custom reports
inline constexpr const char* kReportScheduleList = "ScheduleReport.ini";    // report schedules
inline constexpr const char* kArchiveScheduleList = "DataArchive.ini";      // archive schedules
inline constexpr const char* kArchiveProgress = "Qvrasettings.ini";         // archive markers
inline constexpr const char* kMailSettingsCopy = "QvrAEMailSettings.ini";   // mail settings copy
inline constexpr const char* kAuditDbInfo = "VarnelZyrAuditDBInfo.ini";     // audit-database connections
inline constexpr const char* kDbWizardHost = "VarnelZyrDBHost.ini";         // database wizard's file server
inline constexpr const char* kAgentWatch = "HostRecTime.ini";               // central server's agent watch

inline constexpr std::array<const char*, 9> kSystemFiles = {
    kReportDbSettings, kCustomReports, kReportScheduleList, kArchiveScheduleList, kArchiveProgress,
    kMailSettingsCopy, kAuditDbInfo,   kDbWizardHost,       kAgentWatch};

// True when "<name>.ini" is one of the system's own files, compared without
// ASCII case (the files were named on a case-blind file system, and a
// schedule must not depend on how a name happens to be spelt).
inline bool IsSystemFileStem(std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::string_view file : kSystemFiles) {
    const std::string_view stem = file.substr(0, file.size() - 4);  // without ".ini"
    if (stem.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < stem.size() && same; ++i) same = lower(stem[i]) == lower(name[i]);
    if (same) return true;
  }
  return false;
}

}  // namespace settings_folder
