#include "gui/testing/NextModal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace guitest {

namespace {

// Polls `find` every 10 ms until it yields a widget or the limit passes.
template <typename T>
void WhenFound(std::function<T*()> find, std::function<void(T*)> act, int limitMs) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, find, act, limitMs] {
    T* found = find();
    if (found == nullptr && clock->elapsed() < limitMs) return;
    timer->stop();
    timer->deleteLater();
    if (found != nullptr) act(found);
  });
  timer->start(10);
}

}  // namespace

QApplication& App() {
  static int argc = 1;
  static char name[] = "gui-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals may go first at exit.
  static QApplication* app = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Help pages never reach the desktop's browser from a test: one that
    // starts and does nothing, unless the test chooses its own.
    if (std::getenv("BROWSER") == nullptr) setenv("BROWSER", "true", 1);
    // Each test program keeps its user settings (looks, grid layouts) to
    // itself: one test's choices must never reach another test program.
    static QTemporaryDir settings;
    if (settings.isValid()) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    return new QApplication(argc, argv);
  }();
  return *app;
}

void OnNextModal(std::function<void(QWidget*)> fill, int limitMs) {
  WhenFound<QWidget>(
      [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal->isVisible() ? modal : nullptr;
      },
      std::move(fill), limitMs);
}

void OnNextMenu(std::function<void(QMenu*)> choose, int limitMs) {
  WhenFound<QMenu>(
      [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
      },
      std::move(choose), limitMs);
}

bool ChooseMenuItem(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isEnabled()) continue;
    if (QString(action->text()).remove('&') != text) continue;
    menu->setActiveAction(action);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    return true;
  }
  return false;
}

bool WaitUntil(const std::function<bool()>& condition, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() >= limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void SaveScreenshot(QWidget* widget, const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  widget->grab().save(folder + "/" + name + ".png");
}

}  // namespace guitest
