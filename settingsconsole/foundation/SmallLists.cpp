/*
 * Keeps a list box's scroll range as wide as its widest line, and shields a report list from mouse
 * clicks. Inserting can only raise the stored extent, while deleting a line or switching tab stops
 * measures all lines again. LineDelegate reports that extent as the width of each line, which is
 * how it reaches the view. Lines must therefore be changed through these methods, as QListWidget's
 * own calls leave the extent untouched.
 */
#include "settingsconsole/foundation/SmallLists.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

// Lays a line out as wide as the list's extent and, with tab stops, draws
// its tabs expanded.
class LineDelegate : public QStyledItemDelegate {
 public:
  // The list becomes the delegate's QObject parent and destroys it, since setItemDelegate takes no
  // ownership.
  LineDelegate(CHScrollListBox* list, int tabStop) : QStyledItemDelegate(list), list_(list), tabStop_(tabStop) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(list_->GetHorizontalExtent(), QStyledItemDelegate::sizeHint(option, index).height());
  }
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (tabStop_ <= 0) return;
    const QString text = option->text;
    QString expanded;
    const QFontMetrics metrics(option->font);
    for (const QChar c : text) {
      if (c != QLatin1Char('\t')) {
        expanded += c;
        continue;
      }
      const int at = metrics.horizontalAdvance(expanded);
      // The next multiple of tabStop_ strictly beyond the text so far. With stops of 48 pixels,
      // text ending at 50 aims for 96, and text ending exactly at 48 does too. Spaces 4 pixels
      // wide then run from 50 to 98, so the following text may start slightly past the stop.
      const int next = (at / tabStop_ + 1) * tabStop_;
      while (metrics.horizontalAdvance(expanded) < next) expanded += QLatin1Char(' ');
    }
    option->text = expanded;
  }

 private:
  CHScrollListBox* list_;
  int tabStop_;
};

}  // namespace

CHScrollListBox::CHScrollListBox(QWidget* parent) : QListWidget(parent) {
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideNone);
  setItemDelegate(new LineDelegate(this, 0));
}

void CHScrollListBox::SetUseTabStops(bool on) {
  // Set before RecomputeExtent, because TextWidth chooses its way of measuring by this flag.
  tabStops_ = on;
  setItemDelegate(new LineDelegate(this, on ? TabStopPixels() : 0));
  RecomputeExtent();
}

int CHScrollListBox::TabStopPixels() const {
  // Every 32 dialog units: eight average characters.
  return 8 * fontMetrics().averageCharWidth();
}

int CHScrollListBox::TextWidth(const QString& text) const {
  const QFontMetrics metrics(font());
  if (tabStops_) {
    const int stops[] = {TabStopPixels()};
    return metrics.size(Qt::TextExpandTabs | Qt::TextSingleLine, text, 0, const_cast<int*>(stops)).width() + 2;
  }
  return metrics.horizontalAdvance(text) + 3;
}

int CHScrollListBox::AddString(const QString& text) { return InsertString(-1, text); }

int CHScrollListBox::InsertString(int index, const QString& text) {
  // An index equal to count() is valid and appends, just as -1 does.
  if (index < -1 || index > count()) return kError;
  const int row = index == -1 ? count() : index;
  insertItem(row, text);
  const int width = TextWidth(text);
  if (width > extent_) SetHorizontalExtent(width);
  return row;
}

int CHScrollListBox::DeleteString(int index) {
  if (index < 0 || index >= count()) return kError;
  // takeItem hands the item over to the caller, so it must be deleted here. The line may have been
  // the widest, hence the full measuring that follows.
  delete takeItem(index);
  RecomputeExtent();
  return count();
}

void CHScrollListBox::ResetContent() {
  clear();
  SetHorizontalExtent(0);
}

QString CHScrollListBox::GetText(int index) const {
  const QListWidgetItem* line = item(index);
  return line == nullptr ? QString() : line->text();
}

void CHScrollListBox::RecomputeExtent() {
  if (count() == 0) {
    SetHorizontalExtent(0);
    return;
  }
  CWaitCursor wait;
  int widest = 0;
  for (int row = 0; row < count(); ++row) widest = std::max(widest, TextWidth(item(row)->text()));
  SetHorizontalExtent(widest);
}

void CHScrollListBox::SetHorizontalExtent(int extent) {
  // Stored before the layout is requested, as sizeHint reads it back. The layout is deferred, so a
  // run of insertions can share one.
  extent_ = extent;
  // Every line is laid out as wide as the extent, so the view scrolls over exactly that.
  scheduleDelayedItemsLayout();
}

// Left and right presses stop here: CListCtrl never sees them, and accepting them keeps Qt from
// passing them to the parent widget. Other buttons behave as usual.
void CListCtrlStatic::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  CListCtrl::mousePressEvent(event);
}

void CListCtrlStatic::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a second press.
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  CListCtrl::mouseDoubleClickEvent(event);
}
