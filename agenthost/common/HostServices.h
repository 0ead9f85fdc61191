#pragma once
// What the agent-host tools need of the service manager: stop, start and
// delete the agent services by name. The programs get the machine's manager
// from MakeHostServices(); tests hand the removal logic their own.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Result.h"

// Service states as the manager reports them.
enum HostServiceState : int {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
  kServicePaused = 7,
};

class HostServices {
 public:
  virtual ~HostServices() = default;
  // Fails when the service manager cannot be reached.
  virtual platform::Result Connect() = 0;
  // nullopt when the service is not installed.
  virtual std::optional<int> QueryState(const std::string& name) = 0;
  virtual platform::Result SendStop(const std::string& name) = 0;
  virtual platform::Result Start(const std::string& name) = 0;
  // Fails for a service that is not installed.
  virtual platform::Result Delete(const std::string& name) = 0;
};

// The machine's service manager.
std::unique_ptr<HostServices> MakeHostServices();

struct StopPolicy {
  int maxTries = 60;  // stop controls sent while the stop is pending
  std::chrono::milliseconds pause{500};
};

// Sends the stop control, and sends it again while the service reports that
// its stop is pending, up to policy.maxTries times. A service that is not
// installed is skipped. Errors are not reported: callers go on regardless.
void StopServiceWhilePending(HostServices& services, const std::string& name, const StopPolicy& policy);

// Starts the service with no arguments unless it reports running.
void StartServiceUnlessRunning(HostServices& services, const std::string& name);
