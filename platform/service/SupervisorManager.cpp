#include "platform/service/SupervisorManager.h"

#include <cstdlib>

#include "platform/pipe/PipeConnection.h"
#include "platform/service/Account.h"
#include "platform/service/ServiceControl.h"
#include "platform/service/SupervisorProtocol.h"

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

SupervisorManager::SupervisorManager(ManagerTimings timings) : timings_(timings) {}

platform::Result SupervisorManager::Install(const ServiceConfig& config) {
  platform::Result ok = CheckInstallable(config);
  if (!ok) return ok;
  return table_.Add(config);
}

platform::Result SupervisorManager::Uninstall(const std::string& name) { return table_.Remove(name); }

bool SupervisorManager::Exists(const std::string& name) { return table_.Contains(name); }

platform::Result SupervisorManager::QueryConfig(const std::string& name, ServiceConfig& out) {
  return table_.Find(name, out);
}

platform::Result SupervisorManager::Call(const std::vector<std::string>& request, std::chrono::milliseconds timeout,
                                         ServiceState& state) {
  platform::pipe::PipeConnection conn;
  if (!platform::pipe::PipeConnection::Connect(kSupervisorPipe, std::chrono::milliseconds(5000), conn)) {
    return platform::Result::Fail(kErrManagerDown);
  }
  if (conn.WriteMessage(JoinFields(request), std::chrono::milliseconds(10000)) != platform::pipe::IoStatus::kOk) {
    return platform::Result::Fail(kErrManagerDown);
  }
  std::string reply;
  const platform::pipe::IoStatus read = conn.ReadMessage(reply, 65536, timeout);
  if (read == platform::pipe::IoStatus::kTimeout) return platform::Result::Fail(kErrTimeout);
  if (read != platform::pipe::IoStatus::kOk) return platform::Result::Fail(kErrManagerDown);
  const std::vector<std::string> fields = SplitFields(reply);
  if (fields.size() == 2 && fields[0] == "ok") {
    state = static_cast<ServiceState>(std::strtoul(fields[1].c_str(), nullptr, 10));
    return platform::Result::Ok();
  }
  if (fields.size() == 3 && fields[0] == "fail") {
    state = static_cast<ServiceState>(std::strtoul(fields[2].c_str(), nullptr, 10));
    return platform::Result::Fail(fields[1]);
  }
  return platform::Result::Fail(kErrManagerDown);
}

platform::Result SupervisorManager::Start(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> request{"start", name};
  request.insert(request.end(), args.begin(), args.end());
  ServiceState ignored;
  return Call(request, timings_.startLimit, ignored);
}

platform::Result SupervisorManager::Stop(const std::string& name, ServiceState* state) {
  ServiceState s = ServiceState::kStopped;
  // The daemon's own wait is bounded by the stop limit; this one allows for
  // its final kill on top.
  platform::Result r = Call({"stop", name}, timings_.stopLimit + std::chrono::seconds(60), s);
  if (state != nullptr) *state = s;
  return r;
}

platform::Result SupervisorManager::QueryState(const std::string& name, ServiceState& state) {
  return Call({"query", name}, timings_.interrogateLimit + std::chrono::seconds(5), state);
}

platform::Result SupervisorManager::SendControl(const std::string& name, uint32_t control, ServiceState* state) {
  ServiceState s = ServiceState::kStopped;
  const auto limit = control == kControlInterrogate ? timings_.interrogateLimit : timings_.controlLimit;
  platform::Result r = SendServiceControl(name, control, limit, s);
  if (!r && r.error() == std::string(kErrNotActive)) {
    // Running without a control pipe, or not running at all.
    ServiceState known = ServiceState::kStopped;
    platform::Result q = QueryState(name, known);
    if (!q) return q;
    if (known != ServiceState::kStopped) r = platform::Result::Fail(kErrCannotAccept);
    s = known;
  }
  if (state != nullptr) *state = s;
  return r;
}

platform::Result SupervisorManager::List(std::vector<ServiceStatus>& out) {
  out.clear();
  for (ServiceConfig& c : table_.All()) {
    ServiceStatus status;
    platform::Result q = QueryState(c.name, status.state);
    if (!q) return q;
    status.config = std::move(c);
    out.push_back(std::move(status));
  }
  return platform::Result::Ok();
}

}  // namespace platform::service
