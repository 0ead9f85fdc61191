/*
 * Converts Unix-based clock values to FILETIME, counted in 100 ns ticks since 1601, and a FILETIME
 * to a local OLE date whose status tells whether its value may be used.
 */
#include "agent/EventTime.h"

#include <chrono>

#include "agent/MonitoringTime.h"

FileTime CurrentFileTime() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return static_cast<FileTime>(ticks + kFileTimeUnixEpochSeconds * 10000000LL);
}

FileTime FileTimeFromUnix(std::time_t seconds) {
  return static_cast<FileTime>((static_cast<long long>(seconds) + kFileTimeUnixEpochSeconds) * 10000000LL);
}

EventDateTime FileTimeToLocalDateTime(FileTime fileTime) {
  EventDateTime out;
  out.status = EventDateTime::kInvalid;
  // Whole seconds are cut before the epoch shift: 116444736019999999 ticks give 11644473601 s,
  // hence Unix second 1.
  const long long unixSeconds = static_cast<long long>(fileTime / 10000000ULL) - kFileTimeUnixEpochSeconds;
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return out;
  // A leap second, 60 in tm_sec, is held at 59.
  const auto ole = MakeOleDate(CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour,
                               local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
  if (!ole) return out;
  out.value = *ole;
  out.status = EventDateTime::kValid;
  return out;
}
