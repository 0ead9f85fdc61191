#pragma once
// Work that can take seconds (a mail server, a directory, a modem) runs on a
// worker thread while the window stays live: a busy indicator with a Stop
// button shows over the owner, the caller's event loop keeps running (paints,
// timers), and the result comes back on the calling GUI thread, where the
// caller shows its messages and asks its questions.
//
// Stop requests the work's stop token; the work ends as soon as it looks at
// it (a send in progress, the next directory read), and RunBusy gives no
// result. The worker is always joined before RunBusy returns, so nothing
// outlives the call.
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

inline constexpr const char* kBusyIndicatorName = "BusyIndicator";

template <typename R>
std::optional<R> RunBusy(QWidget* owner, const QString& text, std::function<R(std::stop_token)> work) {
  QProgressDialog busy(text, "Stop", 0, 0, owner);
  busy.setObjectName(kBusyIndicatorName);
  busy.setWindowTitle(owner != nullptr ? owner->windowTitle() : QString());
  busy.setWindowModality(Qt::ApplicationModal);
  busy.setAutoClose(false);
  busy.setAutoReset(false);
  busy.setMinimumDuration(0);

  std::stop_source stop;
  QObject::connect(&busy, &QProgressDialog::canceled, &busy, [&busy, &stop] {
    stop.request_stop();
    busy.setLabelText("Stopping...");
    if (auto* button = busy.findChild<QPushButton*>()) button->setEnabled(false);
  });

  QEventLoop loop;
  std::optional<R> result;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::jthread worker([&result, &loop, done, token = stop.get_token(), work = std::move(work)] {
    result.emplace(work(token));
    done->store(true);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  busy.show();
  while (!done->load()) loop.exec();
  worker.join();
  busy.hide();
  if (stop.stop_requested()) return std::nullopt;
  return result;
}
