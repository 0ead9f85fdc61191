/*
 * Draws and drives the console's list grids on top of QTreeWidget. The tree holds the rows as
 * shown, while a separate row list gives callers their indices, so code that adds, moves or
 * deletes a row must keep both in step. Texts live in the tree items; a cell may also own an
 * object that draws it, takes clicks or opens a drop-down. Selection, key and edit events leave as
 * user messages, and colours come from a theme read at paint time. Columns must exist before rows
 * are added, since a row with more texts than columns is refused.
 */
#include "settingsconsole/foundation/Grids.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QStyleHints>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <atomic>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

namespace msg = GridNotifyMessages;

// First-cell texts whose items cannot be modified or removed.
const QStringList kExpBuiltInNames = {
    "Default File Server Group", "Default Monitoring Time List", "Default File Name List", "Default File Type List",
    "Default Process List",      "Default Drive List",           "Default Directory List", "Default Event List",
    "Audit All",                 "Default User Group"};
const QString kDefaultTimeList = "Default Monitoring Time List";
const QString kAuditAll = "Audit All";

const QColor kOldAgentColour(175, 0, 0);
const QColor kGridLineColour(222, 226, 232);

// Incremented before use, so the first item gets serial 1 and 0 stays free to mean "no item", as
// mousePressEvent uses it.
std::atomic<std::uint64_t> g_itemSerial{0};

// An invalid QColor means "not set in the theme" here, which is different from black.
QColor Or(const QColor& colour, const QColor& fallback) { return colour.isValid() ? colour : fallback; }

// Fills `rect` with an area's background fading into its gradient colour (angle 90: top to bottom).
void FillArea(QPainter& painter, const QRect& rect, const GridColorData& area, const QColor& fallback) {
  // The fallback may be invalid as well; then nothing is painted and whatever lies underneath
  // stays visible.
  const QColor background = Or(area.background, fallback);
  if (!background.isValid()) return;
  if (!area.gradient.isValid()) {
    painter.fillRect(rect, background);
    return;
  }
  QLinearGradient gradient;
  // Any angle other than 90 is treated as left to right.
  if (area.gradientAngle == 90) {
    gradient = QLinearGradient(rect.topLeft(), rect.bottomLeft());
  } else {
    gradient = QLinearGradient(rect.topLeft(), rect.topRight());
  }
  // The gradient colour sits at the start and the background at the end: with a white gradient, a
  // blue background and angle 90, the area is white at the top and blue at the bottom.
  gradient.setColorAt(0, area.gradient);
  gradient.setColorAt(1, background);
  painter.fillRect(rect, gradient);
}

// Row height and the drop-down editor; painting is the grid's own (drawRow).
class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(CTovikGridBase* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  // The height is the font's plus 6, but at least 20: a font 13 high gives 19 and so 20, one 16
  // high gives 22. The grid uses uniform row heights, so all rows must get the same answer; do not
  // make it depend on the index.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(QFontMetrics(grid_->font()).height() + 6, 20));
    return size;
  }

  // Returns null for a cell without a drop-down, so no editor opens there even though the editable
  // flag covers the whole row.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* item = ComboAt(index);
    if (item == nullptr) return nullptr;
    auto* combo = new QComboBox(parent);
    combo->setObjectName("gridDropDown");
    combo->addItems(item->GetOptions());
    // Choosing an entry commits and closes at once, without waiting for the focus to leave. The
    // commit must come first, because closing disposes of the editor it reads from. The casts are
    // needed because this method is const and the signals are not.
    QObject::connect(combo, &QComboBox::activated, combo, [this, combo] {
      emit const_cast<GridDelegate*>(this)->commitData(combo);
      emit const_cast<GridDelegate*>(this)->closeEditor(combo);
    });
    return combo;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = static_cast<QComboBox*>(editor);
    // findText gives -1 when the cell's text is not among the options; the first entry is shown
    // then.
    combo->setCurrentIndex(std::max(0, combo->findText(index.data().toString())));
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* item = ComboAt(index);
    if (item == nullptr) return;
    const QString chosen = static_cast<QComboBox*>(editor)->currentText();
    CGridRow* row = item->GetParentRow();
    // Picking the entry the cell already shows ends here, so OnItemChanged reports real changes
    // and not every use of the list.
    if (row->text(index.column()) == chosen) return;
    // The text is written before the notice, so a receiver that reads the row back sees the new
    // value.
    row->setText(index.column(), chosen);
    row->OnItemChanged(index.column());
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    editor->setGeometry(option.rect);
  }

 private:
  // Finds the drop-down behind an index, or null. The casts rely on two rules: the tree holds
  // CGridRow objects, and an item that answers IsDropDown() with true is a CGridComboItem.
  CGridComboItem* ComboAt(const QModelIndex& index) const {
    auto* row = static_cast<CGridRow*>(grid_->itemFromIndex(index));
    if (row == nullptr) return nullptr;
    CGridItem* item = row->GetItem(index.column());
    return item != nullptr && item->IsDropDown() ? static_cast<CGridComboItem*>(item) : nullptr;
  }

  CTovikGridBase* grid_;
};

// The column header in the theme's colours.
class GridHeader : public QHeaderView {
 public:
  GridHeader(CTovikGridBase* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    const GridColorData& area = grid_->GetColorTheme().header;
    painter->save();
    FillArea(*painter, rect, area, palette().color(QPalette::Button));
    painter->setPen(Or(area.border, palette().color(QPalette::Mid)));
    // Only the right and bottom edges are drawn; a section's left edge is the right edge of its
    // neighbour.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(Or(area.text, palette().color(QPalette::ButtonText)));
    painter->setFont(font());
    QRect textRect = rect.adjusted(5, 0, -5, 0);
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
      // The arrow is 6 wide and ends 6 before the right edge. With the edge at 99 it spans 87 to
      // 93, and the title is cut off at 83 so that the two never overlap.
      const int x = rect.right() - 12;
      const int y = rect.center().y();
      QPolygon arrow;
      if (sortIndicatorOrder() == Qt::AscendingOrder) {
        // y grows downwards, so the tip at y - 2 points up for ascending order.
        arrow << QPoint(x, y + 2) << QPoint(x + 6, y + 2) << QPoint(x + 3, y - 2);
      } else {
        arrow << QPoint(x, y - 2) << QPoint(x + 6, y - 2) << QPoint(x + 3, y + 2);
      }
      painter->save();
      painter->setBrush(palette().color(QPalette::Dark));
      painter->setPen(Qt::NoPen);
      painter->drawPolygon(arrow);
      painter->restore();
      textRect.setRight(x - 4);
    }
    const QString text = model()->headerData(logicalIndex, Qt::Horizontal).toString();
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
  }

 private:
  CTovikGridBase* grid_;
};

