/*
 * Puts the platform's service manager behind the HostServices interface and adds the stop and
 * start routines the tools share. MachineServices opens the manager on first use, since its other
 * methods go through Connect(). The two free functions work on any HostServices and keep no state
 * of their own.
 */
#include "agenthost/common/HostServices.h"

#include <thread>

#include "platform/service/ServiceManager.h"

namespace {

// The machine's service manager (systemd, or the supervisor where systemd
// does not run) behind the tools' narrow interface.
class MachineServices : public HostServices {
 public:
  platform::Result Connect() override {
    // The manager is opened once and kept; after a failed attempt the pointer is still null, so
    // the next call tries again.
    if (!manager_) manager_ = platform::service::OpenServiceManager();
    return manager_ ? platform::Result::Ok() : platform::Result::Fail("The service manager cannot be opened.");
  }
  std::optional<int> QueryState(const std::string& name) override {
    // An unreachable manager gives nullopt too, so callers cannot tell it from a service that is
    // not installed.
    if (!Connect() || !manager_->Exists(name)) return std::nullopt;
    // Installed but the supervisor is not running: nothing of it can run.
    platform::service::ServiceState state = platform::service::ServiceState::kStopped;
    if (!manager_->QueryState(name, state)) return kServiceStopped;
    // The number is passed on unchanged, so the platform's state values have to match
    // HostServiceState.
    return static_cast<int>(state);
  }
  platform::Result SendStop(const std::string& name) override {
    if (auto r = Connect(); !r) return r;
    return manager_->Stop(name);
  }
  platform::Result Start(const std::string& name) override {
    if (auto r = Connect(); !r) return r;
    return manager_->Start(name);
  }
  platform::Result Delete(const std::string& name) override {
    if (auto r = Connect(); !r) return r;
    return manager_->Uninstall(name);
  }

 private:
  std::unique_ptr<platform::service::ServiceManager> manager_;
};

}  // namespace

std::unique_ptr<HostServices> MakeHostServices() { return std::make_unique<MachineServices>(); }

void StopServiceWhilePending(HostServices& services, const std::string& name, const StopPolicy& policy) {
  if (!services.QueryState(name)) return;
  for (int tries = 0; tries < policy.maxTries; ++tries) {
    services.SendStop(name);
    const std::optional<int> state = services.QueryState(name);
    // Any state other than stop pending ends the loop, running included. With the default policy a
    // stop that stays pending costs 60 pauses of 500 ms, about 30 seconds.
    if (!state || *state != kServiceStopPending) return;
    std::this_thread::sleep_for(policy.pause);
  }
}

void StartServiceUnlessRunning(HostServices& services, const std::string& name) {
  const std::optional<int> state = services.QueryState(name);
  // Without a state the start is still attempted, and its result is dropped.
  if (state && *state == kServiceRunning) return;
  services.Start(name);
}
