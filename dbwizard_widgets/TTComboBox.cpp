/*
 * Shows a tip for cut-off text in three places: the plain field, the edit of an editable box, and
 * the items of the open list. The box's own event() serves the first, and the event filter serves
 * the other two by watching the edit and the list's viewport. They all end in ShowTip, which
 * measures the text and either shows or hides the shared tip.
 */
#include "dbwizard_widgets/TTComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QToolTip>

#include "dbwizard_widgets/DialogIds.h"

CTTComboBox::CTTComboBox(QWidget* parent) : QComboBox(parent) {
  // An item view gets its mouse events on the viewport, so the filter goes there. Without
  // tracking, moves would arrive only while a button is held.
  view()->viewport()->installEventFilter(this);
  view()->setMouseTracking(true);
}

CTTComboBox::CTTComboBox(QWidget* parent, QEvent::Type dropDownNotice) : CTTComboBox(parent) {
  dropDownNotice_ = dropDownNotice;
}

void CTTComboBox::showPopup() {
  if (dropDownNotice_ != QEvent::None && parentWidget() != nullptr) {
    CTovikNoticeEvent notice(dropDownNotice_);
    // sendEvent returns once the parent has handled the notice, so items added there are present
    // when the base class lays out the list.
    QApplication::sendEvent(parentWidget(), &notice);
  }
  QComboBox::showPopup();
}

bool CTTComboBox::NeedsTip(const QString& text, int width) const {
  // Text exactly as wide as its place fits: at 120 pixels, a text of 120 gets no tip and one of
  // 121 does.
  return !text.isEmpty() && fontMetrics().horizontalAdvance(text) > width;
}

void CTTComboBox::ShowTip(const QString& text, const QRect& place, QWidget* over) {
  if (!NeedsTip(text, place.width())) {
    // Removes the tip of the previous place, for example when the pointer moves from a long item
    // to a short one.
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(over->mapToGlobal(place.topLeft()), text, over, place, kTipMilliseconds);
}

void CTTComboBox::TipForListPoint(const QPoint& viewportPos) {
  const QModelIndex index = view()->indexAt(viewportPos);
  // Moves within one row are ignored, so they do not restart the tip's time.
  if (!index.isValid() || index.row() == lastTippedRow_) return;
  lastTippedRow_ = index.row();
  QRect place = view()->visualRect(index);
  // An item 200 pixels wide leaves 196 for its text.
  place.adjust(2, 0, -2, 0);  // the item's text margins
  ShowTip(index.data(Qt::DisplayRole).toString(), place, view()->viewport());
}

bool CTTComboBox::event(QEvent* e) {
  // The pointer resting on the field of a combo box without an edit.
  if (e->type() == QEvent::ToolTip && tipsOn_ && lineEdit() == nullptr) {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The edit field's rectangle leaves out the arrow, so text that would run under it counts as
    // cut off.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    ShowTip(currentText(), field, this);
    return true;
  }
  if (e->type() == QEvent::Leave) QToolTip::hideText();
  // setEditable(true) adds the edit; it is whole once polished.
  if (e->type() == QEvent::ChildPolished) {
    if (auto* edit = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(e)->child())) edit->installEventFilter(this);
  }
  return QComboBox::event(e);
}

bool CTTComboBox::eventFilter(QObject* watched, QEvent* e) {
  if (!tipsOn_) return QComboBox::eventFilter(watched, e);
  if (watched == view()->viewport()) {
    switch (e->type()) {
      case QEvent::MouseMove:
        TipForListPoint(static_cast<QMouseEvent*>(e)->position().toPoint());
        break;
      case QEvent::Leave:
      case QEvent::Hide:
        // Forgetting the row lets the same item show its tip again when the pointer returns or the
        // list reopens.
        lastTippedRow_ = -1;
        QToolTip::hideText();
        break;
      default:
        break;
    }
  } else if (lineEdit() != nullptr && watched == lineEdit()) {
    if (e->type() == QEvent::ToolTip) {
      ShowTip(lineEdit()->text(), lineEdit()->contentsRect(), lineEdit());
      return true;
    }
    if (e->type() == QEvent::Leave) QToolTip::hideText();
  }
  return QComboBox::eventFilter(watched, e);
}
