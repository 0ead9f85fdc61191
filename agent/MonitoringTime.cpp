/*
 * Turns text and OLE dates into calendar dates and seconds since midnight, and builds OLE dates
 * from such parts. The two parsers trim their input, consume it from the left through ReadNumber
 * and Expect, and give nullopt when anything is left over. SplitOleDate and MakeOleDate count days
 * from the same epoch and mirror each other's handling of dates before it.
 */
#include "agent/MonitoringTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/text/Text.h"

namespace {

using namespace std::chrono;

constexpr int kSecondsPerDay = 86400;
// Day 0 of the OLE count, so day 2 is 1900-01-01.
constexpr sys_days kOleEpoch = sys_days(year(1899) / December / 30);

// Reads 1..maxDigits decimal digits.
bool ReadNumber(std::string_view& s, size_t minDigits, size_t maxDigits, int& value) {
  size_t n = 0;
  value = 0;
  while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
  // Too few digits leave the view where it was, though value has already been overwritten.
  if (n < minDigits) return false;
  s.remove_prefix(n);
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

bool ValidDate(const CivilDate& d) {
  if (d.year < 100 || d.year > 9999) return false;
  return year_month_day(year(d.year), month(static_cast<unsigned>(d.month)), day(static_cast<unsigned>(d.day))).ok();
}

}  // namespace

std::optional<int> ParseTimeOfDay(std::string_view text) {
  const std::string trimmed = platform::text::TrimWhite(text);
  std::string_view s = trimmed;
  int hour, minute, second = 0;
  if (!ReadNumber(s, 1, 2, hour) || !Expect(s, ':') || !ReadNumber(s, 2, 2, minute)) return std::nullopt;
  // A second colon must bring two digits of seconds; without it the seconds stay 0.
  if (!s.empty() && s.front() == ':' && !(Expect(s, ':') && ReadNumber(s, 2, 2, second))) return std::nullopt;

  const size_t blanks = s.find_first_not_of(" \t");
  s.remove_prefix(blanks == std::string_view::npos ? s.size() : blanks);
  if (!s.empty()) {
    // 12-hour clock: 12 AM is midnight, 12 PM noon.
    const bool am = platform::text::EqualsNoCaseAscii(s, "AM");
    const bool pm = platform::text::EqualsNoCaseAscii(s, "PM");
    if ((!am && !pm) || hour < 1 || hour > 12) return std::nullopt;
    // 12 wraps to 0 before the PM half-day is added: 12:30 AM gives hour 0, and 1:05 PM gives hour
    // 13, so 47100 seconds.
    hour = hour % 12 + (pm ? 12 : 0);
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return hour * 3600 + minute * 60 + second;
}

std::optional<CivilDate> ParseMonitoringDate(std::string_view text) {
  const std::string trimmed = platform::text::TrimWhite(text);
  CivilDate d;
  std::string_view s = trimmed;
  if (ReadNumber(s, 4, 4, d.year) && Expect(s, '-')) {
    if (!ReadNumber(s, 1, 2, d.month) || !Expect(s, '-') || !ReadNumber(s, 1, 2, d.day) || !s.empty())
      return std::nullopt;
  } else {
    // The first attempt may have consumed digits, so the slash form starts again from the whole
    // text.
    s = trimmed;
    if (!ReadNumber(s, 1, 2, d.month) || !Expect(s, '/') || !ReadNumber(s, 1, 2, d.day) || !Expect(s, '/') ||
        !ReadNumber(s, 4, 4, d.year) || !s.empty())
      return std::nullopt;
  }
  if (!ValidDate(d)) return std::nullopt;
  return d;
}

std::optional<OleDateParts> SplitOleDate(double oleDate) {
  // Checked first, so that NaN, infinities and huge values never reach the integer conversion
  // below.
  if (!std::isfinite(oleDate) || oleDate <= -657435.0 || oleDate >= 2958466.0) return std::nullopt;
  // The whole part counts days from the epoch (towards zero for dates before
  // it); the fraction is the time of day whatever the sign.
  double whole;
  // -1.25 splits into day -1, which is 1899-12-29, and 0.25, which is 06:00 or 21600 seconds.
  const double fraction = std::fabs(std::modf(oleDate, &whole));
  long long dayCount = static_cast<long long>(whole);
  long long seconds = std::llround(fraction * kSecondsPerDay);
  // Rounding can reach 86400, as for 23:59:59.7, which becomes midnight of the next day.
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    ++dayCount;
  }
  const sys_days when = kOleEpoch + days(dayCount);
  const year_month_day ymd(when);
  OleDateParts parts;
  parts.date = {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day()))};
  // That carry can push the end of 9999-12-31 into year 10000, which is refused here.
  if (!ValidDate(parts.date)) return std::nullopt;
  parts.secondsOfDay = static_cast<int>(seconds);
  parts.dayOfWeek = static_cast<int>(weekday(when).c_encoding());
  return parts;
}

std::optional<double> MakeOleDate(const CivilDate& date, int hour, int minute, int second) {
  if (!ValidDate(date) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const sys_days when =
      sys_days(year(date.year) / month(static_cast<unsigned>(date.month)) / day(static_cast<unsigned>(date.day)));
  const double dayCount = static_cast<double>((when - kOleEpoch).count());
  // 06:00 is 0.25 of a day, so 1899-12-29 06:00 becomes -1 - 0.25 = -1.25.
  const double fraction = (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
  // Before the epoch the fraction still counts forward from midnight.
  return dayCount >= 0 ? dayCount + fraction : dayCount - fraction;
}

// localtime_r fills the caller's own tm, so threads do not share a buffer.
int CurrentLocalSecondsOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
