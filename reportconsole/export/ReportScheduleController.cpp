/*
 * Turns the entries of the schedule dialog into a stored report schedule: a line in the schedule
 * list, a settings file of its own and a scheduler job. RunOk drives it: CheckEntries refuses bad
 * input with a message, the report database settings are read, the run-as account's access is
 * tested, and then WriteFiles and CreateJob do the lasting work. The earlier files and job are
 * kept first, so a failure in either step can be rolled back. The free functions above it parse
 * and format the moments, address lists and intervals these steps use.
 */
#include "reportconsole/export/ReportScheduleController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "auditdb/ConnectionString.h"
#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/JobStore.h"
#include "platform/text/Text.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/ScheduledTask.h"
#include "reportconsole/export/RunAsAccess.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// The position of a name is the index the dialog's entries carry: week index 4 is "Last", weekday
// index 0 is Monday. WriteFiles stores the names, while CreateJob derives its numbers from the
// same indexes, so the order must not change.
constexpr const char* kWeekNames[] = {"First", "Second", "Third", "Fourth", "Last"};
constexpr const char* kWeekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Pads to two places, so 7 gives "07". The buffer has room for an int of any size, sign included.
std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters: tolower on a negative char, as a byte above 127 can be, is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Reads the moment as local time. The -1 in tm_isdst leaves it to mktime to find out whether
// daylight saving applies on that day; a fixed 0 would shift summer times by the daylight saving
// offset.
std::time_t ToTime(const ScheduleMoment& m) {
  std::tm t{};
  t.tm_year = m.year - 1900;
  t.tm_mon = m.month - 1;
  t.tm_mday = m.day;
  t.tm_hour = m.hour;
  t.tm_min = m.minute;
  t.tm_sec = m.second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// A number of 1 to `digits` digits at text[i]; advances i.
bool ReadNumber(const std::string& text, size_t& i, int maxDigits, int& out) {
  size_t n = 0;
  int value = 0;
  // Stops after maxDigits even when more digits follow: "123" read with a limit of 2 gives 12 and
  // leaves "3", which the caller then meets where it expects a separator or the end. The limit
  // also keeps the value from overflowing.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < size_t(maxDigits)) {
    value = value * 10 + (text[i++] - '0');
    ++n;
  }
  // Without a digit both i and out stay as they were.
  if (n == 0) return false;
  out = value;
  return true;
}

