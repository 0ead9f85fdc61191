#pragma once
// Shared pieces of the widget tests: one QApplication on the offscreen
// platform, screenshots, waiting for a modal box or dialog and answering it.
#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

namespace widgetstest {

QApplication& App();

// Saves a grab() of the widget as <build>/screenshots/dbwizard_widgets/<name>.png.
void SaveScreenshot(QWidget* widget, const QString& name);

// Calls `act` with the next modal dialog of type T once it is shown (from
// the event loop, so the caller may be blocked in exec()).
template <typename T>
void WhenModalShown(std::function<void(T*)> act, int limitMs = 20000);

bool WaitUntil(const std::function<bool()>& condition, int limitMs = 20000);

}  // namespace widgetstest

#include <QElapsedTimer>
#include <QTimer>

namespace widgetstest {

template <typename T>
void WhenModalShown(std::function<void(T*)> act, int limitMs) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act, limitMs] {
    T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr && clock->elapsed() < limitMs) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (dialog != nullptr) act(dialog);
  });
  timer->start(20);
}

}  // namespace widgetstest
