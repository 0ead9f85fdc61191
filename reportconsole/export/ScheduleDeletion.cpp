#include "reportconsole/export/ScheduleDeletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/data/ScheduledTask.h"

namespace {

std::string ScheduleListPath() { return ReportSettingsFolder() + "/" + kScheduleListFileName; }

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string ScheduleSectionName(const std::string& reportTitle) {
  return Trim(reportTitle.substr(0, reportTitle.find('<')));
}

std::vector<std::string> ListReportSchedules(const std::string& reportTitle) {
  std::vector<std::string> names;
  const std::string section = ScheduleSectionName(reportTitle);
  if (section.empty()) return names;
  platform::paths::EnsureFolder(ReportSettingsFolder());
  if (!Exists(ScheduleListPath())) return names;
  CIniFile file(ScheduleListPath(), true);
  if (!file.IsOpen()) return names;
  if (CIniFile::CIniSection* found = file.FindSection(section)) {
    std::vector<CIniFile::CIniSection::CIniKey*> keys;
    found->GetKeyList(keys);
    for (auto* key : keys) names.push_back(key->GetName());
  }
  return names;
}

bool DeleteOneReportSchedule(const std::string& reportTitle, const std::string& scheduleName, std::string& error) {
  error.clear();
  auto failed = [&](const std::string& part) {
    error = "The schedule \"" + scheduleName + "\" could not be deleted: " + part + " could not be removed.";
    return false;
  };
  // Job, file, key in this order, each only after the one before is gone:
  // a schedule that keeps a part keeps its key, so it stays listed and can
  // be deleted again. A name the check refuses is no job and names no file;
  // a system file or an archive schedule's job and file are not this one's.
  if (IsValidScheduleName(scheduleName) && OwnsScheduleFiles(scheduleName, ScheduleKind::kReport)) {
    CScheduledTask probe;
    if (GetScheduledTaskApplication(&probe, scheduleName) == 0 && DeleteScheduledTask(scheduleName) != 0) {
      return failed("its scheduled job");
    }
    const std::string own = ScheduleFilePath(scheduleName);
    if (::unlink(own.c_str()) != 0 && errno != ENOENT) return failed("its file " + own);
  }
  const std::string section = ScheduleSectionName(reportTitle);
  if (section.empty() || !Exists(ScheduleListPath())) return true;
  CIniFile file(ScheduleListPath(), false);
  if (!file.IsOpen()) return failed("its entry in " + std::string(kScheduleListFileName));
  CIniFile::CIniSection* found = file.FindSection(section);
  if (found == nullptr || found->FindKey(scheduleName) == nullptr) return true;
  found->RemoveKey(scheduleName);
  if (!file.Save()) return failed("its entry in " + std::string(kScheduleListFileName));
  return true;
}
