#pragma once
// Shortened periods for the agent program, for tests that run it as a process
// (under its service host): VARNEL_AGENT_TIMINGS="flushPeriod=1000,..." in
// milliseconds, names as the members of AgentTimings, the FPolicy ones as
// "fpolicy.<member>"; the two windows kept in seconds take whole seconds.
// Without the variable the product's values hold.
#include <string>

#include "agent/AgentTimings.h"

inline constexpr const char* kAgentTimingsEnv = "VARNEL_AGENT_TIMINGS";

AgentTimings ApplyAgentTimingOverrides(AgentTimings timings, const std::string& overrides);
// The product's values with the overrides of kAgentTimingsEnv.
AgentTimings AgentTimingsFromEnvironment();
