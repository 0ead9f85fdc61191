#pragma once
// What the filter dialog tests share: a private system root with a settings
// database the settings store made, the real main window with the filter
// dialogs in place, and a wait for the next modal dialog of a given class.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/FilterDialogs.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace filtertest {

// Calls act with the next visible modal dialog of class T, from the event
// loop; gives up after limitMs.
template <typename T>
void OnNextDialog(std::function<void(T*)> act, int limitMs = 20000) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act, limitMs] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if ((dialog == nullptr || !dialog->isVisible()) && (*waited += 10) < limitMs) return;
    timer->stop();
    timer->deleteLater();
    if (dialog != nullptr && dialog->isVisible()) act(dialog);
  });
  timer->start(10);
}

template <typename T>
T* Control(QWidget* dialog, int id) {
  T* control = dialog->findChild<T*>(QStringLiteral("id%1").arg(id));
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

inline void Screenshot(QWidget* widget, const QString& name) {
  guitest::SaveScreenshot(widget, QStringLiteral(VARNEL_SCREENSHOT_DIR), name);
}

class FilterFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    dbPath_ = platform::paths::DbSettingFolder() + "/FSDB.db";
    const platform::Result created = CreateSettingsDatabase(dbPath_);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(store_.OpenDatabase(dbPath_));
  }

  // The frame opens the settings database as it starts: fill it first.
  void MakeFrame() {
    frame_ = std::make_unique<CMainFrame>(false);
    InstallFilterDialogs(*frame_);
  }

  // The frame's filter command for a box (104 time span, 105 ... 114).
  void OpenFilter(int box) { frame_->Dispatcher().Send(RpmReceiver::Frame, RPM_OPEN_FILTER, box); }

  // A saved list's file; its folder is made so a test can write one first.
  std::string ZyrFile(const std::string& name) const {
    const std::string folder = platform::paths::Join(root_.path(), "ZyrFilters");
    std::filesystem::create_directories(folder);
    return platform::paths::Join(folder, name);
  }

  platform::paths::TestSysRoot root_;
  std::string dbPath_;
  CSettingDBManagement store_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace filtertest
