#pragma once
// Runs directory work off the user-interface thread behind the wait cursor:
// the caller's event loop keeps running (paints) until the work has ended,
// then the result comes back on the calling thread, where dialogs may be
// shown without the wait cursor.
#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

template <typename R>
R RunOnWorker(std::function<R()> work) {
  struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  } wait;
  QEventLoop loop;
  std::optional<R> result;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::jthread worker([&result, &loop, done, work = std::move(work)] {
    result.emplace(work());
    done->store(true);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Input to the window is held off meanwhile, so the dialog cannot be
  // closed or start a second search under the running one.
  while (!done->load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  return std::move(*result);
}
