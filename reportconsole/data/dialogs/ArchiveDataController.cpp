/*
 * Carries out the OK of the archive dialog: it checks the entries, connects to or creates the
 * archive database, archives at once when asked, and registers a scheduled job together with its
 * files. RunOk drives the steps in a fixed order and first stores the archive logon and the run-as
 * account in members. CheckRunAccess and SaveArchiveSchedule read them from there, so RunOk has to
 * fill them beforehand. CreateArchiveTask turns the chosen frequency into a trigger and swaps an
 * old job for the new one. One ScheduleReplacement spans both the job and the files, so a failure
 * in either puts the former schedule back.
 */
#include "reportconsole/data/dialogs/ArchiveDataController.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "auditdb/ConnectionString.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/JobStore.h"
#include "platform/text/Text.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/ScheduledArchive.h"
#include "reportconsole/data/ScheduledTask.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"
#include "reportconsole/export/RunAsAccess.h"

namespace {

// These words go into the schedule file as text, and the dialog looks them up in its own lists
// when it loads a schedule, so both sides need the same spelling and order.
constexpr const char* kWeekNames[] = {"First", "Second", "Third", "Fourth", "Last"};
constexpr const char* kWeekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// A number as the edits give it: leading digits, 0 when none.
int LeadingNumber(const std::string& text) {
  const std::string t = platform::text::TrimWhite(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  long long value = 0;
  // The limit is tested before a digit is added, so the value reaches 999999999 at most and fits
  // an int. "12 days" gives 12, "-1" gives -1 and "abc" gives 0.
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && value < 100000000; ++i) {
    value = value * 10 + (t[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

// 0 Monday ... 6 Sunday to the job's day bits (Sunday 1, Monday 2, ...).
unsigned WeekdayBit(int weekday) { return 1u << ((weekday + 1) % 7); }

// A number that is neither the error nor the information one shows the message without an icon.
DialogPrompter::Icon IconOf(int icon) {
  switch (icon) {
    case CDBManagement::kIconError:
      return DialogPrompter::Icon::kError;
    case CDBManagement::kIconInformation:
      return DialogPrompter::Icon::kInformation;
    default:
      return DialogPrompter::Icon::kNone;
  }
}

// The dialog compares these words exactly when it loads a schedule. A type it does not know is
// shown as Daily, so a spelling changed here has to change there too.
const char* TypeName(ArchiveFrequency frequency) {
  switch (frequency) {
    case ArchiveFrequency::kWeekly:
      return "Weekly";
    case ArchiveFrequency::kMonthly:
      return "Monthly";
    case ArchiveFrequency::kOneTime:
      return "One Time";
    case ArchiveFrequency::kDaily:
    default:
      return "Daily";
  }
}

// The report database a schedule archives from, as its run reaches it.
bool ReadScheduleSource(std::vector<std::string>& reportDb) {
  // CheckRunAccess reads elements 0 to 4 without a length check of its own, so a shorter list has
  // to be refused here.
  if (!ReadReportDbSettings(reportDb) || reportDb.size() < 5) return false;
  reportDb[0] = ResolveLocalServer(reportDb[0]);
  return true;
}

// Case is ignored, so "Nightly" finds "nightly". A list that cannot be read counts as no such
// schedule; the answer only picks the wording of the question in CreateArchiveTask.
bool HasScheduleSection(const std::string& name) {
  std::vector<std::string> names;
  if (!ListArchiveSchedules(names)) return false;
  for (const std::string& existing : names) {
    if (platform::text::EqualsNoCaseAscii(existing, name)) return true;
  }
  return false;
}

}  // namespace

std::string GetModulePathOrError() {
  std::string folder = platform::paths::ExecutableFolder();
  if (folder.empty()) {
    std::printf("Cannot get path (%d)\n", errno);
    return folder;
  }
  // The root folder already ends in "/", so the separator is added only where it is lacking.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Rows outside 0 to 6 are dropped, so 0 means that no day was chosen. Monday and Sunday, {0, 6},
// give 2 | 1 = 3.
unsigned ArchiveDataController::WeekdayBits(const std::vector<int>& weekdays) {
  unsigned bits = 0;
  for (int day : weekdays) {
    if (day >= 0 && day < 7) bits |= WeekdayBit(day);
  }
  return bits;
}

// January and December, {0, 11}, give 1 | 2048 = 2049. Twelve bits at most are set, so the cast to
// 16 bits in CreateArchiveTask loses nothing.
unsigned ArchiveDataController::MonthBits(const std::vector<int>& months) {
  unsigned bits = 0;
  for (int month : months) {
    if (month >= 0 && month < 12) bits |= 1u << month;
  }
  return bits;
}

void ArchiveDataController::Info(const std::string& text) {
  prompter_.Show(text, std::string(), DialogPrompter::Icon::kInformation);
}

bool ArchiveDataController::RunOk(const ArchiveDataEntries& e) {
  if (!e.archiveNow && !e.scheduleArchive) {
    Info(kMsgSelectArchiveOrSchedule);
    return false;
  }
  if (e.olderThan.empty()) {
    Info(kMsgEnterOlderThan);
    return false;
  }
  // "-1" stands for no deletion. The immediate run gets it as the number -1, and
  // SaveArchiveSchedule writes the same text, which the dialog reads back as an unchecked box.
  std::string deleteDays = "-1";
  if (e.deleteOld) {
    deleteDays = e.deleteDays;
    if (deleteDays.empty()) {
      Info(kMsgEnterDeleteOlderThan);
      return false;
    }
  }
  // RunOk may be called again on the same controller, so the members are emptied first; when
  // ReadServerLogOn fails, no logon of an earlier call is left in them.
  runAs_ = RunAsAccount();
  server_.clear();
  database_.clear();
  user_.clear();
  password_.clear();
  authentication_ = 0;
  ServerLogOn logOn;
  if (!ReadServerLogOn(e, prompter_, logOn)) return false;
  // A scheduled run lacks this console's PGHOST/PGPORT: "(Local)" is checked
  // and kept as the server it names here.
  server_ = ResolveLocalServer(logOn.server);
  database_ = logOn.database;
  user_ = logOn.user;
  password_ = logOn.password;
  authentication_ = logOn.authentication;

  // The schedule's own checks come before anything is made, so a refused
  // schedule leaves no database, job or file behind.
  std::string name;
  std::vector<std::string> reportDb;
  if (e.scheduleArchive) {
    // The trimmed name is the one checked here and then used for the job, its arguments and the
    // files, so all of them agree on it.
    name = platform::text::TrimWhite(e.scheduleName);
    if (name.empty()) {
      Info(kMsgEnterScheduleName);
      return false;
    }
    if (!IsValidScheduleName(name)) {
      Info(kMsgInvalidScheduleName);
      return false;
    }
    // Its file would be one of the system's or another schedule's.
    if (const std::string taken = CheckScheduleNameFree(name, ScheduleKind::kArchive); !taken.empty()) {
      Info(taken);
      return false;
    }
    runAsText_ = platform::text::TrimWhite(e.account);
    if (runAsText_.empty()) {
      prompter_.Show(kMsgEnterCredentials, std::string(), DialogPrompter::Icon::kError);
      return false;
    }
    // The schedule keeps the report database it archives from.
    if (!ReadScheduleSource(reportDb)) {
      Info(kMsgConfigureDatabase);
      return false;
    }
    // The job runs as that account: a password it would be refused with is
    // named now, not by a run that fails unattended. A bare name is a local
    // account.
    std::string failure;
    // "backup" is checked as ".\backup", while "OFFICE\backup" is passed on as it is. runAsText_
    // keeps the typed form for later messages.
    const std::string qualified = runAsText_.find('\\') == std::string::npos ? ".\\" + runAsText_ : runAsText_;
    if (!CheckRunAsAccount(qualified, e.runAsPassword, runAs_, &failure)) {
      prompter_.Show(failure, std::string(), DialogPrompter::Icon::kError);
      return false;
    }
  }

  {
    CDBManagement management;
    management.SetConnectionFields(server_, database_, user_, password_, authentication_);
    // Connecting is not enough: a database that already has this name may be of another kind, so
    // it must also pass IsArchiveDatabase. An empty error text shows no box, but RunOk still ends.
    if (!management.ConnectOrCreateArchiveDatabase() || !management.IsArchiveDatabase()) {
      const std::string text = WithoutSecret(management.GetLastErrorText(), password_);
      if (!text.empty()) prompter_.Show(text, std::string(), IconOf(management.GetLastErrorIcon()));
      return false;
    }
  }
  // Once the archive database exists its logon can be tried too; nothing of
  // the schedule is made before every need holds.
  if (e.scheduleArchive && !CheckRunAccess(reportDb)) return false;
  // The archive is bound to its source now, as the login that made it: the
  // run's role may use the archive's objects but own none of them.
  if (e.scheduleArchive) {
    CDBManagement management;
    management.SetConnectionFields(server_, database_, user_, password_, authentication_);
    if (!management.BindToSource(reportDb[0], reportDb[1])) {
      prompter_.Show(WithoutSecret(management.GetLastErrorText(), password_), std::string(),
                     IconOf(management.GetLastErrorIcon()));
      return false;
    }
  }

  std::string result;
  if (e.archiveNow) {
    std::vector<std::string> reportDb;
    // RunScheduledArchive is given no source, so this read only confirms that report database
    // settings exist; the values are not used further. In a scheduled run no message is shown.
    if (!ReadReportDbSettings(reportDb) || reportDb.empty()) {
      if (!IsScheduledRun()) Info(kMsgConfigureDatabase);
      return false;
    }
    // A failed archive ends RunOk before any job is made. The reverse does not hold: if the
    // schedule fails afterwards, the finished archive stays.
    if (!RunScheduledArchive(LeadingNumber(e.olderThan), server_, database_, user_, password_, authentication_,
                             e.olderThanUnit, LeadingNumber(deleteDays))) {
      Info(kMsgArchiveNotDone);
      return false;
    }
    result = kMsgArchiveDone;
  }
  if (e.scheduleArchive) {
    // This has to be asked before SaveArchiveSchedule writes the name, or a new schedule would
    // look like an edited one.
    const bool editing = HasScheduleSection(name);
    ScheduleReplacement before;
    if (!CreateArchiveTask(name, editing, e, before)) return false;
    // No job without its files: a failed save puts the old schedule back.
    if (!SaveArchiveSchedule(name, e)) {
      before.Restore();
      return false;
    }
    result = result.empty() ? kMsgScheduleCreated : kMsgArchiveAndScheduleCreated;
  }
  if (!result.empty()) Info(result);
  return true;
}

// Describes the source and the archive logon under the same keys and has both tried as runAs_. A
// check that could not be carried out and a check that found gaps both return false, each with its
// own message.
bool ArchiveDataController::CheckRunAccess(const std::vector<std::string>& reportDb) {
  const auto logon = [](const std::string& server, const std::string& database, int authentication,
                        const std::string& login, const std::string& password) {
    return std::vector<std::pair<std::string, std::string>>{
        {"REPORT Server Name", server},
        {"REPORT Database Name", database},
        {"REPORT Authentication", std::to_string(authentication)},
        {"REPORT Login Name", login},
        {"REPORT Password", ScrambleStoredPassword(password)}};
  };
  RunAsAccessNeeds needs;
  needs.archive = true;
  // The run reads the report database's values from DataArchive.ini.
  needs.reportDb = logon(reportDb[0], reportDb[1], LeadingNumber(reportDb[2]), reportDb[3], reportDb[4]);
  needs.archiveDb = logon(server_, database_, authentication_, user_, password_);
  needs.groupFiles = {ArchiveListFilePath()};
  std::vector<RunAsAccessGap> gaps;
  std::string error;
  if (!CheckRunAsAccess(runAs_, needs, gaps, error)) {
    prompter_.Show(error, std::string(), DialogPrompter::Icon::kError);
    return false;
  }
  if (gaps.empty()) return true;
  // Authentication 0 means Windows authentication for either database, and the message is told so
  // separately for each.
  prompter_.Show(RunAsAccessMessage(runAsText_, runAs_, gaps, LeadingNumber(reportDb[2]) == 0, reportDb[1],
                                    authentication_ == 0, database_, reportDb[3], user_),
                 std::string(), DialogPrompter::Icon::kError);
  return false;
}

// Works in stages: trigger, question, copy of the old schedule, removal, creation. Each return
// before DeleteScheduledTask leaves the existing job untouched.
bool ArchiveDataController::CreateArchiveTask(const std::string& name, bool editing, const ArchiveDataEntries& e,
                                              ScheduleReplacement& before) {
  CScheduledTask task;
  // The trigger first: a refused one leaves an existing job as it is.
  switch (e.frequency) {
    case ArchiveFrequency::kOneTime:
      task.SetOneTimeTrigger(e.startDate, e.startTime);
      break;
    case ArchiveFrequency::kDaily:
      task.SetDailyTrigger(e.startDate, e.startTime);
      break;
    case ArchiveFrequency::kWeekly: {
      const unsigned days = WeekdayBits(e.weekdays);
      if (days == 0) {
        Info(kMsgSelectDays);
        return false;
      }
      task.SetWeeklyTrigger(e.startTime, static_cast<std::uint16_t>(days));
      break;
    }
    case ArchiveFrequency::kMonthly: {
      const unsigned months = MonthBits(e.months);
      if (months == 0) {
        Info(kMsgSelectMonths);
        return false;
      }
      if (e.monthByDay) {
        task.SetMonthlyDateTrigger(e.startTime, static_cast<std::uint16_t>(months), LeadingNumber(e.monthDayText));
      } else {
        // The trigger counts weeks from 1, so index 0 (First) becomes 1 and index 4 (Last) becomes
        // 5. An index out of range becomes 1, matching the "First" that SaveArchiveSchedule falls
        // back to.
        const int week = e.weekIndex >= 0 && e.weekIndex < 5 ? e.weekIndex + 1 : 1;
        task.SetMonthlyWeekdayTrigger(e.startTime, static_cast<std::uint16_t>(months),
                                      static_cast<std::uint16_t>(WeekdayBit(e.weekdayIndex)),
                                      static_cast<std::uint16_t>(week));
      }
      break;
    }
  }

  // A job that no longer reads back is still the old schedule's: it is
  // asked about, and its bytes are kept like any other's.
  if (platform::scheduler::JobStore().Exists(name) &&
      !prompter_.AskYesNo(editing ? kQuestionSaveChanges : kQuestionReplaceSchedule, std::string(),
                          DialogPrompter::Icon::kNone)) {
    return false;
  }
  // The copy must be complete before the old job is deleted, since Restore has nothing else to
  // work from. It is taken even when no job exists, because files of that name may.
  if (!before.Keep({ArchiveListFilePath(), ScheduleFilePath(name)}, name)) {
    Info(kMsgScheduleNotCreated);
    return false;
  }
  if (before.HadJob()) DeleteScheduledTask(name);
  task.SetTaskName(name);
  task.SetArguments(ScheduledRunArguments(true, name));
  task.SetProgram(e.programPath);
  task.SetWorkingDirectory(e.workingFolder);
  task.SetAccount(platform::text::TrimWhite(e.account));
  task.SetPassword(e.runAsPassword);
  // Create returns 0 on success. Otherwise the old schedule is put back first; the cause goes to
  // the log and the user sees only the general message.
  if (task.Create() != 0) {
    before.Restore();
    AppendReportLog("Schedule " + name + " could not be created: " + task.GetErrorText());
    Info(kMsgScheduleNotCreated);
    return false;
  }
  return true;
}

// RunOk calls this once the job exists, so a false return here makes it withdraw the new job and
// restore the former one.
bool ArchiveDataController::SaveArchiveSchedule(const std::string& name, const ArchiveDataEntries& e) {
  if (e.scheduleArchive && platform::text::TrimWhite(e.account).empty()) {
    prompter_.Show(kMsgEnterCredentials, std::string(), DialogPrompter::Icon::kError);
    return false;
  }
  ArchiveScheduleValues v;
  v.archiveServer = server_;
  v.archiveDatabase = database_;
  v.authentication = authentication_;
  v.login = user_;
  v.password = password_;
  v.archiveNow = e.archiveNow;
  v.scheduleArchive = e.scheduleArchive;
  v.olderThanCount = e.olderThan;
  v.olderThanUnit = e.olderThanUnit;
  v.account = platform::text::TrimWhite(e.account);
  if (runAs_.uid != 0) {
    v.runAsUid = runAs_.uid;
    v.runAsGid = runAs_.gid;
  }
  v.scheduleType = TypeName(e.frequency);
  v.startTime = e.startTimeText;
  v.deleteData = e.deleteOld ? e.deleteDays : "-1";
  // Only the fields of the chosen frequency are filled; the others keep the initial values of
  // ArchiveScheduleValues.
  switch (e.frequency) {
    case ArchiveFrequency::kDaily:
    case ArchiveFrequency::kOneTime:
      v.startDate = e.startDateText;
      break;
    case ArchiveFrequency::kWeekly:
      v.weekdays = e.weekdaysText;
      break;
    case ArchiveFrequency::kMonthly:
      if (e.monthByDay) {
        v.monthType = "Month Set Day";
        v.monthSetDay = e.monthDayText;
      } else {
        v.monthType = "Month Day Count";
        v.monthDayCount = kWeekNames[e.weekIndex >= 0 && e.weekIndex < 5 ? e.weekIndex : 0];
        v.monthWeekdayName = kWeekdayNames[e.weekdayIndex >= 0 && e.weekdayIndex < 7 ? e.weekdayIndex : 0];
      }
      v.months = e.monthsText;
      break;
  }
  std::vector<std::string> reportDb;
  // The source is read anew, as this method takes none from its caller. If the settings can no
  // longer be read, the save fails like any other.
  if (!ReadScheduleSource(reportDb)) {
    Info(kMsgConfigureDatabase);
    return false;
  }
  std::string error;
  if (!WriteArchiveScheduleFiles(name, reportDb, v, error)) {
    AppendReportLog("Schedule " + name + " could not be saved: " + error);
    prompter_.Show(kMsgScheduleNotCreated, std::string(), DialogPrompter::Icon::kError);
    return false;
  }
  return true;
}
