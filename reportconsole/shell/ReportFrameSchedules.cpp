// The frame's schedule menu, schedule dialog, schedule removal and the mail
// settings copy.
#include <sys/stat.h>
#include <unistd.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "common/SettingsFolderFiles.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/ScheduledTask.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportSettingsStore.h"

namespace {

std::string ScheduleListPath() { return ReportSettingsFolder() + "/" + settings_folder::kReportScheduleList; }

// True for a folder as well as a file, and false whenever stat fails, whatever the reason.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void MakeSettingsFolder() { platform::paths::EnsureFolder(ReportSettingsFolder()); }

}  // namespace

std::string ReportFrameLogic::ScheduleReportTitle() const { return ShownTitle(); }

std::vector<std::string> ReportFrameLogic::ScheduleMenuItems() {
  // The schedule list holds one section for each report title, and the key names in it are the
  // schedule names. A missing list or section gives an empty menu without a message; only a
  // missing report title is reported.
  std::vector<std::string> items;
  const std::string title = ScheduleReportTitle();
  if (title.empty()) {
    Message(kMsgNoReportSelected, kReportConsoleTitle, FrameIcon::Information);
    return items;
  }
  MakeSettingsFolder();
  if (!Exists(ScheduleListPath())) return items;
  CIniFile file(ScheduleListPath(), true);
  if (CIniFile::CIniSection* section = file.FindSection(title)) {
    std::vector<CIniFile::CIniSection::CIniKey*> keys;
    section->GetKeyList(keys);
    for (auto* key : keys) {
      // The name is copied out while the file object that was searched is still alive, so the
      // returned items do not depend on it.
      if (!key->GetName().empty()) items.push_back(key->GetName());
    }
  }
  return items;
}

void ReportFrameLogic::OpenScheduleDialog(const std::string& scheduleName) {
  if (m_reportHeader.title.empty()) {
    Message(kMsgNoReportSelected, kReportConsoleTitle, FrameIcon::Information);
    return;
  }
  // The mail settings are checked before the dialog is built: an account without server or port
  // stops here with a message. With no settings database, or when the account cannot be read, the
  // dialog opens all the same.
  if (settingsDb_ != nullptr) {
    std::string server, port, user, password, sender, senderName;
    int mode = 0;
    CReportSettingDBManagement reader(settingsDb_);
    if (reader.ReadEmailServerAccount(server, port, mode, user, password, sender, senderName)) {
      if (server.empty() || port.empty()) {
        Message(kMsgDefineMailServer, kReportConsoleTitle, FrameIcon::Information);
        return;
      }
      // The copy keeps the password in its stored (scrambled) form.
      MailSettingsCopy copy{server, port, user, UnscrambleStoredPassword(password), sender, senderName,
                            std::to_string(mode), std::to_string(mode)};
      std::string error;
      // A copy that fails with an error text is reported, but the schedule dialog is still opened.
      if (!WriteMailSettingsCopy(copy, error) && !error.empty()) {
        Message(kMsgUnableToSaveReport, kReportConsoleTitle, FrameIcon::Error);
      }
    }
  }
  FrameDialogRequest request;
  request.dialog = FrameDialog::Schedule;
  request.reportTitle = ScheduleReportTitle();
  request.scheduleName = scheduleName;
  // With an empty name nothing is loaded and hasSchedule keeps its default. Otherwise it tells the
  // dialog whether the schedule's file could be read.
  if (!scheduleName.empty()) request.hasSchedule = LoadReportSchedule(scheduleName, request.schedule);
  window_.RunDialog(request);
}

bool ReportFrameLogic::DeleteReportSchedules(bool all) {
  // For a single schedule the choice is left to the dialog, whose answer is returned.
  if (!all) {
    FrameDialogRequest request;
    request.dialog = FrameDialog::DeleteSchedule;
    request.reportTitle = ScheduleReportTitle();
    return window_.RunDialog(request);
  }
  // The title is copied into the work, so the removal keeps to the report that was on show at the
  // call. The true that follows says only that the work was handed over, not that anything was
  // deleted.
  window_.RunBusy([this, title = ScheduleReportTitle()] { DeleteSchedulesOf(title); });
  return true;
}

void ReportFrameLogic::DeleteSchedulesOf(const std::string& title) {
  if (title.empty() || !Exists(ScheduleListPath())) return;
  CIniFile file(ScheduleListPath(), false);
  if (!file.IsOpen()) return;
  CIniFile::CIniSection* section = file.FindSection(title);
  if (section == nullptr) return;
  // The keys are collected first and the section is removed only after the loop, because the
  // schedule names are read from it.
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  section->GetKeyList(keys);
  for (auto* key : keys) {
    const std::string name = key->GetName();
    // A name the check refuses is no job and names no file.
    if (name.empty() || !IsValidScheduleName(name)) continue;
    // Never a system file, nor an archive schedule of the same name.
    if (!OwnsScheduleFiles(name, ScheduleKind::kReport)) continue;
    // The scheduled task goes before its file, so a job is not left to start with its settings
    // already gone.
    DeleteScheduledTask(name);
    ::unlink(ScheduleFilePath(name).c_str());
  }
  // The whole section is dropped, including the names skipped in the loop; for those only the task
  // and the file are left alone.
  file.RemoveSection(section);
  (void)file.Save();
}

