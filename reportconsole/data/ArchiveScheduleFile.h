#pragma once
// The files of an archive schedule in the report console's settings folder
// (<root>/SettingsConsole): "DataArchive.ini", one section per archive
// schedule with the report database it archives from, and the schedule's
// own "<name>.ini" with section "DataArchive". Both hold scrambled
// passwords: the run reads them as its run-as account, so they are kept at
// mode 0640 in the group varnel-reports (ScheduleFiles.h), and the
// schedule's own file belongs to that account where the writer is root.
//
// The run-as account's password is never stored: the job runs without one,
// so the key "Password" is written empty. "Nill" (the stored form of an
// empty login or password) is passed on as it is, both ways.
#include <string>
#include <vector>

#include "reportconsole/data/ScheduleInfo.h"
#include "common/SettingsFolderFiles.h"

inline constexpr unsigned kScheduleFileMode = 0640;
inline constexpr const char* kArchiveListFileName = settings_folder::kArchiveScheduleList;
inline constexpr const char* kArchiveScheduleSection = "DataArchive";

// <root>/SettingsConsole
std::string ReportSettingsFolder();
// <settings folder>/<name>.ini; empty for a name that would be one of the
// system's own files there (common/SettingsFolderFiles.h).
std::string ScheduleFilePath(const std::string& scheduleName);
// <settings folder>/DataArchive.ini
std::string ArchiveListFilePath();

// What the archive dialog saves for one schedule.
struct ArchiveScheduleValues {
  std::string archiveServer;
  std::string archiveDatabase;
  int authentication = 0;       // 1 SQL login, 0 the operating-system account
  std::string login;            // empty: "Nill"
  std::string password;         // in clear; empty: "Nill"; stored scrambled
  bool archiveNow = false;
  bool scheduleArchive = false;
  std::string olderThanCount;   // as typed
  int olderThanUnit = 0;        // 0 days, 1 months, 2 years
  std::string account;          // run-as account
  long long runAsUid = -1;      // its ids; -1: the file stays the writer's
  long long runAsGid = -1;
  std::string scheduleType;     // "Daily", "Weekly", "Monthly" or "One Time"
  std::string startTime;        // as the dialog formats it
  std::string startDate;        // Daily and One Time
  std::string weekdays;         // Weekly
  std::string monthType;        // Monthly: "Month Set Day" or "Month Day Count"
  std::string monthSetDay;      // Monthly with "Month Set Day"
  std::string monthDayCount;    // Monthly with "Month Day Count": "First" .. "Last"
  std::string monthWeekdayName; // Monthly with "Month Day Count": "Monday" .. "Sunday"
  std::string months;           // Monthly
  std::string deleteData;       // days as typed, or "-1"
};

// Writes the schedule: replaces the five report-database keys of its section
// in DataArchive.ini (reportDb: server, database, authentication, login,
// password in clear, as the console's database settings read them), then
// deletes and writes anew its own file, blanking the keys its frequency does
// not use. False with the reason (never a password) in `error`.
bool WriteArchiveScheduleFiles(const std::string& scheduleName, const std::vector<std::string>& reportDb,
                               const ArchiveScheduleValues& values, std::string& error);

// Reads the schedule's own file into the record (positions as
// ST_SCHEDULE_INFO names them, "REPORT Password" and "Password"
// unscrambled). False, the record unchanged, when the name is refused or
// the file or its section "DataArchive" is missing.
bool LoadArchiveSchedule(const std::string& scheduleName, ST_SCHEDULE_INFO& out);

// The archive schedules: the section names of DataArchive.ini in file order.
bool ListArchiveSchedules(std::vector<std::string>& names);
