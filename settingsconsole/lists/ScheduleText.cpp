/*
 * Converts between the column texts of a stored schedule row and the typed choice a schedule
 * dialog edits. BuildScheduleFields turns a choice into texts and may refuse it;
 * ReadScheduleFields goes back, keeping a default where a text can't be read. Both lean on the
 * name tables of the header, where a table index doubles as the type, week-day or month value, so
 * the tables and the enum must stay in the same order. A "-" marks a column that doesn't apply to
 * the chosen type. No state is kept between calls.
 */
#include "settingsconsole/lists/ScheduleText.h"

#include <algorithm>

#include "common/StringListNoCase.h"

int CountCommas(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), ',')); }

// For "a,b,c", n = 1 gives "a,", n = 2 gives "b," and n = 3 gives "NULL", because no comma follows
// c. Zero or a negative n skips the loop and gives "NULL" too.
std::string GetCommaListItem(std::string_view text, int n) {
  std::size_t start = 0;
  for (int k = 1; n >= 1; ++k) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) break;
    if (k == n) return std::string(text.substr(start, comma + 1 - start));
    start = comma + 1;
  }
  return "NULL";
}

namespace lists {
namespace {

// The index returned is used directly as a flag position or button number, so callers must test
// for -1 first.
template <std::size_t N>
int IndexOfName(std::string_view name, const std::array<const char*, N>& names) {
  for (std::size_t k = 0; k < N; ++k) {
    if (EqualsNoCase(name, names[k])) return static_cast<int>(k);
  }
  return -1;
}

// Items of a comma list: each item before a comma with trailing blanks (when
// asked) and commas stripped, then the text after the last comma.
template <std::size_t N>
std::array<bool, N> ReadNameList(std::string_view list, const std::array<const char*, N>& names,
                                 bool stripBlanks) {
  std::array<bool, N> checked{};
  // Works from the back, so "Monday ," loses its comma and then its blank. Leading blanks stay in
  // the item.
  auto strip = [stripBlanks](std::string item) {
    while (!item.empty() && (item.back() == ',' || (stripBlanks && item.back() == ' '))) item.pop_back();
    return item;
  };
  auto take = [&](const std::string& item) {
    if (const int k = IndexOfName(item, names); k >= 0) checked[static_cast<std::size_t>(k)] = true;
  };
  const int commas = CountCommas(list);
  // Bounded by the comma count, so the "NULL" answer of GetCommaListItem can't turn up here.
  for (int n = 1; n <= commas; ++n) take(strip(GetCommaListItem(list, n)));
  // GetCommaListItem only yields items that end with a comma, so the last name needs its own step:
  // in "Monday,Friday" the loop takes Monday and this takes Friday. A list without commas is all
  // tail.
  const std::size_t last = list.rfind(',');
  std::string tail(last == std::string_view::npos ? list : list.substr(last + 1));
  if (stripBlanks) {
    while (!tail.empty() && tail.back() == ' ') tail.pop_back();
  }
  take(tail);
  return checked;
}

// Each name is added with a comma in front and the first comma is dropped at the end: flags 0 and
// 4 give ",Monday,Friday", then "Monday,Friday".
template <std::size_t N>
std::string BuildNameList(const std::array<bool, N>& checked, const std::array<const char*, N>& names) {
  std::string list;
  for (std::size_t k = 0; k < N; ++k) {
    if (checked[k]) list += std::string(",") + names[k];
  }
  if (!list.empty()) list.erase(0, 1);
  return list;
}

// The size is tested for each character, so a text that is too short gives false instead of a read
// past its end. On false, value may hold the digits read so far. A count of 0 gives true with
// value 0.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t k = at; k < at + count; ++k) {
    if (k >= text.size() || text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + (text[k] - '0');
  }
  return true;
}

}  // namespace

// Unlike the day and month names, the type must match in case as well. The cast holds only while
// kScheduleTypes follows the order of the enum.
ScheduleType ScheduleTypeOf(std::string_view text) {
  for (std::size_t k = 0; k < kScheduleTypes.size(); ++k) {
    if (text == kScheduleTypes[k]) return static_cast<ScheduleType>(k);
  }
  return ScheduleType::Unknown;
}

