// CAgentManagement: the agent services on the host, through its service
// manager, and the state queries built on them.
#include <string>

#include "platform/paths/Paths.h"
#include "platform/service/ServiceTypes.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentManagement.h"

namespace {

using platform::service::ServiceConfig;
using platform::service::ServiceState;
using platform::service::StartType;

// Creates, starts, stops, deletes and queries the agent services through Host() and turns the
// outcomes into probe states. The state queries go through QueryState, which keeps the error code
// in lastServiceError_, while SetFailure brings the failure's text into m_resultText. Callers read
// both after a call, so the order of calls matters: a later query replaces the code and a later
// failure the text. Filer state combines the service with a flag file per filer, Windows state the
// agent service with its driver.
constexpr int kErrorServiceDoesNotExist = 1060;
constexpr int kErrorServiceExists = 1073;
constexpr const char* kMarkedForDeletion = "The specified service has been marked for deletion.";
constexpr const char* kRebootAddition = " Please reboot the system.";
constexpr const char* kServiceDescription = "Auditing File System Events.";

int StateNumber(ServiceState state) { return static_cast<int>(state); }

// A creation failure's text, with the reboot advice for a service that
// waits for its deletion.
std::string WithRebootAdvice(std::string text) {
  // The addition begins with a space, so "...marked for deletion." becomes "...marked for
  // deletion. Please reboot the system." The marker text remains in the result, so a second pass
  // over the same text would add the advice twice.
  if (text.find(kMarkedForDeletion) != std::string::npos) text += kRebootAddition;
  return platform::text::TrimWhite(text);
}

}  // namespace

// The state is 0 after a failure, and a success resets lastServiceError_ to 0. UninstallFiler and
// UninstallWindows compare that member with 1060 to tell a missing service from other failures.
// Failed stops and deletes do not store their own code there.
platform::Result CAgentManagement::QueryState(const std::string& service, int& state) {
  ServiceState s = ServiceState::kStopped;
  const platform::Result r = Host().QueryServiceState(service, s);
  if (r) {
    state = StateNumber(s);
    lastServiceError_ = 0;
  } else {
    state = 0;
    lastServiceError_ = r.code();
  }
  return r;
}

std::string CAgentManagement::GetShareLocalPath(const std::string& share) {
  // The administrative share is the host's system root; no other share
  // holds agent files.
  if (!platform::text::EqualsNoCaseAscii(share, "ADMIN$")) {
    m_resultText = FormatSystemError(67);
    return std::string();
  }
  return Host().SystemRootPath();
}

bool CAgentManagement::CreateWindowsAgentService() {
  ServiceConfig config;
  config.name = kWindowsAgentService;
  config.displayName = "Varnel Zyr Agent Service";
  config.description = kServiceDescription;
  // The program is expected in QvrAgent under the host's system root, so the files have to be
  // copied there before the service is started.
  config.programPath =
      platform::paths::Join(GetShareLocalPath("ADMIN$"), std::string("QvrAgent/") + kWindowsAgentProgram);
  config.startType = StartType::kAutomatic;
  const platform::Result r = Host().CreateService(config);
  if (r || r.code() == kErrorServiceExists) return true;  // an existing service is left as it is
  SetFailure(r);
  m_resultText = WithRebootAdvice(m_resultText);
  return false;
}

bool CAgentManagement::CreateFilerAgentService(const std::string& accountIn, const std::string&) {
  // The service runs as the target account; Linux starts it without a
  // password, so none is passed on or stored.
  const std::string account = m_targetKind == 1 ? accountIn : m_user;
  const size_t backslash = account.find('\\');
  // "CORP\svc" gives "svc". Both "svc" and "CORP\" give an empty text, which rules out the second
  // attempt below.
  const std::string bare = backslash == std::string::npos ? std::string() : account.substr(backslash + 1);

  ServiceConfig config;
  config.name = kFilerAgentService;
  config.displayName = "Varnel Zyr Agent";
  config.description = kServiceDescription;
  config.programPath =
      platform::paths::Join(GetShareLocalPath("ADMIN$"), std::string("QvrAgent/") + kFilerAgentProgram);
  config.startType = StartType::kAutomatic;
  config.account = account;
  platform::Result r = Host().CreateService(config);
  if (!r && r.code() != kErrorServiceExists && !bare.empty()) {
    // The host may know the account only without its domain part. An
    // account without one is not retried: that would be the manager's own.
    config.account = bare;
    r = Host().CreateService(config);
  }
  if (r || r.code() == kErrorServiceExists) return true;
  // After a second attempt r holds that attempt's failure, so the text reported is the one for the
  // bare account name.
  SetFailure(r);
  m_resultText = WithRebootAdvice(m_resultText);
  return false;
}

// Queries before it starts, so a missing service fails with the query's code and a running one
// succeeds without a start request. The remember flag decides only whether m_serviceName changes:
// StartServiceByName sets it, StartRemoteService leaves it alone.
bool CAgentManagement::StartService(const std::string& service, bool remember) {
  if (remember) m_serviceName = service;
  int state = 0;
  const platform::Result query = QueryState(service, state);
  if (!query) {
    SetFailure(query);
    return false;
  }
  if (state == StateNumber(ServiceState::kRunning)) return true;
  const platform::Result started = Host().StartService(service);
  if (started) return true;
  // The query that just succeeded put 0 here, so the start's own code has to be stored by hand.
  lastServiceError_ = started.code();
  SetFailure(started);
  return false;
}

bool CAgentManagement::StartServiceByName(const std::string& service) { return StartService(service, true); }

bool CAgentManagement::StartRemoteService(const std::string& service) { return StartService(service, false); }

