/*
 * Drives one service on this or another machine through IRemoteHost, keeping the steps and error
 * numbers of the Windows service manager. The order is SetService, OpenManager, OpenServiceHandle,
 * then QueryStatus or SendControl; a step whose predecessor did not succeed reports error 6, an
 * invalid handle. No real handles exist: two flags record what has been opened, and the service is
 * addressed by name in each request. Failures pass through Fail, which keeps the number, the
 * system's text and a combined text for display, while a request that makes no sense in the
 * current state goes through Refuse.
 */
#include "remoteadmin/WinServiceControl.h"

#include "remoteadmin/RemoteHost.h"

namespace {

using platform::service::ServiceState;

constexpr uint32_t kErrInvalidServiceControl = 1052;
constexpr uint32_t kErrServiceDoesNotExist = 1060;
constexpr uint32_t kErrServiceMarkedForDelete = 1072;
constexpr uint32_t kErrInvalidName = 123;

// Gives nullptr for a number it does not list. The code below that passes the result straight on
// uses only 6 and 1052, which are listed; a new direct use needs a listed number too.
const char* MessageOf(uint32_t code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 6: return "The handle is invalid.";
    case 53: return "The network path was not found.";
    case 87: return "The parameter is incorrect.";
    case 123: return "The filename, directory name, or volume label syntax is incorrect.";
    case 1051: return "A stop control has been sent to a service that other running services are dependent on.";
    case 1052: return "The requested control is not valid for this service.";
    case 1053: return "The service did not respond to the start or control request in a timely fashion.";
    case 1056: return "An instance of the service is already running.";
    case 1058:
      return "The service cannot be started, either because it is disabled or because it has no enabled devices "
             "associated with it.";
    case 1060: return "The specified service does not exist as an installed service.";
    case 1061: return "The service cannot accept control messages at this time.";
    case 1062: return "The service has not been started.";
    case 1069: return "The service did not start due to a logon failure.";
    case 1072: return "The specified service has been marked for deletion.";
    case 1073: return "The specified service already exists.";
    case 1311: return "There are currently no logon servers available to service the logon request.";
    case 1326: return "Logon failure: unknown user name or bad password.";
    case 1327:
      return "Logon failure: user account restriction. Possible reasons are blank passwords not allowed, logon hour "
             "restrictions, or a policy restriction has been enforced.";
    case 1330: return "Logon failure: the specified account password has expired.";
    case 1355: return "The specified domain either does not exist or could not be contacted.";
    case 1396: return "Logon Failure: The target account name is incorrect.";
    case 1460: return "This operation returned because the timeout period expired.";
    case 1722: return "The RPC server is unavailable.";
    default: return nullptr;
  }
}

// Whether a failed status query still shows a working service manager: it
// answered, about a service it does not have.
bool ManagerAnswered(const platform::Result& r) {
  const auto code = static_cast<uint32_t>(r.code());
  // These three codes concern the service or its name, not the host. OpenManager therefore
  // succeeds on them, and OpenServiceHandle, which repeats the query, reports them as a failure of
  // the service.
  return r.ok() || code == kErrServiceDoesNotExist || code == kErrServiceMarkedForDelete || code == kErrInvalidName;
}

// "\\FS01" gives "FS01"; a text of backslashes alone gives an empty string, which OpenManager
// takes as this machine.
std::string WithoutBackslashes(const std::string& machine) {
  size_t start = 0;
  while (start < machine.size() && machine[start] == '\\') ++start;
  return machine.substr(start);
}

}  // namespace

std::string SystemErrorText(uint32_t code) {
  const char* text = MessageOf(code);
  // Fail compares against this exact text to tell that a number is unknown, so the two must change
  // together.
  if (text == nullptr) return "???";
  std::string out = text;
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
  // Line ends at the close of the text are already gone, so this leaves no trailing blank; each
  // inner one becomes a single space.
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.replace(at, 2, " ");
  return out;
}

CWinServiceControl::CWinServiceControl()
    : m_opener([](const std::string& host) { return OpenRemoteHost(host); }) {}

CWinServiceControl::CWinServiceControl(HostOpener opener) : m_opener(std::move(opener)) {}

CWinServiceControl::~CWinServiceControl() = default;

void CWinServiceControl::SetService(const std::string& machine, const std::string& service, uint32_t desiredAccess) {
  // Only stores the target and contacts nothing. Call it before OpenManager: a manager that is
  // already open stays on its earlier host, while the new service name applies to the next request
  // at once.
  m_machine = machine;
  m_service = service;
  m_desiredAccess = desiredAccess;
}

// Builds on m_message, so a caller with a sentence of its own sets that first; otherwise the
// previous message is used again.
void CWinServiceControl::Fail(uint32_t code, const std::string& layerText) {
  m_lastError = code;
  m_systemText = SystemErrorText(code);
  // A failure the layer could not number still has its own text.
  if ((code == 0 || m_systemText == "???") && !layerText.empty()) m_systemText = layerText;
  // For a missing service this reads "Service X is unavailable on local machine.", then on a new
  // line "System Error: 1060 (The specified service does not exist as an installed service.)."
  m_resultText = m_message + "\r\nSystem Error: " + std::to_string(code) + " (" + m_systemText + ").";
}

