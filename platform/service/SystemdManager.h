#pragma once
// ServiceManager over systemd: the service table as the supervisor keeps it,
// plus one unit per service in kUnitFolder, driven with systemctl. Stop goes
// through the service's control pipe first (so a host may refuse it, as
// under the supervisor) and falls back to `systemctl stop` for programs
// without one. Start arguments cannot be passed to a unit and are dropped.
#include "platform/service/TableServiceManager.h"

namespace platform::service {

class SystemdManager : public TableServiceManager {
 public:
  explicit SystemdManager(ManagerTimings timings = {});

  platform::Result Install(const ServiceConfig& config) override;
  platform::Result Uninstall(const std::string& name) override;
  platform::Result Start(const std::string& name, const std::vector<std::string>& args = {}) override;
  platform::Result Stop(const std::string& name, ServiceState* state = nullptr) override;
  platform::Result QueryState(const std::string& name, ServiceState& state) override;

 private:
  // systemctl with `args`; its output in `output`.
  platform::Result Systemctl(const std::vector<std::string>& args, std::string& output, int& exitCode,
                             std::chrono::milliseconds timeout);
  // ActiveState of the unit ("active", "inactive", ...).
  platform::Result ActiveState(const std::string& name, std::string& state);
};

}  // namespace platform::service
