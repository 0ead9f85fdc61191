#pragma once
// Where the central server keeps its files. What the server wrote beside its
// program lives under the system root, with the same folder and file names.
#include <string>

namespace server_paths {

// The system root with a trailing "/": the base of every path below.
std::string ProgramFolder();

std::string SettingsConsoleFolder();  // <root>/SettingsConsole
std::string SettingsDatabasePath();   // <root>/DBSetting/FSDB.db
std::string AuditDbInfoPath();        // <root>/SettingsConsole/VarnelZyrAuditDBInfo.ini
std::string NetAppsFolder();          // <root>/VarnelZyrNettApps
std::string ErrorLogPath();           // <root>/ZyrErrLog.txt
std::string DbErrorStatePath();       // <root>/dbErr.db

}  // namespace server_paths
