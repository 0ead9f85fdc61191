/*
 * Decides which toolbar commands the current result view allows and what the schedule button
 * offers. The enabling rules read only the values handed in, while the two schedule helpers look
 * at files in the report settings folder on each call.
 */
#include "reportconsole/shell/ReportToolbarState.h"

#include <sys/stat.h>

#include "common/IniFile.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "common/SettingsFolderFiles.h"

// The row thresholds depend on the view: with one row, command 32891 is enabled in views 1 and 2
// but not in view 3. Commands without a case stay enabled.
bool ReportToolbarCommandEnabled(int command, const ReportToolbarInput& in) {
  const bool monitoring = in.reportType >= 33 && in.reportType <= 35;
  switch (command) {
    case 32891: case 32782: case 32783: case 32784: case 32785:
      return ((in.activeView == 1 || in.activeView == 2) && in.rows > 0) || (in.activeView == 3 && in.rows > 1);
    case 32777: case 32778: case 32779:
      return in.rows > 0;
    case 32774:
      return (in.activeView == 1 || in.activeView == 2) && in.rows > 0;
    case 32876: case 32877: case 32878: case 32881:
      return (in.activeView == 1 && in.rows > 1) || ((in.activeView == 2 || in.activeView == 3) && in.rows > 2);
    case 32788:
      return !monitoring;
    case 32874:
      return !monitoring && !in.titleKey.empty();
    case 32889:
      return in.scheduleListHasTitle;
    default:
      return true;
  }
}

// A missing list counts the same as one that cannot be opened; false is returned only when the
// file was read and has no such section.
bool ScheduleListHasSection(const std::string& titleKey) {
  const std::string path = ReportSettingsFolder() + "/" + settings_folder::kReportScheduleList;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  CIniFile file(path, true);
  if (!file.IsOpen()) return true;
  return file.FindSection(titleKey) != nullptr;
}

std::string ScheduleButtonTip(const std::string& titleKey) {
  struct stat info {};
  const std::string path = ReportSettingsFolder() + "/" + titleKey + ".ini";
  // The empty title is ruled out first, as its path would end in "/.ini".
  return !titleKey.empty() && ::stat(path.c_str(), &info) == 0 ? "Edit Schedule" : "Create Schedule";
}
