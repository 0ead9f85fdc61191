#pragma once
// The texts of a monitoring-time list (Settings_MonitoringTimeList) and the
// helpers the schedule dialogs and the object-list wizard share. Times are
// stored "HH:MM:SS" and one-time dates "YYYY-MM-DD" whatever the user's
// locale, the forms the settings store accepts and the agent reads.
#include <QDate>
#include <QTime>

#include <array>
#include <string>
#include <string_view>

#include "settingsstore/SettingsRecords.h"

// Number of "," in the text.
int CountCommas(std::string_view text);
// The n-th item (from 1) that ends with a comma, with its comma; "NULL" when
// the text holds fewer than n commas.
std::string GetCommaListItem(std::string_view text, int n);

namespace lists {

inline constexpr std::array<const char*, 7> kWeekDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                         "Friday", "Saturday", "Sunday"};
inline constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::array<const char*, 5> kOrdinals = {"First", "Second", "Third", "Fourth", "Last"};
inline constexpr std::array<const char*, 5> kScheduleTypes = {"Always", "Daily", "Weekly", "Monthly",
                                                              "One Time Only"};
inline constexpr const char* kDefaultMonitoringTimeList = "Default Monitoring Time List";

enum class ScheduleType { Always, Daily, Weekly, Monthly, OneTime, Unknown };
ScheduleType ScheduleTypeOf(std::string_view text);  // exact type texts
const char* ScheduleTypeText(ScheduleType type);

// The stored forms; an invalid time or date gives "-".
std::string ScheduleTimeText(const QTime& time);
std::string ScheduleDateText(const QDate& date);
// The stored forms back; invalid for any other text ("-" included).
QTime ParseScheduleTime(std::string_view text);
QDate ParseScheduleDate(std::string_view text);

// A schedule dialog's eleven texts, in column order.
using ScheduleFields = std::array<std::string, kMtColumnCount>;

// The boxes a schedule dialog checks by name.
class IScheduleChecks {
 public:
  virtual ~IScheduleChecks() = default;
  virtual void CheckWeekDay(int index) = 0;  // 0 Monday .. 6 Sunday
  virtual void CheckMonth(int index) = 0;    // 0 Jan .. 11 Dec
};

// Checks the box named by the text, compared without regard to case; other
// names change nothing.
void CheckWeekDayButton(std::string_view day, IScheduleChecks& dialog);
void CheckMonthButton(std::string_view month, IScheduleChecks& dialog);
void ResetScheduleFields(ScheduleFields& fields);              // all eleven empty
bool ClearScheduleTimesAndDays(ScheduleFields& fields);        // texts 4..11 "-"
bool ClearScheduleDays(ScheduleFields& fields);                // texts 6..11 "-"
void CopyScheduleFields(const ScheduleFields& fields, ST_MONITORING_TIME_INFO& info);

// A stored week-day or month list back into checked flags: each item of the
// comma list (trailing blanks and commas stripped) and the text after the
// last comma; names are compared without regard to case, unknown ones skipped.
std::array<bool, 7> ReadWeekDayList(std::string_view list);
std::array<bool, 12> ReadMonthList(std::string_view list);
// The checked names in table order joined by ","; empty when none is checked.
std::string BuildWeekDayList(const std::array<bool, 7>& checked);
std::string BuildMonthList(const std::array<bool, 12>& checked);

// What the schedule controls hold, independent of widgets.
struct ScheduleChoice {
  ScheduleType type = ScheduleType::Always;
  QTime start{0, 0, 0};
  QTime end{0, 0, 0};
  std::array<bool, 7> days{};
  std::array<bool, 12> months{};
  bool setDay = true;  // "Set Day" checked, else "The"
  int day = 1;         // 1..31
  int ordinal = 0;     // index into kOrdinals
  int weekDay = 0;     // index into kWeekDays
  QDate date;          // One Time Only
};

// The texts the two dialogs show when OK refuses.
struct ScheduleMessages {
  const char* equalTimes;
  const char* startAfterEnd;
};
inline constexpr ScheduleMessages kModifyDialogMessages = {"Given time values are equal.",
                                                           "Start time should be less than end time."};
inline constexpr ScheduleMessages kScheduleDialogMessages = {"Start and End Time cannot be same.",
                                                             "Start Time should be less than End Time."};
inline constexpr const char* kNoWeekDayText = "Please select week day(s) or click cancel to exit.";
inline constexpr const char* kNoMonthText = "Please select month(s) or click cancel to exit.";

// Fills texts 3..11 of `fields` from the choice (name and description are the
// caller's). Empty on success, else the refusal text; `fields` may then be
// partly written, as a dialog's own texts are.
std::string BuildScheduleFields(const ScheduleChoice& choice, const ScheduleMessages& messages,
                                ScheduleFields& fields);

// A stored row back into a choice: the type, times, checked days and months,
// the month rule and the date. Unset parts keep their defaults.
ScheduleChoice ReadScheduleFields(const ScheduleFields& fields);

// "Last-Friday" into its ordinal and week-day indexes: each the first entry
// that begins with the part, ignoring case; -1 when none does.
void SplitSetWeekDay(std::string_view text, int& ordinal, int& weekDay);

}  // namespace lists
