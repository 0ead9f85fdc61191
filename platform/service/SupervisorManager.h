#pragma once
// ServiceManager over the ServiceSupervisor daemon: the table is read and
// changed here, starts, stops and queries go to the daemon, controls go to the
// service's control pipe. Without a running daemon, starts, stops and
// queries fail with kErrManagerDown.
#include "platform/service/ServiceManager.h"
#include "platform/service/ServiceTable.h"

namespace platform::service {

class SupervisorManager : public ServiceManager {
 public:
  explicit SupervisorManager(ManagerTimings timings = {});

  platform::Result Install(const ServiceConfig& config) override;
  platform::Result Uninstall(const std::string& name) override;
  bool Exists(const std::string& name) override;
  platform::Result QueryConfig(const std::string& name, ServiceConfig& out) override;
  platform::Result Start(const std::string& name, const std::vector<std::string>& args = {}) override;
  platform::Result Stop(const std::string& name, ServiceState* state = nullptr) override;
  platform::Result QueryState(const std::string& name, ServiceState& state) override;
  platform::Result SendControl(const std::string& name, uint32_t control, ServiceState* state = nullptr) override;
  platform::Result List(std::vector<ServiceStatus>& out) override;

 private:
  platform::Result Call(const std::vector<std::string>& request, std::chrono::milliseconds timeout, ServiceState& state);

  ManagerTimings timings_;
  ServiceTable table_;
};

// Checks what Install needs of a configuration in either manager: a valid
// entry and, when an account is named, one the system knows.
platform::Result CheckInstallable(const ServiceConfig& config);

}  // namespace platform::service
