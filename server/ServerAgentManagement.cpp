/*
 * Starts and stops an agent service on one file server through a remote host object, and keeps a
 * flag file there in step with the outcome. SetTarget must run first, as it fixes the root and the
 * log-on that the other methods use. Both operations pass through Begin, which pings and then logs
 * on, and let their connections go once the work is done. Failures leave their text in
 * m_resultText.
 */
#include "server/ServerAgentManagement.h"

#include <thread>

#include "platform/service/ServiceTypes.h"
#include "platform/text/Text.h"
#include "remoteadmin/TovikADManagement.h"

using platform::service::ServiceState;

CServerAgentManagement::CServerAgentManagement() = default;

CServerAgentManagement::CServerAgentManagement(Timings timings) : timings_(timings) {}

CServerAgentManagement::~CServerAgentManagement() = default;

void CServerAgentManagement::SetTarget(const std::string& hostIn, const std::string& domain, const std::string& user,
                                       const std::string& password) {
  const std::string host = platform::text::TrimWhite(hostIn);
  const bool isAddress = IsIpAddress(host);
  CTovikADManagement directory;
  m_resolved = directory.ResolveHostName(host);
  // A typed address is pinged as it stands; a name is pinged by what it resolved to, so this stays
  // empty when the name did not resolve.
  m_pingAddress = isAddress ? host : m_resolved;
  // The root prefers the resolved address. When the lookup gave no dotted address, it falls back
  // on the trimmed host text, so the root becomes "\\" plus the name.
  m_uncRoot = "\\\\" + (IsIpAddress(m_resolved) ? m_resolved : host);
  m_host = host;
  m_domain = domain;
  m_user = user;
  m_password = password;
  m_resultText.clear();
  m_lastConnectError = 0;
}

IRemoteHost& CServerAgentManagement::Host() {
  // SetTarget and Begin may change m_uncRoot without touching host_. Comparing it with the root
  // used for opening makes the next call open the new host instead of going on with the old one.
  if (!host_ || hostFor_ != m_uncRoot) {
    // The two leading backslashes are cut off. Before SetTarget the root is empty, and the size
    // test keeps substr(2) from throwing.
    host_ = OpenRemoteHost(m_uncRoot.size() > 2 ? m_uncRoot.substr(2) : std::string(), timings_.host);
    hostFor_ = m_uncRoot;
  }
  return *host_;
}

bool CServerAgentManagement::PingHost() {
  if (m_pingAddress.empty()) return false;
  return OpenRemoteHost(m_pingAddress, timings_.host)->Ping();
}

bool CServerAgentManagement::ConnectHost() {
  // "CORP\anna" gives "anna" and "CORP\" gives an empty name. The cut text only decides whether to
  // log on; Connect still gets the whole m_user.
  const size_t backslash = m_user.find('\\');
  const std::string bare = backslash == std::string::npos ? m_user : m_user.substr(backslash + 1);
  if (bare.empty()) return true;  // the server's own account
  platform::Result r = Host().Connect(m_user, m_password);
  if (r) return true;
  m_lastConnectError = 1;
  m_resultText = r.error();
  return false;
}

void CServerAgentManagement::CancelConnections() { Host().CancelConnections(); }

bool CServerAgentManagement::Begin(std::string& resolved) {
  // The success text is set first, and later steps overwrite it only when they have something else
  // to report.
  m_resultText = "The operation completed Successfully.";
  // Handed out before the ping, so the caller has the resolved address even when the host cannot
  // be reached.
  resolved = m_resolved;
  if (!PingHost()) {
    m_resultText = "The file server is unavailable or access denied.";
    return false;
  }
  if (!ConnectHost()) return false;
  if (m_resolved.empty()) {
    CTovikADManagement directory;
    resolved = directory.ResolveHostName(m_uncRoot.substr(2));
    if (IsIpAddress(resolved)) m_uncRoot = "\\\\" + resolved;
  }
  return true;
}

// The outcome of the write is dropped, so unlike the write in StartAuditing it changes neither the
// result nor the text.
void CServerAgentManagement::WriteStatusFlag(int32_t value) { Host().WriteAgentInt32(kStatusFile, value); }

int CServerAgentManagement::StartAuditing(int*, std::string& resolved) {
  if (!Begin(resolved)) return 0;
  int result = EnsureServiceStarted(kAgentService) ? 1 : 0;
  if (result == 1) {
    // The flag is set only after the service has started. If it cannot be written the operation
    // reports 0, although the service itself is running.
    platform::Result written = Host().WriteAgentInt32(kStatusFile, 1);
    if (!written) {
      result = 0;
      m_resultText = written.error().substr(0, 1024);
    }
    std::this_thread::sleep_for(timings_.startPause);
  }
  CancelConnections();
  return result;
}

int CServerAgentManagement::StopAuditing(int*, std::string& resolved) {
  if (!Begin(resolved)) return 0;
  WriteStatusFlag(0);
  int result = StopRemoteService(kAgentService) ? 1 : 0;
  if (result == 1) {
    WriteStatusFlag(0);
  } else {
    // Auditing goes on: the flag must say so.
    WriteStatusFlag(1);
  }
  CancelConnections();
  return result;
}

bool CServerAgentManagement::EnsureServiceStarted(const std::string& serviceName) {
  IRemoteHost& host = Host();
  if (!host.ServiceExists(serviceName)) {
    m_resultText = platform::service::kErrNoSuchService;
    return false;
  }
  ServiceState state = ServiceState::kStopped;
  platform::Result query = host.QueryServiceState(serviceName, state);
  if (!query) {
    m_resultText = query.error();
    return false;
  }
  if (state == ServiceState::kRunning) {
    // A flag that cannot be read counts as 0, so a running service is then restarted as well.
    if (host.ReadAgentInt32(kStatusFile).value_or(0) == 1) {
      m_resultText = "The specified service already running.";
      return true;
    }
    // Running while the flag says auditing is off: restart it. The stop is
    // given up after the stop wait; the start then reports what is wrong.
    ServiceState stopped = ServiceState::kStopped;
    host.StopService(serviceName, stopped);
  }
  platform::Result started = host.StartService(serviceName);
  if (!started) {
    m_resultText = started.error();
    return false;
  }
  return true;
}

bool CServerAgentManagement::StopRemoteService(const std::string& serviceName) {
  IRemoteHost& host = Host();
  if (!host.ServiceExists(serviceName)) {
    m_resultText = platform::service::kErrNoSuchService;
    return false;
  }
  ServiceState state = ServiceState::kStopped;
  platform::Result stopped = host.StopService(serviceName, state);
  if (stopped) return true;
  m_resultText = stopped.error();
  // A service that is stopped already counts as stopped.
  ServiceState now = ServiceState::kRunning;
  // A failed query counts as not stopped, which makes StopAuditing put the flag back to 1.
  return host.QueryServiceState(serviceName, now) && now == ServiceState::kStopped;
}
