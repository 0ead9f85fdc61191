#include "platform/scheduler/Trigger.h"

#include <algorithm>

namespace platform::scheduler {

namespace {

// Repetitions are computed for at most this span after a start; a longer
// duration read from a damaged file behaves as this one.
constexpr std::int64_t kMaxDurationMinutes = 366LL * 1440;
// How far a zone's offset can move between two instants of one repetition
// window, in minutes: generous, zones move by an hour or two.
constexpr std::int64_t kOffsetSlackMinutes = 240;
// How many days ahead a start is looked for: enough for the rarest valid
// trigger (29 February of a leap year on a given weekday is not among them;
// 29 February alone recurs within 8 years).
constexpr std::int64_t kSearchDays = 366LL * 9;

int WeekdayOf(std::int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

bool MonthChosen(std::uint16_t months, int month) { return (months >> (month - 1)) & 1; }

}  // namespace

bool StartsOnDate(const Trigger& t, int year, int month, int day) {
  const std::int64_t d = DaysFromCivil(year, month, day);
  const std::int64_t begin = DaysFromCivil(t.beginYear, t.beginMonth, t.beginDay);
  if (d < begin) return false;
  switch (t.type) {
    case TriggerType::Once:
      return d == begin;
    case TriggerType::Daily: {
      const std::int64_t every = std::max<std::uint16_t>(t.daysInterval, 1);
      return (d - begin) % every == 0;
    }
    case TriggerType::Weekly: {
      if (!((t.daysOfWeek >> WeekdayOf(d)) & 1)) return false;
      const std::int64_t every = std::max<std::uint16_t>(t.weeksInterval, 1);
      // Weeks counted from the Sunday that begins the begin date's week.
      const std::int64_t firstSunday = begin - WeekdayOf(begin);
      return ((d - firstSunday) / 7) % every == 0;
    }
    case TriggerType::MonthlyDate:
      return MonthChosen(t.months, month) && day <= 31 && ((t.days >> (day - 1)) & 1);
    case TriggerType::MonthlyDow: {
      if (!MonthChosen(t.months, month) || !((t.daysOfWeek >> WeekdayOf(d)) & 1)) return false;
      const int nth = (day - 1) / 7 + 1;
      if (t.whichWeek == kLastWeek) return day + 7 > DaysInMonth(year, month);
      return t.whichWeek >= 1 && t.whichWeek <= 4 && nth == t.whichWeek;
    }
  }
  return false;
}

std::optional<std::int64_t> NextRunAfter(const Trigger& t, std::int64_t afterUtc, const ZoneClock& zone) {
  if (t.startHour > 23 || t.startMinute > 59) return std::nullopt;  // includes kNoStartTime
  if (t.beginMonth < 1 || t.beginMonth > 12 || t.beginDay < 1 ||
      t.beginDay > DaysInMonth(t.beginYear, t.beginMonth))
    return std::nullopt;
  switch (t.type) {
    case TriggerType::Once:
    case TriggerType::Daily:
      break;
    case TriggerType::Weekly:
      if ((t.daysOfWeek & 0x7F) == 0) return std::nullopt;
      break;
    case TriggerType::MonthlyDate:
      if ((t.months & kAllMonths) == 0 || (t.days & 0x7FFFFFFF) == 0) return std::nullopt;
      break;
    case TriggerType::MonthlyDow:
      if ((t.months & kAllMonths) == 0 || (t.daysOfWeek & 0x7F) == 0 || t.whichWeek < 1 || t.whichWeek > 5)
        return std::nullopt;
      break;
    default:
      return std::nullopt;
  }

  const bool repeats = t.minutesInterval > 0 && t.minutesDuration > 0;
  const std::int64_t duration = std::min<std::int64_t>(t.minutesDuration, kMaxDurationMinutes);
  const std::int64_t interval = t.minutesInterval;

  // Local "minute number" of the instant to beat, for placing repetitions.
  const CivilTime afterLocal = zone.ToCivil(afterUtc);
  const std::int64_t afterMinute =
      DaysFromCivil(afterLocal.year, afterLocal.month, afterLocal.day) * 1440 + afterLocal.hour * 60 + afterLocal.minute;

  const std::int64_t begin = DaysFromCivil(t.beginYear, t.beginMonth, t.beginDay);
  const std::int64_t afterDay = afterMinute / 1440;
  // A repetition window opened on an earlier day may still be running.
  const std::int64_t lookBack = repeats ? (duration + kOffsetSlackMinutes) / 1440 + 1 : 1;
  std::int64_t day = std::max(begin, afterDay - lookBack);
  const std::int64_t lastDay = t.type == TriggerType::Once ? begin : std::max(begin, afterDay) + kSearchDays;

  std::optional<std::int64_t> best;
  auto toUtc = [&](std::int64_t minute) {
    CivilTime c;
    std::int64_t d = minute / 1440;
    CivilFromDays(d, c.year, c.month, c.day);
    c.hour = static_cast<int>(minute % 1440 / 60);
    c.minute = static_cast<int>(minute % 60);
    return zone.FromCivil(c);
  };

  for (; day <= lastDay; ++day) {
    const std::int64_t startMinute = day * 1440 + t.startHour * 60 + t.startMinute;
    // Later days start later: nothing they give can beat what was found.
    if (best && toUtc(startMinute) - kOffsetSlackMinutes * 60 > *best) break;
    int y, m, d;
    CivilFromDays(day, y, m, d);
    if (!StartsOnDate(t, y, m, d)) continue;
    if (!repeats) {
      const std::int64_t at = toUtc(startMinute);
      if (at > afterUtc && (!best || at < *best)) best = at;
      continue;
    }
    // Steps well before the instant to beat cannot win; steps well after the
    // first candidate cannot either (a skipped hour bends the order of steps
    // by at most the slack).
    std::int64_t k = 0;
    if (afterMinute - kOffsetSlackMinutes > startMinute)
      k = (afterMinute - kOffsetSlackMinutes - startMinute) / interval;
    const std::int64_t stopMinute = std::max(afterMinute, startMinute) + 2 * kOffsetSlackMinutes;
    for (; k * interval < duration; ++k) {
      const std::int64_t minute = startMinute + k * interval;
      const std::int64_t at = toUtc(minute);
      if (at > afterUtc && (!best || at < *best)) best = at;
      if (minute > stopMinute) break;
    }
  }
  return best;
}

}  // namespace platform::scheduler
