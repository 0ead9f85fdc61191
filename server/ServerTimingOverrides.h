#pragma once
// Shortened periods for the AuditServer program, for tests that run it as a
// process (under its service host): VARNEL_SERVER_TIMINGS="bindDelay=0,..."
// in milliseconds, names as the period members of ServerTimings. Without the
// variable the product's values hold.
#include <string>

#include "server/ServerTimings.h"

inline constexpr const char* kServerTimingsEnv = "VARNEL_SERVER_TIMINGS";

ServerTimings ApplyServerTimingOverrides(ServerTimings timings, const std::string& overrides);
// The product's values with the overrides of kServerTimingsEnv.
ServerTimings ServerTimingsFromEnvironment();
