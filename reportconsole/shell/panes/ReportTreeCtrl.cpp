/*
 * Turns mouse presses on the tree into selection, check changes and messages to the owner.
 * mousePressEvent lets HitTest find what lies under the pointer, calls PropagateCheck for a check
 * box, sends the item's data through send_ and leaves the rest to Qt. Item data and check state
 * both live in column 0.
 */
#include "reportconsole/shell/panes/ReportTreeCtrl.h"

#include <QMouseEvent>
#include <QStyle>

#include "reportconsole/shell/ReportPaneMessage.h"

namespace reportpanes {

namespace {

void SetSubtree(QTreeWidgetItem* item, Qt::CheckState state) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    // An item without a box is skipped, but its children are still visited.
    if (CTovikTreeCtrl::StateImage(child) != 0) child->setCheckState(0, state);
    SetSubtree(child, state);
  }
}

}  // namespace

CTovikTreeCtrl::CTovikTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

int CTovikTreeCtrl::ItemData(const QTreeWidgetItem* item) {
  return item == nullptr ? 0 : item->data(0, Qt::UserRole).toInt();
}

void CTovikTreeCtrl::SetItemData(QTreeWidgetItem* item, int data) { item->setData(0, Qt::UserRole, data); }

int CTovikTreeCtrl::StateImage(const QTreeWidgetItem* item) {
  if (item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable)) return 0;
  // A partly checked box counts as checked.
  return item->checkState(0) == Qt::Unchecked ? kStateUnchecked : kStateChecked;
}

void CTovikTreeCtrl::PropagateCheck(QTreeWidgetItem* item) {
  if (StateImage(item) == kStateUnchecked) {
    SetSubtree(item, Qt::Checked);
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
      if (StateImage(up) != 0) up->setCheckState(0, Qt::Checked);
    }
    return;
  }
  SetSubtree(item, Qt::Unchecked);
  // The item itself turns unchecked right after (the click's own toggle):
  // count it as unchecked already.
  for (QTreeWidgetItem* child = item, *up = item->parent(); up != nullptr; child = up, up = up->parent()) {
    bool checked = false;
    for (int i = 0; i < up->childCount(); ++i) {
      QTreeWidgetItem* sibling = up->child(i);
      if (sibling != child && StateImage(sibling) == kStateChecked) checked = true;
    }
    if (checked) break;
    if (StateImage(up) != 0) up->setCheckState(0, Qt::Unchecked);
  }
}

CTovikTreeCtrl::Hit CTovikTreeCtrl::HitTest(const QPoint& point, QTreeWidgetItem** out) const {
  QTreeWidgetItem* item = itemAt(point);
  if (out != nullptr) *out = item;
  if (item == nullptr) return Hit::kNothing;
  const QRect rect = visualItemRect(item);
  // Left of the row's rectangle lie the lines and the expand button.
  if (point.x() < rect.left()) return Hit::kNothing;
  int x = rect.left();
  if (StateImage(item) != 0) {
    // A 13 pixel indicator gives a zone 19 pixels wide.
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 6;
    if (point.x() < x + box) return Hit::kCheckBox;
    x += box;
  }
  if (!item->icon(0).isNull()) x += iconSize().width() + 4;
  QFont font = item->font(0);
  // Measures the label's own text, so a click in the empty part of the row gives kNothing.
  x += QFontMetrics(font).horizontalAdvance(item->text(0)) + 8;
  return point.x() <= x ? Hit::kItem : Hit::kNothing;
}

void CTovikTreeCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = nullptr;
  const Hit hit = HitTest(event->position().toPoint(), &item);
  if (event->button() == Qt::RightButton) {
    if (hit == Hit::kNothing) return;
    const int data = ItemData(item);
    if (data == 1 || data == 2) {
      // The item's pointer travels as a number. Returning here keeps Qt from moving the selection.
      if (send_) send_(RPM_CATALOGUE_CONTEXT_MENU, reinterpret_cast<intptr_t>(item));
      return;
    }
    // The view's own right click, without moving the selection.
    QTreeWidgetItem* current = currentItem();
    QTreeWidget::mousePressEvent(event);
    if (currentItem() != current) setCurrentItem(current);
    return;
  }
  if (event->button() == Qt::LeftButton && hit != Hit::kNothing) {
    setCurrentItem(item);
    // Must come before the base handler, since it reads the state the box had before the click
    // toggles it. The owner is also told before Qt handles the press.
    if (hit == Hit::kCheckBox) PropagateCheck(item);
    if (send_) send_(RPM_CATALOGUE_CLICK, ItemData(item));
  }
  QTreeWidget::mousePressEvent(event);
}

}  // namespace reportpanes
