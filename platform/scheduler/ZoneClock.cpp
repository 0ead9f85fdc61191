/*
 * Converts between UTC seconds and one zone's wall-clock time, with ICU supplying the zone rules.
 * ForName refuses a zone that is not a BasicTimeZone and Local replaces it, so FromCivil can use
 * the typed pointer unchecked. ToCivil looks up the offset by instant and FromCivil by local time;
 * both leave the calendar arithmetic to the day-number functions at the end.
 */
#include "platform/scheduler/ZoneClock.h"

#include <chrono>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::scheduler {

struct ZoneClock::Impl {
  std::unique_ptr<icu::TimeZone> zone;
  // Every zone ICU creates from its data is a BasicTimeZone; kept typed for
  // the local-time lookup.
  const icu::BasicTimeZone* basic = nullptr;
};

ZoneClock::ZoneClock(std::unique_ptr<Impl> impl, std::string name) : impl_(std::move(impl)), name_(std::move(name)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
ZoneClock::~ZoneClock() = default;

namespace {

// Takes ownership of the zone. basic stays null when the zone is null or of another kind, so
// callers test it before building a ZoneClock.
std::unique_ptr<ZoneClock::Impl> Wrap(icu::TimeZone* zone) {
  auto impl = std::make_unique<ZoneClock::Impl>();
  impl->zone.reset(zone);
  impl->basic = dynamic_cast<const icu::BasicTimeZone*>(zone);
  return impl;
}

std::string IdOf(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  std::string out;
  id.toUTF8String(out);
  return out;
}

}  // namespace

platform::Result ZoneClock::ForName(const std::string& name, std::unique_ptr<ZoneClock>& out) {
  icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name));
  if (zone == nullptr) return platform::Result::Fail("Unknown time zone: " + name);
  const std::string id = IdOf(*zone);
  // ICU answers an unknown name with the zone Etc/Unknown, not with null, so the id decides. The
  // zone has no owner until Wrap, hence the delete here.
  if (id == "Etc/Unknown" || (*zone == icu::TimeZone::getUnknown() && name != id)) {
    delete zone;
    return platform::Result::Fail("Unknown time zone: " + name);
  }
  auto impl = Wrap(zone);
  if (impl->basic == nullptr) return platform::Result::Fail("Unsupported time zone: " + name);
  out.reset(new ZoneClock(std::move(impl), name));
  return platform::Result::Ok();
}

std::unique_ptr<ZoneClock> ZoneClock::Local() {
  icu::TimeZone* zone = icu::TimeZone::detectHostTimeZone();
  auto impl = Wrap(zone);
  // Falling back to UTC lets Local return a clock without an error path; the name is then read
  // from the zone in use.
  if (impl->basic == nullptr) impl = Wrap(icu::TimeZone::createTimeZone("UTC"));
  const std::string id = IdOf(*impl->zone);
  return std::unique_ptr<ZoneClock>(new ZoneClock(std::move(impl), id));
}

int ZoneClock::OffsetAt(std::int64_t utcSeconds) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  impl_->zone->getOffset(static_cast<UDate>(utcSeconds) * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (raw + dst) / 1000;
}

CivilTime ZoneClock::ToCivil(std::int64_t utcSeconds) const {
  const std::int64_t local = utcSeconds + OffsetAt(utcSeconds);
  std::int64_t days = local / 86400;
  std::int64_t rest = local % 86400;
  // Division rounds toward zero, so times before 1970 need a borrow: local -1 gives day 0 and rest
  // -1, which become day -1 and 86399, or 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

std::int64_t ZoneClock::FromCivil(const CivilTime& t) const {
  const std::int64_t local =
      DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // FORMER for a skipped time uses the offset in force before the change,
  // which lands the instant after it by the size of the gap.
  impl_->basic->getOffsetFromLocal(static_cast<UDate>(local) * 1000.0, UCAL_TZ_LOCAL_FORMER,
                                   UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  if (U_FAILURE(status)) return local;
  // Where clocks go back from UTC+2 to UTC+1, a repeated 02:30 gets the former +2 and becomes
  // 00:30 UTC.
  return local - (raw + dst) / 1000;
}

std::int64_t DaysFromCivil(int year, int month, int day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / month / day}.time_since_epoch().count();
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// The month must be 1 to 12; NextRunAfter checks that before it calls.
int DaysInMonth(int year, int month) {
  using namespace std::chrono;
  return static_cast<int>(static_cast<unsigned>(
      year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}}
          .day()));
}

}  // namespace platform::scheduler
