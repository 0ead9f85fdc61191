#pragma once
// One settings console per user session, and the endpoint through which
// other programs reach the running console.
//
// Start-up takes the named mutex "UWM_ARE_YOU_ME-{…}". When another console
// holds it, every endpoint with the console's caption is asked
// `InstanceMessage` (200 ms each, newest first); the first that answers with
// that number is the running console and is raised; the second process then
// ends whether or not one answered.
//
// The running console serves its caption with CConsoleInstanceServer: it
// answers `InstanceMessage` itself and hands everything the window has to do
// to the window as signals (raise, reconnect the audit database, service
// state). It is served from the Qt event loop of the thread that opens it, so
// its signals arrive on that (the GUI) thread.
#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/ipc/IpcMessage.h"
#include "platform/ipc/SingleInstance.h"

class QSocketNotifier;
namespace platform::ipc {
class Endpoint;
}

inline constexpr const char* kSettingsConsoleCaption = "VarnelAuditor for File Server - Settings Console";
inline constexpr const char* kInstanceMessageName = "UWM_ARE_YOU_ME-{BBCCCC8B-CC1A-4445-AD26-673A2E133D03}";
// WM_USER+105 from the database wizard: wParam 1 refresh the overview, 3 the
// audit database is gone, anything else reconnect.
inline constexpr uint32_t kAuditDbConnectMessage = platform::ipc::kWmUser + 105;
// ServiceStateNotification (WM_USER+1430) from the service start and stop
// tools: wParam 1431 started, 1432 stopped.
inline constexpr uint32_t kServiceStateMessage = platform::ipc::kWmUser + 1430;
inline constexpr uint64_t kServiceStateStarted = 1431;
inline constexpr uint64_t kServiceStateStopped = 1432;
// WM_USER+150: answered 1, nothing else.
inline constexpr uint32_t kAcknowledgeMessage = platform::ipc::kWmUser + 150;

// The number RegisterWindowMessage gave a name: one value in 0xC000-0xFFFF
// per name (compared without ASCII case), the same in every program.
uint32_t RegisteredMessageNumber(const std::string& name);
uint32_t InstanceMessage();

struct InstanceTimings {
  // How long a running console has to answer InstanceMessage.
  std::chrono::milliseconds answerWait{200};
};

// Asks the endpoints of `caption` as start-up does and raises the first that
// answers; false when none did.
bool ActivateRunningConsole(const std::string& caption = kSettingsConsoleCaption, const InstanceTimings& timings = {});

// The single-instance step of start-up. The mutex stays held for the life of
// the object (the process).
class CConsoleSingleInstance {
 public:
  // True: this is the only console, go on. False: another console runs
  // (it was raised when it answered in time) and this one must end.
  bool Claim(const std::string& mutexName = kInstanceMessageName, const std::string& caption = kSettingsConsoleCaption,
             const InstanceTimings& timings = {});
  // After a false Claim: whether a running console answered and was raised.
  bool RaisedRunning() const { return raised_; }

 private:
  platform::ipc::SingleInstance mutex_;
  bool raised_ = false;
};

class CConsoleInstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit CConsoleInstanceServer(QObject* parent = nullptr, const platform::ipc::IpcTimings& timings = {});
  ~CConsoleInstanceServer() override;

  platform::Result Open(const std::string& caption = kSettingsConsoleCaption);
  void Close();
  bool IsOpen() const;

 signals:
  // Bring the main window to the front, restoring it when minimised.
  void activationRequested();
  // WM_USER+105 with its wParam; the window reconnects or refreshes.
  void auditDbConnectRequested(qulonglong request);
  // ServiceStateNotification with its wParam (1431 started, 1432 stopped).
  void serviceStateChanged(qulonglong state);

 private:
  int64_t Handle(const platform::ipc::IpcMessage& message);
  void OnReadable();

  std::unique_ptr<platform::ipc::Endpoint> endpoint_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
