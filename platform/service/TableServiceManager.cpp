/*
 * Answers from the service table whether a service exists and how it is configured, and sends
 * controls to a service's own pipe. States come from QueryState, which the derived manager
 * supplies, so List and the fallback of SendControl follow that manager's view.
 */
#include "platform/service/TableServiceManager.h"

#include <utility>

#include "platform/service/Account.h"
#include "platform/service/ServiceControl.h"

namespace platform::service {

platform::Result CheckInstallable(const ServiceConfig& config) {
  platform::Result valid = ValidateConfig(config);
  if (!valid) return valid;
  if (!config.account.empty()) {
    AccountIds ids;
    platform::Result known = LookUpAccount(config.account, ids);
    if (!known) return known;
  }
  return platform::Result::Ok();
}

bool TableServiceManager::Exists(const std::string& name) { return table_.Contains(name); }

platform::Result TableServiceManager::QueryConfig(const std::string& name, ServiceConfig& out) {
  return table_.Find(name, out);
}

platform::Result TableServiceManager::SendControl(const std::string& name, uint32_t control, ServiceState* state) {
  ServiceState s = ServiceState::kStopped;
  const auto limit = control == kControlInterrogate ? timings_.interrogateLimit : timings_.controlLimit;
  platform::Result r = SendServiceControl(name, control, limit, s);
  if (!r && r.error() == std::string(kErrNotActive)) {
    // Running without a control pipe, or not running at all.
    ServiceState known = ServiceState::kStopped;
    platform::Result q = QueryState(name, known);
    if (!q) return q;
    // A stopped service keeps kErrNotActive in r; for any other state the error changes, and the
    // caller still gets the state found.
    if (known != ServiceState::kStopped) r = platform::Result::Fail(kErrCannotAccept);
    s = known;
  }
  if (state != nullptr) *state = s;
  return r;
}

platform::Result TableServiceManager::List(std::vector<ServiceStatus>& out) {
  out.clear();
  for (ServiceConfig& c : table_.All()) {
    ServiceStatus status;
    platform::Result q = QueryState(c.name, status.state);
    // One failed query ends the listing; out then holds the services gathered before it.
    if (!q) return q;
    // Moved only after the query, which still needs c.name.
    status.config = std::move(c);
    out.push_back(std::move(status));
  }
  return platform::Result::Ok();
}

}  // namespace platform::service
