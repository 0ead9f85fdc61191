#pragma once
// What the "Archive Data" dialog does with its entries on OK: the checks,
// the archive database's check or creation, "Archive now" (the archive run)
// and "Schedule archive" (a scheduled job that starts the report console
// with "\a" and "\<name>", and the schedule's files). A schedule's run-as
// account is checked as a report schedule's is: its password, then what the
// run needs, tried as that account; a gap is named with how to grant it and
// no job or file is made. No widgets: the dialog runs it on a worker thread
// and shows what the prompter is told.
#include <ctime>
#include <string>
#include <vector>

#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"
#include "reportconsole/export/RunAsAccountCheck.h"


// The folder of the running program with a trailing "/" (the scheduled
// job's start folder); empty, with a line on standard output, when it
// cannot be told.
std::string GetModulePathOrError();

inline constexpr const char* kMsgSelectArchiveOrSchedule = "Please select archive now or schedule archive.";
inline constexpr const char* kMsgEnterOlderThan = "Please enter value in \"Archive data older than\" field.";
inline constexpr const char* kMsgEnterDeleteOlderThan =
    "Please enter value in \"Delete archive data older than\" field.";
inline constexpr const char* kMsgArchiveDone = "Archive database completed  successfully.";
inline constexpr const char* kMsgArchiveNotDone =
    "Archive database not completed successfully. Please Create new database or select any  archive database "
    "created by Varnel Meltrix.";
inline constexpr const char* kMsgEnterScheduleName = "Please enter schedule name.";
inline constexpr const char* kMsgScheduleCreated = "Archive schedule created successfully.";
inline constexpr const char* kMsgArchiveAndScheduleCreated = "Archive database and schedule created  successfully.";
inline constexpr const char* kQuestionSaveChanges = "Do you want to save the changes?";
inline constexpr const char* kQuestionReplaceSchedule =
    "Schedule with this name already exists. Do you want to replace old schedule?";
inline constexpr const char* kMsgSelectDays = "Please select days.";
inline constexpr const char* kMsgSelectMonths = "Please select months.";
inline constexpr const char* kMsgScheduleNotCreated = "Schedule could not be created.";
inline constexpr const char* kMsgEnterCredentials = "Please enter valid credentials.";

enum class ArchiveFrequency { kDaily, kWeekly, kMonthly, kOneTime };

struct ArchiveDataEntries : ServerLogOnEntries {
  bool archiveNow = false;
  bool scheduleArchive = false;
  std::string olderThan;       // as typed
  int olderThanUnit = 0;       // 0 Day(s), 1 Month(s), 2 Year(s)
  bool deleteOld = false;
  std::string deleteDays;      // as typed

  std::string scheduleName;    // the schedule-name box's text
  ArchiveFrequency frequency = ArchiveFrequency::kDaily;
  std::time_t startTime = 0;   // the time picker: a local date and time
  std::time_t startDate = 0;   // the date picker's day (local)
  std::string startTimeText;   // both as the dialog formats them
  std::string startDateText;
  std::vector<int> weekdays;   // checked days, 0 Monday ... 6 Sunday
  std::string weekdaysText;    // the check list's text
  std::vector<int> months;     // checked months, 0 Jan ... 11 Dec
  std::string monthsText;
  bool monthByDay = true;      // "Day" (else "The")
  std::string monthDayText;    // the day edit
  int weekIndex = 0;           // 0 First ... 4 Last
  int weekdayIndex = 0;        // 0 Monday ... 6 Sunday
  std::string account;         // run as
  std::string runAsPassword;

  std::string programPath;     // the running program
  std::string workingFolder;   // its folder
};

class ArchiveDataController {
 public:
  explicit ArchiveDataController(DialogPrompter& prompter) : prompter_(prompter) {}

  // The steps of OK; true when the dialog closes with OK.
  bool RunOk(const ArchiveDataEntries& entries);

  // The scheduled job of the schedule (asks before replacing one, which
  // `before` keeps and a failed job puts back); false after a message or a No.
  bool CreateArchiveTask(const std::string& name, bool editing, const ArchiveDataEntries& entries,
                         ScheduleReplacement& before);
  // The schedule's two files.
  bool SaveArchiveSchedule(const std::string& name, const ArchiveDataEntries& entries);

  // Day bits of the scheduled job: Sunday 1, Monday 2 ... Saturday 64;
  // months Jan 1 ... Dec 2048.
  static unsigned WeekdayBits(const std::vector<int>& weekdays);
  static unsigned MonthBits(const std::vector<int>& months);

 private:
  void Info(const std::string& text);
  // What the run needs, tried as the run-as account; false after naming a gap.
  bool CheckRunAccess(const std::vector<std::string>& reportDb);

  DialogPrompter& prompter_;
  // The archive connection the checks stored.
  std::string server_;
  std::string database_;
  std::string user_;
  std::string password_;
  int authentication_ = 0;
  // The run-as account the checks accepted.
  RunAsAccount runAs_;
  std::string runAsText_;
};
