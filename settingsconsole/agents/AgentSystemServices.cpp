/*
 * Creates, starts, stops and deletes services on a remote agent system and finds the local path
 * behind a share. The methods of the class work through one host object that Host() caches for
 * m_strAgentServerUnc, so that member must be set first. Failures are kept in lastError_ and
 * m_strLastError. Some failure codes still yield true, so a true result does not mean that no
 * error was recorded. RunLocalSettingsService combines the steps: create the service, start it,
 * and ask the user when the account seems to lack the logon right.
 */
#include "settingsconsole/agents/AgentSystemServices.h"

#include <thread>

#include "platform/paths/Paths.h"
#include "platform/service/ServiceTypes.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"

namespace {

using platform::service::ServiceConfig;
using platform::service::ServiceState;
using platform::service::StartType;

// These codes are compared with Result::code(). StopLoop also reports 1053 itself when its time
// limit runs out.
constexpr int kServiceRequestTimeout = 1053;
constexpr int kServiceDoesNotExist = 1060;
constexpr int kServiceExists = 1073;
constexpr int kIoPending = 997;
constexpr int kBadNetName = 67;
// This condition is recognised by its text, so CreateLocalSettingsService finds it only while the
// host words it exactly like this.
constexpr const char* kMarkedForDeletion = "The specified service has been marked for deletion.";
constexpr const char* kRebootAddition = " Please reboot the system.";

std::string BareHost(const std::string& unc) {
  size_t i = 0;
  while (i < unc.size() && unc[i] == '\\') ++i;
  return unc.substr(i);
}

}  // namespace

std::string AgentSystemFailureText(const platform::Result& r) {
  // A failure of the host layer without a system code carries its own reason.
  if (r.code() == 0) return platform::text::TrimWhite(r.error());
  // Code 5 with the text "Access is denied." gives "Error: 5 Access is denied."
  return platform::text::TrimWhite("Error: " + std::to_string(r.code()) + " " + r.error());
}

CAgentSystemServices::CAgentSystemServices(AgentSystemServiceTimings timings, HostOpener opener,
                                           LogonRightCheck hasLogonRight)
    : timings_(std::move(timings)), opener_(std::move(opener)), hasLogonRight_(std::move(hasLogonRight)) {
  if (!opener_) opener_ = [](const std::string& host, const RemoteHostTimings& t) { return OpenRemoteHost(host, t); };
  if (!hasLogonRight_) {
    // The default check captures this, so an object using it must not be copied or moved: the copy
    // would go on calling the first object. An account the host accepts counts as holding the
    // right.
    hasLogonRight_ = [this](const std::string&, const std::string& account, const std::string& password) {
      return Host().Connect(account, password).ok();
    };
  }
}

// Opens the host on first use and again when m_strAgentServerUnc names another one. That replaces
// the old object, so a reference returned earlier must not be kept across such a change.
IRemoteHost& CAgentSystemServices::Host() {
  const std::string host = BareHost(m_strAgentServerUnc);
  if (!host_ || hostFor_ != host) {
    host_ = opener_(host, timings_.host);
    hostFor_ = host;
  }
  return *host_;
}

void CAgentSystemServices::SetError(const platform::Result& r) {
  lastError_ = r.code();
  m_strLastError = AgentSystemFailureText(r);
}

bool CAgentSystemServices::StartRemoteService(const std::string& service) {
  ServiceState state = ServiceState::kStopped;
  const platform::Result query = Host().QueryServiceState(service, state);
  if (!query) {
    SetError(query);
    return false;
  }
  // A service that already runs is a success, and lastError_ keeps its earlier value.
  if (state == ServiceState::kRunning) return true;
  const platform::Result started = Host().StartService(service);
  if (started) {
    lastError_ = 0;
    return true;
  }
  SetError(started);
  // A start that timed out counts as started, because the service may still come up. The error
  // stays recorded for the caller.
  return started.code() == kServiceRequestTimeout;
}

// The state is handed back along with the result, since callers accept a failed request when the
// service turns out to be stopped.
platform::Result CAgentSystemServices::StopLoop(const std::string& service, ServiceState& state) {
  // The stop is asked again while the service reports stop-pending, with a
  // pause between requests and a limit, so a service that hangs in its stop
  // cannot hold the page for ever.
  const auto end = std::chrono::steady_clock::now() + timings_.stopLimit;
  for (;;) {
    const platform::Result r = Host().StopService(service, state);
    if (state != ServiceState::kStopPending) return r;
    // Tested after the request, so the service gets at least one stop request even with a limit of
    // zero.
    if (std::chrono::steady_clock::now() >= end) {
      return platform::Result::Fail(platform::service::kErrTimeout, kServiceRequestTimeout);
    }
    std::this_thread::sleep_for(timings_.stopPollPause);
  }
}

