#pragma once
// The central server's service "AuditServer" on the console's computer, and
// the local service operations of the console: query, start, stop, wait,
// change the account, and make sure the service exists at start-up.
//
// Everything runs on the calling thread and blocks it while it waits (a stop
// up to 30 s); the console calls these from its user-interface thread under
// the wait cursor. The manager is platform/service's (systemd or the
// supervisor, VARNEL_SERVICE_MANAGER forces one).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr const char* kServerServiceName = "AuditServer";
inline constexpr const char* kServerServiceDisplayName = "Varnel Zyr Service";
inline constexpr const char* kServerServiceDescription =
    "Geting events from agents and store them into central data store and perform messaging operation.";
// The service host of the central server, in the console's program folder.
inline constexpr const char* kServerServiceProgram = "ServerService";

inline constexpr const char* kStartServiceWarning = "Please restart VarnelAuditor for File Server service from startup.";
inline constexpr const char* kStartServiceWarningCaption = "VarnelAuditor for File Server services";
// What start-up looks for in CreateServerService's error: the user may not
// create services, so the console does not open.
inline constexpr const char* kServiceAccessDeniedText = "Error: 5 Access is denied.";

struct ServiceWaitTimings {
  // A stop is given up after this long.
  std::chrono::milliseconds stopLimit{30000};
  // Bounds of one sleep while a start is pending (a tenth of the wait hint).
  std::chrono::milliseconds startPollMin{1000};
  std::chrono::milliseconds startPollMax{10000};
  // The wait hint: a start that makes no progress for this long is given up.
  std::chrono::milliseconds startWaitHint{30000};
};

// FALSE only when "AuditServer" reports the stopped state; TRUE otherwise,
// also when the service or the manager cannot be reached.
bool IsServerServiceRunning();
// Starts "AuditServer" when it is stopped. TRUE when it was not stopped or
// the start was accepted.
bool StartServerService();
// TRUE when the stop was accepted; FALSE when already stopped or refused.
bool StopServerService();

// Starts a local service; on any failure calls `warn` with
// kStartServiceWarning and kStartServiceWarningCaption (the caller shows it
// with the warning icon) and returns FALSE.
bool StartServiceWithWarning(const std::string& serviceName,
                             const std::function<void(const std::string& text, const std::string& caption)>& warn);

// Win32-style error code of the failing step, 0 when done.
uint32_t StartServiceAndWait(const std::string& serviceName, const ServiceWaitTimings& timings = {});
uint32_t StopServiceAndWait(const std::string& serviceName, const ServiceWaitTimings& timings = {});
// The Linux account the service runs under: "user", ".\user" or
// "DOMAIN\user" as platform/service resolves it; empty means the manager's
// own account (what LocalSystem was). The password only satisfies the old
// signature: Linux starts a service under any account without one, so it is
// neither checked nor stored. 1057 when the account is unknown.
uint32_t SetServiceLogOnAccount(const std::string& serviceName, const std::string& account,
                                const std::string& password);

// Creates "AuditServer" when it is missing (automatic start, the manager's
// account, <program folder>/ServerService without arguments) and starts it;
// an existing service is kept as it is. FALSE with `error` ("Error: %d %s",
// trimmed) on any other failure: the caller shows it in an OK box, and ends
// the start-up when it contains kServiceAccessDeniedText.
bool CreateServerService(std::string& error);
// The text CreateServerService gives for a failure with that code and text.
std::string ServiceCreationErrorText(int code, const std::string& systemText);
bool IsServiceAccessDenied(const std::string& error);

// The dotted address rebuilt from its four numbers as "%d" (leading zeros and
// blanks dropped; a part that is not a number gives 0).
std::string NormalizeIpAddress(const std::string& address);
