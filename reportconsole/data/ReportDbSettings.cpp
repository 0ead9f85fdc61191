/*
 * Writes the two time-outs into the console's settings file, making the folder first because the
 * file is created inside it. The file's mode is put right before the new values are saved, and a
 * failed step ends the save with false.
 */
#include "reportconsole/data/ReportDbSettings.h"

#include <sys/stat.h>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"

std::string ReportDbSettingsFilePath() {
  return platform::paths::Join(platform::paths::SettingsConsoleFolder(), kReportDbSettingsFileName);
}

bool SaveReportDbSettings(const std::string& connectionTimeout, const std::string& queryTimeout) {
  if (!platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder())) return false;
  const std::string path = ReportDbSettingsFilePath();
  CIniFile ini(path, false, 0600);
  if (!ini.IsOpen()) return false;
  // It keeps the scrambled password: a file left readable by others is closed up.
  struct stat st{};
  // The mode given to CIniFile is not relied on for a file that already exists with wider rights.
  // chmod is called only when the mode differs, and its failure ends the save before anything is
  // written. A failed stat is passed over.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) != 0600 && ::chmod(path.c_str(), 0600) != 0) return false;
  CIniFile::CIniSection* section = ini.GetOrAddSection(kReportDbSection);
  section->SetKeyValue("Connection Timeout", connectionTimeout);
  section->SetKeyValue("Query Timeout", queryTimeout);
  return static_cast<bool>(ini.Save());
}
