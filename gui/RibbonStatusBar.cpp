/*
 * Swallows right-button presses and releases, and context-menu requests, by accepting them, which
 * stops Qt from offering them to the parent; other buttons keep QStatusBar's handling.
 */
#include "gui/RibbonStatusBar.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

void CMyRibbonStatusBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QStatusBar::mousePressEvent(event);
}

void CMyRibbonStatusBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QStatusBar::mouseReleaseEvent(event);
}

void CMyRibbonStatusBar::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