// The expandable grid's scroll bars: flat bar and buttons in the palette's
// colours, a large arrow on each button and a slim box as the thumb.
class GridScrollBar : public QScrollBar {
 public:
  GridScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QPainter painter(this);
    const QPalette& p = palette();
    const bool vertical = orientation() == Qt::Vertical;
    painter.fillRect(rect(), p.color(QPalette::Window));
    auto partColour = [&](QStyle::SubControl part, const QColor& colour) {
      if ((option.activeSubControls & part) == 0) return colour;
      if (option.state & QStyle::State_Sunken) return colour.darker(105);  // pressed: 95 percent
      return option.state & QStyle::State_MouseOver ? colour.lighter(105) : colour;
    };
    // Greyed arrows show that the bar is disabled or that there is nothing to scroll.
    const QColor arrowColour = isEnabled() && maximum() > minimum() ? p.color(QPalette::ButtonText) : p.color(QPalette::Mid);
    for (QStyle::SubControl part : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
      const QRect button = style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
      if (button.isEmpty()) continue;
      painter.fillRect(button, partColour(part, p.color(QPalette::Button)));
      const bool towardsStart = part == QStyle::SC_ScrollBarSubLine;
      const QPointF c = QRectF(button).center();
      // Arrow size follows the button's shorter side: a 16 by 16 button gives r = 4.8, so the tip
      // lies 4.8 from the centre and the base 2.4 on the opposite side. The sign of tip alone
      // turns the arrow towards the start or the end.
      const qreal r = std::min(button.width(), button.height()) * 0.3;
      QPolygonF arrow;
      if (vertical) {
        const qreal tip = towardsStart ? -r : r;
        arrow << QPointF(c.x(), c.y() + tip) << QPointF(c.x() - r, c.y() - tip / 2) << QPointF(c.x() + r, c.y() - tip / 2);
      } else {
        const qreal tip = towardsStart ? -r : r;
        arrow << QPointF(c.x() + tip, c.y()) << QPointF(c.x() - tip / 2, c.y() - r) << QPointF(c.x() - tip / 2, c.y() + r);
      }
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(arrowColour);
      painter.drawPolygon(arrow);
      painter.restore();
    }
    const QRect thumbArea = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const int along = vertical ? thumbArea.height() : thumbArea.width();
    // The thumb loses 5 at each end below, so a shorter one would have nothing left to draw. A
    // thumb area 40 long is drawn 30 long.
    if (along >= 10 && maximum() > minimum()) {
      const QRect thumb = vertical ? thumbArea.adjusted(2, 5, -2, -5) : thumbArea.adjusted(5, 2, -5, -2);
      painter.setPen(p.color(QPalette::Mid));
      painter.setBrush(partColour(QStyle::SC_ScrollBarSlider, p.color(QPalette::Button).darker(108)));
      // drawRect with a pen covers one pixel more than the rectangle in each direction, hence the
      // -1.
      painter.drawRect(thumb.adjusted(0, 0, -1, -1));
    }
  }
};

}  // namespace

// An entry given as QColor() is unset, and painting that goes through Or() takes the widget's
// palette colour for it. The angle 0 of the left margin makes its fade run across, while the
// others run from top to bottom.
GridColors ConsoleGridColors() {
  GridColors c;
  c.grid.text = QColor(50, 50, 50);
  c.groups = {QColor(240, 244, 249), QColor(72, 105, 148), QColor(255, 255, 255), 90, QColor()};
  c.selectedGroups = {QColor(117, 150, 188), QColor(249, 250, 252), QColor(183, 200, 220), 90, QColor()};
  c.selectedRows = {QColor(175, 194, 217), QColor(52, 77, 108), QColor(222, 230, 240), 90, QColor(175, 194, 217)};
  c.header = {QColor(241, 242, 245), QColor(), QColor(244, 245, 248), 90, QColor(205, 210, 224)};
  c.selectedHeader = {QColor(215, 218, 227), QColor(), QColor(244, 245, 248), 90, QColor(173, 183, 205)};
  c.leftMargin = {QColor(247, 248, 249), QColor(), QColor(244, 245, 248), 0, QColor(205, 210, 224)};
  return c;
}

QFont GridFont() {
  QFont font = DialogFont();  // brings the Tahoma substitution
  // A pixel size rather than a point size; the row height in GridDelegate::sizeHint is derived
  // from this font's metrics.
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  return font;
}

// --- CImageStrip -------------------------------------------------------------

CImageStrip CImageStrip::FromStrip(const QImage& strip, QSize size, const QColor& transparent) {
  // Cuts a strip of pictures standing side by side into single images, numbered from 0 at the
  // left. A null strip or an empty size gives a strip without images rather than an error.
  QList<QPixmap> images;
  if (strip.isNull() || size.isEmpty()) return CImageStrip(images);
  // In this format each pixel is one QRgb with an alpha byte, which the loop below needs to blank
  // pixels in place.
  QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  // The comparison forces alpha to FF on both sides, so only red, green and blue decide. Matching
  // pixels become 0, which is fully transparent; with an invalid key colour no pixel is changed.
  const QRgb key = transparent.rgb();
  for (int y = 0; y < argb.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (transparent.isValid() && (line[x] | 0xFF000000u) == (key | 0xFF000000u)) line[x] = 0;
  }
  // Only whole widths count: a strip 50 wide cut at 16 gives images at 0, 16 and 32, and the last
  // 2 pixel columns are dropped. A strip lower than the asked height gives lower images.
  for (int x = 0; x + size.width() <= argb.width(); x += size.width())
    images.append(QPixmap::fromImage(argb.copy(x, 0, size.width(), std::min(size.height(), argb.height()))));
  return CImageStrip(images);
}

// An index out of range gives a null pixmap, which the grid's cell painting treats as "no image".
QPixmap CImageStrip::Image(int index) const {
  if (index < 0 || index >= images_.size()) return {};
  return images_.at(index);
}

// --- CGridItem -----------------------------------------------------------------

CGridItem::CGridItem() : serial_(++g_itemSerial) {}

// Null as long as the item has not been put into a row by ReplaceItem, or the row is not in a
// grid.
CTovikGridBase* CGridItem::GetOwnerList() const {
  return row_ == nullptr ? nullptr : qobject_cast<CTovikGridBase*>(row_->treeWidget());
}

// Uses the pen and font the painter arrives with; PaintCells sets the pen to the row's text colour
// first, so selected rows need no special case here.
void CGridItem::OnDrawValue(QPainter& painter, const QRect& rect) const {
  if (row_ == nullptr) return;
  const QRect text = rect.adjusted(4, 0, -4, 0);
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(row_->text(column_), Qt::ElideRight, text.width()));
}

bool CGridItem::OnClickValue(QEvent::Type, const QPoint&) { return false; }