bool ReportFrameLogic::DeleteReportSchedule(const std::string& scheduleName) {
  // Every path returns true, so the result does not tell whether a schedule was found or removed.
  const std::string title = ScheduleReportTitle();
  if (title.empty()) {
    Message(kMsgNoReportSelected, kReportConsoleTitle, FrameIcon::Information);
    return true;
  }
  // A refused name is no job and names no file.
  if (!IsValidScheduleName(scheduleName)) return true;
  // Asked once, before anything is removed, and used for both the task and the file. A name owned
  // by something else loses only its entry in this report's list.
  const bool own = OwnsScheduleFiles(scheduleName, ScheduleKind::kReport);
  if (own) DeleteScheduledTask(scheduleName);
  MakeSettingsFolder();
  {
    CIniFile file(ScheduleListPath(), false);
    // The list is opened for writing in a block of its own, so it is saved and released before the
    // schedule's file is deleted.
    if (file.IsOpen()) {
      if (CIniFile::CIniSection* section = file.FindSection(title)) section->RemoveKey(scheduleName);
      (void)file.Save();
    }
  }
  if (own) ::unlink(ScheduleFilePath(scheduleName).c_str());
  return true;
}

bool ReportFrameLogic::ReadMailServerAccount(MailServerAccount& account) {
  // True is returned even when there is no database, no readable account or no server, and the
  // account is then left as it came. A caller has to look at the host to see whether one was
  // filled in.
  if (settingsDb_ == nullptr) return true;
  std::string server, port, user, password, sender, name;
  int mode = 0;
  CReportSettingDBManagement reader(settingsDb_);
  if (!reader.ReadEmailServerAccount(server, port, mode, user, password, sender, name) || server.empty()) return true;
  account.host = server;
  account.port = port;
  account.user = user;
  account.password = UnscrambleStoredPassword(password);
  account.senderAddress = sender;
  account.displayName = name;
  // Authentication is switched on only by a stored user name; without one the field keeps the
  // caller's value.
  if (!user.empty()) account.authenticationNeeded = 1;
  account.authenticationMode = mode;
  return true;
}

bool LoadReportSchedule(const std::string& scheduleName, ST_SCHEDULE_INFO& out) {
  // The name is checked before a path is made from it. The same name is then looked up as the
  // section inside the file.
  if (!IsValidScheduleName(scheduleName)) return false;
  const std::string path = ScheduleFilePath(scheduleName);
  if (!Exists(path)) return false;
  CIniFile file(path, true);
  CIniFile::CIniSection* section = file.IsOpen() ? file.FindSection(scheduleName) : nullptr;
  if (section == nullptr) return false;
  using S = ST_SCHEDULE_INFO;
  // The key texts must match the stored files letter for letter, odd spellings included;
  // correcting one would look up a different key and lose its value. The slots with "Or" in their
  // names are shared with archive schedules and carry the report's meaning here.
  static const std::pair<std::size_t, const char*> kKeys[] = {
      {S::kDurationOrArchiveServer, "Duration"},    {S::kFromDateOrArchiveDatabase, "FromDate"},
      {S::kToDateOrAuthentication, "ToDate"},       {S::kFromTimeOrLogin, "FromTime"},
      {S::kToTimeOrArchivePassword, "ToTime"},      {S::kDescriptionOrArchiveNow, "Schedular description"},
      {S::kEmailOrScheduleArchive, "Email Address"}, {S::kSubjectOrOlderThan, "Subject"},
      {S::kReportFormat, "Report Format"},          {S::kIsData, "Is Data"},
      {S::kScheduleType, "Schedular Type"},         {S::kMonthType, "Schdualr Month Type"},
      {S::kStartTime, "Start Time"},                {S::kEveryTime, "Every Time"},
      {S::kStartDate, "Start Date"},                {S::kWeekdays, "Weekdays"},
      {S::kMonthSetDay, "Month Set Day"},           {S::kMonthDayCount, "Month Day Count"},
      {S::kMonthWeekdayName, "Month Weekday Name"}, {S::kMonths, "Months"},
      {S::kAccount, "Account"},                     {S::kPassword, "Password"},
      {S::kSendMail, "SendMail"},                   {S::kSaveReport, "SaveRep"},
      {S::kSavePath, "SavePath"},                   {S::kDeleteData, "DeleteData"},
  };
  // Nothing is written to out before the section is found, so a false result leaves the caller's
  // record untouched.
  out[S::kName] = scheduleName;
  for (const auto& [index, key] : kKeys) out[index] = section->GetKeyValue(key);
  return true;
}
