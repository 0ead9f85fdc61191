/*
 * Controls the central server's service and other local services for the console, and holds two
 * text helpers for error messages and IP addresses. The running check, start and stop of the
 * central server go through CWinServiceControl, opened afresh for each call. Work on a service
 * given by name, and the creation of the central server's service, go through a HostServices
 * object built per call. No state is kept between calls, so each function reads the service's
 * state anew.
 */
#include "settingsconsole/shell/ServerService.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/paths/Paths.h"
#include "platform/service/Account.h"
#include "platform/service/ServiceTypes.h"
#include "remoteadmin/HostControl/HostOps.h"
#include "remoteadmin/WinServiceControl.h"

namespace {

using platform::service::ServiceState;
namespace svc = platform::service;

// Generic read and execute, as the console asks for the central server.
constexpr uint32_t kQueryAccess = 0xA0000000;
constexpr int kErrGenFailure = 31;
constexpr int kErrInvalidServiceAccount = 1057;

// 0 is kept for success: a failed result that carries no code of its own is reported as 31.
uint32_t CodeOf(const platform::Result& r) {
  if (r.ok()) return 0;
  return static_cast<uint32_t>(r.code() != 0 ? r.code() : kErrGenFailure);
}

// Only the stop limit reaches the manager. The start timings are applied by StartServiceAndWait
// itself.
hostcontrol::HostServices LocalServices(const ServiceWaitTimings& timings = {}) {
  svc::ManagerTimings managerTimings;
  managerTimings.stopLimit = timings.stopLimit;
  return hostcontrol::HostServices(managerTimings);
}

// The server's service through the console's wrapper, opened as far as it
// goes; false when the service cannot be reached.
bool OpenServerService(CWinServiceControl& control) {
  control.SetService("", kServerServiceName, kQueryAccess);
  return control.OpenManager() && control.OpenServiceHandle();
}

// Text of blanks alone gives an empty string. For "  ab " the first kept index is 2 and the last
// is 3, so two characters are copied.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "DOMAIN\user" or ".\user" into its parts.
void SplitAccount(const std::string& account, std::string& user, std::string& domain) {
  // Splits at the first backslash: "CORP\ann" gives domain "CORP" and user "ann". Without one, the
  // domain is cleared so that no earlier value stays in it.
  const size_t slash = account.find('\\');
  if (slash == std::string::npos) {
    user = account;
    domain.clear();
  } else {
    domain = account.substr(0, slash);
    user = account.substr(slash + 1);
  }
}

}  // namespace

// Answers false only when the state was read and is stopped. A service that cannot be reached or
// queried counts as running, and so does one that is still starting or stopping.
bool IsServerServiceRunning() {
  CWinServiceControl control;
  if (!OpenServerService(control)) return true;
  ServiceState state = ServiceState::kStopped;
  if (!control.QueryStatus(state)) return true;
  return state != ServiceState::kStopped;
}

// False means that the start request itself failed. True also covers a service that cannot be
// reached or is not stopped, where no request is sent.
bool StartServerService() {
  CWinServiceControl control;
  if (!OpenServerService(control)) return true;
  ServiceState state = ServiceState::kStopped;
  if (!control.QueryStatus(state) || state != ServiceState::kStopped) return true;
  // Continue on a stopped service is the wrapper's start request.
  return control.SendControl(svc::kControlContinue);
}

// Unlike the start, an unreachable service is a failure here. True means the stop request was
// accepted; the end of the service is not awaited.
bool StopServerService() {
  CWinServiceControl control;
  if (!OpenServerService(control)) return false;
  return control.SendControl(svc::kControlStop);
}

// The warning callback may be empty; the caller then learns of the failure from the result alone.
bool StartServiceWithWarning(const std::string& serviceName,
                             const std::function<void(const std::string& text, const std::string& caption)>& warn) {
  hostcontrol::HostServices services = LocalServices();
  if (services.Start(serviceName)) return true;
  if (warn) warn(kStartServiceWarning, kStartServiceWarningCaption);
  return false;
}

// Gives 0 once the start was accepted and the state could be read, even if the service is still
// pending when the wait ends. A caller that must know it runs has to query the state again.
uint32_t StartServiceAndWait(const std::string& serviceName, const ServiceWaitTimings& timings) {
  hostcontrol::HostServices services = LocalServices(timings);
  if (platform::Result r = services.Start(serviceName); !r) return CodeOf(r);
  ServiceState state = ServiceState::kStopped;
  if (platform::Result r = services.QueryState(serviceName, state); !r) return CodeOf(r);
  // The managers report no check points: a pending start counts as making
  // no progress, so it is given up after the wait hint.
  const auto start = std::chrono::steady_clock::now();
  // A wait hint of 30 seconds gives a sleep of 3 seconds, then held between the two poll limits.
  // The minimum must not exceed the maximum, or std::clamp is undefined.
  const auto sleep = std::clamp(timings.startWaitHint / 10, timings.startPollMin, timings.startPollMax);
  while (state == ServiceState::kStartPending) {
    std::this_thread::sleep_for(sleep);
    if (!services.QueryState(serviceName, state)) break;
    // Checked after the sleep and the query, so the whole wait can run over the hint by about one
    // poll.
    if (std::chrono::steady_clock::now() - start > timings.startWaitHint) break;
  }
  return 0;
}

