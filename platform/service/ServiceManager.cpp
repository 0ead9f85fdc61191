/*
 * Chooses between the systemd and the supervisor implementation, from the environment or the
 * running system, and hands the caller ownership of the manager it creates.
 */
#include "platform/service/ServiceManager.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "platform/service/SupervisorManager.h"
#include "platform/service/SystemdManager.h"

namespace platform::service {

ManagerKind DefaultManagerKind() {
  if (const char* forced = std::getenv(kManagerEnv); forced != nullptr && *forced != '\0') {
    const std::string kind = forced;
    // Matched exactly, case included; any other value falls through to detection.
    if (kind == "systemd") return ManagerKind::kSystemd;
    if (kind == "supervisor") return ManagerKind::kSupervisor;
  }
  // What sd_booted() looks at: systemd is the init system.
  struct stat st;
  // lstat does not follow links, so a symbolic link at this path does not count as systemd.
  if (::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode)) return ManagerKind::kSystemd;
  return ManagerKind::kSupervisor;
}

std::unique_ptr<ServiceManager> OpenServiceManager(const ManagerTimings& timings) {
  return OpenServiceManager(DefaultManagerKind(), timings);
}

std::unique_ptr<ServiceManager> OpenServiceManager(ManagerKind kind, const ManagerTimings& timings) {
  if (kind == ManagerKind::kSystemd) return std::make_unique<SystemdManager>(timings);
  return std::make_unique<SupervisorManager>(timings);
}

}  // namespace platform::service
