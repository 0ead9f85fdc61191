#pragma once
// Periods and time-outs of the FPolicy side of the agent (registration,
// probes, screen requests), part of the agent's constants record.
#include <chrono>

struct FpolicyTimings {
  // Registration and probes.
  std::chrono::milliseconds coordinatorSettle{1000};  // after the coordinator, before the settings
  std::chrono::milliseconds registerRetryPeriod{5000};
  std::chrono::milliseconds probePeriod{5000};
  // Cancelling the filer connection before a new one.
  std::chrono::milliseconds shareCancelRetry{1000};
  std::chrono::milliseconds shareCancelSettle{3000};

  // Screen requests: the worker waits this long before completing.
  std::chrono::milliseconds screenDelay{10};

  // Calls to the filer. A filer that accepts and never answers fails the
  // call after `call` (the RPC runtime waited without end).
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds call{30000};
  // A frame the filer has begun to send must arrive within this.
  std::chrono::milliseconds callbackIo{30000};

  // Answers kept for the screen workers: account names and client host
  // names, and the offset of the filer's clock from ours.
  std::chrono::milliseconds nameCacheLife{600000};
  std::chrono::milliseconds clockOffsetLife{60000};
};
