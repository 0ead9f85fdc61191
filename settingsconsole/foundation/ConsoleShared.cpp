/*
 * Holds the console's shared state: the current file server's name behind a mutex, the dialog
 * font, the wait cursor and one set of hooks.
 */
#include "settingsconsole/foundation/ConsoleShared.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_serverLock;
QString g_currentFileServer;

}  // namespace

QString CurrentFileServer() {
  QMutexLocker lock(&g_serverLock);
  return g_currentFileServer;
}

void SetCurrentFileServer(const QString& name) {
  QMutexLocker lock(&g_serverLock);
  g_currentFileServer = name;
}

QFont DialogFont() {
  // Registered once, on the first call, before the font is built.
  static const bool substituted = [] {
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    return true;
  }();
  (void)substituted;
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(9);
  return font;
}

// Qt stacks override cursors, so each restore undoes one set.
CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }

ConsoleHooks& Hooks() {
  static ConsoleHooks hooks;
  return hooks;
}
