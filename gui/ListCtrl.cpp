/*
 * Makes a flat table with numbered rows and columns out of a tree widget: each row is a top-level
 * item, found by its index. The bits in styles_ decide whether rows carry check boxes and whether
 * drawRow adds grid lines. An insert position out of range means the end, while the other calls
 * answer false or an empty text for a row that does not exist. Check changes go through the items,
 * so the model's dataChanged signal reports them to derived classes.
 */
#include "gui/ListCtrl.h"

#include <QHeaderView>
#include <QPainter>

CListCtrl::CListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A tree widget starts with one column of its own; without this, InsertColumn would add its
  // columns beside it.
  setColumnCount(0);
  header()->setStretchLastSection(false);
  // drawRow adds up the widths in column order, which matches the screen only while sections stay
  // where they are.
  header()->setSectionsMovable(false);
}

void CListCtrl::SetExtendedStyle(int styles) {
  const bool checksBefore = (styles_ & kCheckBoxes) != 0;
  styles_ = styles;
  // Rows are touched only when the check box bit itself changes, so switching grid lines on or off
  // keeps the existing checks.
  if (((styles_ & kCheckBoxes) != 0) != checksBefore) {
    for (int row = 0; row < topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = topLevelItem(row);
      if (styles_ & kCheckBoxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
      } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // Clearing the flag only stops the user from toggling; the box disappears once the state
        // holds no value.
        item->setData(0, Qt::CheckStateRole, QVariant());
      }
    }
  }
  viewport()->update();
}

int CListCtrl::InsertColumn(int column, const QString& heading, Qt::Alignment alignment, int width) {
  const int count = columnCount();
  if (column < 0 || column > count) column = count;
  QTreeWidgetItem* head = headerItem();
  QStringList headings;
  QList<QVariant> alignments;
  // Headings, alignments and widths are saved first because setColumnCount adds its column at the
  // end, whatever position was asked for.
  for (int c = 0; c < count; ++c) {
    headings << head->text(c);
    alignments << head->data(c, Qt::TextAlignmentRole);
  }
  QList<int> widths;
  for (int c = 0; c < count; ++c) widths << columnWidth(c);
  headings.insert(column, heading);
  alignments.insert(column, QVariant::fromValue(int(alignment | Qt::AlignVCenter)));
  widths.insert(column, width);
  setColumnCount(count + 1);
  setHeaderLabels(headings);
  for (int c = 0; c <= count; ++c) {
    head->setData(c, Qt::TextAlignmentRole, alignments[c]);
    setColumnWidth(c, widths[c]);
  }
  // Rows keep their texts in their own columns.
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    // Runs from right to left so that no text is overwritten before it has moved. Inserting at 1
    // into three columns copies 2 to 3, then 1 to 2, and column 1 is then emptied.
    for (int c = count; c > column; --c) item->setText(c, item->text(c - 1));
    if (column < count) item->setText(column, QString());
  }
  return column;
}

int CListCtrl::InsertItem(int row, const QString& text, int image) {
  if (row < 0 || row > topLevelItemCount()) row = topLevelItemCount();
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  if (image >= 0 && image < images_.size()) item->setIcon(0, images_[image]);
  if (styles_ & kCheckBoxes) item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  insertTopLevelItem(row, item);
  // The new row's check box appears unchecked: a state change like any other.
  if (styles_ & kCheckBoxes) item->setCheckState(0, Qt::Unchecked);
  return row;
}

bool CListCtrl::SetItemText(int row, int column, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr || column < 0 || column >= columnCount()) return false;
  item->setText(column, text);
  return true;
}

QString CListCtrl::GetItemText(int row, int column) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item == nullptr ? QString() : item->text(column);
}

bool CListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= topLevelItemCount()) return false;
  // takeTopLevelItem hands the item over to the caller, so it is deleted here. The rows below move
  // up by one; a loop deleting several rows should run from the last to the first.
  delete takeTopLevelItem(row);
  return true;
}

void CListCtrl::DeleteAllItems() { clear(); }

bool CListCtrl::GetCheck(int row) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr && item->checkState(0) == Qt::Checked;
}

bool CListCtrl::SetCheck(int row, bool check) {
  QTreeWidgetItem* item = topLevelItem(row);
  // Without the style the call is refused, since setting a state would make a box appear on that
  // row.
  if (item == nullptr || (styles_ & kCheckBoxes) == 0) return false;
  item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  return true;
}

void CListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeWidget::drawRow(painter, option, index);
  if ((styles_ & kGridLines) == 0) return;
  painter->save();
  painter->setPen(palette().color(QPalette::Midlight).darker(115));
  const QRect r = option.rect;
  painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  // Starts left of the view by the scrolled distance: with an offset of 30 and columns 100 and 50
  // wide, the lines fall at 69 and 119.
  int x = -header()->offset();
  for (int c = 0; c < columnCount(); ++c) {
    if (isColumnHidden(c)) continue;
    x += columnWidth(c);
    painter->drawLine(x - 1, r.top(), x - 1, r.bottom());
  }
  painter->restore();
}