uint32_t StopServiceAndWait(const std::string& serviceName, const ServiceWaitTimings& timings) {
  hostcontrol::HostServices services = LocalServices(timings);
  ServiceState state = ServiceState::kStopped;
  if (platform::Result r = services.QueryState(serviceName, state); !r) return CodeOf(r);
  if (state == ServiceState::kStopped) return 0;
  // The manager's stop waits for the program to end, at most the stop limit.
  platform::Result stopped = services.Stop(serviceName, state);
  // The service may end by itself between the query above and the stop; the goal is reached, so
  // this counts as success.
  if (!stopped && stopped.code() == hostcontrol::kErrNotActive) return 0;
  return CodeOf(stopped);
}

// Reads the present configuration and changes only the account in it, so the other settings are
// written back as they were. An empty account stores an empty account name. The password is not
// used.
uint32_t SetServiceLogOnAccount(const std::string& serviceName, const std::string& account,
                                const std::string& /*password*/) {
  hostcontrol::HostServices services = LocalServices();
  svc::ServiceConfig config;
  if (platform::Result r = services.QueryConfig(serviceName, config); !r) return CodeOf(r);
  std::string linuxName;
  if (!account.empty()) {
    std::string user;
    std::string domain;
    SplitAccount(account, user, domain);
    // A dot stands for the local machine, so ".\ann" is resolved as user "ann" without a domain.
    if (domain == ".") domain.clear();
    if (!svc::ResolveAccount(user, domain, linuxName)) return kErrInvalidServiceAccount;
  }
  config.account = linuxName;
  return CodeOf(services.ChangeConfig(config));
}

// Code 0 leaves the system's text without a prefix. Code 1072 with no known text gives "Error:
// 1072 " plus the system's text; if that is empty, the trim at the end removes the trailing blank.
std::string ServiceCreationErrorText(int code, const std::string& systemText) {
  std::string text = systemText;
  if (code != 0) {
    const std::string known = SystemErrorText(static_cast<uint32_t>(code));
    text = "Error: " + std::to_string(code) + " " + (known != "???" ? known : systemText);
  }
  if (text.find("The specified service has been marked for deletion.") != std::string::npos) {
    text += " Please reboot the system.";
  }
  return Trimmed(text);
}

// Searches within the text instead of comparing all of it, because ServiceCreationErrorText may
// put "Error: " and a number in front.
bool IsServiceAccessDenied(const std::string& error) {
  return error.find(kServiceAccessDeniedText) != std::string::npos;
}

// True when the service was created or already existed; `error` is written only on false.
bool CreateServerService(std::string& error) {
  svc::ServiceConfig config;
  config.name = kServerServiceName;
  config.displayName = kServerServiceDisplayName;
  config.description = kServerServiceDescription;
  config.programPath = platform::paths::Join(platform::paths::ExecutableFolder(), kServerServiceProgram);
  config.startType = svc::StartType::kAutomatic;
  hostcontrol::HostServices services = LocalServices();
  const platform::Result created = services.Create(config);
  if (created) {
    // Not started (no supervisor yet, a missing program): the console still
    // opens, and its service state shows it stopped.
    services.Start(kServerServiceName);
    return true;
  }
  // An existing service is left as it is: its configuration is not updated and it is not started.
  if (created.code() == hostcontrol::kErrServiceExists) return true;
  error = ServiceCreationErrorText(created.code(), created.error());
  return false;
}

std::string NormalizeIpAddress(const std::string& address) {
  const size_t first = address.find('.');
  const size_t second = first == std::string::npos ? std::string::npos : address.find('.', first + 1);
  const size_t last = address.rfind('.');
  std::string parts[4];
  if (first == std::string::npos) {
    parts[0] = address;
  } else {
    parts[0] = address.substr(0, first);
    if (second == std::string::npos) {
      parts[1] = address.substr(first + 1);
    } else {
      parts[1] = address.substr(first + 1, second - first - 1);
      if (last > second) parts[2] = address.substr(second + 1, last - second - 1);
      parts[3] = address.substr(last + 1);
    }
  }
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += '.';
    out += std::to_string(std::atoi(parts[i].c_str()));
  }
  return out;
}
