// Next runs as a table: each row a trigger, a zone, the instant to beat and
// the expected next run, both in UTC (local times in the comments).
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/scheduler/Trigger.h"

namespace sch = platform::scheduler;

namespace {

// "YYYY-MM-DD HH:MM" read as UTC, independently of the code under test.
std::int64_t Utc(const char* text) {
  // Zeroed first because the format sets no seconds. timegm ignores the machine's own time zone,
  // so the table gives the same instants anywhere.
  std::tm tm{};
  if (::strptime(text, "%Y-%m-%d %H:%M", &tm) == nullptr) ADD_FAILURE() << "bad time " << text;
  return static_cast<std::int64_t>(::timegm(&tm));
}

// Turns a result into the table's text form, so that a failed row prints readable times. No next
// run becomes "never", which lets one string column cover both outcomes.
std::string Show(std::optional<std::int64_t> t) {
  if (!t) return "never";
  std::time_t v = static_cast<std::time_t>(*t);
  std::tm tm{};
  ::gmtime_r(&v, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// Sets only what the trigger types here share. Intervals, day masks and repetition keep their
// defaults until the caller fills in those its type needs.
sch::Trigger Begin(sch::TriggerType type, int y, int m, int d, int hour, int minute) {
  sch::Trigger t;
  t.type = type;
  t.beginYear = y;
  t.beginMonth = m;
  t.beginDay = d;
  t.startHour = hour;
  t.startMinute = minute;
  return t;
}

// The day argument is a mask, so several weekdays can be given at once and the earliest match is
// expected. Passing 4 as the week asks for the fourth one, which differs from the last in a month
// with five.
sch::Trigger LastWeekday(std::uint16_t day, std::uint16_t week = sch::kLastWeek) {
  auto t = Begin(sch::TriggerType::MonthlyDow, 2026, 1, 1, 9, 0);
  t.daysOfWeek = day;
  t.whichWeek = week;
  t.months = sch::kAllMonths;
  return t;
}

sch::Trigger MonthDay(int day, std::uint16_t months = sch::kAllMonths) {
  auto t = Begin(sch::TriggerType::MonthlyDate, 2026, 1, 1, 10, 0);
  // Bit 0 stands for day 1, so day 31 sets bit 30. The day must be from 1 to 31 to stay a valid
  // shift and a real day.
  t.days = 1u << (day - 1);
  t.months = months;
  return t;
}

sch::Trigger Daily(int y, int m, int d, int hour, int minute) {
  auto t = Begin(sch::TriggerType::Daily, y, m, d, hour, minute);
  t.daysInterval = 1;
  return t;
}

// "Frequently": every day from the start time, repeating every `interval`
// minutes for 1440 minutes.
sch::Trigger Frequently(int y, int m, int d, int hour, int minute, int interval) {
  auto t = Daily(y, m, d, hour, minute);
  // 1440 minutes reach exactly to the next day's start, so the repetitions run on without a gap.
  // With 15 minutes from 23:50 the next ones are 00:05 and 00:20, and the 96th step falls on 23:50
  // again.
  t.minutesDuration = 1440;
  t.minutesInterval = interval;
  return t;
}

// The zone applies to the trigger's local start time only; both instants are UTC whatever the
// zone.
struct Row {
  const char* what;
  const char* zone;
  sch::Trigger trigger;
  const char* after;     // UTC
  const char* expected;  // UTC, or "never"
};

}  // namespace

TEST(NextRun, Table) {
  auto weekly = Begin(sch::TriggerType::Weekly, 2026, 6, 1, 8, 15);  // a Monday
  // Weeks are counted from the begin date: Monday 1 and Thursday 4 June match, the week of 8 June
  // is off, and Monday 15 June is next.
  weekly.weeksInterval = 2;
  weekly.daysOfWeek = sch::kMonday | sch::kThursday;
  auto oneTime = Begin(sch::TriggerType::Once, 2026, 7, 4, 12, 0);
  auto badTime = Daily(2026, 1, 1, 0, 0);
  // With no usable start time the trigger must yield no run at all, rather than one at midnight.
  badTime.startHour = sch::kNoStartTime;
  badTime.startMinute = sch::kNoStartTime;
  // Starts at 21:00 UTC on 10 June. The last of the 24 hourly runs is at 20:00 UTC on 11 June;
  // 21:00 would be minute 1440, which no longer counts.
  auto onceRepeating = Begin(sch::TriggerType::Once, 2026, 6, 10, 23, 0);
  onceRepeating.minutesDuration = 1440;
  onceRepeating.minutesInterval = 60;

  // The next run must be strictly later than the instant to beat, so several rows feed one row's
  // result into the next. In the months mask bit 0 is January, which makes 0x2 | 0x8 February and
  // April. Over the Berlin spring change, 02:30 taken with the winter offset of one hour is 01:30
  // UTC, shown locally as 03:30. In October the first 02:30 still has the summer offset of two
  // hours and is 00:30 UTC.
  const Row rows[] = {
      // Last Friday of each month (9:00 Berlin, CET +1 in winter).
      {"last Friday, January has five", "Europe/Berlin", LastWeekday(sch::kFriday), "2026-01-01 00:00", "2026-01-30 08:00"},
      {"last Friday, February has four", "Europe/Berlin", LastWeekday(sch::kFriday), "2026-01-30 08:00", "2026-02-27 08:00"},
      {"fourth Friday is not the last in January", "Europe/Berlin", LastWeekday(sch::kFriday, 4), "2026-01-01 00:00", "2026-01-23 08:00"},
      {"last Monday or Sunday, whichever comes", "Europe/Berlin", LastWeekday(sch::kMonday | sch::kSunday), "2026-05-01 00:00", "2026-05-25 07:00"},
      // Day 31 (10:00 Berlin): months without one are passed over.
      {"day 31 skips February, lands in summer time", "Europe/Berlin", MonthDay(31), "2026-01-31 09:00", "2026-03-31 08:00"},
      {"day 31 skips April", "Europe/Berlin", MonthDay(31), "2026-03-31 08:00", "2026-05-31 08:00"},
      {"day 31 of February and April only: never", "Europe/Berlin", MonthDay(31, 0x2 | 0x8), "2026-01-01 00:00", "never"},
      {"day 29 of February waits for a leap year", "Europe/Berlin", MonthDay(29, 0x2), "2026-01-01 00:00", "2028-02-29 09:00"},
      // Daily at 02:30 over the changes of 2026 (Berlin: 29 March, 25 October).
      {"before the spring change", "Europe/Berlin", Daily(2026, 3, 1, 2, 30), "2026-03-27 02:00", "2026-03-28 01:30"},
      {"02:30 does not exist: 03:30 summer time", "Europe/Berlin", Daily(2026, 3, 1, 2, 30), "2026-03-28 01:30", "2026-03-29 01:30"},
      {"the day after the spring change", "Europe/Berlin", Daily(2026, 3, 1, 2, 30), "2026-03-29 01:30", "2026-03-30 00:30"},
      {"02:30 happens twice: the first", "Europe/Berlin", Daily(2026, 3, 1, 2, 30), "2026-10-24 12:00", "2026-10-25 00:30"},
      {"and not the second", "Europe/Berlin", Daily(2026, 3, 1, 2, 30), "2026-10-25 00:30", "2026-10-26 01:30"},
      {"New York springs forward on 8 March", "America/New_York", Daily(2026, 3, 1, 2, 30), "2026-03-07 08:00", "2026-03-08 07:30"},
      {"New York in summer time", "America/New_York", Daily(2026, 3, 1, 2, 30), "2026-03-08 07:30", "2026-03-09 06:30"},
      // "Frequently": hourly from 23:00 Berlin (CEST +2), past midnight and on.
      {"frequently: the start itself is not after it", "Europe/Berlin", Frequently(2026, 6, 10, 23, 0, 60), "2026-06-10 21:00", "2026-06-10 22:00"},
      {"frequently: past midnight", "Europe/Berlin", Frequently(2026, 6, 10, 23, 0, 60), "2026-06-10 22:10", "2026-06-10 23:00"},
      {"frequently: still running after 24 hours", "Europe/Berlin", Frequently(2026, 6, 10, 23, 0, 60), "2026-06-11 21:30", "2026-06-11 22:00"},
      {"frequently: days later", "Europe/Berlin", Frequently(2026, 6, 10, 23, 0, 60), "2026-06-14 10:34", "2026-06-14 11:00"},
      {"frequently every 15 minutes from 23:50", "Europe/Berlin", Frequently(2026, 6, 10, 23, 50, 15), "2026-06-10 21:55", "2026-06-10 22:05"},
      {"frequently before its first day", "Europe/Berlin", Frequently(2026, 6, 10, 23, 0, 60), "2026-06-01 00:00", "2026-06-10 21:00"},
      {"frequently over the skipped hour: 02:00 runs at 03:00", "Europe/Berlin", Frequently(2026, 3, 1, 0, 0, 60), "2026-03-29 00:30", "2026-03-29 01:00"},
      {"frequently after the skipped hour", "Europe/Berlin", Frequently(2026, 3, 1, 0, 0, 60), "2026-03-29 01:00", "2026-03-29 02:00"},
      // A one-time trigger with the same repetition ends after its 1440 minutes.
      {"one-time repetition ends after a day", "Europe/Berlin", onceRepeating, "2026-06-11 19:30", "2026-06-11 20:00"},
      {"one-time repetition: nothing after", "Europe/Berlin", onceRepeating, "2026-06-11 20:00", "never"},
      // Weekly every second week on Monday and Thursday (UTC).
      {"weekly: the Thursday of the first week", "UTC", weekly, "2026-06-01 08:15", "2026-06-04 08:15"},
      {"weekly: the off week is skipped", "UTC", weekly, "2026-06-04 08:15", "2026-06-15 08:15"},
      {"one time: before", "UTC", oneTime, "2026-07-04 11:59", "2026-07-04 12:00"},
      {"one time: after", "UTC", oneTime, "2026-07-04 12:00", "never"},
      {"unconvertible start time never runs", "UTC", badTime, "2026-01-01 00:00", "never"},
  };
  for (const Row& row : rows) {
    std::unique_ptr<sch::ZoneClock> zone;
    // An assertion, since the clock is dereferenced next; a wrong run below only fails its row and
    // lets the others go on.
    ASSERT_TRUE(sch::ZoneClock::ForName(row.zone, zone)) << row.zone;
    const auto next = sch::NextRunAfter(row.trigger, Utc(row.after), *zone);
    EXPECT_EQ(Show(next), row.expected) << row.what;
  }
}

// An unknown zone name has to be reported, not quietly replaced by some other zone, which would
// shift the runs.
TEST(NextRun, UnknownZoneIsRefused) {
  std::unique_ptr<sch::ZoneClock> zone;
  EXPECT_FALSE(sch::ZoneClock::ForName("Mars/Olympus_Mons", zone));
}
