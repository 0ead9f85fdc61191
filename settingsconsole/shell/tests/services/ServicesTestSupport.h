#pragma once
// Shared by the shell's service tests: one Qt core application for the
// process, and a loop that lets the event loop run while a condition is
// awaited (another process talks to an endpoint this thread serves).
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace shelltest {

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "shell_services_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until `condition` holds or `limit` passed; the limit
// only guards against a hang.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  App();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace shelltest
