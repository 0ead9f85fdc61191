#include "platform/ipc/qt/QtEndpoint.h"

#include <QSocketNotifier>
#include <QWidget>

namespace platform::ipc {

QtEndpoint::QtEndpoint(QObject* parent, const IpcTimings& timings) : QObject(parent), endpoint_(timings) {}

QtEndpoint::~QtEndpoint() { Close(); }

platform::Result QtEndpoint::Open(const std::string& caption, IpcHandler handler) {
  Close();
  IpcHandler wrapped = [this, handler = std::move(handler)](const IpcMessage& message) -> int64_t {
    if (message.kind == IpcKind::kActivate && window_) {
      if (window_->isMinimized()) window_->showNormal();
      window_->raise();
      window_->activateWindow();
      return 1;
    }
    return handler ? handler(message) : 0;
  };
  platform::Result opened = endpoint_.Open(caption, std::move(wrapped));
  if (!opened) return opened;
  notifier_ = std::make_unique<QSocketNotifier>(endpoint_.fd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QtEndpoint::OnReadable);
  return opened;
}

void QtEndpoint::Close() {
  notifier_.reset();
  endpoint_.Close();
}

void QtEndpoint::OnReadable() {
  // Off while a handler runs: one that opens a modal loop must not be
  // re-entered for the same readiness.
  QSocketNotifier* notifier = notifier_.get();
  notifier->setEnabled(false);
  endpoint_.HandlePending();
  // The handler may have closed the endpoint (and deleted the notifier).
  if (notifier_ && notifier_.get() == notifier) notifier->setEnabled(true);
}

}  // namespace platform::ipc
