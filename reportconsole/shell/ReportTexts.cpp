/*
 * Turns the texts of filters, dates and time spans into values, and moments and schedule periods
 * back into text. BuildScheduleTimeSpan joins two FormatReportDate texts with "to", the form that
 * ParseTimeSpanText splits and hands to ParseReportDate, so a change in the written form needs the
 * same change in the parsers. Both sides take the current moment from ReportNow, whose clock
 * SetReportClock can replace under a mutex. FormatDisplayDate and FormatDisplayTimestamp are
 * separate from this and share the numbering of date orders and separators.
 */
#include "reportconsole/shell/ReportTexts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace std::chrono;

namespace {

// A function-local static is built on first use, so the clock can be set or read during the
// start-up of other static objects.
std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}
ReportClock& ClockSlot() {
  static ReportClock clock;
  return clock;
}

// Indexed by std::chrono's c_encoding, where Sunday is 0, so the order matters. No name here or in
// kMonths contains "to", the text at which ParseTimeSpanText splits a span; a full "October" would
// be cut in its middle.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return std::string(text.substr(i));
}
std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsSpace(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}
std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string Lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
bool EqualsNoCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// The word before the first blank, white space cut at its right; empty when
// the text has no blank.
std::string FirstWord(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {};
  return TrimRight(text.substr(0, blank));
}

// Leading decimal integer as the old readers took it: leading white space,
// an optional sign, digits up to the first other character; none give 0.
long ReadInteger(std::string_view text) {
  const std::string s(text);
  return std::strtol(s.c_str(), nullptr, 10);
}

// The n-th piece without the separator character kept at its end; "NULL"
// stays as it is (and reads as 0).
std::string Piece(std::string_view separator, std::string_view text, int n) {
  std::string piece = GetDelimitedField(separator, text, n);
  // A found piece ends with its separator, so it is never empty here, and a field that itself
  // reads NULL arrives as "NULL," and is still cut.
  if (piece != "NULL") piece.pop_back();
  return piece;
}

ReportDateTime AddSeconds(const ReportDateTime& t, long long delta) {
  ReportDateTime out = t;
  out.value = t.value + seconds{delta};
  return out;
}

ReportDateTime AtTime(local_days day, int hour, int minute, int second) {
  ReportDateTime t;
  t.value = day + hours{hour} + minutes{minute} + seconds{second};
  return t;
}

// Takes digits only: an empty text, a sign or the "NULL" of a missing field gives false.
bool IsDecimalNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Kind 0 is a span counted back from its end: "24" sets from to 86400 seconds before to. The hours
// text is kept as given.
void LastHours(ST_TIME_SPAN& span, const std::string& hours, const ReportDateTime& to) {
  span.kind = 0;
  span.hours = hours;
  span.to = to;
  span.from = AddSeconds(to, -3600LL * ReadInteger(hours));
}

}  // namespace

ReportDateTime ReportNow() {
  ReportClock clock;
  {
    // The clock is copied under the lock but called after it is released, so a slow clock holds
    // nobody up and one that calls SetReportClock does not deadlock.
    std::lock_guard<std::mutex> lock(ClockMutex());
    clock = ClockSlot();
  }
  return clock ? clock() : ReportDateTime::Now();
}

void SetReportClock(ReportClock clock) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  ClockSlot() = std::move(clock);
}

// n counts from 1. The field keeps the separator's first character at its end, and text after the
// last separator is no field: in "a,b,c" field 2 is "b," and field 3 gives "NULL". An n below 1
// also ends in "NULL".
std::string GetDelimitedField(std::string_view separator, std::string_view text, int n) {
  if (separator.empty()) return "NULL";
  size_t start = 0;
  for (int i = 1;; ++i) {
    const size_t p = text.find(separator, start);
    if (p == std::string_view::npos) return "NULL";
    if (i == n) return std::string(text.substr(start, p - start + 1));
    start = p + 1;
  }
}

int CountOccurrences(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  int count = 0;
  // The search resumes one character after each match, so overlapping ones count: "aa" occurs
  // twice in "aaa".
  for (size_t p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + 1)) ++count;
  return count;
}