// Repaints just this cell, and does nothing for an item that is not in a grid.
void CGridItem::Redraw() const {
  CTovikGridBase* grid = GetOwnerList();
  if (grid != nullptr) grid->viewport()->update(grid->GetCellRect(row_, column_));
}

void CGridComboItem::OnDrawValue(QPainter& painter, const QRect& rect) const {
  const int arrow = 12;
  // The text gets 12 less on the right, so a long value is shortened with dots before it reaches
  // the arrow.
  CGridItem::OnDrawValue(painter, rect.adjusted(0, 0, -arrow, 0));
  const QPoint centre(rect.right() - arrow / 2 - 2, rect.center().y());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen's colour must be copied to the brush before the pen is switched off, so that the arrow
  // has the colour of the text.
  painter.setBrush(painter.pen().color());
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(QPolygon({centre + QPoint(-4, -2), centre + QPoint(4, -2), centre + QPoint(0, 2)}));
  painter.restore();
}

// --- CGridRow ------------------------------------------------------------------

CGridRow::CGridRow(bool group) : QTreeWidgetItem(QTreeWidgetItem::UserType), group_(group) {
  // Rows start out not editable; ReplaceItem adds that flag when a cell gets a drop-down.
  setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (group) setFirstColumnSpanned(true);
}

CGridRow::~CGridRow() = default;

// Takes ownership of the new item and destroys the one in that cell, so pointers to the old item
// are dead afterwards. A null item just empties the cell, which then shows the row's plain text
// again.
void CGridRow::ReplaceItem(int column, std::unique_ptr<CGridItem> item) {
  items_.erase(column);
  if (item != nullptr) {
    item->row_ = this;
    item->column_ = column;
    items_[column] = std::move(item);
  }
  // The flag belongs to the whole row, so it is worked out afresh from all its items: replacing
  // one of two drop-downs must leave the row editable, replacing the last must not. Without the
  // flag the view refuses to open an editor.
  const bool dropDown =
      std::any_of(items_.begin(), items_.end(), [](const auto& entry) { return entry.second->IsDropDown(); });
  setFlags(dropDown ? flags() | Qt::ItemIsEditable : flags() & ~Qt::ItemIsEditable);
}

// The row keeps ownership; the pointer is good until the cell's next ReplaceItem or the end of the
// row.
CGridItem* CGridRow::GetItem(int column) const {
  auto found = items_.find(column);
  return found == items_.end() ? nullptr : found->second.get();
}

// Passes a changed cell on to the grid, where the subclasses decide who is told. A row outside a
// grid reports to nobody.
void CGridRow::OnItemChanged(int column) {
  auto* grid = qobject_cast<CTovikGridBase*>(treeWidget());
  if (grid != nullptr) grid->OnItemChanged(this, column);
}

bool CGridRow::operator<(const QTreeWidgetItem& other) const {
  QTreeWidget* tree = treeWidget();
  const auto* peer = static_cast<const CGridRow*>(&other);
  if (group_ && peer->group_) {
    // Groups keep their order whichever way the rows are sorted. The model asks
    // "other < this" for a descending sort, so the answer is turned round.
    const bool descending = tree != nullptr && tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    // Take groups A and B under a descending sort: to put A first the model asks whether B < A.
    // Here other is A and this is B, so "A" < "B" answers true and A stays first.
    return descending ? other.text(0) < text(0) : text(0) < other.text(0);
  }
  const int column = tree != nullptr ? tree->sortColumn() : 0;
  // Texts are compared as texts, so "10" comes before "9". Case matters only as a tie-break: "ABC"
  // and "abc" are equal at first and the exact comparison then puts "ABC" first, which keeps their
  // order fixed.
  const int noCase = text(column).compare(other.text(column), Qt::CaseInsensitive);
  if (noCase != 0) return noCase < 0;
  return text(column) < other.text(column);
}

// --- CTovikGridBase ---------------------------------------------------------------

CTovikGridBase::CTovikGridBase(QWidget* parent) : QTreeWidget(parent) {
  // The header must be replaced before anything below configures it, or those settings would go to
  // the header that is thrown away.
  setHeader(new GridHeader(this));
  // A new QTreeWidget has one column already. The expandable grid appends to the columns it finds,
  // so it has to start from 0.
  setColumnCount(0);
  setFont(GridFont());
  header()->setFont(GridFont());
  setItemDelegate(new GridDelegate(this));
  // The view's own branch marks and indentation are off because the expand box is painted by hand
  // in the row margin.
  setRootIsDecorated(false);
  setIndentation(0);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // The view never opens an editor by itself; mousePressEvent does so with an explicit edit().
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without tracking, move events arrive only while a button is held, and the hand cursor could
  // not follow the mouse.
  viewport()->setMouseTracking(true);
  connect(header(), &QHeaderView::sectionClicked, this, &CTovikGridBase::OnSectionClicked);
  // When one change both drops and adds rows, the loss is reported first and the gain second, so
  // the last word is the new selection. While silent_ is set, nothing is reported.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (silent_) return;
            if (!deselected.isEmpty()) OnSelChanged(false);
            if (!selected.isEmpty()) OnSelChanged(true);
          });
  // This signal comes while the items still hang in the tree, which ForgetRows needs to find them
  // by position.
  connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CTovikGridBase::ForgetRows);
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { rows_.clear(); });
}

CTovikGridBase::~CTovikGridBase() {
  // Rows go with the tree; nothing of ours may look at them then.
  disconnect(model(), nullptr, this, nullptr);
  disconnect(selectionModel(), nullptr, this, nullptr);
  rows_.clear();
}

// The index is the row's place in the row list, not its position on screen: sorting moves rows in
// the tree but leaves this list alone.
CGridRow* CTovikGridBase::GetRow(int index) const {
  if (index < 0 || index >= GetRowCount()) return nullptr;
  return rows_[static_cast<size_t>(index)];
}

// Gives -1 for a row that is not listed. Group rows are among those, as GroupFor puts them into
// the tree only. The search is linear.
int CTovikGridBase::IndexOfRow(const CGridRow* row) const {
  auto found = std::find(rows_.begin(), rows_.end(), row);
  return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

bool CTovikGridBase::IsSelected(const QModelIndex& index) const {
  // Whole rows are selected; columns added later are not, so column 0 decides.
  return selectionModel()->isSelected(index.sibling(index.row(), 0));
}

CGridRow* CTovikGridBase::GetCurSel() const {
  // Qt keeps a current index for keyboard focus even without a selection; the
  // kit's current row is the selected one.
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !IsSelected(current)) return nullptr;
  return static_cast<CGridRow*>(itemFromIndex(current));
}

