#pragma once
// A column header let go over a report grid's group-by bar, as a drag
// delivers it; whether the bar took it.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/ReportGridGroupBar.h"

namespace gridtest {

inline bool DropHeaderOnGroupBar(CReportGridCtrl& grid, int column) {
  QMimeData mime;
  mime.setData(ReportGridGroupBar::kColumnMime, QByteArray::number(column));
  QWidget* bar = grid.GroupBar();
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &drop);
  return drop.isAccepted();
}

}  // namespace gridtest
