/*
 * Puts together the server's file locations from the platform's path helpers on each call and
 * keeps no state of its own.
 */
#include "server/ServerPaths.h"

#include "auditdb/AuditDbInfoFile.h"
#include "platform/paths/Paths.h"

namespace server_paths {

using platform::paths::Join;

std::string ProgramFolder() {
  std::string root = platform::paths::SystemRoot();
  // An empty root becomes "/", and a root already ending in "/" is not given a second one.
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

std::string SettingsConsoleFolder() { return platform::paths::SettingsConsoleFolder(); }
std::string SettingsDatabasePath() { return Join(platform::paths::DbSettingFolder(), "FSDB.db"); }
std::string AuditDbInfoPath() { return AuditDbInfoFile::Path(); }
std::string NetAppsFolder() { return platform::paths::NetAppsFolder(); }
std::string ErrorLogPath() { return Join(platform::paths::SystemRoot(), "ZyrErrLog.txt"); }
std::string DbErrorStatePath() { return Join(platform::paths::SystemRoot(), "dbErr.db"); }

}  // namespace server_paths
