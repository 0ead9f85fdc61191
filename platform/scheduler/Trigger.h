#pragma once
// When a job runs: the fields of the Task Scheduler 1.0 trigger record that
// the report console sets, with their meaning kept (local begin date and start
// time, the kind, its masks, and an optional repetition inside a duration).
// The next run is a pure function of the trigger, an instant and a zone.
#include <cstdint>
#include <optional>

#include "platform/scheduler/ZoneClock.h"

namespace platform::scheduler {

enum class TriggerType : std::uint32_t {
  Once = 0,
  Daily = 1,
  Weekly = 2,
  MonthlyDate = 3,
  MonthlyDow = 4,
};

// Days of the week: Sunday 0x1 .. Saturday 0x40. Months: January 0x1 ..
// December 0x800. Days of the month: day n is bit n - 1.
inline constexpr std::uint16_t kSunday = 0x1, kMonday = 0x2, kTuesday = 0x4, kWednesday = 0x8, kThursday = 0x10,
                               kFriday = 0x20, kSaturday = 0x40;
inline constexpr std::uint16_t kAllMonths = 0xFFF;
// Week of the month of a monthly-by-weekday trigger: 1 first .. 4 fourth, 5 last.
inline constexpr std::uint16_t kLastWeek = 5;
// The start time's marker for a time that could not be converted: never runs.
inline constexpr std::uint16_t kNoStartTime = 0xFFFF;

struct Trigger {
  TriggerType type = TriggerType::Once;
  std::uint16_t beginYear = 0, beginMonth = 0, beginDay = 0;
  std::uint16_t startHour = 0, startMinute = 0;
  // Repetition: from each start, every interval minutes while less than
  // duration minutes have passed. Both 0: one run per start.
  std::uint32_t minutesDuration = 0, minutesInterval = 0;
  std::uint16_t daysInterval = 0;   // Daily (0 counts as 1)
  std::uint16_t weeksInterval = 0;  // Weekly (0 counts as 1)
  std::uint16_t daysOfWeek = 0;     // Weekly, MonthlyDow
  std::uint32_t days = 0;           // MonthlyDate
  std::uint16_t months = 0;         // MonthlyDate, MonthlyDow
  std::uint16_t whichWeek = 0;      // MonthlyDow

  bool operator==(const Trigger&) const = default;
};

// The first run strictly after `afterUtc` (seconds since 1970, UTC) in the
// zone's wall-clock time; none when the trigger has no further run (a past
// one-time trigger, an unconvertible time, empty masks, a day that no chosen
// month has). A monthly day that a month lacks (31 in April) is not run in
// that month. Repetitions step through wall-clock minutes: a step that falls
// into a skipped hour runs at its end, a repeated hour runs once.
std::optional<std::int64_t> NextRunAfter(const Trigger& trigger, std::int64_t afterUtc, const ZoneClock& zone);

// Whether the trigger starts on that local date (its start time aside).
bool StartsOnDate(const Trigger& trigger, int year, int month, int day);

}  // namespace platform::scheduler