bool CAgentManagement::StopRemoteService(const std::string& service) {
  int state = 0;
  const platform::Result query = QueryState(service, state);
  if (!query) {
    SetFailure(query);
    return false;
  }
  ServiceState reported = ServiceState::kRunning;
  const platform::Result stopped = Host().StopService(service, reported);
  if (stopped) return true;
  SetFailure(stopped);
  // A service that is stopped (already, or by now) counts as stopped; the
  // stop's text stays.
  int now = 0;
  // Stopping a service that is already stopped may fail, yet this query then makes the result
  // true. Callers that go on after such a stop have to reset m_resultText themselves if they want
  // no failure text left.
  return QueryState(service, now) && now == StateNumber(ServiceState::kStopped);
}

bool CAgentManagement::StopAndDeleteService(const std::string& service, bool deleteIt) {
  int state = 0;
  const platform::Result query = QueryState(service, state);
  if (!query) {
    SetFailure(query);
    // A service that is gone counts as deleted.
    return query.code() == kErrorServiceDoesNotExist;
  }
  bool result = true;
  if (state != StateNumber(ServiceState::kStopped)) result = StopRemoteService(service);
  // The pause also follows a failed stop and a service that was stopped from the beginning.
  Pause(timings_.afterStop);
  if (deleteIt) {
    const platform::Result deleted = Host().DeleteService(service);
    // With deleteIt set, the outcome of the deletion replaces that of the stop: a failed stop does
    // not prevent the attempt, and a deletion that works gives true.
    result = deleted.ok();
    if (!deleted) SetFailure(deleted);
  }
  return result;
}

// Leaves neither text nor code behind, so UninstallWindows can set its success text before this
// call and keep it.
bool CAgentManagement::DeleteRemoteService(const std::string& service) { return Host().DeleteService(service).ok(); }

// InstallFilerAgent takes a state other than 0 as a service that is present and only then compares
// driver versions.
int CAgentManagement::QueryRemoteServiceState(const std::string& service) {
  int state = 0;
  const platform::Result r = QueryState(service, state);
  // A refused or unreachable manager leaves its text; a missing service
  // is simply state 0.
  if (!r && r.code() != kErrorServiceDoesNotExist) SetFailure(r);
  return state;
}

// The agent service is judged first and the driver only when the agent runs. A stopped agent gives
// kProbeStopped whatever the driver does. With a running agent, a running driver gives
// kProbeAuditing, a stopped one kProbeStopped and any other driver state kProbeAgentServiceOnly.
// m_serviceName ends up naming the service that was asked last.
int CAgentManagement::QueryWindowsAgentState() {
  m_serviceName = kWindowsAgentService;
  int state = 0;
  const platform::Result agent = QueryState(kWindowsAgentService, state);
  if (!agent) {
    SetFailure(agent);
    return kProbeNoAgent;
  }
  if (state == StateNumber(ServiceState::kStopped)) return kProbeStopped;
  if (state != StateNumber(ServiceState::kRunning)) return kProbeNoAgent;
  m_serviceName = kDriverService;
  Pause(timings_.driverSettle);
  int driver = 0;
  const platform::Result r = QueryState(kDriverService, driver);
  if (!r) {
    SetFailure(r);
    m_resultText = WithRebootAdvice(m_resultText);
    return kProbeNoAgent;
  }
  if (driver == StateNumber(ServiceState::kRunning)) return kProbeAuditing;
  if (driver == StateNumber(ServiceState::kStopped)) return kProbeStopped;
  return kProbeAgentServiceOnly;
}

// Returns 1 for a registered driver, 2 for a disabled one, which is reported as waiting for its
// deletion, and 0 when the configuration could not be read. Only with 0 can missing be true, and
// it separates an absent driver from a refused query. lastServiceError_ is not touched.
int CAgentManagement::CheckDriverService(bool& missing) {
  missing = false;
  ServiceConfig config;
  const platform::Result r = Host().QueryServiceConfig(kDriverService, config);
  if (!r) {
    missing = r.code() == kErrorServiceDoesNotExist;
    SetFailure(r);
    if (!missing) m_resultText = WithRebootAdvice(m_resultText);
    return 0;
  }
  if (config.startType == StartType::kDisabled) {
    m_resultText = std::string(kMarkedForDeletion) + kRebootAddition;
    return 2;
  }
  return 1;
}

int CAgentManagement::QueryFilerAgentState(const std::string& filer) {
  m_serviceName = kFilerAgentService;
  if (!IsFilerReachable(m_filerName)) {
    m_resultText = AccessText(false);
    return kProbeUnavailable;
  }
  int state = 0;
  platform::Result r = QueryState(kFilerAgentService, state);
  if (!r && r.code() != kErrorServiceDoesNotExist) {
    // The manager itself refused: once more after a moment.
    Pause(timings_.managerRetry);
    r = QueryState(kFilerAgentService, state);
  }
  if (!r) {
    SetFailure(r);
    return kProbeNoAgent;
  }
  const std::string flag = FilerFolderName(filer) + ".net";
  // One service can serve several filers, so a running service says nothing about this one; its
  // flag file decides. The value 1 means auditing, 0 and 10 mean stopped, and an unreadable or
  // other value counts as no agent.
  if (state == StateNumber(ServiceState::kRunning)) {
    const std::optional<int32_t> value = Host().ReadAgentInt32(flag);
    if (!value) return kProbeNoAgent;
    if (*value == 1) return kProbeAuditing;
    if (*value == 0 || *value == 10) return kProbeStopped;
    return kProbeNoAgent;
  }
  // While the service is not running, the flag's presence is enough and its value is not read:
  // even a 1 gives kProbeStopped.
  return Host().AgentPathExists(flag) ? kProbeStopped : kProbeNoAgent;
}
