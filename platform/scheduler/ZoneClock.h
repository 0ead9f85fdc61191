#pragma once
// Wall-clock time in one time zone. Schedules are kept in local time, as the
// users set them; the tick and the next-run computation work in UTC seconds
// and cross over here, so the zone is a value that tests can name.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace platform::scheduler {

// A local calendar date and time of day (no zone).
struct CivilTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday; filled by ToCivil
};

class ZoneClock {
 public:
  ~ZoneClock();
  ZoneClock(const ZoneClock&) = delete;
  ZoneClock& operator=(const ZoneClock&) = delete;

  // An IANA zone name ("Europe/Berlin"); an unknown name fails.
  static platform::Result ForName(const std::string& name, std::unique_ptr<ZoneClock>& out);
  // The machine's zone (TZ, else /etc/localtime).
  static std::unique_ptr<ZoneClock> Local();

  const std::string& Name() const { return name_; }

  CivilTime ToCivil(std::int64_t utcSeconds) const;
  // A local time that the clocks skip (spring forward) is moved on by the
  // gap (02:30 becomes 03:30); one that happens twice (fall back) is taken
  // at its first occurrence.
  std::int64_t FromCivil(const CivilTime& local) const;
  // Offset from UTC in seconds at that instant.
  int OffsetAt(std::int64_t utcSeconds) const;

  struct Impl;  // the zone library's objects

 private:
  explicit ZoneClock(std::unique_ptr<Impl> impl, std::string name);
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
int DaysInMonth(int year, int month);

}  // namespace platform::scheduler
