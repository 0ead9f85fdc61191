#pragma once
// ServiceManager over the ServiceSupervisor daemon: the table is read and
// changed here, starts, stops and queries go to the daemon, controls go to the
// service's control pipe. Without a running daemon, starts, stops and
// queries fail with kErrManagerDown.
#include "platform/service/TableServiceManager.h"

namespace platform::service {

class SupervisorManager : public TableServiceManager {
 public:
  explicit SupervisorManager(ManagerTimings timings = {});

  platform::Result Install(const ServiceConfig& config) override;
  platform::Result Uninstall(const std::string& name) override;
  platform::Result Start(const std::string& name, const std::vector<std::string>& args = {}) override;
  platform::Result Stop(const std::string& name, ServiceState* state = nullptr) override;
  platform::Result QueryState(const std::string& name, ServiceState& state) override;

 private:
  platform::Result Call(const std::vector<std::string>& request, std::chrono::milliseconds timeout, ServiceState& state);
};

}  // namespace platform::service
