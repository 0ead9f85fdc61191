/*
 * Shows a two-level grid of parent and child rows with tick images, and keeps the ticks consistent
 * when the user toggles one by mouse or space bar. Both ways of input end in ToggleRow, which sets
 * the row, then its parent or its children, and then the rows with the same first-column text
 * under the other parents. A row's image is kept under kCheckRole and drawn by way of WriteCell,
 * so changes go through SetCheckImage to keep the two together. Rows also go into the base grid's
 * row list, which has to follow the order shown.
 */
#include "settingsconsole/foundation/TovikTreeGrid.h"

#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kCheckRole = Qt::UserRole + 1;
constexpr int kImageSize = 16;
// Left parts of the first column: the expand box of a top-level row, and one
// level more for a child row. Cells draw their image 4 pixels further in, so
// the boxes of the check images fall on the click zones.
constexpr int kTopMargin = CTovikTreeGrid::kTopBoxLeft - 5;
constexpr int kChildMargin = CTovikTreeGrid::kChildBoxLeft - 5;

// Any image but the ticked one gives ticked, so toggling a partly ticked parent ticks it fully.
int Toggled(int image) { return image == CTovikTreeGrid::kTicked ? CTovikTreeGrid::kUnticked : CTovikTreeGrid::kTicked; }

}  // namespace

CTovikTreeGrid::CTovikTreeGrid(QWidget* parent) : CTovikGridBase(parent) {
  // The kit's default look, except that the tree's indent stays blank.
  GridColors colors;
  colors.leftMargin.background = palette().color(QPalette::Base);
  colors.leftMargin.border = palette().color(QPalette::Base);
  SetColorTheme(colors);
}

bool CTovikTreeGrid::InitColumns(const QStringList& headers, const QList<int>& widths) {
  // With fewer than two headers or widths nothing is set up; entries beyond the second are
  // ignored.
  if (headers.size() < 2 || widths.size() < 2) return false;
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  EnableHeader(true, 0);
  SetColumns(headers.mid(0, 2), widths.mid(0, 2), true);
  SetImageList(CImageStrip::FromStrip(QImage(QStringLiteral(":/icon/482")), QSize(kImageSize, kImageSize),
                                      QColor(255, 255, 255)));
  setFont(GridFont());
  return true;
}

CGridRow* CTovikTreeGrid::AddParentRow(const QStringList& texts) {
  auto* row = new CGridRow;
  for (int i = 0; i < texts.size(); ++i) row->setText(i, texts[i]);
  // The texts have to be set before this, because SetCheckImage writes the first cell again with
  // the text it finds there.
  SetCheckImage(row, kTicked);
  addTopLevelItem(row);
  // Expanding has an effect only once the row is in the tree.
  row->setExpanded(true);
  AppendToRowList(row);
  return row;
}

CGridRow* CTovikTreeGrid::AddChildRow(CGridRow* parent, const QStringList& texts) {
  if (parent == nullptr || parent->treeWidget() != this) return nullptr;
  // The row list runs in the order shown: the new row follows its parent's last child.
  const QTreeWidgetItem* before = parent->childCount() > 0 ? parent->child(parent->childCount() - 1) : parent;
  auto* row = new CGridRow;
  for (int i = 0; i < texts.size(); ++i) row->setText(i, texts[i]);
  SetCheckImage(row, kTicked);
  parent->addChild(row);
  InsertIntoRowList(IndexOfRow(static_cast<const CGridRow*>(before)) + 1, row);
  return row;
}

// Gives 0 for a null row and for one whose image was never set.
int CTovikTreeGrid::GetCheckImage(const QTreeWidgetItem* row) {
  return row == nullptr ? 0 : row->data(0, kCheckRole).toInt();
}

bool CTovikTreeGrid::IsTicked(const QTreeWidgetItem* row) {
  const int image = GetCheckImage(row);
  return image == kTicked || image == kPartlyTicked;
}

// Gives 0 when the children are unticked, 1 when they are ticked, 2 when both occur and -1 when
// there is nothing to tell. Ticked followed by unticked gives 1 first and then 2, which ends the
// search. A child with another image is skipped, except in first place, where it makes the answer
// -1.
int CTovikTreeGrid::GetChildrenState(const QTreeWidgetItem* parent) {
  int result = -1;
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
    const int image = GetCheckImage(parent->child(i));
    if (image != kUnticked && image != kTicked) {
      if (i == 0) return -1;
      continue;
    }
    const int state = image == kTicked ? 1 : 0;
    if (result == -1) {
      result = state;
    } else if (result != state) {
      return 2;
    }
  }
  return result;
}

// On -1, such as for a parent without children, the image stays as it is.
void CTovikTreeGrid::UpdateParent(CGridRow* parent) {
  switch (GetChildrenState(parent)) {
    case 0: SetCheckImage(parent, kUnticked); break;
    case 1: SetCheckImage(parent, kTicked); break;
    case 2: SetCheckImage(parent, kPartlyTicked); break;
    default: break;
  }
}

