#pragma once
// The settings console over a private system root with the alert pages
// registered, and helpers that answer nested modal dialogs by class.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/rules/gui/RulesRegistration.h"
#include "settingsconsole/shell/gui/MainFrame.h"

inline const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Calls `act` once a visible modal dialog of class T is the active one.
template <class T>
void WhenModal(std::function<void(T*)> act, int limitMs = 20000) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act, limitMs] {
    T* found = qobject_cast<T*>(QApplication::activeModalWidget());
    *waited += 10;
    if ((found == nullptr || !found->isVisible()) && *waited < limitMs) return;
    timer->stop();
    timer->deleteLater();
    if (found != nullptr && found->isVisible()) act(found);
  });
  timer->start(10);
}

template <class T>
T* Child(QWidget* parent, int id) {
  return parent->findChild<T*>(QString("id%1").arg(id));
}

class AlertsGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    RegisterRulesViews();
    frame_ = std::make_unique<CMainFrame>();
    RegisterRulesDialogs(frame_->Dialogs());
  }
  void TearDown() override {
    frame_.reset();
    SetCurrentFileServer(QString());
  }

  CSettingDBManagement& Store() { return frame_->Store(); }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
};