bool CAgentSystemServices::StopRemoteService(const std::string& service) {
  ServiceState state = ServiceState::kRunning;
  const platform::Result query = Host().QueryServiceState(service, state);
  if (!query) {
    SetError(query);
    // Code 997 yields true although the state is unknown and the error is recorded.
    return query.code() == kIoPending;
  }
  const platform::Result stopped = StopLoop(service, state);
  if (stopped) return true;
  SetError(stopped);
  // The state is asked once more after a failed stop, because the service may have ended in the
  // meantime.
  ServiceState now = ServiceState::kRunning;
  return Host().QueryServiceState(service, now).ok() && now == ServiceState::kStopped;
}

// With deleteIt false this only stops the service and pauses.
bool CAgentSystemServices::DeleteRemoteService(const std::string& service, bool deleteIt) {
  ServiceState state = ServiceState::kRunning;
  const platform::Result query = Host().QueryServiceState(service, state);
  if (!query) {
    SetError(query);
    // A service that does not exist is already in the wanted state, so 1060 is a success.
    return query.code() == kServiceDoesNotExist || query.code() == kIoPending;
  }
  bool result = true;
  if (state != ServiceState::kStopped) {
    const platform::Result stopped = StopLoop(service, state);
    result = stopped.ok() || state == ServiceState::kStopped;
    if (!stopped) SetError(stopped);
  }
  // The pause also applies when the service was stopped from the start.
  std::this_thread::sleep_for(timings_.afterStop);
  if (deleteIt) {
    const platform::Result deleted = Host().DeleteService(service);
    // The delete's result replaces that of the stop: if the stop timed out but the delete worked,
    // the method returns true.
    result = deleted.ok();
    if (!deleted) SetError(deleted);
  }
  return result;
}

// An empty path means failure. ADMIN$ is answered from the system root without listing the shares;
// other names are matched without regard to ASCII case.
std::string CAgentSystemServices::GetSharePath(const std::string& share) {
  if (platform::text::EqualsNoCaseAscii(share, "ADMIN$")) return Host().SystemRootPath();
  std::vector<HostShare> shares;
  const platform::Result r = Host().EnumShares(shares);
  if (!r) {
    SetError(r);
    return {};
  }
  for (const HostShare& s : shares) {
    if (platform::text::EqualsNoCaseAscii(s.name, share)) return s.path;
  }
  SetError(platform::Result::Fail("The network name cannot be found.", kBadNetName));
  return {};
}

// Tries the account as given and then without its domain: CORP\anna first, anna second.
bool CAgentSystemServices::CreateLocalSettingsService(const std::string& user, const std::string&) {
  const std::string root = GetSharePath("ADMIN$");
  if (root.empty()) return false;
  const size_t slash = user.find('\\');
  const std::string bare = slash == std::string::npos ? std::string() : user.substr(slash + 1);

  // The service runs as the account; Linux starts it without a password, so
  // none is passed on or stored.
  ServiceConfig config;
  config.name = kLocalSettingsService;
  config.displayName = kLocalSettingsDisplayName;
  config.description = kLocalSettingsDescription;
  config.programPath = platform::paths::Join(root, std::string("QvrAgent/") + kNullSessionProgramFile);
  config.startType = StartType::kAutomatic;
  config.account = user;
  platform::Result r = Host().CreateService(config);
  // A service that already exists is kept with the configuration it has; the one built here is not
  // applied to it.
  if (r || r.code() == kServiceExists) return true;
  config.account = bare;
  r = Host().CreateService(config);
  if (r || r.code() == kServiceExists) return true;
  SetError(r);
  if (m_strLastError.find(kMarkedForDeletion) != std::string::npos) m_strLastError += kRebootAddition;
  m_strLastError = platform::text::TrimWhite(m_strLastError);
  return false;
}

// Sets declined to 1 only when the question is answered No or cannot be asked. It is not reset
// here, so the caller must initialise it.
bool CAgentSystemServices::RunLocalSettingsService(
    const std::string& machineUnc, const std::string& user, const std::string& password, int* declined,
    const std::string& caption, const std::function<bool(const std::string& text, const std::string& caption)>& ask) {
  if (!CreateLocalSettingsService(user, password)) return false;
  if (StartRemoteService(kLocalSettingsService)) return true;
  // Only a failed start leads to this check, so the user is not asked when the service comes up at
  // once.
  if (!hasLogonRight_(machineUnc, user, password)) {
    if (!ask || !ask(kLogonRightQuestion, caption)) {
      if (declined != nullptr) *declined = 1;
      return false;
    }
    // Nothing can be granted here: an account the host accepts holds the
    // right already. Try the start once more.
    if (StartRemoteService(kLocalSettingsService)) return true;
  }
  return lastError_ == kServiceRequestTimeout;
}

uint32_t CopyFolderTree(IRemoteHost& host, const std::string& sourceFolder, const std::string& targetFolder) {
  // The result of the shared copy routine is narrowed to 32 bits.
  return static_cast<uint32_t>(CopyFolderToAgentHost(host, sourceFolder, targetFolder));
}
