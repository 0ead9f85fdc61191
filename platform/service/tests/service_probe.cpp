// A service for the tests: runs through the dispatcher under whatever service
// name it was started as and records what reaches it in "probe.log" in its
// current folder.
//  - "refuse-stop" in the folder: stops from the control pipe are refused.
//  - "spawn-child" in the folder: the entry starts a long sleep and writes
//    its id to "grandchild.pid" (left running, for the group clean-up).
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/service/ChildProcess.h"
#include "platform/service/ServiceDispatcher.h"

using platform::service::ControlSource;
using platform::service::ServiceState;

namespace {

void Log(const std::string& line) {
  std::ofstream out("probe.log", std::ios::app);
  out << line << "\n";
}

bool Exists(const char* file) { return ::access(file, F_OK) == 0; }

}  // namespace

int main() {
  const char* name = std::getenv(platform::service::kServiceNameEnv);
  if (name == nullptr) return 3;
  platform::service::ServiceDispatcher dispatcher;
  auto handler = [&dispatcher](uint32_t control, ControlSource source) {
    Log("control " + std::to_string(control) + (source == ControlSource::kSystem ? " system" : " manager"));
    switch (control) {
      case platform::service::kControlStop:
      case platform::service::kControlShutdown:
        if (source == ControlSource::kManager && Exists("refuse-stop")) return;
        dispatcher.SetState(ServiceState::kStopped);
        return;
      case platform::service::kControlPause: dispatcher.SetState(ServiceState::kPaused); return;
      case platform::service::kControlContinue: dispatcher.SetState(ServiceState::kRunning); return;
      default: return;
    }
  };
  auto entry = [] {
    const char* args = std::getenv(platform::service::kServiceArgsEnv);
    Log(std::string("entry args=") + (args ? args : "(none)"));
    if (Exists("spawn-child")) {
      platform::service::ChildProcess child;
      platform::service::SpawnOptions o;
      o.program = "/bin/sleep";
      o.arguments = {"1000"};
      if (platform::service::ChildProcess::Spawn(o, child)) {
        std::ofstream("grandchild.pid") << child.Pid();
        child.Release();
      }
    }
  };
  platform::Result r = dispatcher.Run(name, handler, entry);
  Log(r ? "ended" : "not run: " + r.error());
  return r ? 0 : 2;
}