// "INCLUDE a, b" gives mode 1 and the values "a" and "b". A text without a leading INCLUDE or
// EXCLUDE and a blank is taken whole as values, with mode 0. Values are appended to those already
// in out, and at least one is added even when it is empty.
void ParseFilterText(std::string_view text, ST_FILTER_LIST& out) {
  const std::string word = FirstWord(text);
  std::string rest(text);
  if (word == "INCLUDE" || word == "EXCLUDE") {
    out.mode = word == "INCLUDE" ? 1 : 2;
    rest = std::string(text.substr(text.find(' ')));
  } else {
    out.mode = 0;
  }
  rest = TrimLeft(rest);
  const int commas = CountOccurrences(",", rest);
  for (int k = 1; k <= commas; ++k) out.values.push_back(TrimLeft(Piece(",", rest, k)));
  // The part after the last comma is no field for Piece, so it is taken here; without a comma it
  // is the whole text.
  const size_t last = rest.rfind(',');
  out.values.push_back(TrimLeft(last == std::string::npos ? rest : rest.substr(last + 1)));
}

// Reads the form FormatReportDate writes. "Friday, Jan 5, 2024 3:04:05 PM" is cut at its commas
// into "Jan 5" and "2024 3:04:05 PM", then at blanks and colons, and gives 15:04:05 on 5 January
// 2024. The weekday is not checked against the date.
ReportDateTime ParseReportDate(std::string_view text) {
  const std::string monthDay = TrimLeft(Piece(",", text, 2));
  const size_t firstBlank = monthDay.find(' ');
  const std::string monthName = firstBlank == std::string::npos ? monthDay : monthDay.substr(0, firstBlank);
  const size_t lastBlank = monthDay.rfind(' ');
  const std::string dayText = lastBlank == std::string::npos ? monthDay : monthDay.substr(lastBlank + 1);

  const size_t lastComma = text.rfind(',');
  const std::string yearTime = TrimLeft(lastComma == std::string_view::npos ? text : text.substr(lastComma + 1));
  const size_t yearEnd = yearTime.find(' ');
  const std::string yearText = yearEnd == std::string::npos ? yearTime : yearTime.substr(0, yearEnd);
  const std::string time = yearEnd == std::string::npos ? std::string() : yearTime.substr(yearEnd + 1);

  const std::string hourText = Piece(":", time, 1);
  const std::string minuteText = Piece(":", time, 2);
  const size_t lastColon = time.rfind(':');
  // The seconds still carry the AM or PM, as in "05 PM"; ReadInteger stops at the blank.
  const std::string secondText = lastColon == std::string::npos ? time : time.substr(lastColon + 1);

  int month = 0;
  // The comparison is exact, so "jan" or "January" leaves month at 0 and the date becomes invalid
  // below.
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (monthName == kMonths[i]) month = static_cast<int>(i) + 1;

  // "NULL" pieces read as 0 like any text without digits.
  long hour = ReadInteger(hourText);
  const long minute = ReadInteger(minuteText);
  const long second = ReadInteger(secondText);
  const long day = ReadInteger(dayText);
  const long year = ReadInteger(yearText);

  // npos is the largest size_t, so std::min picks whichever spelling is present and gives npos
  // only when both are absent.
  const size_t pm = std::min(text.find("PM"), text.find("pm"));
  const size_t am = std::min(text.find("AM"), text.find("am"));
  if (pm != std::string_view::npos && pm > 0) {
    // 12 PM stays 12 and 12 AM becomes 0. An hour already above 12 is left as it is.
    if (hour >= 1 && hour <= 11) hour += 12;
  } else if (am != std::string_view::npos && am > 0) {
    if (hour == 12) hour = 0;
  }
  if (month == 0 || year < 1 || year > 9999) {
    ReportDateTime bad;
    bad.status = ReportDateTime::invalid;
    return bad;
  }
  return ReportDateTime::FromParts(static_cast<int>(year), month, static_cast<int>(day), static_cast<int>(hour),
                                   static_cast<int>(minute), static_cast<int>(second));
}

