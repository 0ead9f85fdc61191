/*
 * Builds, formats and parses wall-clock moments without a time zone. Parts are checked against the
 * calendar before they become a time value, and the same check guards the parsing of mm/dd/yyyy
 * texts. The formatters work on the value alone and do not look at the status.
 */
#include "reportconsole/data/ReportDateTime.h"

#include <cstdio>
#include <ctime>

using namespace std::chrono;

ReportDateTime ReportDateTime::FromParts(int year, int month, int day, int hour, int minute,
                                         int second) {
  ReportDateTime t;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // ymd.ok() knows month lengths and leap years, so 2023-02-29 is refused. A refused moment keeps
  // the zero date as its value, so callers must test the status.
  if (!ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    t.status = invalid;
    return t;
  }
  t.value = local_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
  return t;
}

ReportDateTime ReportDateTime::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0. A leap second can arrive as 60, which FromParts
  // would refuse, so it is held at 59.
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

std::string ReportDateTime::IsoText() const { return FormatIsoDateTime(value); }

std::string FormatIsoDateTime(local_seconds moment) {
  // floor, not truncation, keeps the time of day non-negative before 1970: one second before the
  // epoch becomes 1969-12-31 23:59:59.
  const local_days day = floor<days>(moment);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> tod{moment - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                static_cast<int>(tod.seconds().count()));
  return text;
}

std::string FormatDay101(local_days day) {
  const year_month_day ymd{day};
  char text[24];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
  return text;
}

std::optional<local_days> ParseDay101(std::string_view text) {
  // Exactly mm/dd/yyyy, as ListDates gives the days.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  // Takes digits only, so signs and blanks are refused. The length check above keeps the three
  // index ranges inside the text.
  auto number = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int m = 0, d = 0, y = 0;
  if (!number(0, 2, m) || !number(3, 2, d) || !number(6, 4, y)) return std::nullopt;
  const year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                           std::chrono::day{static_cast<unsigned>(d)}};
  // Digits in the right places are not enough: 02/30/2024 passes the loops and is refused here.
  if (!ymd.ok()) return std::nullopt;
  return local_days{ymd};
}
