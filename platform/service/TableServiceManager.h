#pragma once
// What both managers share: the service table (<root>/services) for the
// configuration, and controls that go straight to a service's control pipe.
#include <string>
#include <vector>

#include "platform/service/ServiceManager.h"
#include "platform/service/ServiceTable.h"

namespace platform::service {

class TableServiceManager : public ServiceManager {
 public:
  bool Exists(const std::string& name) override;
  platform::Result QueryConfig(const std::string& name, ServiceConfig& out) override;
  // When nobody serves the service's control pipe, QueryState tells why:
  // kErrNotActive for a stopped service, kErrCannotAccept for a running one.
  platform::Result SendControl(const std::string& name, uint32_t control, ServiceState* state = nullptr) override;
  // Every service of the table with its state (QueryState of the manager).
  platform::Result List(std::vector<ServiceStatus>& out) override;

 protected:
  explicit TableServiceManager(ManagerTimings timings) : timings_(timings) {}

  ManagerTimings timings_;
  ServiceTable table_;
};

// Checks what Install needs of a configuration in either manager: a valid
// entry and, when an account is named, one the system knows.
platform::Result CheckInstallable(const ServiceConfig& config);

}  // namespace platform::service
