#pragma once
// The vocabulary shared by both service managers, the supervisor and the
// service hosts: states and control codes numbered as the service control
// manager numbers them, a service's configuration, and the names derived from
// a service name.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform::service {

enum class ServiceState : uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kPaused = 7,
};

enum class StartType : uint32_t {
  kAutomatic = 2,  // started when the manager starts (boot, or the supervisor's start)
  kDemand = 3,
  kDisabled = 4,
};

// Control codes. User controls are 128 to 255.
inline constexpr uint32_t kControlStop = 1;
inline constexpr uint32_t kControlPause = 2;
inline constexpr uint32_t kControlContinue = 3;
inline constexpr uint32_t kControlInterrogate = 4;
inline constexpr uint32_t kControlShutdown = 5;
inline constexpr uint32_t kFirstUserControl = 128;
inline constexpr uint32_t kLastUserControl = 255;

struct ServiceConfig {
  std::string name;  // see ValidateServiceName; compared without ASCII case
  std::string displayName;
  std::string description;
  std::string programPath;  // absolute path of the program
  std::vector<std::string> arguments;  // argv[1..] of every start
  StartType startType = StartType::kDemand;
  // Empty: the manager's own account. Otherwise a Linux user name (see
  // ResolveAccount); no password is ever part of a configuration.
  std::string account;
};

// Names are 1 to 80 characters of A-Z, a-z, 0-9, '_', '-' and '.', not
// starting with '.', so that they can name files, sockets and units as they
// are.
platform::Result ValidateServiceName(const std::string& name);

// Lower-case (ASCII) form under which a name is stored and compared.
std::string NormalizedServiceName(const std::string& name);

// The pipe on which a running service takes its controls (platform/pipe
// name, under the run folder): "svc-" and the normalized name.
std::string ControlPipeName(const std::string& serviceName);

// Both managers start a service's program with this variable holding the
// service name; a program started otherwise is not running as that service.
inline constexpr const char* kServiceNameEnv = "VARNEL_SERVICE_NAME";
// Start arguments reach the service in this variable (supervisor only),
// separated by the unit separator 0x1F.
inline constexpr const char* kServiceArgsEnv = "VARNEL_SERVICE_ARGS";
// "supervisor" or "systemd" forces the manager OpenServiceManager() returns.
inline constexpr const char* kManagerEnv = "VARNEL_SERVICE_MANAGER";

// Windows' texts for the failures callers tell apart.
inline constexpr const char* kErrNoSuchService = "The specified service does not exist as an installed service.";
inline constexpr const char* kErrServiceExists = "The specified service already exists.";
inline constexpr const char* kErrAlreadyRunning = "An instance of the service is already running.";
inline constexpr const char* kErrNotActive = "The service has not been started.";
inline constexpr const char* kErrCannotAccept = "The service cannot accept control messages at this time.";
inline constexpr const char* kErrTimeout = "The service did not respond to the start or control request in a timely fashion.";
inline constexpr const char* kErrLogonFailure = "The service did not start due to a logon failure.";
inline constexpr const char* kErrDisabled = "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it.";
inline constexpr const char* kErrManagerDown = "The service control manager is not running.";
// The caller may not control services (systemd or the supervisor refused it).
inline constexpr const char* kErrAccessDenied = "Access is denied.";

}  // namespace platform::service