const char* ScheduleTypeText(ScheduleType type) {
  // Unknown comes right after the last table entry, so its index equals the table size and yields
  // the empty text.
  const auto k = static_cast<std::size_t>(type);
  return k < kScheduleTypes.size() ? kScheduleTypes[k] : "";
}

std::string ScheduleTimeText(const QTime& time) {
  if (!time.isValid()) return "-";
  return FormatMonitoringTime(time.hour(), time.minute(), time.second());
}

std::string ScheduleDateText(const QDate& date) {
  if (!date.isValid()) return "-";
  return FormatMonitoringDate(date.year(), date.month(), date.day());
}

QTime ParseScheduleTime(std::string_view text) {
  const std::string value(text);
  // This test settles the form first, which is why the results of Digits are ignored below and the
  // offsets 0, 3 and 6 can be fixed: "23:05:09" gives 23, 5 and 9.
  if (!IsMonitoringTimeText(value)) return {};
  int h = 0, m = 0, s = 0;
  Digits(text, 0, 2, h);
  Digits(text, 3, 2, m);
  Digits(text, 6, 2, s);
  return QTime(h, m, s);
}

QDate ParseScheduleDate(std::string_view text) {
  const std::string value(text);
  if (!IsMonitoringDateText(value)) return {};
  int y = 0, m = 0, d = 0;
  Digits(text, 0, 4, y);
  Digits(text, 5, 2, m);
  Digits(text, 8, 2, d);
  // QDate has the last word on the calendar: 2023-02-30 becomes an invalid date.
  return QDate(y, m, d);
}

void CheckWeekDayButton(std::string_view day, IScheduleChecks& dialog) {
  if (const int k = IndexOfName(day, kWeekDays); k >= 0) dialog.CheckWeekDay(k);
}

void CheckMonthButton(std::string_view month, IScheduleChecks& dialog) {
  if (const int k = IndexOfName(month, kMonths); k >= 0) dialog.CheckMonth(k);
}

void ResetScheduleFields(ScheduleFields& fields) {
  for (std::string& text : fields) text.clear();
}

bool ClearScheduleTimesAndDays(ScheduleFields& fields) {
  // Relies on the column order: everything from the start time to the last column is overwritten.
  for (std::size_t k = kMtStartTime; k < kMtColumnCount; ++k) fields[k] = "-";
  return true;
}

bool ClearScheduleDays(ScheduleFields& fields) {
  // Starts after the two time columns, so type and times survive.
  for (std::size_t k = kMtWeeklyWeekDetails; k < kMtColumnCount; ++k) fields[k] = "-";
  return true;
}

void CopyScheduleFields(const ScheduleFields& fields, ST_MONITORING_TIME_INFO& info) { info.values = fields; }

std::array<bool, 7> ReadWeekDayList(std::string_view list) { return ReadNameList(list, kWeekDays, true); }
std::array<bool, 12> ReadMonthList(std::string_view list) { return ReadNameList(list, kMonths, false); }
std::string BuildWeekDayList(const std::array<bool, 7>& checked) { return BuildNameList(checked, kWeekDays); }
std::string BuildMonthList(const std::array<bool, 12>& checked) { return BuildNameList(checked, kMonths); }

