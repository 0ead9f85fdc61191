#pragma once
// CWinServiceControl: one service on one computer, this one or another (over
// the remote-host layer): open the computer's service manager, open the
// service, then start, stop or control it according to the state it is in.
// It keeps the last error's number and texts for callers that show them.
// The console uses it for the central server's service.
//
// Calling order: SetService, OpenManager, OpenServiceHandle, then any number
// of SendControl or QueryStatus calls. Nothing is shown; failures return
// false with their number in GetLastError() and their texts kept.
//
// The remote-host layer carries start, stop and status of a service; pause,
// continue of a paused service and user controls fail with 1052, and a stop
// returns once the service has ended (the layer's stop waits for it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/service/ServiceTypes.h"

class IRemoteHost;

class CWinServiceControl {
 public:
  using HostOpener = std::function<std::unique_ptr<IRemoteHost>(const std::string& host)>;

  CWinServiceControl();
  explicit CWinServiceControl(HostOpener opener);  // tests
  virtual ~CWinServiceControl();
  CWinServiceControl(const CWinServiceControl&) = delete;
  CWinServiceControl& operator=(const CWinServiceControl&) = delete;

  // machine: empty for this computer (leading backslashes are ignored).
  // desiredAccess is kept; the layer has no access rights to ask for.
  void SetService(const std::string& machine, const std::string& service, uint32_t desiredAccess);
  bool OpenManager();
  bool OpenServiceHandle();  // needs an open manager
  // Stop (1) on a stopped service and continue (3) on a running one are
  // refused; any other code on a stopped service starts it; everything else
  // is sent to the service. True when the start or control call succeeded.
  bool SendControl(uint32_t control);
  // Reads the service's state into `state` (and the kept status); false with
  // the error kept when it cannot be read.
  bool QueryStatus(platform::service::ServiceState& state);
  void SetMessage(const std::string& text) { m_message = text; }

  uint32_t GetLastError() const { return m_lastError; }
  const std::string& GetSystemText() const { return m_systemText; }
  const std::string& GetMessage() const { return m_message; }
  const std::string& GetResultText() const { return m_resultText; }
  const std::string& GetMachine() const { return m_machine; }
  const std::string& GetService() const { return m_service; }
  uint32_t GetDesiredAccess() const { return m_desiredAccess; }
  bool IsManagerOpen() const { return m_managerOpen; }
  bool IsServiceOpen() const { return m_serviceOpen; }
  // The state last read or reported by a control (0 before any).
  uint32_t GetStatusState() const { return m_statusState; }
  // The state the last SendControl read.
  uint32_t GetLastState() const { return m_lastState; }

 private:
  void Fail(uint32_t code, const std::string& fallbackText);
  bool Refuse(const std::string& message);

  HostOpener m_opener;
  uint32_t m_lastError = 0;
  std::string m_systemText;
  std::string m_message;
  std::string m_resultText;
  std::string m_machine;
  std::string m_service;
  uint32_t m_desiredAccess = 0;
  std::unique_ptr<IRemoteHost> m_manager;
  uint32_t m_statusState = 0;
  bool m_managerOpen = false;
  bool m_serviceOpen = false;
  uint32_t m_lastState = 0;
};

// The system's message for a Win32 error number, on one line; "???" for a
// number without one.
std::string SystemErrorText(uint32_t code);
