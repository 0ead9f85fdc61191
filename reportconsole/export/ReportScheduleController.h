#pragma once
// What the report schedule dialog does with its entries on OK, without
// widgets: the checks in the dialog's order, the run-as account, the
// replace question, then the schedule's two files and its job. A refused or
// failed job puts both files (and a replaced job) back as they were, so no
// OK leaves half a schedule behind.
//
// ScheduleListFile (<root>/SettingsConsole/ScheduleReport.ini) keeps one
// section per report with one key per schedule; ScheduleSettingsFile
// (<root>/SettingsConsole/<name>.ini, mode 0640 in varnel-reports, owned by the run-as
// account) keeps what the scheduled run needs. No run-as password is
// stored: "Password" is written empty.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/export/RunAsAccountCheck.h"

inline constexpr const char* kCreateScheduleCaption = "Create Schedule";
inline constexpr const char* kMsgEnterScheduleNameText = "Please enter schedule name.";
inline constexpr const char* kMsgSelectOptions = "Please select options.";
inline constexpr const char* kMsgEnterRunAsUser = "Please enter user name.";
inline constexpr const char* kMsgRunAsFormat =
    "Please enter user name in \u201CDomain\\username\u201D or \u201CWorkgroup\\username\u201D format.";
inline constexpr const char* kMsgRunAsDomain = "Please enter domain or workgroup name with user name.";
inline constexpr const char* kMsgEnterEmailAddress = "Please enter email address.";
inline constexpr const char* kMsgPathNotExist = "The path you have entered does not exist. Select a valid path.";
inline constexpr const char* kMsgPathNotFound = "Path does not exist. Select a valid path.";
inline constexpr const char* kMsgReplaceSchedule =
    "Schedule with this name already exists. Do you want to replace old schedule?";
inline constexpr const char* kMsgSelectScheduleDays = "Please select days.";
inline constexpr const char* kMsgSelectScheduleMonths = "Please select months.";
inline constexpr const char* kMsgScheduleDay = "Please enter a day of the month from 1 to 31.";
inline constexpr const char* kMsgScheduleNotCreatedText = "Schedule could not be created.";
inline constexpr const char* kMsgConfigureReportDatabase = "Please configure database.";

// A local date and time as the pickers hold them.
struct ScheduleMoment {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const ScheduleMoment&, const ScheduleMoment&) = default;
};

// The stored forms: "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS".
std::string ScheduleDateText(const ScheduleMoment& m);
std::string ScheduleTimeText(const ScheduleMoment& m);
std::string ScheduleDateTimeText(const ScheduleMoment& m);
// Reads the stored forms and the older locale forms ("M/D/YYYY",
// "h:mm:ss AM", "M/D/YYYY h:mm:ss PM", "D.M.YYYY", "H:mm"), so a schedule
// loads in any locale. Fields a text does not give stay as in `base`.
std::optional<ScheduleMoment> ParseScheduleMoment(const std::string& text, ScheduleMoment base = {});

// The number of places at which part occurs in text (a search restarts one
// character after each match).
int CountSubstring(const std::string& text, const std::string& part);
// The n-th (from 1) comma-ended item of list with its comma; "NULL" when the
// list has fewer than n commas.
std::string GetCommaItem(const std::string& list, int n);
// The addresses of an "Email Address" value, in order.
std::vector<std::string> SplitAddressList(const std::string& value);

enum class ScheduleFrequency { kNone, kFrequently, kDaily, kWeekly, kMonthly, kOneTime };

// Minutes of an "Every n hour" text; 0 for an unknown text.
int EveryTextMinutes(const std::string& text);

struct ReportScheduleEntries {
  std::string reportName;
  std::string scheduleName;  // the name box's text
  std::string description;   // the hidden description box
  std::string format = "Pdf";
  bool isData = false;
  ScheduleFrequency frequency = ScheduleFrequency::kFrequently;
  ScheduleMoment startTime;  // the start-time picker (date and time)
  ScheduleMoment startDate;  // the start date picker
  std::string everyText;     // "Every 1 hour" ...
  std::string durationText;  // the "Duration:" list's text
  std::vector<int> weekdays;  // checked, 0 Monday ... 6 Sunday
  std::string weekdaysText;
  std::vector<int> months;    // checked, 0 Jan ... 11 Dec
  std::string monthsText;
  bool monthByDay = true;
  std::string monthDayText;
  int weekIndex = 0;     // 0 First ... 4 Last
  int weekdayIndex = 0;  // 0 Monday ... 6 Sunday
  ScheduleMoment fromDate, fromTime, toDate, toTime;
  std::string account;
  std::string password;
  bool sendMail = true;
  std::vector<std::string> addresses;
  std::string subject;
  bool saveToDisk = true;
  std::string savePath;

  // From the main frame: the filter bar's six texts, the report type, the
  // grid's grouping columns, and what the job starts.
  std::string users, fileServers, events, directories, fileNames, processes;
  int reportType = 0;
  std::vector<std::string> groupColumns;
  std::string programPath;
  std::string workingFolder;
};

// "Time Span": the every-hours text, the duration, or the one-time period
// in the long-date form the scheduled run parses.
std::string ScheduleTimeSpanText(const ReportScheduleEntries& e);

class ReportSchedulePrompter {
 public:
  enum class Icon { kInformation, kError, kQuestion };
  virtual ~ReportSchedulePrompter() = default;
  // An empty caption shows the program's name.
  virtual void Show(const std::string& text, const std::string& caption, Icon icon) = 0;
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
};

class ReportScheduleController {
 public:
  using AccountCheck = std::function<bool(const std::string& account, const std::string& password, RunAsAccount&)>;

  explicit ReportScheduleController(ReportSchedulePrompter& prompter) : prompter_(prompter) {}
  // Tests: another account check (default: CheckRunAsAccount).
  void SetAccountCheck(AccountCheck check) { check_ = std::move(check); }

  // The steps of OK; true when the schedule was made and the dialog closes.
  bool RunOk(const ReportScheduleEntries& entries);

  // <root>/SettingsConsole/ScheduleReport.ini
  static std::string ScheduleListPath();

 private:
  bool CheckEntries(const ReportScheduleEntries& e, std::string& name, std::string& savePath, RunAsAccount& account);
  bool CheckTrigger(const ReportScheduleEntries& e);
  bool WriteFiles(const ReportScheduleEntries& e, const std::string& name, const std::string& savePath,
                  const RunAsAccount& account, const std::vector<std::pair<std::string, std::string>>& reportDb);
  bool CreateJob(const ReportScheduleEntries& e, const std::string& name, std::string& error);
  void Info(const std::string& text);
  void Error(const std::string& text);

  ReportSchedulePrompter& prompter_;
  AccountCheck check_;
};
