/*
 * Creates the one QApplication that the widget tests share on first use, and wraps saving a widget
 * as a picture and running the event loop until a condition holds.
 */
#include "dbwizard_widgets/tests/WidgetsTestSupport.h"

#include <QDir>
#include <QTest>
#include <cstdlib>

namespace widgetstest {

QApplication& App() {
  // QApplication keeps references to argc and argv, so both must live as long as it does.
  static int argc = 1;
  static char name[] = "dbwizard_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder = QStringLiteral(VARNEL_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  widget->grab().save(folder + "/" + name + ".png");
}

bool WaitUntil(const std::function<bool()>& condition, int limitMs) {
  return QTest::qWaitFor(condition, limitMs);
}

}  // namespace widgetstest
