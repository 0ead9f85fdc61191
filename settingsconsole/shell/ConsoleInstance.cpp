#include "settingsconsole/shell/ConsoleInstance.h"

#include <QSocketNotifier>

#include "platform/ipc/Endpoint.h"
#include "platform/ipc/Sender.h"

uint32_t RegisteredMessageNumber(const std::string& name) {
  // FNV-1a of the lower-cased name, folded into the registered range.
  uint32_t hash = 2166136261u;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = (hash ^ byte) * 16777619u;
  }
  return 0xC000u + hash % 0x4000u;
}

uint32_t InstanceMessage() { return RegisteredMessageNumber(kInstanceMessageName); }

bool ActivateRunningConsole(const std::string& caption, const InstanceTimings& timings) {
  platform::ipc::IpcTimings wait;
  wait.sendWait = timings.answerWait;
  for (const platform::ipc::EndpointRef& endpoint : platform::ipc::ListEndpoints(caption)) {
    int64_t answer = 0;
    if (!platform::ipc::SendIpcMessage(endpoint, InstanceMessage(), 0, 0, &answer, wait)) continue;
    if (answer != static_cast<int64_t>(InstanceMessage())) continue;
    // The console answered: raising it is a request it handles when it can.
    platform::ipc::ActivateEndpoint(endpoint);
    return true;
  }
  return false;
}

bool CConsoleSingleInstance::Claim(const std::string& mutexName, const std::string& caption,
                                   const InstanceTimings& timings) {
  raised_ = false;
  // A lock file that cannot be made tells nothing about another console.
  if (!mutex_.Acquire(mutexName) || !mutex_.AlreadyExists()) return true;
  raised_ = ActivateRunningConsole(caption, timings);
  return false;
}

CConsoleInstanceServer::CConsoleInstanceServer(QObject* parent, const platform::ipc::IpcTimings& timings)
    : QObject(parent), endpoint_(std::make_unique<platform::ipc::Endpoint>(timings)) {}

CConsoleInstanceServer::~CConsoleInstanceServer() { Close(); }

platform::Result CConsoleInstanceServer::Open(const std::string& caption) {
  Close();
  platform::Result opened =
      endpoint_->Open(caption, [this](const platform::ipc::IpcMessage& message) { return Handle(message); });
  if (!opened) return opened;
  notifier_ = std::make_unique<QSocketNotifier>(endpoint_->fd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &CConsoleInstanceServer::OnReadable);
  return opened;
}

void CConsoleInstanceServer::Close() {
  notifier_.reset();
  endpoint_->Close();
}

bool CConsoleInstanceServer::IsOpen() const { return endpoint_->IsOpen(); }

void CConsoleInstanceServer::OnReadable() {
  // Off while a handler runs: a slot that opens a modal loop (a message box
  // after a failed reconnect) must not be re-entered for the same readiness.
  QSocketNotifier* notifier = notifier_.get();
  notifier->setEnabled(false);
  endpoint_->HandlePending();
  if (notifier_ && notifier_.get() == notifier) notifier->setEnabled(true);
}

int64_t CConsoleInstanceServer::Handle(const platform::ipc::IpcMessage& message) {
  if (message.kind == platform::ipc::IpcKind::kActivate) {
    emit activationRequested();
    return 1;
  }
  if (message.message == InstanceMessage()) return InstanceMessage();
  if (message.message == kAcknowledgeMessage) return 1;
  if (message.message == kAuditDbConnectMessage) {
    emit auditDbConnectRequested(message.wParam);
    return 1;
  }
  if (message.message == kServiceStateMessage) {
    emit serviceStateChanged(message.wParam);
    return 1;
  }
  return 0;
}