void CTovikGridBase::SetCurSel(CGridRow* row) {
  if (row == nullptr) {
    // The current index goes first: the deselection that follows then finds GetCurSel() null, and
    // the grids' OnSelChanged sends no message.
    selectionModel()->clearCurrentIndex();
    clearSelection();
    return;
  }
  setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool CTovikGridBase::RemoveRow(int index) {
  CGridRow* row = GetRow(index);
  if (row == nullptr) return false;
  // The parent has to be read before the row is deleted. A group that loses its last row goes with
  // it, so no empty group remains.
  QTreeWidgetItem* parent = row->parent();
  delete row;  // leaves the row list through ForgetRows
  if (parent != nullptr && parent->childCount() == 0) delete parent;
  return true;
}

void CTovikGridBase::RemoveAll() {
  // This removes the items but keeps the column headers.
  clear();
  rows_.clear();
}

// Takes rows out of the row list just before the tree drops them, whatever caused the removal.
// When it was a delete, the CGridRow part of the object is already destroyed, so use the pointers
// here for their address and children only.
void CTovikGridBase::ForgetRows(const QModelIndex& parent, int first, int last) {
  // An invalid parent index stands for the top level.
  QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
  for (int i = first; i <= last && parentItem != nullptr; ++i) {
    QTreeWidgetItem* item = parentItem->child(i);
    std::vector<QTreeWidgetItem*> gone{item};
    // One level of children is enough because the tree is at most two deep: groups, and the rows
    // in them.
    for (int c = 0; item != nullptr && c < item->childCount(); ++c) gone.push_back(item->child(c));
    for (QTreeWidgetItem* g : gone) std::erase(rows_, static_cast<CGridRow*>(g));
  }
}

void CTovikGridBase::EnableHeader(bool show, int features) {
  header()->setVisible(show);
  // Unknown bits are dropped, so the test below can compare with 0: a header with neither feature
  // does not react to clicks at all.
  headerFeatures_ = features & (kHeaderMoveItems | kHeaderSort);
  header()->setSectionsClickable(headerFeatures_ != 0);
}

void CTovikGridBase::SetColorTheme(const GridColors& colors) {
  colors_ = colors;
  QPalette p = palette();
  if (colors_.grid.text.isValid()) p.setColor(QPalette::Text, colors_.grid.text);
  setPalette(p);
  viewport()->update();
  // The header paints from the same theme, but it is a separate widget and has to be refreshed
  // separately.
  header()->viewport()->update();
}

// Sets the columns or adds some on the right. widths needs an entry for each header; the
// InitColumns methods check that before calling.
void CTovikGridBase::SetColumns(const QStringList& headers, const QList<int>& widths, bool append) {
  const int first = append ? columnCount() : 0;
  QStringList labels;
  // setHeaderLabels writes from column 0 on, so existing titles have to be put in front. With 2
  // columns and 3 new headers the list has 5 labels, and sections 2 to 4 get the new widths.
  for (int i = 0; i < first; ++i) labels << headerItem()->text(i);
  labels << headers;
  setColumnCount(static_cast<int>(labels.size()));
  setHeaderLabels(labels);
  for (int i = 0; i < headers.size(); ++i) header()->resizeSection(first + i, widths[i]);
}

// Writes text, image and colour of one cell. Image -1 leaves the cell's present image as it is; it
// does not remove it.
void CTovikGridBase::WriteCell(CGridRow* row, int column, const QString& text, int image, bool colourOldAgent) {
  row->setText(column, text);
  if (image != -1) row->setData(column, Qt::DecorationRole, images_.Image(image));
  if (colourOldAgent && text.compare(kOldAgentText, Qt::CaseInsensitive) == 0) {
    row->setForeground(column, kOldAgentColour);
  } else {
    // Clears a colour from an earlier text, so a cell that no longer reads as the old-agent text
    // returns to the row's normal colour.
    row->setData(column, Qt::ForegroundRole, QVariant());
  }
}

// Forgets the sort column and hides the arrow. The rows stay in the order they have now.
void CTovikGridBase::ResetSort() {
  sortColumn_ = -1;
  sortAscending_ = true;
  header()->setSortIndicatorShown(false);
}

// sortItems sorts once and is no standing order, so each method that adds or rewrites a row calls
// this at its end. Until a header has been clicked it does nothing and rows stay where they were
// inserted.
void CTovikGridBase::Resort() {
  if (sortColumn_ < 0 || sortColumn_ >= columnCount()) return;
  sortItems(sortColumn_, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CTovikGridBase::OnSectionClicked(int column) {
  if (headerFeatures_ == 0) return;
  // The hook runs before the sort and also when the header may not sort, so a subclass can drop
  // the selection while the old order still stands.
  OnHeaderClick(column);
  if ((headerFeatures_ & kHeaderSort) == 0) return;
  // A second click on the same column turns the order round and a new column starts ascending:
  // clicks on 2, 2 and 3 give ascending, descending, ascending.
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = column;
  // Must come before the sort: sortColumn(), which the row comparison asks for its column, gives
  // -1 while the indicator is hidden.
  header()->setSortIndicatorShown(true);
  SilentSelection silent(this);
  Resort();
}

// Reports the row by its list index, which is what callers work with, and -1 for a row that is not
// listed.
void CTovikGridBase::OnItemChanged(CGridRow* row, int column) { emit itemChanged(IndexOfRow(row), column); }

QRect CTovikGridBase::GetCellRect(const CGridRow* row, int column) const {
  if (row == nullptr) return {};
  QRect rect = visualRect(indexFromItem(row, column));
  if (rect.isValid() && column == FirstVisibleColumn()) {
    // The first shown column shares its space with the row margin, which is no part of the cell. A
    // column from 0 to 99 with a margin of 20 gives a cell from 20 to 99.
    rect.setLeft(rect.left() + RowMargin(row));
  }
  return rect;
}

void CTovikGridBase::SetGridLines(bool show) {
  gridLines_ = show;
  viewport()->update();
}

int CTovikGridBase::RowMargin(const CGridRow*) const { return 0; }

// Goes by the order on screen and skips hidden columns: in a grouped grid, where column 0 is
// hidden, this is column 1. Gives -1 when no column is shown.
int CTovikGridBase::FirstVisibleColumn() const {
  for (int visual = 0; visual < header()->count(); ++visual) {
    const int logical = header()->logicalIndex(visual);
    if (!header()->isSectionHidden(logical)) return logical;
  }
  return -1;
}

// Finds the cell object under a viewport point. Plain text cells, the empty area and the row
// margin all give null, and cell is written only when an item is returned.
CGridItem* CTovikGridBase::ItemAt(const QPoint& point, QRect* cell) const {
  auto* row = static_cast<CGridRow*>(itemAt(point));
  const int column = columnAt(point.x());
  if (row == nullptr || column < 0) return nullptr;
  CGridItem* item = row->GetItem(column);
  if (item == nullptr) return nullptr;
  const QRect rect = GetCellRect(row, column);
  if (!rect.contains(point)) return nullptr;
  if (cell != nullptr) *cell = rect;
  return item;
}

void CTovikGridBase::mousePressEvent(QMouseEvent* event) {
  // The view handles the press first, so the row is already selected when the cell reacts.
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  CGridItem* item = ItemAt(point);
  // The second press of a double-click is the double-click itself (as the
  // window system of the design reported it), not another click on the cell.
  const bool secondOfDouble = item != nullptr && item->Serial() == lastPressedItem_ &&
                              event->timestamp() - lastPressTime_ <
                                  static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // Remembered for each left press, also for one that is ignored below. With an interval of 400,
  // presses on one item at 1000 and 1300 count as one click. The item is kept as a serial, not a
  // pointer, since it may be gone by the next press and its address used again.
  lastPressTime_ = event->timestamp();
  lastPressedItem_ = item != nullptr ? item->Serial() : 0;
  if (item == nullptr || secondOfDouble) return;
  if (item->IsDropDown()) {
    // An explicit edit() works although the edit triggers are off, as long as the row has the
    // editable flag from ReplaceItem.
    edit(indexFromItem(item->GetParentRow(), item->GetColumn()));
    return;
  }
  item->OnClickValue(QEvent::MouseButtonPress, point);
}

void CTovikGridBase::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  // Drop-downs are left out because their press has already opened the editor.
  if (CGridItem* item = ItemAt(point); item != nullptr && !item->IsDropDown()) {
    item->OnClickValue(QEvent::MouseButtonRelease, point);
  }
}

void CTovikGridBase::mouseMoveEvent(QMouseEvent* event) {
  CGridItem* item = ItemAt(event->position().toPoint());
  if (item != nullptr && item->OnSetCursor()) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
  QTreeWidget::mouseMoveEvent(event);
}

bool CTovikGridBase::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QRect cell;
    CGridItem* item = ItemAt(help->pos(), &cell);
    if (item != nullptr) {
      const QString tip = item->GetValueTooltip();
      // An empty tip takes down one left over from a neighbouring cell. Returning true keeps the
      // view from showing its own tip; cells without an item go on to the view.
      if (tip.isEmpty()) {
        QToolTip::hideText();
      } else {
        const QRect at = item->GetTooltipRect(cell);
        // The rectangle lets Qt hide the tip as soon as the mouse leaves that part of the cell.
        QToolTip::showText(viewport()->mapToGlobal(at.topLeft()), tip, viewport(), at);
      }
      return true;
    }
  }
  return QTreeWidget::viewportEvent(event);
}