// The month is checked before it indexes the table of days. February stands there with 29, and the
// last line takes that day away outside leap years: 29 February passes in 2000 and 2024 but not in
// 1900 or 2023.
bool ValidDate(int y, int m, int d) {
  if (y < 1601 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

// "YYYY-MM-DD", "M/D/YYYY" or "D.M.YYYY" at text[i].
bool ReadDate(const std::string& text, size_t& i, ScheduleMoment& m) {
  int a = 0, b = 0, c = 0;
  // Works on a copy of the position, so a failed read leaves i and m untouched and
  // ParseScheduleMoment can try the same text as a time.
  size_t j = i;
  // The first number may have four digits in each form, since the separator that tells a year from
  // a month or a day comes after it.
  if (!ReadNumber(text, j, 4, a) || j >= text.size()) return false;
  const char sep = text[j];
  if (sep != '-' && sep != '/' && sep != '.') return false;
  ++j;
  if (!ReadNumber(text, j, 2, b) || j >= text.size() || text[j] != sep) return false;
  ++j;
  if (!ReadNumber(text, j, 4, c)) return false;
  int y, mo, d;
  // The separator alone decides the order: "5/6/2024" is 6 May, "5.6.2024" is 5 June. A two-digit
  // year is not completed; "5/6/24" gives year 24, which ValidDate refuses.
  if (sep == '-') y = a, mo = b, d = c;
  else if (sep == '/') mo = a, d = b, y = c;
  else d = a, mo = b, y = c;
  if (!ValidDate(y, mo, d)) return false;
  m.year = y, m.month = mo, m.day = d;
  i = j;
  return true;
}

// "H:MM[:SS][ AM|PM]" at text[i].
bool ReadTime(const std::string& text, size_t& i, ScheduleMoment& m) {
  int h = 0, mi = 0, s = 0;
  size_t j = i;
  if (!ReadNumber(text, j, 2, h) || j >= text.size() || text[j] != ':') return false;
  ++j;
  if (!ReadNumber(text, j, 2, mi)) return false;
  if (j < text.size() && text[j] == ':') {
    ++j;
    if (!ReadNumber(text, j, 2, s)) return false;
  }
  // Looks past the blanks with a second position. Unless AM or PM follows, j stays behind the last
  // digit, and the caller deals with whatever comes next.
  size_t k = j;
  while (k < text.size() && text[k] == ' ') ++k;
  if (k + 1 < text.size() + 1 && k + 2 <= text.size()) {
    const std::string suffix = text.substr(k, 2);
    if (EqualsNoCase(suffix, "AM") || EqualsNoCase(suffix, "PM")) {
      // With a suffix the hour is on the twelve-hour clock, so "13:00 PM" and "0:30 AM" are
      // refused.
      if (h < 1 || h > 12) return false;
      const bool pm = EqualsNoCase(suffix, "PM");
      // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM gives 0, 12 PM
      // gives 12 and 3 PM gives 15.
      h = h % 12 + (pm ? 12 : 0);
      j = k + 2;
    }
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  m.hour = h, m.minute = mi, m.second = s;
  i = j;
  return true;
}

// True for "ColCount" and for "Col" followed by digits alone, such as "Col0" or "Col12".
// WriteFiles removes the keys this accepts, so it must not match another setting whose name merely
// begins with "Col".
bool IsColumnKey(const std::string& name) {
  if (EqualsNoCase(name, "ColCount")) return true;
  if (name.size() <= 3 || !EqualsNoCase(name.substr(0, 3), "Col")) return false;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ScheduleDateText(const ScheduleMoment& m) {
  return std::to_string(m.year) + "-" + Two(m.month) + "-" + Two(m.day);
}

std::string ScheduleTimeText(const ScheduleMoment& m) {
  return Two(m.hour) + ":" + Two(m.minute) + ":" + Two(m.second);
}

// Gives text such as "2024-05-06 09:05:00", a form that ParseScheduleMoment reads back.
std::string ScheduleDateTimeText(const ScheduleMoment& m) { return ScheduleDateText(m) + " " + ScheduleTimeText(m); }

// Parts the text does not give are taken from base: "2024-05-06" keeps base's time of day, and
// "9:05 PM" keeps base's date. Blanks or a "T" may stand between date and time. Empty text, or
// anything left over after the time, gives nullopt instead of a partly read moment.
std::optional<ScheduleMoment> ParseScheduleMoment(const std::string& raw, ScheduleMoment base) {
  const std::string text = platform::text::TrimWhite(raw);
  if (text.empty()) return std::nullopt;
  ScheduleMoment m = base;
  size_t i = 0;
  const bool hasDate = ReadDate(text, i, m);
  if (hasDate) {
    while (i < text.size() && (text[i] == ' ' || text[i] == 'T')) ++i;
    if (i == text.size()) return m;
  }
  if (!ReadTime(text, i, m)) return std::nullopt;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  return m;
}

int CountSubstring(const std::string& text, const std::string& part) {
  if (part.empty()) return 0;
  int count = 0;
  // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Counts items from 1 and returns the item with its comma: item 1 of "a,b" is "a,". An item
// without a comma after it is not reached, so item 2 of the same list gives the text "NULL", as
// does an n below 1.
std::string GetCommaItem(const std::string& list, int n) {
  size_t start = 0;
  for (int k = 1; k <= n; ++k) {
    const size_t comma = list.find(',', start);
    if (comma == std::string::npos) return "NULL";
    if (k == n) return list.substr(start, comma - start + 1);
    start = comma + 1;
  }
  return "NULL";
}

// Takes the items that end in a comma through GetCommaItem, then adds what follows the last comma
// itself. Empty items are dropped: "a,,b," gives "a" and "b". Blanks around an address stay.
// Asking for no more items than there are commas keeps the "NULL" answer out of the list.
std::vector<std::string> SplitAddressList(const std::string& value) {
  std::vector<std::string> out;
  const int commas = CountSubstring(value, ",");
  for (int k = 1; k <= commas; ++k) {
    std::string item = GetCommaItem(value, k);
    while (!item.empty() && item.back() == ',') item.pop_back();
    if (!item.empty()) out.push_back(item);
  }
  const size_t last = value.rfind(',');
  const std::string tail = last == std::string::npos ? value : value.substr(last + 1);
  if (!tail.empty()) out.push_back(tail);
  return out;
}

// The text must match an entry exactly, letter case included. 0 means an unknown interval, which
// CheckTrigger refuses, so CreateJob gets a real number of minutes.
int EveryTextMinutes(const std::string& text) {
  static const std::pair<const char*, int> kEvery[] = {
      {"Every 1 hour", 60},   {"Every 3 hour", 180},   {"Every 6 hour", 360},   {"Every 9 hour", 540},
      {"Every 12 hour", 720}, {"Every 18 hour", 1080}, {"Every 23 hour", 1380},
  };
  for (const auto& [t, minutes] : kEvery) {
    if (text == t) return minutes;
  }
  return 0;
}

std::string ScheduleTimeSpanText(const ReportScheduleEntries& e) {
  switch (e.frequency) {
    case ScheduleFrequency::kFrequently:
      return e.everyText;
    case ScheduleFrequency::kDaily:
    case ScheduleFrequency::kWeekly:
    case ScheduleFrequency::kMonthly:
      return e.durationText;
    case ScheduleFrequency::kOneTime: {
      // The date and the time come from two separate entries: the day is taken from the first
      // moment and the clock from the second, and their other halves are ignored.
      const auto moment = [](const ScheduleMoment& d, const ScheduleMoment& t) {
        return ReportDateTime::FromParts(d.year, d.month, d.day, t.hour, t.minute, t.second);
      };
      return FormatReportDate(moment(e.fromDate, e.fromTime)) + " to " + FormatReportDate(moment(e.toDate, e.toTime));
    }
    case ScheduleFrequency::kNone:
      break;
  }
  return std::string();
}

std::string ReportScheduleController::ScheduleListPath() {
  return platform::paths::Join(ReportSettingsFolder(), kScheduleListFileName);
}

void ReportScheduleController::Info(const std::string& text) {
  prompter_.Show(text, kCreateScheduleCaption, ReportSchedulePrompter::Icon::kInformation);
}

void ReportScheduleController::Error(const std::string& text) {
  prompter_.Show(text, kCreateScheduleCaption, ReportSchedulePrompter::Icon::kError);
}

// Stops at the first entry that fails and shows one message for it. The name, savePath and runAs
// it fills in may be used only when it returns true; RunOk works with this trimmed name from then
// on.
bool ReportScheduleController::CheckEntries(const ReportScheduleEntries& e, std::string& name, std::string& savePath,
                                            RunAsAccount& runAs) {
  name = platform::text::TrimWhite(e.scheduleName);
  if (name.empty()) {
    Info(kMsgEnterScheduleNameText);
    return false;
  }
  // The name becomes a job, two INI names and a program argument.
  if (!IsValidScheduleName(name)) {
    Info(kMsgInvalidScheduleName);
    return false;
  }
  // Its file would be one of the system's or another schedule's.
  if (const std::string taken = CheckScheduleNameFree(name, ScheduleKind::kReport); !taken.empty()) {
    Info(taken);
    return false;
  }
  if (!e.sendMail && !e.saveToDisk) {
    Info(kMsgSelectOptions);
    return false;
  }
  const std::string account = platform::text::TrimWhite(e.account);
  if (account.empty()) {
    Info(kMsgEnterRunAsUser);
    return false;
  }
  const size_t backslash = account.find('\\');
  if (backslash == std::string::npos) {
    prompter_.Show(kMsgRunAsFormat, std::string(), ReportSchedulePrompter::Icon::kInformation);
    return false;
  }
  if (platform::text::TrimWhite(account.substr(0, backslash)).empty()) {
    prompter_.Show(kMsgRunAsDomain, std::string(), ReportSchedulePrompter::Icon::kInformation);
    return false;
  }
  // The logon message is set beforehand because a check supplied through check_ has no way to
  // return a text; CheckRunAsAccount may replace it with a more exact one.
  std::string failure = kMsgLogonFailure;
  const bool good =
      check_ ? check_(account, e.password, runAs) : CheckRunAsAccount(account, e.password, runAs, &failure);
  if (!good) {
    Error(failure);
    return false;
  }
  if (e.sendMail && e.addresses.empty()) {
    Info(kMsgEnterEmailAddress);
    return false;
  }
  // Stays empty when the report is only mailed. WriteFiles then stores an empty SavePath, and the
  // access check gets no folder to test.
  savePath.clear();
  if (e.saveToDisk) {
    savePath = platform::text::TrimWhite(e.savePath);
    struct stat st {};
    if (savePath.empty() || ::stat(savePath.c_str(), &st) != 0) {
      Error(kMsgPathNotExist);
      return false;
    }
    while (savePath.size() > 1 && savePath.back() == '.') savePath.pop_back();
    // Any existing folder will do, the root included; a file will not.
    if (savePath == "." || !IsFolder(savePath)) {
      Error(kMsgPathNotFound);
      return false;
    }
  }
  return CheckTrigger(e);
}

// Makes sure CreateJob can build a trigger from the entries. Daily and one-time schedules have
// nothing to check here and pass through the default case.
bool ReportScheduleController::CheckTrigger(const ReportScheduleEntries& e) {
  switch (e.frequency) {
    case ScheduleFrequency::kWeekly:
      if (e.weekdays.empty()) {
        Info(kMsgSelectScheduleDays);
        return false;
      }
      return true;
    case ScheduleFrequency::kMonthly: {
      // Without a month the job would never run.
      if (e.months.empty()) {
        Info(kMsgSelectScheduleMonths);
        return false;
      }
      if (e.monthByDay) {
        const std::string day = platform::text::TrimWhite(e.monthDayText);
        int value = 0;
        size_t i = 0;
        // The whole text must be one or two digits: "3x" and "031" fail because reading stops
        // before the end, "0" and "32" because of the range. CreateJob relies on this when it
        // passes the same trimmed text to std::stoi, which would throw on text without a number.
        if (!ReadNumber(day, i, 2, value) || i != day.size() || value < 1 || value > 31) {
          Info(kMsgScheduleDay);
          return false;
        }
      }
      return true;
    }
    case ScheduleFrequency::kFrequently:
      if (EveryTextMinutes(e.everyText) == 0) {
        Info(kMsgScheduleNotCreatedText);
        return false;
      }
      return true;
    case ScheduleFrequency::kNone:
      Info(kMsgScheduleNotCreatedText);
      return false;
    default:
      return true;
  }
}

// Nothing is written until the checks have passed and the user has agreed to replace an existing
// job. Returning false means no schedule was saved; except when the user declines the replacement,
// a message has been shown.
bool ReportScheduleController::RunOk(const ReportScheduleEntries& e) {
  std::string name, savePath;
  RunAsAccount runAs;
  if (!CheckEntries(e, name, savePath, runAs)) return false;

  // The run reaches the report database through the copy of its settings.
  std::vector<std::pair<std::string, std::string>> reportDb;
  {
    CIniFile settings(ReportDbSettingsFilePath(), true);
    const CIniFile::CIniSection* section = settings.IsOpen() ? settings.FindSection(kReportDbSection) : nullptr;
    // The order of these keys matters: the code below reads the values by position, 0 for the
    // server, 1 for the database and 2 for the authentication. If the file or its section cannot
    // be found, each value is empty and the next check refuses the schedule.
    for (const char* key : {"REPORT Server Name", "REPORT Database Name", "REPORT Authentication",
                            "REPORT Login Name", "REPORT Password"}) {
      reportDb.emplace_back(key, section ? section->GetKeyValue(key) : std::string());
    }
    if (reportDb[0].second.empty() || reportDb[1].second.empty()) {
      Info(kMsgConfigureReportDatabase);
      return false;
    }
    // The run lacks this console's PGHOST/PGPORT: "(Local)" is kept as the
    // server it names here.
    reportDb[0].second = ResolveLocalServer(reportDb[0].second);
  }

  // The job runs as that account: what it could not reach is named now
  // rather than found by a run that fails unattended.
  {
    RunAsAccessNeeds needs;
    needs.sendMail = e.sendMail;
    needs.saveFolder = savePath;
    needs.reportDb = reportDb;
    std::vector<RunAsAccessGap> gaps;
    std::string error;
    if (!CheckRunAsAccess(runAs, needs, gaps, error)) {
      Error(error);
      return false;
    }
    if (!gaps.empty()) {
      Error(RunAsAccessMessage(platform::text::TrimWhite(e.account), runAs, gaps, reportDb[2].second == "0",
                               reportDb[1].second));
      return false;
    }
  }

  // A job that no longer reads back is still the old schedule's: it is
  // asked about and kept like any other.
  const bool jobExists = platform::scheduler::JobStore().Exists(name);
  if (jobExists && !prompter_.AskYesNo(kMsgReplaceSchedule, kCreateScheduleCaption)) return false;

  platform::paths::EnsureFolder(ReportSettingsFolder());
  ScheduleReplacement before;
  // Must come before WriteFiles, which changes both of these files, and before the old job is
  // deleted. Without a kept state there would be nothing for Restore to bring back, so a failure
  // ends the save here.
  if (!before.Keep({ScheduleListPath(), ScheduleFilePath(name)}, name)) {
    Info(kMsgScheduleNotCreatedText);
    return false;
  }
  if (!WriteFiles(e, name, savePath, runAs, reportDb)) {
    before.Restore();
    Info(kMsgScheduleNotCreatedText);
    return false;
  }
  // The old job goes only after the new files are written, so a failed write never touches it. If
  // creating the new job then fails, Restore is called for the job as well as the files.
  if (before.HadJob()) DeleteScheduledTask(name);
  std::string error;
  if (!CreateJob(e, name, error)) {
    before.Restore();
    // An empty error means that CreateJob had no trigger to set or the task gave no text; the
    // general message stands in for it.
    if (!error.empty()) {
      prompter_.Show(error, std::string(), ReportSchedulePrompter::Icon::kInformation);
    } else {
      Info(kMsgScheduleNotCreatedText);
    }
    return false;
  }
  return true;
}

// Builds the job from entries that CheckEntries has accepted and shows no message itself: the
// scheduler's text goes back through error. The job's arguments carry the schedule's name, which
// is also the section name in the file WriteFiles made, so both must be given the same name.
bool ReportScheduleController::CreateJob(const ReportScheduleEntries& e, const std::string& name,
                                         std::string& error) {
  CScheduledTask task;
  task.SetTaskName(name);
  task.SetArguments(ScheduledRunArguments(false, name));
  task.SetProgram(e.programPath);
  task.SetWorkingDirectory(e.workingFolder);
  task.SetAccount(platform::text::TrimWhite(e.account));
  task.SetPassword(e.password);
  const std::time_t start = ToTime(e.startTime);
  switch (e.frequency) {
    case ScheduleFrequency::kOneTime:
      task.SetOneTimeTrigger(ToTime(e.startDate), start);
      break;
    case ScheduleFrequency::kFrequently:
      task.SetFrequentTrigger(ToTime(e.startDate), start, EveryTextMinutes(e.everyText));
      break;
    case ScheduleFrequency::kDaily:
      task.SetDailyTrigger(ToTime(e.startDate), start);
      break;
    case ScheduleFrequency::kWeekly: {
      std::uint16_t days = 0;
      // Moves from a week that starts on Monday to a mask that starts on Sunday: index 0 sets bit
      // 1, index 5 sets bit 6, and index 6 wraps round to bit 0. Monday and Wednesday (0 and 2)
      // give 2 + 8 = 10.
      for (int d : e.weekdays) days |= static_cast<std::uint16_t>(1u << ((d + 1) % 7));
      task.SetWeeklyTrigger(start, days);
      break;
    }
    case ScheduleFrequency::kMonthly: {
      std::uint16_t months = 0;
      for (int m : e.months) {
        // Months count from 0, so January is bit 0 and December bit 11. An index outside that
        // range is skipped, as the shift would put it on a bit that is no month.
        if (m >= 0 && m < 12) months |= static_cast<std::uint16_t>(1u << m);
      }
      if (e.monthByDay) {
        task.SetMonthlyDateTrigger(start, months, std::stoi(platform::text::TrimWhite(e.monthDayText)));
      } else {
        // The trigger counts weeks from 1, so index 4, "Last", becomes 5. An index out of range
        // falls back to the first week and to Monday, the same choice WriteFiles makes, so that
        // the file and the job name the same day.
        const int week = e.weekIndex >= 0 && e.weekIndex < 5 ? e.weekIndex + 1 : 1;
        const int weekday = e.weekdayIndex >= 0 && e.weekdayIndex < 7 ? e.weekdayIndex : 0;
        task.SetMonthlyWeekdayTrigger(start, months, static_cast<std::uint16_t>(1u << ((weekday + 1) % 7)),
                                      static_cast<std::uint16_t>(week));
      }
      break;
    }
    case ScheduleFrequency::kNone:
      return false;
  }
  // Create returns 0 on success.
  if (task.Create() != 0) {
    error = task.GetErrorText();
    return false;
  }
  return true;
}

// Writes the schedule list first and the schedule's own file second. It can fail between the two
// with the list already changed; it undoes nothing itself, and RunOk restores both files when it
// returns false.
bool ReportScheduleController::WriteFiles(const ReportScheduleEntries& e, const std::string& name,
                                          const std::string& savePath, const RunAsAccount& runAs,
                                          const std::vector<std::pair<std::string, std::string>>& reportDb) {
  {
    CIniFile list(ScheduleListPath(), false);
    if (!list.IsOpen()) return false;
    std::vector<CIniFile::CIniSection*> sections;
    list.GetSectionList(sections);
    // The name is taken out of each section before it is added under its report. Otherwise a
    // schedule saved again for another report would be listed under both.
    for (CIniFile::CIniSection* section : sections) section->RemoveKey(name);
    CIniFile::CIniSection* section = list.GetOrAddSection(e.reportName);
    if (section == nullptr) return false;
    section->SetKeyValue(name, e.reportName);
    if (!list.Save()) return false;
  }

  const std::string path = ScheduleFilePath(name);
  CIniFile file(path, false, kScheduleFileMode);
  if (!file.IsOpen()) return false;
  // It holds the scrambled database password, and the run reads it as the
  // run-as account.
  if (!GiveToReportsGroup(path, kScheduleFileMode)) return false;
  // Only root can give a file away, and a file for root needs no change. The group argument of -1
  // leaves the group as GiveToReportsGroup has just set it. Both steps come before the settings
  // are entered below.
  if (::geteuid() == 0 && runAs.uid != 0 && ::chown(path.c_str(), runAs.uid, static_cast<gid_t>(-1)) != 0) {
    return false;
  }
  CIniFile::CIniSection* s = file.GetOrAddSection(name);
  if (s == nullptr) return false;
  // Columns of an earlier save that are no longer grouped go.
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  // The keys are gathered first and removed afterwards, so the removal does not disturb the
  // section while it is being walked.
  s->GetKeyList(keys);
  for (auto* key : keys) {
    if (IsColumnKey(key->GetName())) s->RemoveKey(key);
  }

  const ScheduleFrequency f = e.frequency;
  // Gives the value when the schedule's frequency is one of the two named and an empty text
  // otherwise.
  const auto when = [f](ScheduleFrequency a, ScheduleFrequency b, const std::string& v) {
    return f == a || f == b ? v : std::string();
  };
  const bool monthly = f == ScheduleFrequency::kMonthly;
  const bool oneTime = f == ScheduleFrequency::kOneTime;
  std::string type;
  switch (f) {
    case ScheduleFrequency::kFrequently: type = "Frequently"; break;
    case ScheduleFrequency::kDaily: type = "Daily"; break;
    case ScheduleFrequency::kWeekly: type = "Weekly"; break;
    case ScheduleFrequency::kMonthly: type = "Monthly"; break;
    case ScheduleFrequency::kOneTime: type = "One Time"; break;
    case ScheduleFrequency::kNone: break;
  }
  std::string addresses;
  // Joined with commas and no blanks, the form SplitAddressList takes apart again.
  for (const std::string& a : e.addresses) addresses += (addresses.empty() ? "" : ",") + a;
  // The bare caption "File Server(s)", in any letter case, stands for no particular server and is
  // stored as the choice of all of them.
  const std::string host = EqualsNoCase(e.fileServers, "File Server(s)") ? "All File Server(s)" : e.fileServers;
  const int week = e.weekIndex >= 0 && e.weekIndex < 5 ? e.weekIndex : 0;
  const int weekday = e.weekdayIndex >= 0 && e.weekdayIndex < 7 ? e.weekdayIndex : 0;

  // Settings that do not apply to the chosen frequency are still listed, with an empty value: a
  // weekly schedule saved again as a daily one must overwrite its old weekdays. Report type 1 is
  // stored as 0, other types as they are. The key texts are the file's format, spelling included;
  // a changed one would leave the old key standing beside the new in files already saved.
  const std::pair<const char*, std::string> values[] = {
      {"Duration", e.durationText},
      {"Time Span", ScheduleTimeSpanText(e)},
      {"User", e.users},
      {"Host", host},
      {"Event", e.events},
      {"Directory", e.directories},
      {"File Name", e.fileNames},
      {"Process", e.processes},
      {"Report Name", e.reportName},
      {"Schedular Exist", std::to_string(e.reportType == 1 ? 0 : e.reportType)},
      {"Schedular description", e.description},
      {"Email Address", addresses},
      {"Subject", e.subject},
      {"Report Format", e.format},
      {"Is Data", e.isData ? "TRUE" : "FALSE"},
      {"Account", e.account},
      // The job runs without a password: none is kept.
      {"Password", std::string()},
      {"Start Time", ScheduleDateTimeText(e.startTime)},
      {"Schedular Type", type},
      {"Every Time", f == ScheduleFrequency::kFrequently ? e.everyText : std::string()},
      {"Start Date", when(ScheduleFrequency::kDaily, ScheduleFrequency::kOneTime, ScheduleDateText(e.startDate))},
      {"Weekdays", f == ScheduleFrequency::kWeekly ? e.weekdaysText : std::string()},
      {"Schdualr Month Type", monthly ? (e.monthByDay ? "Month Set Day" : "Month Day Count") : ""},
      {"Month Set Day", monthly && e.monthByDay ? platform::text::TrimWhite(e.monthDayText) : ""},
      {"Month Day Count", monthly && !e.monthByDay ? kWeekNames[week] : ""},
      {"Month Weekday Name", monthly && !e.monthByDay ? kWeekdayNames[weekday] : ""},
      {"Months", monthly ? e.monthsText : ""},
      {"FromDate", oneTime ? ScheduleDateText(e.fromDate) : ""},
      {"ToDate", oneTime ? ScheduleDateText(e.toDate) : ""},
      {"FromTime", oneTime ? ScheduleTimeText(e.fromTime) : ""},
      {"ToTime", oneTime ? ScheduleTimeText(e.toTime) : ""},
      {"SendMail", e.sendMail ? "TRUE" : "FALSE"},
      {"SaveRep", e.saveToDisk ? "TRUE" : "FALSE"},
      {"SavePath", savePath},
  };
  for (const auto& [key, value] : values) s->SetKeyValue(key, value);
  // The settings file's values as stored there (the password scrambled).
  for (const auto& [key, value] : reportDb) s->SetKeyValue(key, value);
  // Two grouping columns give ColCount 2, Col0 and Col1, in grouping order. Without grouping no
  // such key is written, and those of an earlier save were removed above.
  if (!e.groupColumns.empty()) {
    s->SetKeyValue("ColCount", std::to_string(e.groupColumns.size()));
    for (size_t i = 0; i < e.groupColumns.size(); ++i) s->SetKeyValue("Col" + std::to_string(i), e.groupColumns[i]);
  }
  // The result counts as part of the save: when it fails, RunOk creates no job for a file that was
  // not written.
  return file.Save().ok();
}
