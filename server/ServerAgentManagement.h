#pragma once
// CServerAgentManagement: the server's small build of the agent engine, used
// by the agent watch to restart auditing on a file server: stop the agent
// service "AuditAgentSrv", then start it, keeping the agent status flag
// DrvStat.txt of the agent folder (1 while auditing is on) in step.
//
// One object serves one host for one poll, on one thread. The result text
// (GetResultText) is what the agent watch writes to its service log; it never
// holds the password.
#include <chrono>
#include <memory>
#include <string>

#include "remoteadmin/RemoteHost.h"

class CServerAgentManagement {
 public:
  struct Timings {
    // After a start, before the connections are let go: the agent settles.
    std::chrono::milliseconds startPause{4000};
    RemoteHostTimings host;
  };
  static constexpr const char* kAgentService = "AuditAgentSrv";
  static constexpr const char* kStatusFile = "DrvStat.txt";

  CServerAgentManagement();
  explicit CServerAgentManagement(Timings timings);
  virtual ~CServerAgentManagement();
  CServerAgentManagement(const CServerAgentManagement&) = delete;
  CServerAgentManagement& operator=(const CServerAgentManagement&) = delete;

  // host: a name or a dotted address; user "DOMAIN\user" or "user".
  void SetTarget(const std::string& host, const std::string& domain, const std::string& user,
                 const std::string& password);

  // 1 when the agent service was started, or found running with the flag
  // set; 0 otherwise. status is not written.
  int StartAuditing(int* status, std::string& resolved);
  // 1 when the service was stopped; 0 otherwise (the flag is set back to 1).
  int StopAuditing(int* status, std::string& resolved);

  bool EnsureServiceStarted(const std::string& serviceName);
  bool StopRemoteService(const std::string& serviceName);
  bool PingHost();
  // No log-on is made when the user part after the first backslash is empty.
  bool ConnectHost();
  void CancelConnections();

  const std::string& GetResultText() const { return m_resultText; }
  const std::string& GetUncRoot() const { return m_uncRoot; }
  const std::string& GetResolved() const { return m_resolved; }

 private:
  // The common start of both operations; false ends the operation.
  bool Begin(std::string& resolved);
  IRemoteHost& Host();
  void WriteStatusFlag(int32_t value);

  Timings timings_;
  std::unique_ptr<IRemoteHost> host_;  // opened for m_uncRoot on first use
  std::string hostFor_;                // the root host_ was opened for

  std::string m_uncRoot;  // "\\" + address or name
  std::string m_host;
  std::string m_resolved;
  std::string m_domain;
  std::string m_user;
  std::string m_password;
  std::string m_resultText;
  std::string m_pingAddress;
  int m_lastConnectError = 0;
};
