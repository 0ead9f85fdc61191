#pragma once
// Periods and time-outs of the three service hosts in one record. The
// defaults are the product's values; tests shorten them, in-process by
// passing a copy, for a host program through VARNEL_SERVICEHOST_TIMINGS.
#include <chrono>
#include <string>

struct ServiceHostTimings {
  using ms = std::chrono::milliseconds;

  // Child start: pause after a child has started.
  ms childStartPause{1000};
  // Stop handshake: reaching the stop pipe, then waiting for its answer.
  ms stopPipeConnect{5000};
  ms stopWait{360000};

  // Filer agent host.
  ms flagScanPause{5000};     // between two passes over the flag files
  ms coordinatorDelay{1000};  // before the coordinator runs
  ms markerDelay{3000};       // after it ended, before the done marker

  // Windows agent and central server hosts.
  ms watchdogPeriod{2000};

  // Windows agent host: liveness checks. The first comes one period after
  // the program started (about 83 hours).
  ms livenessPeriod{300000000};
  ms livenessPipeWait{5000};
  ms livenessConnectPause{1000};
  int livenessConnectTries = 5;
  ms livenessReadWait{5000};  // one read of the answer
  ms livenessReadPause{2000};
  int livenessReadTries = 10;

  // Central server host: SIGTERM, then SIGKILL after this grace.
  ms serverGrace{30000};
};

inline constexpr const char* kServiceHostTimingsEnv = "VARNEL_SERVICEHOST_TIMINGS";

// Applies "name=milliseconds" pairs separated by commas (names as the
// members above; the tries take counts). Unknown names and bad numbers are
// ignored.
ServiceHostTimings ApplyTimingOverrides(ServiceHostTimings timings, const std::string& overrides);
// The product's values with the overrides of kServiceHostTimingsEnv.
ServiceHostTimings TimingsFromEnvironment();