std::string BuildScheduleFields(const ScheduleChoice& choice, const ScheduleMessages& messages,
                                ScheduleFields& fields) {
  fields[kMtType] = ScheduleTypeText(choice.type);
  // Always has no times to compare. For the other types the start must come strictly before the
  // end on the same day, so 22:00 to 06:00 is refused.
  if (choice.type != ScheduleType::Always) {
    if (choice.start == choice.end) return messages.equalTimes;
    if (choice.start > choice.end) return messages.startAfterEnd;
  }
  fields[kMtStartTime] = ScheduleTimeText(choice.start);
  fields[kMtEndTime] = ScheduleTimeText(choice.end);
  switch (choice.type) {
    case ScheduleType::Always:
      ClearScheduleTimesAndDays(fields);
      break;
    case ScheduleType::Daily:
      ClearScheduleDays(fields);
      break;
    case ScheduleType::Weekly: {
      // The dashes go in first; clearing after the day list is written would wipe it. One Time
      // Only depends on the same order for its date.
      ClearScheduleDays(fields);
      const std::string days = BuildWeekDayList(choice.days);
      if (days.empty()) return kNoWeekDayText;
      fields[kMtWeeklyWeekDetails] = days;
      break;
    }
    case ScheduleType::Monthly: {
      // Only the two columns Monthly doesn't use are set here; the four month columns are filled
      // below, after the check for an empty month list.
      fields[kMtWeeklyWeekDetails] = "-";
      fields[kMtOneTimeDate] = "-";
      const std::string months = BuildMonthList(choice.months);
      if (months.empty()) return kNoMonthText;
      fields[kMtMonthDetails] = months;
      if (choice.setDay) {
        fields[kMtMonthType] = "Set Day";
        fields[kMtMonthSetDay] = std::to_string(std::clamp(choice.day, 1, 31));
        fields[kMtMonthSetWeekDay] = "-";
      } else {
        fields[kMtMonthType] = "Set Weekday";
        fields[kMtMonthSetDay] = "-";
        // Ordinal 4 and week day 4 give "Last-Friday", the form SplitSetWeekDay takes apart. The
        // clamps keep both table lookups in range.
        fields[kMtMonthSetWeekDay] = std::string(kOrdinals[static_cast<std::size_t>(std::clamp(choice.ordinal, 0, 4))]) +
                                     "-" + kWeekDays[static_cast<std::size_t>(std::clamp(choice.weekDay, 0, 6))];
      }
      break;
    }
    case ScheduleType::OneTime:
      ClearScheduleDays(fields);
      fields[kMtOneTimeDate] = ScheduleDateText(choice.date);
      break;
    case ScheduleType::Unknown:
      break;
  }
  return {};
}

void SplitSetWeekDay(std::string_view text, int& ordinal, int& weekDay) {
  // Without a dash the whole text counts as the ordinal part and the week day stays -1.
  const std::size_t dash = text.find('-');
  const std::string_view first = text.substr(0, dash);
  const std::string_view second = dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);
  auto startsWith = [](std::string_view entry, std::string_view part) {
    // An empty part would begin every entry, so it is ruled out: "-Friday" sets the week day but
    // leaves the ordinal at -1.
    return !part.empty() && part.size() <= entry.size() && EqualsNoCase(entry.substr(0, part.size()), part);
  };
  ordinal = -1;
  weekDay = -1;
  // Table order settles short forms: "F" gives First rather than Fourth, and "T" below gives
  // Tuesday rather than Thursday.
  for (std::size_t k = 0; k < kOrdinals.size() && ordinal < 0; ++k) {
    if (startsWith(kOrdinals[k], first)) ordinal = static_cast<int>(k);
  }
  for (std::size_t k = 0; k < kWeekDays.size() && weekDay < 0; ++k) {
    if (startsWith(kWeekDays[k], second)) weekDay = static_cast<int>(k);
  }
}

ScheduleChoice ReadScheduleFields(const ScheduleFields& fields) {
  ScheduleChoice choice;
  choice.type = ScheduleTypeOf(fields[kMtType]);
  // A "-" or unreadable time leaves the default of 00:00:00.
  if (const QTime t = ParseScheduleTime(fields[kMtStartTime]); t.isValid()) choice.start = t;
  if (const QTime t = ParseScheduleTime(fields[kMtEndTime]); t.isValid()) choice.end = t;
  if (choice.type == ScheduleType::Weekly) choice.days = ReadWeekDayList(fields[kMtWeeklyWeekDetails]);
  if (choice.type == ScheduleType::Monthly) {
    choice.months = ReadMonthList(fields[kMtMonthDetails]);
    choice.setDay = EqualsNoCase(fields[kMtMonthType], "Set Day");
    if (choice.setDay) {
      int day = 0;
      const std::string& text = fields[kMtMonthSetDay];
      // Digits accepts a count of 0, hence the test for empty. "31" is taken, while "0", "32" and
      // "100" leave day at 1.
      if (!text.empty() && text.size() <= 2 && Digits(text, 0, text.size(), day) && day >= 1 && day <= 31)
        choice.day = day;
    } else {
      int ordinal = -1, weekDay = -1;
      SplitSetWeekDay(fields[kMtMonthSetWeekDay], ordinal, weekDay);
      if (ordinal >= 0) choice.ordinal = ordinal;
      if (weekDay >= 0) choice.weekDay = weekDay;
    }
  }
  if (choice.type == ScheduleType::OneTime) choice.date = ParseScheduleDate(fields[kMtOneTimeDate]);
  return choice;
}

}  // namespace lists
