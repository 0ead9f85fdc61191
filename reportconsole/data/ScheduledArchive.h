#pragma once
// The archive run: copies the audit records older than a limit from the
// report database (the source) into an archive database, optionally purges
// old data of the archive, and remembers per source how far the copying
// has come. The archive dialog's "Archive now" and every scheduled archive
// run ("\a" and the archive's name) end here.
//
// Consecutive runs copy adjoining half-open windows: the first from 00:00:00
// of the oldest event's day, each next one from the previous run's cut-off,
// each up to (not including) its own cut-off = now less the limit. The
// progress marker of a source is that cut-off, kept in Qvrasettings.ini of
// the settings folder, section "DataArchive", key = source server, "|",
// source database; a marker under the old key (server and database written
// together, which two sources could share) is read once, when the new key
// is missing. The file is rewritten under a lock (waited for) that keeps
// the other sources' keys. Failures are logged in the report log.
#include <string>

#include "reportconsole/data/ReportDateTime.h"
#include "common/SettingsFolderFiles.h"

inline constexpr const char* kArchiveProgressFileName = settings_folder::kArchiveProgress;
inline constexpr const char* kArchiveProgressSection = "DataArchive";

// What the archive's own INI file gives the run.
struct ArchiveRunSettings {
  int count = 0;
  int unit = 0;  // 0 days, 1 months (30 days), 2 years (365 days), other: days
  std::string server;
  std::string database;
  std::string login;
  std::string password;  // in clear
  int authentication = 0;
  int deleteDays = -1;   // days of archive data to keep; negative: no purge
};

// The archive's own file: <settings folder>/<name>.ini, section
// "DataArchive". False when the name is not a valid schedule name or the
// file cannot be read; a missing section leaves every value empty or 0.
bool ReadArchiveRunSettings(const std::string& archiveName, ArchiveRunSettings& out);

// The age limit in days.
int ArchiveLimitDays(int count, int unit);

// <settings folder>/Qvrasettings.ini.
std::string ArchiveProgressFilePath();

// True when the window was copied (or the source holds no event yet), the
// archive's old data purged as asked and the marker written; a failed purge
// still leaves the copied window's marker written. failure (when given) receives the logged reason, for
// the archive dialog to show; empty when the user declined a question.
bool RunScheduledArchive(int count, const std::string& server, const std::string& database,
                         const std::string& login, const std::string& password, int authentication, int unit,
                         int deleteDays, std::string* failure = nullptr);
// The same at a given moment (tests).
bool RunScheduledArchive(const ArchiveRunSettings& settings, const ReportDateTime& now,
                         std::string* failure = nullptr);

// The scheduled run of one archive: its settings, then the run; failure as
// for RunScheduledArchive.
bool RunArchiveSchedule(const std::string& archiveName, std::string* failure = nullptr);
