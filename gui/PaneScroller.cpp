/*
 * Builds the scroll area around a pane, which it then owns, and names it after the pane.
 */
#include "gui/PaneScroller.h"

#include <QFrame>
#include <QScrollArea>

QScrollArea* MakePaneScroller(QWidget* pane) {
  auto* area = new QScrollArea;
  area->setObjectName(pane->objectName() + QStringLiteral("Scroller"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(pane);
  return area;
}
