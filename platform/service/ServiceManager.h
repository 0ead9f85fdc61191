#pragma once
// The service control manager of this system: install, remove, start, stop,
// query and control long-running programs. Two implementations sit behind one
// interface:
//  - systemd, where systemd runs: one unit "varnel-<name>.service" per
//    service (KillMode=mixed, TimeoutStopSec=420) driven with systemctl;
//  - the supervisor, everywhere else (containers, CI): the ServiceSupervisor
//    daemon starts, watches and stops the services (Supervisor.h).
// Both keep the configurations in the service table under the system root
// (ServiceTable.h).
//
// Controls. A service host serves the control pipe ControlPipeName(name);
// SendControl delivers pause, continue, interrogate and the user controls
// there, in both implementations, and Stop sends the stop control there first,
// so a host may refuse it (the Windows agent host's stop gate). A program
// without a control pipe is stopped with SIGTERM, and SIGKILL when it is
// still there after the stop limit.
//
// A stop issued through systemd itself (systemctl stop, a system shutdown)
// reaches the host as SIGTERM, which cannot be refused: the Windows agent
// host's stop gate is then not honoured.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/service/ServiceTypes.h"

namespace platform::service {

struct ServiceStatus {
  ServiceConfig config;
  ServiceState state = ServiceState::kStopped;
};

struct ManagerTimings {
  // How long Stop waits for a service to end; systemd's TimeoutStopSec is the
  // same value and lies above the hosts' 360 s stop handshakes.
  std::chrono::milliseconds stopLimit{420000};
  // Bounds one user control (a host restarting its children answers after
  // its stop handshakes).
  std::chrono::milliseconds controlLimit{420000};
  // Bounds interrogate, which hosts answer at once.
  std::chrono::milliseconds interrogateLimit{5000};
  // Bounds a start (the program's exec).
  std::chrono::milliseconds startLimit{30000};
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Adds a service; fails with kErrServiceExists when the name is taken.
  virtual platform::Result Install(const ServiceConfig& config) = 0;
  // Removes the configuration. A running service keeps running until it
  // stops, as a service marked for deletion does.
  virtual platform::Result Uninstall(const std::string& name) = 0;
  virtual bool Exists(const std::string& name) = 0;
  virtual platform::Result QueryConfig(const std::string& name, ServiceConfig& out) = 0;

  // Starts the program; success once it runs (a one-shot program that ends
  // at once still counts as started). `args` are start arguments: the
  // supervisor passes them in kServiceArgsEnv, systemd cannot pass them and
  // drops them.
  virtual platform::Result Start(const std::string& name, const std::vector<std::string>& args = {}) = 0;
  // Stops the service and waits until its program has ended (up to the stop
  // limit). A service that is already stopped fails with kErrNotActive; a
  // host that refuses the stop fails with kErrCannotAccept and `state` (when
  // given) holds what it reported.
  virtual platform::Result Stop(const std::string& name, ServiceState* state = nullptr) = 0;
  virtual platform::Result QueryState(const std::string& name, ServiceState& state) = 0;
  // Pause (2), continue (3), interrogate (4) or a user control (128-255),
  // through the service's control pipe; `state` receives the state the
  // service reported. kErrNotActive when it is not running; a running
  // program without a control pipe fails with kErrCannotAccept.
  virtual platform::Result SendControl(const std::string& name, uint32_t control, ServiceState* state = nullptr) = 0;

  // Every installed service with its state, sorted by name.
  virtual platform::Result List(std::vector<ServiceStatus>& out) = 0;
};

enum class ManagerKind { kSystemd, kSupervisor };

// kManagerEnv when set, else systemd when it is the running init system
// (/run/systemd/system exists), else the supervisor.
ManagerKind DefaultManagerKind();
std::unique_ptr<ServiceManager> OpenServiceManager(const ManagerTimings& timings = {});
std::unique_ptr<ServiceManager> OpenServiceManager(ManagerKind kind, const ManagerTimings& timings = {});

}  // namespace platform::service
