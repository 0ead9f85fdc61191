/*
 * Overlays the default server periods with values from a text, which the program takes from an
 * environment variable.
 */
#include "server/ServerTimingOverrides.h"

#include <cstdlib>

#include "platform/base/PeriodOverrides.h"

ServerTimings ApplyServerTimingOverrides(ServerTimings t, const std::string& overrides) {
  // The pointers lead into the by-value copy t, so the caller's record is untouched. Periods not
  // listed here, such as databaseConnectionKeep, cannot be overridden.
  platform::ApplyPeriodOverrides({{"settingsReloadPeriod", &t.settingsReloadPeriod},
                                  {"agentPollPeriod", &t.agentPollPeriod},
                                  {"agentSilence", &t.agentSilence},
                                  {"bindDelay", &t.bindDelay},
                                  {"receiveTimeout", &t.receiveTimeout},
                                  {"sendTimeout", &t.sendTimeout},
                                  {"stopGrace", &t.stopGrace}},
                                 overrides);
  return t;
}

ServerTimings ServerTimingsFromEnvironment() {
  const char* env = std::getenv(kServerTimingsEnv);
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return ApplyServerTimingOverrides(ServerTimings{}, env != nullptr ? env : "");
}