std::optional<QRect> CTovikGridBase::VisibleColumnsBand(const QRect& rowRect) const {
  int left = -1;
  int right = -1;
  for (int visual = 0; visual < header()->count(); ++visual) {
    const int logical = header()->logicalIndex(visual);
    if (header()->isSectionHidden(logical)) continue;
    const int x = columnViewportPosition(logical);
    if (left < 0) left = x;
    right = x + columnWidth(logical);
  }
  if (left < 0) return std::nullopt;
  return QRect(left, rowRect.top(), right - left, rowRect.height());
}

// Replaces the view's row painting completely, so the delegate's paint is not used and a setting
// that acts only there has no effect.
void CTovikGridBase::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* row = static_cast<const CGridRow*>(itemFromIndex(index));
  if (row == nullptr) return;
  const std::optional<QRect> visible = VisibleColumnsBand(option.rect);
  if (!visible.has_value()) return;
  const QRect band = *visible;
  const bool selected = IsSelected(index);
  painter->save();
  painter->setFont(font());
  const int margin = RowMargin(row);
  // The margin strip goes first, because the group row then draws its expand box on top of it.
  if (margin > 0) {
    const QRect strip(band.left(), band.top(), margin, band.height());
    FillArea(*painter, strip, colors_.leftMargin, palette().color(QPalette::Window));
    painter->setPen(Or(colors_.leftMargin.border, palette().color(QPalette::Mid)));
    painter->drawLine(strip.topRight(), strip.bottomRight());
  }
  if (row->IsGroup()) {
    PaintGroupRow(*painter, row, band, selected);
  } else {
    PaintCells(*painter, row, band, selected);
  }
  painter->restore();
}

void CTovikGridBase::PaintGroupRow(QPainter& painter, const CGridRow* row, const QRect& band, bool selected) const {
  const GridColorData& area = selected ? colors_.selectedGroups : colors_.groups;
  const int margin = RowMargin(row);
  const QRect rect = band.adjusted(margin, 0, 0, 0);
  FillArea(painter, rect, area, palette().color(QPalette::Base));
  painter.setPen(kGridLineColour);
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  // The expand box in the margin.
  const QRect box(band.left() + (margin - 9) / 2, band.center().y() - 4, 9, 9);
  // Takes the unselected group's colour even for a selected group, since the margin is not filled
  // with the selection colour.
  painter.setPen(Or(colors_.groups.text, palette().color(QPalette::Text)));
  painter.setBrush(Qt::white);
  painter.drawRect(box);
  painter.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
  // The second stroke turns the minus of an open group into the plus of a closed one.
  if (!row->isExpanded()) painter.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
  QFont bold = painter.font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(Or(area.text, palette().color(QPalette::Text)));
  // Only the expandable grids translate a group's key into a name to show; the key itself stays in
  // text(0), where FindGroup looks for it.
  const auto* grid = qobject_cast<const CTovikExpPlainGrid*>(this);
  const QString name = grid != nullptr ? grid->GetGroupName(row->text(0)) : row->text(0);
  const QRect textRect = rect.adjusted(6, 0, -4, 0);
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(name, Qt::ElideRight, textRect.width()));
}

