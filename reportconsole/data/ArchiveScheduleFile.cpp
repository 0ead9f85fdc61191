/*
 * Stores archive schedules as INI files in the console's settings folder and reads them back. A
 * write touches two files in a fixed order: first the shared list, whose section takes the report
 * database's login, then the schedule's own file with the archive target and the timing. Both pass
 * one opening step that sets mode and group before a key is set, and both passwords are scrambled
 * before either file is touched. Loading reads the schedule's own file, while listing reads the
 * section names of the shared one. Only the writing side gives a reason text with its false.
 */
#include "reportconsole/data/ArchiveScheduleFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "common/SettingsFolderFiles.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduleName.h"

namespace {

// Opens an INI file for writing that holds a scrambled password and that
// the run reads as its account: kScheduleFileMode in varnel-reports.
bool OpenRunIni(CIniFile& ini, const std::string& path, std::string& error) {
  // The general text stands in when the INI class gives no reason, so the caller does not get
  // false with an empty message.
  if (!ini.IsOpen()) {
    error = ini.GetErrorText().empty() ? "Error while opening file." : ini.GetErrorText();
    return false;
  }
  // Mode and group are set before the caller adds the password keys. errno has to be read straight
  // after the failed call, before another library call can change it.
  if (!GiveToReportsGroup(path, kScheduleFileMode)) {
    error = CIniFile::FormatError(errno) + ": " + path;
    return false;
  }
  return true;
}

// The reason goes through a local string, so `error` changes only when the scrambling fails.
bool Scrambled(const std::string& plain, std::string& out, std::string& error) {
  std::string why;
  if (!ScrambleStoredPasswordChecked(plain, out, why)) {
    error = why;
    return false;
  }
  return true;
}

}  // namespace

std::string ReportSettingsFolder() { return platform::paths::SettingsConsoleFolder(); }

std::string ScheduleFilePath(const std::string& scheduleName) {
  // A schedule never names one of the system's files, whatever the caller checked.
  if (settings_folder::IsSystemFileStem(scheduleName)) return std::string();
  return platform::paths::Join(ReportSettingsFolder(), scheduleName + ".ini");
}

std::string ArchiveListFilePath() { return platform::paths::Join(ReportSettingsFolder(), kArchiveListFileName); }

// Whatever can be refused without touching a file is checked first: a bad name, a short reportDb
// or a password that cannot be scrambled leaves both files as they were.
bool WriteArchiveScheduleFiles(const std::string& name, const std::vector<std::string>& reportDb,
                               const ArchiveScheduleValues& v, std::string& error) {
  error.clear();
  if (!IsValidScheduleName(name)) {
    error = kMsgInvalidScheduleName;
    return false;
  }
  if (settings_folder::IsSystemFileStem(name)) {
    error = "The name belongs to a settings file of the system.";
    return false;
  }
  // Entries 0 to 4 are read below, so a shorter list has to be refused here.
  if (reportDb.size() < 5) {
    error = "Please configure database.";
    return false;
  }
  std::string reportPassword, archivePassword;
  if (!Scrambled(reportDb[4], reportPassword, error)) return false;
  if (!Scrambled(v.password.empty() ? "Nill" : v.password, archivePassword, error)) return false;
  if (auto made = platform::paths::EnsureFolder(ReportSettingsFolder()); !made) {
    error = made.error();
    return false;
  }

  {
    const std::string path = ArchiveListFilePath();
    CIniFile list(path, false, kScheduleFileMode);
    if (!OpenRunIni(list, path, error)) return false;
    // An existing section is reused, so saving a schedule again replaces its five keys and adds no
    // second section of that name.
    CIniFile::CIniSection* section = list.GetOrAddSection(name);
    section->SetKeyValue("REPORT Server Name", reportDb[0]);
    section->SetKeyValue("REPORT Database Name", reportDb[1]);
    section->SetKeyValue("REPORT Authentication", reportDb[2]);
    section->SetKeyValue("REPORT Login Name", reportDb[3]);
    section->SetKeyValue("REPORT Password", reportPassword);
    if (auto saved = list.Save(); !saved) {
      error = saved.error();
      return false;
    }
  }

  const std::string path = ScheduleFilePath(name);
  // The old file is removed, not edited, so no key, owner or mode of an earlier save lives on.
  // ENOENT is the normal case of a new schedule.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = CIniFile::FormatError(errno) + ": " + path;
    return false;
  }
  CIniFile own(path, false, kScheduleFileMode);
  if (!OpenRunIni(own, path, error)) return false;
  // Giving a file to another account takes root, hence the test of the effective user. The group
  // argument -1 keeps the group that OpenRunIni has set, and the change comes before the passwords
  // are saved.
  if (::geteuid() == 0 && v.runAsUid > 0 &&
      ::chown(path.c_str(), static_cast<uid_t>(v.runAsUid), static_cast<gid_t>(-1)) != 0) {
    error = CIniFile::FormatError(errno) + ": " + path;
    return false;
  }
  const std::string& type = v.scheduleType;
  const bool monthly = type == "Monthly";
  // Both flags are false for a type other than "Monthly", so a monthType left over in a weekly
  // schedule is not stored.
  const bool byDay = monthly && v.monthType == "Month Set Day";
  const bool byWeekday = monthly && v.monthType == "Month Day Count";
  // Blanks a value that the frequency does not use; its key is still written. A "Weekly" schedule
  // keeps its weekdays, while its start date, months and month choice come out empty.
  auto only = [](bool keep, const std::string& value) { return keep ? value : std::string(); };
  CIniFile::CIniSection* s = own.GetOrAddSection(kArchiveScheduleSection);
  // Here the REPORT keys describe the archive's connection, whereas in the shared list the same
  // key names describe the report database.
  s->SetKeyValue("REPORT Server Name", v.archiveServer);
  s->SetKeyValue("REPORT Database Name", v.archiveDatabase);
  s->SetKeyValue("REPORT Authentication", std::to_string(v.authentication));
  s->SetKeyValue("REPORT Login Name", v.login.empty() ? "Nill" : v.login);
  s->SetKeyValue("REPORT Password", archivePassword);
  s->SetKeyValue("ArchiveNow", v.archiveNow ? "TRUE" : "FALSE");
  s->SetKeyValue("ScheduleArchive", v.scheduleArchive ? "TRUE" : "FALSE");
  // Count and unit share one key: "6" with unit 1 is stored as "6|1", six months. Loading hands
  // the text back unsplit.
  s->SetKeyValue("OlderThen", v.olderThanCount + "|" + std::to_string(v.olderThanUnit));
  s->SetKeyValue("Account", v.account);
  s->SetKeyValue("Password", "");  // the job needs none; none is kept
  s->SetKeyValue("Start Time", v.startTime);
  s->SetKeyValue("Every Time", "");
  s->SetKeyValue("Start Date", only(type == "Daily" || type == "One Time", v.startDate));
  s->SetKeyValue("Weekdays", only(type == "Weekly", v.weekdays));
  s->SetKeyValue("Schdualr Month Type", only(byDay || byWeekday, v.monthType));
  s->SetKeyValue("Month Set Day", only(byDay, v.monthSetDay));
  s->SetKeyValue("Month Day Count", only(byWeekday, v.monthDayCount));
  s->SetKeyValue("Month Weekday Name", only(byWeekday, v.monthWeekdayName));
  s->SetKeyValue("Months", only(monthly, v.months));
  s->SetKeyValue("Schedular Type", type);
  s->SetKeyValue("DeleteData", v.deleteData);
  if (auto saved = own.Save(); !saved) {
    error = saved.error();
    return false;
  }
  return true;
}