// A text whose first word is "The" counts hours back from a moment; other texts are read as a
// start and an end around "to".
void ParseTimeSpanText(std::string_view text, ST_TIME_SPAN& span) {
  if (FirstWord(text) == "The") {
    // The third word is the count: "The last 24 hours" gives "24 ", trimmed to "24". It is taken
    // as hours, so the two day texts below are replaced by 168 (7 times 24) and 720 (30 times 24).
    std::string hours = Trim(GetDelimitedField(" ", text, 3));
    if (EqualsNoCase(text, "The last 7 days")) hours = "168";
    if (EqualsNoCase(text, "The last 30 days")) hours = "720";
    ReportDateTime to = ReportNow();
    const size_t from = text.find("from");
    // Without a "from" part the span ends now; the 4 skips the word itself.
    if (from != std::string_view::npos && from > 0) to = ParseReportDate(TrimLeft(text.substr(from + 4)));
    // A span that names no hours or no end cannot be reported on: the
    // console's default span stands in for it.
    if (!IsDecimalNumber(hours) || !to.IsValid()) {
      LastHours(span, "24", ReportNow());
      return;
    }
    LastHours(span, hours, to);
    return;
  }
  const size_t p = text.find("to");
  ReportDateTime from;
  ReportDateTime to;
  if (p == std::string_view::npos) {
    from = ParseReportDate("");
    to = ParseReportDate(text.empty() ? text : text.substr(1));
  } else {
    from = ParseReportDate(TrimRight(text.substr(0, p)));
    to = ParseReportDate(TrimLeft(text.substr(p + 2)));
  }
  if (!from.IsValid() || !to.IsValid()) {
    LastHours(span, "24", ReportNow());
    return;
  }
  // Day spans are written from 12:00:01 AM to 11:59:59 PM; the second after
  // midnight belongs to the day as well.
  const seconds fromTime = from.value - from.Day();
  const seconds toTime = to.value - to.Day();
  // Only the exact pair of times moves the start to midnight; a range starting at 12:00:01 AM with
  // another end keeps its second.
  if (fromTime == seconds{1} && toTime == hours{23} + minutes{59} + seconds{59}) from.value -= seconds{1};
  span.kind = 1;
  span.from = from;
  span.to = to;
}

// A timeText that is given replaces the clock part, so only the day of moment counts then.
std::string FormatReportDate(const ReportDateTime& moment, std::string_view timeText) {
  const local_days day = moment.Day();
  const year_month_day ymd{day};
  const unsigned weekday = std::chrono::weekday{day}.c_encoding();
  std::string out;
  if (weekday < kWeekdays.size()) out += std::string(kWeekdays[weekday]) + ", ";
  const unsigned month = static_cast<unsigned>(ymd.month());
  if (month >= 1 && month <= 12) out += std::string(kMonths[month - 1]) + " ";
  out += std::to_string(static_cast<unsigned>(ymd.day())) + ", " + std::to_string(static_cast<int>(ymd.year())) + " ";
  if (!timeText.empty()) {
    out += timeText;
  } else {
    const hh_mm_ss<seconds> tod{moment.value - day};
    const int hour = static_cast<int>(tod.hours().count());
    char text[32];
    // The 12-hour clock has no hour 0: hour 0 prints as 12 AM, 12 as 12 PM and 15 as 3 PM.
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour % 12 == 0 ? 12 : hour % 12,
                  static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()),
                  hour < 12 ? "AM" : "PM");
    out += text;
  }
  return out;
}

// Frequency and period are matched without regard to case, and a pair that is not known gives an
// empty string. Hourly periods run up to the current second, whereas those built by days cover
// whole calendar days.
std::string BuildScheduleTimeSpan(std::string_view frequency, std::string_view period) {
  if (frequency.empty() || period.empty()) return {};
  const ReportDateTime now = ReportNow();
  const local_days today = now.Day();
  auto range = [](const ReportDateTime& start, const ReportDateTime& end) {
    return FormatReportDate(start) + " to " + FormatReportDate(end);
  };
  // The times are handed over as text, so the ones given to AtTime do not show. ParseTimeSpanText
  // recognises this pair of times as a day span.
  auto days = [](local_days first, local_days last) {
    return FormatReportDate(AtTime(first, 0, 0, 1), "12:00:01 AM") + " to " +
           FormatReportDate(AtTime(last, 0, 0, 0), "11:59:59 PM");
  };
  // The period of a one-time schedule is already the span text and passes through unchanged.
  if (EqualsNoCase(frequency, "One Time")) return std::string(period);
  if (EqualsNoCase(frequency, "Frequently")) {
    // Only these counts are accepted. "Every 6 hour" at 2:00:00 PM gives 8:00:00 AM to 2:00:00 PM.
    for (int hours : {1, 3, 6, 9, 12, 18, 23})
      if (EqualsNoCase(period, "Every " + std::to_string(hours) + " hour"))
        return range(AddSeconds(now, -3600LL * hours), now);
    return {};
  }
  if (EqualsNoCase(frequency, "Daily")) {
    if (EqualsNoCase(period, "Last 24 Hours")) return range(AddSeconds(now, -24 * 3600), now);
    if (EqualsNoCase(period, "Last Day")) return days(today - std::chrono::days{1}, today - std::chrono::days{1});
    return {};
  }
  if (EqualsNoCase(frequency, "Weekly")) {
    // Today is one of the seven days, hence 6 and not 7.
    if (EqualsNoCase(period, "Last 7 Days")) return days(today - std::chrono::days{6}, today);
    if (EqualsNoCase(period, "Last Week")) {
      // Going back by the weekday number plus one lands on the last Saturday before today: from a
      // Wednesday (3) it is 4 days, from a Saturday (6) a full 7. The week then starts on the
      // Sunday 6 days earlier.
      const local_days end = today - std::chrono::days{std::chrono::weekday{today}.c_encoding() + 1};
      return days(end - std::chrono::days{6}, end);
    }
    return {};
  }
  if (EqualsNoCase(frequency, "Monthly")) {
    if (EqualsNoCase(period, "Last 30 Days")) return days(today - std::chrono::days{30}, today);
    if (EqualsNoCase(period, "Last Month")) {
      // Going back by the day of the month lands on the last day of the month before: 15 April
      // less 15 days is 31 March.
      const local_days end = today - std::chrono::days{static_cast<unsigned>(year_month_day{today}.day())};
      return days(end - std::chrono::days{29}, end);
    }
    return {};
  }
  return {};
}