void CTovikGridBase::PaintCells(QPainter& painter, const CGridRow* row, const QRect& band, bool selected) const {
  const int margin = RowMargin(row);
  const QRect rowRect = band.adjusted(margin, 0, 0, 0);
  if (selected) {
    FillArea(painter, rowRect, colors_.selectedRows, palette().color(QPalette::Highlight));
  } else {
    const bool odd = IndexOfRow(row) % 2 != 0;
    const GridColorData& area = odd ? colors_.oddRows : colors_.evenRows;
    // With no background set for these rows nothing is filled, and the view's own background
    // shows.
    if (area.background.isValid()) FillArea(painter, rowRect, area, QColor());
  }
  const QColor rowText = selected ? Or(colors_.selectedRows.text, palette().color(QPalette::HighlightedText))
                                  : Or(colors_.grid.text, palette().color(QPalette::Text));
  // Runs through the columns in screen order, which may differ from their logical numbers.
  for (int visual = 0; visual < header()->count(); ++visual) {
    const int column = header()->logicalIndex(visual);
    if (header()->isSectionHidden(column)) continue;
    QRect cell(columnViewportPosition(column), band.top(), columnWidth(column), band.height());
    // Keeps a cell out of the margin: with the row starting at 20, a column from 0 to 99 is
    // painted from 20. A column lying wholly under the margin ends up without width and is
    // skipped.
    cell.setLeft(std::max(cell.left(), rowRect.left()));
    if (cell.width() <= 0) continue;
    painter.save();
    // Keeps an item that draws beyond its cell from running into the neighbours.
    painter.setClipRect(cell);
    // A cell with an item is left to the item entirely, so an image or colour set on the row for
    // that column does not show.
    if (CGridItem* item = row->GetItem(column); item != nullptr) {
      painter.setPen(rowText);
      item->OnDrawValue(painter, cell);
    } else {
      QRect textRect = cell.adjusted(4, 0, -4, 0);
      const QPixmap image = row->data(column, Qt::DecorationRole).value<QPixmap>();
      if (!image.isNull()) {
        painter.drawPixmap(textRect.left(), cell.top() + (cell.height() - image.height()) / 2, image);
        textRect.setLeft(textRect.left() + image.width() + 3);
      }
      const QVariant own = row->data(column, Qt::ForegroundRole);
      // A colour of the cell's own, such as the one WriteCell sets for old agents, also wins over
      // the selection's text colour.
      painter.setPen(own.isValid() ? own.value<QBrush>().color() : rowText);
      painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                       painter.fontMetrics().elidedText(row->text(column), Qt::ElideRight, textRect.width()));
    }
    painter.restore();
    if (gridLines_) {
      painter.setPen(kGridLineColour);
      painter.drawLine(cell.topRight(), cell.bottomRight());
    }
  }
  if (gridLines_) {
    painter.setPen(kGridLineColour);
    painter.drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
  }
  // Drawn last, so that neither the cells nor the grid lines cover the selection frame.
  if (selected && colors_.selectedRows.border.isValid()) {
    painter.setPen(colors_.selectedRows.border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rowRect.adjusted(0, 0, -1, -1));
  }
}

// --- CTovikExpPlainGrid ---------------------------------------------------------

CTovikExpPlainGrid::CTovikExpPlainGrid(QWidget* parent) : CTovikGridBase(parent) {
  SetGridId(-1);
  setVerticalScrollBar(new GridScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new GridScrollBar(Qt::Horizontal, this));
}

bool CTovikExpPlainGrid::InitColumns(int gridId, int columnCount, const QStringList& headers,
                                     const QList<int>& widths) {
  // Everything is checked before anything is changed, so a refused call leaves the grid as it was.
  if (columnCount < 0 || headers.size() < columnCount || widths.size() < columnCount) return false;
  SetColorTheme(ConsoleGridColors());
  SetGridId(gridId);
  // Each call adds its columns to the right of the existing ones.
  const int first = GetColumnCount();
  SetColumns(headers.mid(0, columnCount), widths.mid(0, columnCount), true);
  grouped_ = gridId != GridIds::kFileServers;
  // The first column's text is shown as the group row, so the column itself is hidden. Only the
  // call that creates column 0 does this; later calls add ordinary columns.
  if (grouped_ && first == 0 && columnCount > 0) hideColumn(0);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  header()->setSectionsMovable(false);
  setFont(GridFont());
  return true;
}

// A null row counts as an empty text. The result is brought to -1, 0 or 1.
int CTovikExpPlainGrid::CompareGroup(const CGridRow* row1, const CGridRow* row2, int) const {
  const QString a = row1 != nullptr ? row1->text(0) : QString();
  const QString b = row2 != nullptr ? row2->text(0) : QString();
  const int order = QString::compare(a, b, Qt::CaseSensitive);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The match is exact, so "Sales" and "sales" are two groups.
CGridRow* CTovikExpPlainGrid::FindGroup(const QString& name) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    auto* row = static_cast<CGridRow*>(topLevelItem(i));
    if (row->IsGroup() && row->text(0) == name) return row;
  }
  return nullptr;
}

// Returns the group of that name, creating it at its sorted place if needed: among A and C, a new
// B passes A, stops at C and goes in at 1.
CGridRow* CTovikExpPlainGrid::GroupFor(const QString& name) {
  if (CGridRow* found = FindGroup(name); found != nullptr) return found;
  auto* group = new CGridRow(true);
  group->setText(0, name);
  int at = 0;
  while (at < topLevelItemCount() &&
         CompareGroup(static_cast<CGridRow*>(topLevelItem(at)), group, 0) <= 0) {
    ++at;
  }
  insertTopLevelItem(at, group);
  // Only works once the item is in the tree, so it has to follow the insertion.
  group->setExpanded(true);
  return group;
}

// Hangs a row into the tree but not into the row list; callers do that next. The row needs its
// first text by now, since that text picks the group.
void CTovikExpPlainGrid::PlaceInTree(CGridRow* row) {
  if (grouped_) {
    GroupFor(row->text(0))->addChild(row);
  } else {
    addTopLevelItem(row);
  }
}

void CTovikExpPlainGrid::DropEmptyGroup(QTreeWidgetItem* group) {
  if (group != nullptr && group->childCount() == 0) delete group;
}

bool CTovikExpPlainGrid::AddRow(const QStringList& texts) {
  if (texts.isEmpty() || texts.size() > GetColumnCount()) return false;
  auto* row = new CGridRow;
  // The texts must be set before PlaceInTree reads the first one. Fewer texts than columns are
  // allowed and leave the remaining cells empty.
  for (int i = 0; i < texts.size(); ++i) row->setText(i, texts[i]);
  PlaceInTree(row);
  AppendToRowList(row);
  Resort();
  return true;
}

bool CTovikExpPlainGrid::AddRowWithImages(const QStringList& texts, const QList<int>& images) {
  if (texts.isEmpty() || texts.size() > GetColumnCount() || images.size() < texts.size()) return false;
  // Asked before the row is added: the first row put into an empty grid this way becomes the
  // selected one. AddRow does not do this.
  const bool first = GetRowCount() == 0;
  auto* row = new CGridRow;
  for (int i = 0; i < texts.size(); ++i) WriteCell(row, i, texts[i], images[i], true);
  PlaceInTree(row);
  AppendToRowList(row);
  Resort();
  if (first) SetCurSel(row);
  return true;
}