// The same entry can stand under several parents and has one state everywhere. Names are compared
// without regard to case, so ticking "Sales" under one parent also ticks "SALES" under another.
// Each parent touched is worked out once, after all its matches are set.
void CTovikTreeGrid::SyncSameEntries(const QString& entry, int state) {
  // Partly ticked describes a parent's children; a child row gets ticked instead.
  const int image = state == kPartlyTicked ? kTicked : state;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    auto* parent = static_cast<CGridRow*>(topLevelItem(i));
    bool changed = false;
    for (int j = 0; j < parent->childCount(); ++j) {
      auto* row = static_cast<CGridRow*>(parent->child(j));
      if (row->text(0).compare(entry, Qt::CaseInsensitive) != 0) continue;
      SetCheckImage(row, image);
      changed = true;
    }
    if (changed) UpdateParent(parent);
  }
}

void CTovikTreeGrid::ToggleRow(CGridRow* row) {
  if (row == nullptr || row->treeWidget() != this) return;
  const int image = Toggled(GetCheckImage(row));
  SetCheckImage(row, image);
  if (auto* parent = static_cast<CGridRow*>(row->parent()); parent != nullptr) {
    UpdateParent(parent);
    SyncSameEntries(row->text(0), image);
    return;
  }
  for (int i = 0; i < row->childCount(); ++i) SetCheckImage(static_cast<CGridRow*>(row->child(i)), image);
  // A second loop, because SyncSameEntries also recalculates this row: its children must all have
  // the new image by then, or it would pass through partly ticked.
  for (int i = 0; i < row->childCount(); ++i) SyncSameEntries(row->child(i)->text(0), image);
}

// GetCheckImage reads the stored role and not the cell, so both are written here.
void CTovikTreeGrid::SetCheckImage(CGridRow* row, int image) {
  row->setData(0, kCheckRole, image);
  WriteCell(row, 0, row->text(0), image, false);
}

int CTovikTreeGrid::RowMargin(const CGridRow* row) const {
  if (row == nullptr) return 0;
  return row->parent() != nullptr ? kChildMargin : kTopMargin;
}

QRect CTovikTreeGrid::ExpandBox(const QRect& rowRect) const {
  // A box of 9 by 9 pixels in the middle of the top-level margin. In a row of height 21 starting
  // at y 0 the centre is 10, and the box covers y 6 to 14.
  return QRect(rowRect.left() + (kTopMargin - 9) / 2, rowRect.center().y() - 4, 9, 9);
}

void CTovikTreeGrid::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The base paints first, so that the box lies on top of the row. Child rows and parents without
  // children get none.
  CTovikGridBase::drawRow(painter, option, index);
  const QTreeWidgetItem* row = itemFromIndex(index);
  if (row == nullptr || row->parent() != nullptr || row->childCount() == 0) return;
  const QRect box = ExpandBox(QRect(columnViewportPosition(0), option.rect.top(), kTopMargin, option.rect.height()));
  painter->save();
  painter->setPen(palette().color(QPalette::Dark));
  painter->setBrush(palette().color(QPalette::Base));
  painter->drawRect(box);
  painter->setPen(palette().color(QPalette::Text));
  painter->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
  // The second stroke turns the minus into a plus while the row is closed.
  if (!row->isExpanded()) painter->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
  painter->restore();
}

void CTovikTreeGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* row = itemAt(at);
  CTovikGridBase::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || row == nullptr || row->parent() != nullptr || row->childCount() == 0) return;
  const int x = at.x() - columnViewportPosition(0);
  // The whole margin reacts, not just the drawn box. Positions are taken relative to the first
  // column, so they hold when the grid is scrolled sideways.
  if (x >= 0 && x < kTopMargin) row->setExpanded(!row->isExpanded());
}

void CTovikTreeGrid::mouseReleaseEvent(QMouseEvent* event) {
  auto* row = static_cast<CGridRow*>(currentItem());
  const QPoint at = event->position().toPoint();
  // Only a click on the current row itself counts, not one in the empty
  // area below the rows.
  if (event->button() == Qt::LeftButton && row != nullptr && itemAt(at) == row) {
    const int x = at.x() - columnViewportPosition(0);
    // A child's box lies one level further right than a parent's, so each kind of row has its own
    // zone, with both edges included.
    const bool onBox = row->parent() != nullptr ? x >= kChildBoxLeft && x <= kChildBoxRight
                                                : x >= kTopBoxLeft && x <= kTopBoxRight;
    if (onBox) ToggleRow(row);
  }
  CTovikGridBase::mouseReleaseEvent(event);
}

// Toggles the current row alone, however many rows are selected.
void CTovikTreeGrid::keyReleaseEvent(QKeyEvent* event) {
  // Key-up, as the key's one release: held keys repeat presses only.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && currentItem() != nullptr)
    ToggleRow(static_cast<CGridRow*>(currentItem()));
  CTovikGridBase::keyReleaseEvent(event);
}