namespace {

const char* SeparatorText(int dateSeparator) {
  if (dateSeparator == 1) return "-";
  if (dateSeparator == 2) return ".";
  return "/";
}

// The three parts (day, month, year) in the order of dateOrder.
template <typename T>
std::array<T, 3> Ordered(int dateOrder, const T& day, const T& month, const T& year) {
  // Order 1 has no case of its own and shares month, day, year with every number outside 0 to 5.
  switch (dateOrder) {
    case 0: return {day, month, year};
    case 2: return {year, month, day};
    case 3: return {year, day, month};
    case 4: return {day, year, month};
    case 5: return {month, year, day};
    default: return {month, day, year};
  }
}

// True for just those orders that reach the default of Ordered, where the month comes first; the
// two must change together.
bool PadsMonth(int dateOrder) { return dateOrder < 0 || dateOrder == 1 || dateOrder > 5; }

}  // namespace

// With order 1 and separator 1, 5 March 2024 at 09:07:03 gives "03-5-2024  9:7:3": only a leading
// month is padded, and the time is in 24 hours.
std::string FormatDisplayDate(const ReportDateTime& moment, int dateOrder, int dateSeparator) {
  const local_days day = moment.Day();
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> tod{moment.value - day};
  const auto parts = Ordered<int>(dateOrder, static_cast<int>(static_cast<unsigned>(ymd.day())),
                                  static_cast<int>(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
  const char* sep = SeparatorText(dateSeparator);
  char text[96];
  std::snprintf(text, sizeof text, PadsMonth(dateOrder) ? "%02d%s%d%s%d  %d:%d:%d" : "%d%s%d%s%d  %d:%d:%d",
                parts[0], sep, parts[1], sep, parts[2], static_cast<int>(tod.hours().count()),
                static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()));
  return text;
}

// Cuts by position, not by separator: month at 0, day at 3, year at 6, as in "03/05/2024
// 14:07:09:000". With order 0 and separator 2 this becomes "05.03.2024 14:07:09".
std::string FormatDisplayTimestamp(std::string_view text, bool dateOnly, int dateOrder, int dateSeparator) {
  auto piece = [&](size_t from, size_t count) {
    // substr throws when its start lies beyond the end, so a short text gives empty parts instead.
    return from >= text.size() ? std::string() : std::string(text.substr(from, count));
  };
  const std::string mm = piece(0, 2);
  const std::string dd = piece(3, 2);
  const std::string yyyy = piece(6, 4);
  const auto parts = Ordered<std::string>(dateOrder, dd, mm, yyyy);
  const std::string sep = SeparatorText(dateSeparator);
  const std::string date = parts[0] + sep + parts[1] + sep + parts[2];
  if (dateOnly) return date;
  const size_t blank = text.find(' ');
  std::string time(blank == std::string_view::npos ? text : text.substr(blank + 1));
  // The search resumes at p itself, because the erase has moved the following text there.
  for (size_t p = time.find(":000"); p != std::string::npos; p = time.find(":000", p)) time.erase(p, 4);
  return date + " " + time;
}