bool CTovikExpPlainGrid::UpdateRow(int index, const QStringList& texts, const QList<int>& images) {
  CGridRow* row = GetRow(index);
  if (row == nullptr || texts.size() > row->GetCellCount() || images.size() < texts.size()) return false;
  // Kept to notice a changed first text, which moves the row to another group.
  const QString oldGroup = row->text(0);
  for (int i = 0; i < texts.size(); ++i) WriteCell(row, i, texts[i], images[i], true);
  if (grouped_ && row->text(0) != oldGroup) {
    // The row joins the group of its new first text, keeping its place in the row list.
    const bool wasCurrent = GetCurSel() == row;
    QTreeWidgetItem* group = row->parent();
    SilentSelection silent(this);
    group->removeChild(row);  // leaves the row list
    // Removed only after the row has left. If it was the group's only row, the old group
    // disappears here and the new one is found or created below.
    DropEmptyGroup(group);
    PlaceInTree(row);
    // Goes back to its old index, so indices that callers hold for this and the other rows stay
    // right.
    InsertIntoRowList(index, row);
    if (wasCurrent) SetCurSel(row);
  }
  Resort();
  return true;
}

bool CTovikExpPlainGrid::GetRowTexts(QStringList& out, int index, int columnCount) const {
  const CGridRow* row = GetRow(index);
  if (row == nullptr || columnCount < 0 || columnCount > row->GetCellCount()) return false;
  // Appends to out without clearing it first, so a caller that reuses a list gets the old entries
  // in front.
  for (int i = 0; i < columnCount; ++i) out.append(row->text(i));
  return true;
}

int CTovikExpPlainGrid::RowMargin(const CGridRow* row) const {
  return grouped_ && row != nullptr ? kGroupMargin : 0;
}

void CTovikExpPlainGrid::OnSelChanged(bool select) {
  CGridRow* row = GetCurSel();
  if (row == nullptr || GetGridId() == GridIds::kSilentSelection || row->parent() != nullptr) return;
  // Selecting "Audit All" sends 0, 0 just as a deselection does, while another name sends 1, 1
  // when selected.
  if (kExpBuiltInNames.contains(FirstCellText(row))) {
    SendUserMessage(parentWidget(), msg::kSelectionChanged, 0, 0);
  } else {
    SendUserMessage(parentWidget(), msg::kSelectionChanged, select ? 1 : 0, select ? 1 : 0);
  }
}

void CTovikExpPlainGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  auto* row = static_cast<CGridRow*>(itemAt(point));
  CTovikGridBase::mousePressEvent(event);
  if (row != nullptr && row->IsGroup() && event->button() == Qt::LeftButton) {
    // The column position already includes horizontal scrolling. Clicks from here up to, but not
    // including, the end of the margin open or close the group; a click on its name only selects
    // it.
    const int left = columnViewportPosition(FirstVisibleColumn());
    if (point.x() >= left && point.x() < left + RowMargin(row)) row->setExpanded(!row->isExpanded());
  }
}

void CTovikExpPlainGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && GetGridId() == GridIds::kFileServers) {
    // Only the file-server lists name the file server the user works on.
    const auto* row = static_cast<const CGridRow*>(itemAt(event->position().toPoint()));
    if (row != nullptr && !row->IsGroup() && row->GetCellCount() > 0) {
      const QString name = row->text(0);
      // An empty name, or the one already in use, is not set again.
      if (!name.isEmpty() && name != CurrentFileServer()) SetCurrentFileServer(name);
    }
    viewport()->update();
  } else if (event->button() == Qt::RightButton && GetCurSel() != nullptr) {
    // Sent only when a row is selected, so the receiver has a row to show the menu for.
    SendUserMessage(parentWidget(), msg::kContextMenu, 0, 0);
    viewport()->update();
  }
  CTovikGridBase::mouseReleaseEvent(event);
}

// Tells the attached widget instead of the base's listeners: the base method is not called, so
// itemChanged is not emitted for this grid.
void CTovikExpComboBoxGrid::OnItemChanged(CGridRow*, int) {
  SendUserMessage(attachedComboBox, msg::kCellValueChanged, 0, 0);
}

// --- CTovikNonExpPlainGrid ------------------------------------------------------

CTovikNonExpPlainGrid::CTovikNonExpPlainGrid(QWidget* parent) : CTovikGridBase(parent) {}

bool CTovikNonExpPlainGrid::InitColumns(int gridId, const QStringList& headers, QList<int>& widths) {
  if (widths.size() < headers.size()) return false;
  SetGridId(gridId);
  // The visual-manager mode: default theme entries take the application's look (the palette).
  RemoveAll();
  // Rows and sort order belong to the old columns, so both go before the new ones are set.
  ResetSort();
  SetColumns(headers, widths, false);
  // The caller's list is used up by a successful call, and must come after SetColumns has read it.
  // After a refused call it is untouched.
  widths.clear();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  header()->setSectionsMovable(false);
  setFont(GridFont());
  SetColorTheme(ConsoleGridColors());
  return true;
}

bool CTovikNonExpPlainGrid::AddRow(const QStringList& texts) {
  if (texts.isEmpty() || texts.size() > GetColumnCount()) return false;
  auto* row = new CGridRow;
  for (int i = 0; i < texts.size(); ++i) row->setText(i, texts[i]);
  addTopLevelItem(row);
  AppendToRowList(row);
  Resort();
  return true;
}

bool CTovikNonExpPlainGrid::AddRowWithImages(const QStringList& texts, const QList<int>& images) {
  if (texts.isEmpty() || texts.size() > GetColumnCount() || images.size() < texts.size()) return false;
  auto* row = new CGridRow;
  // The last argument keeps old-agent texts in the normal colour here, unlike in the expandable
  // grid.
  for (int i = 0; i < texts.size(); ++i) WriteCell(row, i, texts[i], images[i], false);
  addTopLevelItem(row);
  AppendToRowList(row);
  Resort();
  return true;
}

bool CTovikNonExpPlainGrid::GetRowTexts(QStringList& out, int index) const {
  const CGridRow* row = GetRow(index);
  if (row == nullptr) return false;
  // Appends a text for each column, empty cells included, so positions in out match column numbers
  // if the list came in empty.
  for (int i = 0; i < GetColumnCount(); ++i) out.append(row->text(i));
  return true;
}

bool CTovikNonExpPlainGrid::RewriteFrom(int firstColumn, int index, const QStringList& texts,
                                        const QList<int>* images) {
  // Texts and images are indexed by column number, not from firstColumn. From column 2 with 5
  // texts, entries 2, 3 and 4 are written and entries 0 and 1 are ignored, but they must be
  // present.
  CGridRow* row = GetRow(index);
  if (row == nullptr || texts.size() > GetColumnCount()) return false;
  if (images != nullptr && images->size() < texts.size()) return false;
  if (images != nullptr) {
    // With an image list the icons of the whole row go first, also those left of firstColumn,
    // which are not set again. Here -1 therefore means "no icon", while in WriteCell it means
    // "keep".
    for (int i = 0; i < GetColumnCount(); ++i) row->setData(i, Qt::DecorationRole, QVariant());
  }
  for (int i = firstColumn; i < texts.size(); ++i) {
    row->setText(i, texts[i]);
    if (images != nullptr && (*images)[i] != -1) row->setData(i, Qt::DecorationRole, GetImageList().Image((*images)[i]));
  }
  // The rewritten text may be in the sorted column.
  Resort();
  return true;
}

