/*
 * Runs services as systemd units through systemctl, with the service table as the record of what
 * is installed. Install adds the table entry and then the unit file, and Uninstall removes them in
 * the same order. Start, Stop and QueryState look the name up in the table before they ask systemd
 * for the unit's state. Stop and QueryState also use the service's control pipe, since systemd
 * knows nothing of a refused stop or a paused service.
 */
#include "platform/service/SystemdManager.h"

#include <thread>

#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/ServiceControl.h"
#include "platform/service/SystemdUnit.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

namespace platform::service {

namespace {

std::string SystemctlPath() {
  for (const char* p : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  // With neither path executable this one is returned anyway, and the failure shows when it is
  // run.
  return "/usr/bin/systemctl";
}

ServiceState FromActiveState(const std::string& active) {
  if (active == "activating") return ServiceState::kStartPending;
  if (active == "deactivating") return ServiceState::kStopPending;
  if (active == "active" || active == "reloading") return ServiceState::kRunning;
  // Everything else, "inactive" and "failed" included, is stopped, so a failed unit can be started
  // again.
  return ServiceState::kStopped;
}

// systemctl's exit code does not tell a refusal apart: without root, a
// failed start or stop of a system unit is taken as systemd's (polkit's) no.
bool RefusedCaller() { return ::geteuid() != 0; }

}  // namespace

SystemdManager::SystemdManager(ManagerTimings timings) : TableServiceManager(timings) {}

// There are two outcomes to check: the Result for the run itself, and exitCode for what systemctl
// made of the request.
platform::Result SystemdManager::Systemctl(const std::vector<std::string>& args, std::string& output, int& exitCode,
                                           std::chrono::milliseconds timeout) {
  SpawnOptions options;
  options.program = SystemctlPath();
  options.arguments = args;
  return RunAndCapture(options, timeout, output, exitCode);
}

platform::Result SystemdManager::ActiveState(const std::string& name, std::string& state) {
  std::string output;
  int code = 0;
  platform::Result r = Systemctl({"show", "--property=ActiveState", "--value", UnitName(name)}, output, code,
                                 std::chrono::seconds(30));
  if (!r) return r;
  if (code != 0) return platform::Result::Fail("systemctl show failed for " + UnitName(name));
  // With --value systemctl prints the bare word and a line end; FromActiveState compares whole
  // strings, so "active" must lose its line end.
  state = platform::text::TrimWhite(output);
  return platform::Result::Ok();
}

platform::Result SystemdManager::Install(const ServiceConfig& config) {
  platform::Result ok = CheckInstallable(config);
  if (!ok) return ok;
  // The table comes first because Add refuses a taken name, which keeps an installed service's
  // unit file from being overwritten.
  platform::Result added = table_.Add(config);
  if (!added) return added;
  const std::string unitPath = std::string(kUnitFolder) + "/" + UnitName(config.name);
  platform::text::ReplaceOptions options;
  options.newFileMode = 0644;
  platform::Result written =
      platform::text::ReplaceFileContents(unitPath, FormatUnitFile(config, platform::paths::SystemRoot()), options);
  if (!written) {
    // Taken back so that a failed install does not leave the name occupied.
    table_.Remove(config.name);
    return written;
  }
  std::string output;
  int code = 0;
  // systemd has to read the new unit file before the unit can be used.
  Systemctl({"daemon-reload"}, output, code, std::chrono::seconds(60));
  if (config.startType == StartType::kAutomatic) {
    platform::Result enabled = Systemctl({"enable", UnitName(config.name)}, output, code, std::chrono::seconds(60));
    if (!enabled || code != 0) return platform::Result::Fail("systemctl enable failed for " + UnitName(config.name));
  }
  return platform::Result::Ok();
}

platform::Result SystemdManager::Uninstall(const std::string& name) {
  // A missing entry or a refused removal ends here, before the unit is touched.
  platform::Result removed = table_.Remove(name);
  if (!removed) return removed;
  std::string output;
  int code = 0;
  // The unit is disabled while its file still exists, then the file goes, and the reload makes
  // systemd notice that.
  Systemctl({"disable", UnitName(name)}, output, code, std::chrono::seconds(60));
  ::unlink((std::string(kUnitFolder) + "/" + UnitName(name)).c_str());
  Systemctl({"daemon-reload"}, output, code, std::chrono::seconds(60));
  return platform::Result::Ok();
}

// The start arguments are not used here; only the supervisor hands them to a service.
platform::Result SystemdManager::Start(const std::string& name, const std::vector<std::string>&) {
  ServiceConfig config;
  platform::Result found = table_.Find(name, config);
  if (!found) return found;
  if (config.startType == StartType::kDisabled) return platform::Result::Fail(kErrDisabled);
  std::string active;
  platform::Result known = ActiveState(name, active);
  if (!known) return known;
  // systemctl start succeeds on a unit that is already active, so this case has to be caught
  // beforehand. A unit that is starting or stopping is refused as well.
  if (FromActiveState(active) != ServiceState::kStopped) return platform::Result::Fail(kErrAlreadyRunning);
  std::string output;
  int code = 0;
  platform::Result r = Systemctl({"start", UnitName(name)}, output, code, timings_.startLimit);
  if (!r) return platform::Result::Fail(kErrTimeout);
  if (code != 0) return platform::Result::Fail(RefusedCaller() ? kErrAccessDenied : "systemctl start failed for " + UnitName(name));
  return platform::Result::Ok();
}

platform::Result SystemdManager::Stop(const std::string& name, ServiceState* state) {
  ServiceState s = ServiceState::kStopped;
  // Each exit goes through this, so the caller's state is set on failures too: kStopped, unless a
  // branch below has changed s.
  auto report = [&](platform::Result r) {
    if (state != nullptr) *state = s;
    return r;
  };
  ServiceConfig config;
  if (platform::Result found = table_.Find(name, config); !found) return report(found);
  std::string active;
  platform::Result known = ActiveState(name, active);
  if (!known) return report(known);
  if (FromActiveState(active) == ServiceState::kStopped) return report(platform::Result::Fail(kErrNotActive));

  ServiceState reported = ServiceState::kRunning;
  // The service is asked first because it may refuse, for which it is left running; systemctl stop
  // would end it regardless.
  platform::Result sent = SendServiceControl(name, kControlStop, timings_.stopLimit, reported);
  if (sent.ok() && reported != ServiceState::kStopped) {
    s = reported;
    return report(platform::Result::Fail(kErrCannotAccept));
  }
  if (sent.ok()) {
    // The host has stopped its children and is ending; systemd sees it go.
    const auto until = std::chrono::steady_clock::now() + timings_.stopLimit;
    // Looks every 200 ms; a failed look counts as "not yet". When the time is up, control falls
    // through to systemctl stop.
    while (std::chrono::steady_clock::now() < until) {
      if (ActiveState(name, active) && FromActiveState(active) == ServiceState::kStopped) return report(platform::Result::Ok());
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::string output;
  int code = 0;
  // Reached when the control failed, as for a program without a pipe, or when the service reported
  // stopped but its unit stayed active too long.
  platform::Result r = Systemctl({"stop", UnitName(name)}, output, code, timings_.stopLimit + std::chrono::seconds(60));
  if (r && code != 0 && RefusedCaller()) return report(platform::Result::Fail(kErrAccessDenied));
  if (!r || code != 0) {
    s = ServiceState::kStopPending;
    return report(platform::Result::Fail(kErrTimeout));
  }
  return report(platform::Result::Ok());
}

platform::Result SystemdManager::QueryState(const std::string& name, ServiceState& state) {
  ServiceConfig config;
  if (platform::Result found = table_.Find(name, config); !found) return found;
  std::string active;
  platform::Result known = ActiveState(name, active);
  if (!known) return known;
  state = FromActiveState(active);
  // Only an active unit is asked for more detail; the other states are taken from systemd as they
  // are.
  if (state != ServiceState::kRunning) return platform::Result::Ok();
  ServiceState reported = ServiceState::kRunning;
  // Without an answer the state stays kRunning. A paused service reports 7 while systemd says
  // "active"; one that reports stopped is shown as stopping, since its unit was still active a
  // moment ago.
  if (SendServiceControl(name, kControlInterrogate, timings_.interrogateLimit, reported)) {
    state = reported == ServiceState::kStopped ? ServiceState::kStopPending : reported;
  }
  return platform::Result::Ok();
}

}  // namespace platform::service
