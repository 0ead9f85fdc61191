#pragma once
// What the end-to-end schedule tests share: a file's bytes, a dialog's
// control by its name or its resource id ("id<n>"), the end of a job's run.
#include <QString>
#include <QWidget>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/scheduler/JobStore.h"

namespace e2etest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

template <typename T = QWidget>
T* Ctl(QWidget* dialog, const QString& name) {
  T* control = dialog->findChild<T*>(name);
  EXPECT_NE(control, nullptr) << name.toStdString();
  return control;
}
template <typename T = QWidget>
T* Ctl(QWidget* dialog, int id) {
  return Ctl<T>(dialog, QStringLiteral("id%1").arg(id));
}

// The job as the store holds it once the run the tick started has ended
// (within two minutes).
inline platform::scheduler::Job WaitForRunEnd(const std::string& name) {
  platform::scheduler::Job ran;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    if (platform::scheduler::JobStore().Read(name, ran) && !ran.running && ran.lastExitStatus) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ran;
}

}  // namespace e2etest