bool CTovikNonExpPlainGrid::UpdateRowFromColumn2(int row, const QList<int>& images, const QStringList& texts) {
  return RewriteFrom(2, row, texts, &images);
}

bool CTovikNonExpPlainGrid::UpdateRowFromColumn4(const QStringList& texts, int row) {
  // Without an image list the icons of the row stay as they are.
  return RewriteFrom(4, row, texts, nullptr);
}

void CTovikNonExpPlainGrid::OnSelChanged(bool select) {
  CGridRow* row = GetCurSel();
  if (row == nullptr) return;
  // This grid has its own message, so the parent can tell it from the other one, and built-in
  // names are not looked at.
  if (GetGridId() == GridIds::kSecondPolicyGrid) {
    SendUserMessage(parentWidget(), msg::kSecondGridSelectionChanged, select ? 1 : 0, 0);
    return;
  }
  const QString first = FirstCellText(row);
  const bool builtIn = first == kDefaultTimeList || first == kAuditAll;
  // The built-in entries report 0 even when they have just been selected.
  SendUserMessage(parentWidget(), msg::kSelectionChanged, select && !builtIn ? 1 : 0, 0);
}

// Comes from OnSectionClicked before the sort, so the rows are reordered with nothing selected.
void CTovikNonExpPlainGrid::OnHeaderClick(int) { ResetSelectionAndNotify(); }

void CTovikNonExpPlainGrid::ResetSelectionAndNotify() {
  {
    // The scope ends before the message is sent: clearing raises no selection notice, but a change
    // the receiver makes in its handler is reported again.
    SilentSelection silent(this);
    selectionModel()->clearCurrentIndex();
    clearSelection();
  }
  viewport()->update();
  SendUserMessage(parentWidget(), msg::kHeaderClicked, 0, 0);
}

void CTovikNonExpPlainGrid::keyPressEvent(QKeyEvent* event) {
  CGridRow* row = GetCurSel();
  if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier) != 0) {
    if (row != nullptr) {
      // With a row selected the selection itself is not changed here; its state is only announced
      // again, with 0 for the built-in time list.
      SendUserMessage(parentWidget(), msg::kSelectionChanged, FirstCellText(row) == kDefaultTimeList ? 0 : 1, 0);
    } else if (GetGridId() == GridIds::kUsers) {
      if (topLevelItemCount() > 0) {
        SilentSelection silent(this);  // one notice for all rows, below
        // Spans the first to the last top-level row. Going through the selection model also
        // selects several rows when the view's mode would allow only one.
        const QItemSelection all(indexFromItem(topLevelItem(0)), indexFromItem(topLevelItem(topLevelItemCount() - 1)));
        selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
      if (topLevelItemCount() > 0) SendUserMessage(parentWidget(), msg::kSelectionChanged, 1, 0);
    }
  } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row != nullptr) {
    if (GetGridId() == GridIds::kRules && currentIndex().column() >= 0 && currentIndex().column() <= 3) {
      event->accept();
      return;  // button cells: not even the view sees the key
    }
    // The built-in time list cannot be opened, and the key is used up so that the view does not
    // act on it either.
    if (FirstCellText(row) == kDefaultTimeList) {
      event->accept();
      return;
    }
    SendUserMessage(parentWidget(), msg::kOpenRow, 0, 0);
  }
  // The view also gets the keys that were answered with a message above.
  CTovikGridBase::keyPressEvent(event);
}

void CTovikNonExpPlainGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  CGridRow* row = GetCurSel();
  // With nothing selected there is no row to open, so the view handles the event alone.
  if (row == nullptr) {
    CTovikGridBase::mouseDoubleClickEvent(event);
    return;
  }
  if (GetGridId() == GridIds::kRules) {
    const QModelIndex current = currentIndex();
    // The same button cells that keyPressEvent leaves out for Return: they have their own reaction
    // to clicks and do not open the row.
    if (current.isValid() && current.column() >= 0 && current.column() <= 3) return;
    if (!indexAt(event->position().toPoint()).isValid() && event->position().x() < 106) return;
  }
  if (FirstCellText(row) == kDefaultTimeList) return;
  // The message goes out before the view handles the double-click.
  SendUserMessage(parentWidget(), msg::kOpenRow, 0, 0);
  CTovikGridBase::mouseDoubleClickEvent(event);
}

// --- CTovikNonExpComboBoxGrid ----------------------------------------------------

bool CTovikNonExpComboBoxGrid::SetComboItem(int index, int column, const QStringList& options) {
  CGridRow* row = GetRow(index);
  if (options.isEmpty() || row == nullptr || column < 0 || column >= GetColumnCount()) return false;
  // Duplicates are dropped and the first occurrence keeps its place: B, A, B becomes B, A, and the
  // cell then starts with B.
  QStringList unique;
  for (const QString& option : options)
    if (!unique.contains(option)) unique.append(option);
  auto item = std::make_unique<CGridComboItem>(unique);
  // Read before the item is moved into the row, since the local pointer is empty afterwards.
  lastCombo_ = item->Serial();
  // Setting the text from code sends no kCellValueChanged; that comes from a choice made in the
  // editor.
  row->setText(column, unique.front());
  row->ReplaceItem(column, std::move(item));
  viewport()->update();
  return true;
}

// Looks the item up by serial instead of keeping a pointer, so the answer is null, not a dead
// pointer, once its row was removed or its cell replaced. Only SetComboItem stores the serial,
// which is what makes the cast hold.
CGridComboItem* CTovikNonExpComboBoxGrid::GetLastComboItem() const {
  for (int i = 0; i < GetRowCount(); ++i) {
    CGridRow* row = GetRow(i);
    for (int c = 0; c < GetColumnCount(); ++c) {
      CGridItem* item = row->GetItem(c);
      if (item != nullptr && item->Serial() == lastCombo_) return static_cast<CGridComboItem*>(item);
    }
  }
  return nullptr;
}

// Both attached windows are told, the first one first, and the base's itemChanged signal is not
// emitted.
void CTovikNonExpComboBoxGrid::OnItemChanged(CGridRow*, int) {
  SendUserMessage(attachedWindow1, msg::kCellValueChanged, 0, 0);
  SendUserMessage(attachedWindow2, msg::kCellValueChanged, 0, 0);
}