bool CWinServiceControl::Refuse(const std::string& message) {
  // No system call failed, so m_lastError and m_systemText keep their earlier values and the
  // result text carries no error number.
  m_message = message;
  m_resultText = message;
  return false;
}

bool CWinServiceControl::OpenManager() {
  const std::string host = WithoutBackslashes(m_machine);
  // The opener gets the bare host name, while the messages below show the machine as the caller
  // wrote it.
  m_manager = m_opener(host.empty() ? "localhost" : host);
  // The manager of another host counts as open once it answers about the
  // service (whether or not it has it).
  ServiceState state = ServiceState::kStopped;
  // The state is thrown away; the query serves only to find out whether the host answers.
  const platform::Result r = m_manager->QueryServiceState(m_service, state);
  if (!ManagerAnswered(r)) {
    m_manager.reset();
    m_message = m_machine.empty() ? "Service Manager is unavailable on local machine."
                                  : "Service Manager is unavailable on machine " + m_machine + ".";
    // r holds its own code and text, so it can still be read after the manager has been released.
    Fail(static_cast<uint32_t>(r.code()), r.error());
    return false;
  }
  m_managerOpen = true;
  return true;
}

bool CWinServiceControl::OpenServiceHandle() {
  // Starts out as the invalid-handle failure, which stands when the manager was not opened;
  // otherwise the query replaces it.
  platform::Result r = platform::Result::Fail(MessageOf(6), 6);
  ServiceState state = ServiceState::kStopped;
  if (m_managerOpen) r = m_manager->QueryServiceState(m_service, state);
  if (!r) {
    m_message = m_machine.empty() ? "Service " + m_service + " is unavailable on local machine."
                                  : "Service " + m_service + " is unavailable on machine " + m_machine + ".";
    Fail(static_cast<uint32_t>(r.code()), r.error());
    return false;
  }
  // Keeps the state just read, so that SendControl has one to decide by even if its own status
  // read fails.
  m_statusState = static_cast<uint32_t>(state);
  m_serviceOpen = true;
  return true;
}

bool CWinServiceControl::QueryStatus(ServiceState& state) {
  if (!m_serviceOpen) {
    // An unopened service is reported without touching m_manager, which may be empty at this
    // point.
    Fail(6, "");
    return false;
  }
  const platform::Result r = m_manager->QueryServiceState(m_service, state);
  if (!r) {
    Fail(static_cast<uint32_t>(r.code()), r.error());
    return false;
  }
  // Updated only on success, so a failed query leaves the last known state in place.
  m_statusState = static_cast<uint32_t>(state);
  return true;
}

bool CWinServiceControl::SendControl(uint32_t control) {
  using platform::service::kControlContinue;
  using platform::service::kControlInterrogate;
  using platform::service::kControlStop;
  // The status read is not checked: without it the state stays as it was
  // and the control below fails with its own error.
  ServiceState read = ServiceState::kStopped;
  if (m_serviceOpen && m_manager->QueryServiceState(m_service, read)) m_statusState = static_cast<uint32_t>(read);
  // Remembers the state from before the control; the decisions below go by it and not by
  // m_statusState, which the branches may change.
  m_lastState = m_statusState;
  const uint32_t stopped = static_cast<uint32_t>(ServiceState::kStopped);
  const uint32_t running = static_cast<uint32_t>(ServiceState::kRunning);

  platform::Result r;
  // Both refusals come before the check for an open service, so they can also rest on a state
  // remembered from earlier.
  if (m_lastState == stopped && control == kControlStop) return Refuse("Service is already stopped.");
  if (m_lastState == running && control == kControlContinue) return Refuse("Service is already started.");
  if (!m_serviceOpen) {
    r = platform::Result::Fail(MessageOf(6), 6);
  } else if (m_lastState == stopped) {
    // A stop was refused above, so what arrives here for a stopped service is another control, and
    // it starts the service. This is how continue doubles as start.
    r = m_manager->StartService(m_service);
  } else if (control == kControlStop) {
    // The layer fills in the state the service reached, which may still be stop pending when the
    // call returns.
    ServiceState reported = ServiceState::kStopPending;
    r = m_manager->StopService(m_service, reported);
    m_statusState = static_cast<uint32_t>(reported);
  } else if (control == kControlInterrogate) {
    // Interrogating asks the service for its state, which the status read
    // above already did.
    r = m_manager->QueryServiceState(m_service, read);
    if (r) m_statusState = static_cast<uint32_t>(read);
  } else {
    // Pause ends here, and so does continue for a service that is neither stopped nor running:
    // both fail with 1052.
    r = platform::Result::Fail(MessageOf(kErrInvalidServiceControl), kErrInvalidServiceControl);
  }
  // After a start m_statusState still holds the stopped state read above; QueryStatus fetches the
  // new one.
  if (r) return true;
  Fail(static_cast<uint32_t>(r.code()), r.error());
  return false;
}
