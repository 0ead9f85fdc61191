#pragma once
// The service side of the manager, in place of the service dispatcher, the
// registered control handler and the reported service status. A service's
// main thread calls Run, which serves the service's control pipe until the
// service reports itself stopped.
//
// Controls arrive one at a time, as the service control manager delivers
// them: the handler is never entered twice at once. Interrogate is answered
// at once with the last reported state, also while a handler runs. SIGTERM
// and SIGINT arrive as a stop from the system (ControlSource::kSystem): under
// systemd that is how `systemctl stop` and a shutdown reach the service, and
// they cannot be refused, because systemd ends the service after its stop
// limit whatever it answers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/base/Result.h"
#include "platform/service/ServiceTypes.h"

namespace platform::service {

enum class ControlSource {
  kManager,  // the control pipe: a manager, a command line, the console
  kSystem,   // SIGTERM/SIGINT: the system is stopping the service
};

class ServiceDispatcher {
 public:
  // Called for every control but interrogate; it sets the state to report.
  using ControlHandler = std::function<void(uint32_t control, ControlSource source)>;
  // The service entry's host part, run on a thread of its own once the state
  // is running.
  using ServiceEntry = std::function<void()>;

  ServiceDispatcher() = default;
  ServiceDispatcher(const ServiceDispatcher&) = delete;
  ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;

  // True when this process was started by a manager as `serviceName`
  // (kServiceNameEnv, compared without case).
  static bool StartedAsService(const std::string& serviceName);

  // Reports start pending, takes the control pipe, reports running, runs
  // `entry` on its own thread and serves controls until the state is stopped.
  // Fails at once (before any state) when the process was not started as the
  // service or the control pipe is taken (the service already runs).
  platform::Result Run(const std::string& serviceName, ControlHandler handler, ServiceEntry entry);

  // Any thread: the state reported from now on.
  void SetState(ServiceState state) { state_.store(static_cast<uint32_t>(state)); }
  ServiceState State() const { return static_cast<ServiceState>(state_.load()); }

 private:
  std::atomic<uint32_t> state_{static_cast<uint32_t>(ServiceState::kStopped)};
  std::mutex controlMu_;  // one control at a time
};

}  // namespace platform::service
