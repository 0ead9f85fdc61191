/*
 * Passes starts, stops and queries to the supervisor daemon, one request and one reply per
 * connection, while installs and removals change the service table directly and need no daemon.
 * Start, Stop and QueryState supply the fields and a time limit; Call does the exchange and turns
 * transport failures into the shared error texts.
 */
#include "platform/service/SupervisorManager.h"

#include <cstdlib>

#include "platform/pipe/PipeConnection.h"
#include "platform/service/ServiceControl.h"
#include "platform/service/SupervisorProtocol.h"

namespace platform::service {

SupervisorManager::SupervisorManager(ManagerTimings timings) : TableServiceManager(timings) {}

platform::Result SupervisorManager::Install(const ServiceConfig& config) {
  platform::Result ok = CheckInstallable(config);
  if (!ok) return ok;
  return table_.Add(config);
}

platform::Result SupervisorManager::Uninstall(const std::string& name) { return table_.Remove(name); }

platform::Result SupervisorManager::Call(const std::vector<std::string>& request, std::chrono::milliseconds timeout,
                                         ServiceState& state) {
  platform::pipe::PipeConnection conn;
  platform::Result connected = platform::pipe::PipeConnection::Connect(kSupervisorPipe, std::chrono::milliseconds(5000), conn);
  // Code 5 becomes the access error; any other connect failure reads as a manager that is not
  // running.
  if (!connected) return platform::Result::Fail(connected.code() == 5 ? kErrAccessDenied : kErrManagerDown);
  if (conn.WriteMessage(JoinFields(request), std::chrono::milliseconds(10000)) != platform::pipe::IoStatus::kOk) {
    return platform::Result::Fail(kErrManagerDown);
  }
  std::string reply;
  const platform::pipe::IoStatus read = conn.ReadMessage(reply, 65536, timeout);
  // The request has been sent by now, so after a timeout the daemon may still be carrying it out.
  if (read == platform::pipe::IoStatus::kTimeout) return platform::Result::Fail(kErrTimeout);
  if (read != platform::pipe::IoStatus::kOk) return platform::Result::Fail(kErrManagerDown);
  const std::vector<std::string> fields = SplitFields(reply);
  // state is written only for a well-formed "ok" or "fail" reply: "ok", "4" gives kRunning.
  // Otherwise the caller's value stays, and a malformed reply counts as no manager.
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
  // Each argument is a field of its own, so "a b" needs no quoting.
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
  // The extra 5 seconds leave the daemon time to reply after its own wait for the service.
  return Call({"query", name}, timings_.interrogateLimit + std::chrono::seconds(5), state);
}

}  // namespace platform::service
