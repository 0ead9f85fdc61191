#pragma once
// An endpoint served by the Qt event loop of the thread that opens it (the
// GUI thread): a socket notifier hands waiting messages to the handler, so a
// window answers other programs while it runs, modal loops included.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/ipc/Endpoint.h"

class QSocketNotifier;


namespace platform::ipc {

class QtEndpoint : public QObject {
  Q_OBJECT

 public:
  explicit QtEndpoint(QObject* parent = nullptr, const IpcTimings& timings = {});
  ~QtEndpoint() override;

  platform::Result Open(const std::string& caption, IpcHandler handler);
  void Close();
  bool IsOpen() const { return endpoint_.IsOpen(); }
  const Endpoint& endpoint() const { return endpoint_; }

  // The window an activation request brings to the front. Without one the
  // request goes to the handler like any other message.
  void SetActivationWindow(QWidget* window) { window_ = window; }

 private:
  void OnReadable();

  Endpoint endpoint_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QPointer<QWidget> window_;
};

}  // namespace platform::ipc