bool LoadArchiveSchedule(const std::string& name, ST_SCHEDULE_INFO& out) {
  if (!IsValidScheduleName(name)) return false;
  CIniFile ini(ScheduleFilePath(name), true);
  if (!ini.IsOpen()) return false;
  const CIniFile::CIniSection* s = ini.FindSection(kArchiveScheduleSection);
  if (s == nullptr) return false;
  using I = ST_SCHEDULE_INFO;
  // Starting from the caller's record keeps the fields that this file does not hold.
  ST_SCHEDULE_INFO r = out;
  r[I::kName] = name;
  r[I::kDurationOrArchiveServer] = s->GetKeyValue("REPORT Server Name");
  r[I::kFromDateOrArchiveDatabase] = s->GetKeyValue("REPORT Database Name");
  r[I::kToDateOrAuthentication] = s->GetKeyValue("REPORT Authentication");
  r[I::kFromTimeOrLogin] = s->GetKeyValue("REPORT Login Name");
  r[I::kToTimeOrArchivePassword] = UnscrambleStoredPassword(s->GetKeyValue("REPORT Password"));
  r[I::kDescriptionOrArchiveNow] = s->GetKeyValue("ArchiveNow");
  r[I::kEmailOrScheduleArchive] = s->GetKeyValue("ScheduleArchive");
  r[I::kSubjectOrOlderThan] = s->GetKeyValue("OlderThen");
  r[I::kScheduleType] = s->GetKeyValue("Schedular Type");
  r[I::kMonthType] = s->GetKeyValue("Schdualr Month Type");
  r[I::kStartTime] = s->GetKeyValue("Start Time");
  r[I::kEveryTime] = s->GetKeyValue("Every Time");
  r[I::kStartDate] = s->GetKeyValue("Start Date");
  r[I::kWeekdays] = s->GetKeyValue("Weekdays");
  r[I::kMonthSetDay] = s->GetKeyValue("Month Set Day");
  r[I::kMonthDayCount] = s->GetKeyValue("Month Day Count");
  r[I::kMonthWeekdayName] = s->GetKeyValue("Month Weekday Name");
  r[I::kMonths] = s->GetKeyValue("Months");
  r[I::kAccount] = s->GetKeyValue("Account");
  r[I::kPassword] = UnscrambleStoredPassword(s->GetKeyValue("Password"));
  r[I::kDeleteData] = s->GetKeyValue("DeleteData");
  out = std::move(r);
  return true;
}

bool ListArchiveSchedules(std::vector<std::string>& names) {
  names.clear();
  CIniFile ini(ArchiveListFilePath(), true);
  if (!ini.IsOpen()) return false;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  for (const auto* s : sections) names.push_back(s->GetName());
  return true;
}
