/*
 * Shows events as a two-level tree with a check box and an event icon in each row. Column 0
 * carries the check picture and column 1 the event text with its icon. The state itself is a
 * number stored in the item's data, and the pictures are derived from it. Mouse and space key both
 * end in ToggleRow, which keeps a top row and its events in step. InitColumns fixes the geometry
 * that the drawn box and the click test in mouseReleaseEvent share, so these must be changed
 * together.
 */
#include "reportconsole/shell/grids/EventTreeGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {

// One role serves two columns: in column 0 it holds the check state, in column 1 the event's image
// number.
constexpr int kImageRole = Qt::UserRole + 1;

// The check image of a row: the box sits at x 20-31 of the picture, so that
// it lies where clicks toggle (21-32 on top rows, 40-50 on events one
// indentation further).
QPixmap CheckPicture(bool checked) {
  // The size equals the icon size set in InitColumns; a different size would move the box away
  // from the clickable range.
  QPixmap picture(34, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(72, 105, 148));
  painter.setBrush(Qt::white);
  painter.drawRect(20, 2, 11, 11);
  if (checked) {
    QPen tick(QColor(52, 77, 108));
    tick.setWidth(2);
    painter.setPen(tick);
    painter.drawPolyline(QPolygon({QPoint(22, 7), QPoint(25, 10), QPoint(29, 4)}));
  }
  return picture;
}

// The event icon of an image number (GetEventImageIndex): a sheet for file
// events, a folder for folder events, with a mark of what happened; 0 has
// none.
QPixmap EventPicture(int image) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  if (image == 0) return picture;
  // The order is also the index into kColours below, so a new kind needs its colour at the same
  // position.
  enum Kind { kGroup, kFail, kCopy, kView, kRead, kCreate, kDelete, kMove, kRename, kModify, kSecurity, kShare };
  struct Look {
    int image;
    bool folder;
    Kind kind;
  };
  static const Look kLooks[] = {
      {58, false, kGroup}, {59, true, kGroup},     {89, false, kFail},     {88, true, kFail},
      {87, false, kCopy},  {90, false, kView},     {94, false, kRead},     {91, false, kRead},
      {37, false, kCreate}, {38, false, kDelete},  {39, false, kMove},     {40, false, kRename},
      {41, false, kModify}, {45, false, kSecurity}, {46, false, kSecurity}, {44, false, kSecurity},
      {47, true, kMove},   {52, true, kRename},    {53, true, kSecurity},  {54, true, kSecurity},
      {51, true, kSecurity}, {92, true, kShare},   {93, true, kShare},
  };
  // An image number missing from the table is drawn as a file sheet with the group mark.
  Look look{image, false, kGroup};
  for (const Look& l : kLooks) {
    if (l.image == image) look = l;
  }
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  if (look.folder) {
    p.setPen(QColor(160, 120, 20));
    p.setBrush(QColor(250, 210, 90));
    p.drawRect(QRectF(1.5, 4.5, 11, 8));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
  } else {
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 9, 12));
  }
  static const QColor kColours[] = {{72, 105, 148}, {200, 40, 40},  {60, 120, 200}, {120, 80, 170},
                                    {40, 130, 200}, {0, 140, 0},    {200, 40, 40},  {210, 120, 0},
                                    {150, 100, 20}, {0, 110, 140},  {170, 130, 0},  {80, 80, 160}};
  const QColor colour = kColours[look.kind];
  p.setPen(QPen(colour, 2));
  p.setBrush(Qt::NoBrush);
  switch (look.kind) {
    case kCreate: p.drawLine(12, 9, 12, 15); p.drawLine(9, 12, 15, 12); break;
    case kDelete: case kFail: p.drawLine(9, 9, 15, 15); p.drawLine(15, 9, 9, 15); break;
    case kMove: case kCopy: p.drawLine(8, 12, 14, 12); p.drawLine(12, 10, 14, 12); p.drawLine(12, 14, 14, 12); break;
    case kRename: case kModify: p.drawLine(9, 15, 15, 9); break;
    case kSecurity: p.drawEllipse(QRectF(9, 8, 4, 4)); p.drawLine(12, 12, 15, 15); break;
    case kShare: p.drawEllipse(QRectF(9, 9, 6, 6)); break;
    case kRead: case kView: p.drawEllipse(QRectF(8, 10, 7, 4)); break;
    case kGroup: p.drawLine(5, 5, 9, 5); p.drawLine(5, 8, 9, 8); break;
  }
  return picture;
}

}  // namespace

// The whole name must match, without regard to case. The result 0 means an unknown name, and such
// a row gets no icon.
int GetEventImageIndex(const QString& name) {
  static const std::pair<const char*, int> kImages[] = {
      {"File Events", 58},
      {"Folder Events", 59},
      {"File Open/Modify (Fail)", 89},
      {"Folder Open (Fail)", 88},
      {"File Copy", 87},
      {"File Content View", 90},
      {"File Read", 94},
      {"File Read (Basic Information)", 91},
      {"File Create", 37},
      {"File Delete", 38},
      {"File Move", 39},
      {"File Rename", 40},
      {"File Modify", 41},
      {"File Security Change (Permissions)", 45},
      {"File Security Change (Auditing)", 46},
      {"File Security Change (Owner)", 44},
      {"Folder Create", 45},
      {"Folder Delete", 46},
      {"Folder Move", 47},
      {"Folder Rename", 52},
      {"Folder Security Change (Permissions)", 53},
      {"Folder Security Change (Auditing)", 54},
      {"Folder Security Change (Owner)", 51},
      {"Folder Share Create", 92},
      {"Folder Share Remove", 93},
  };
  for (const auto& [text, image] : kImages)
    if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return image;
  return 0;
}

namespace reportconsole {

CTovikTreeGrid::CTovikTreeGrid(QWidget* parent) : QTreeWidget(parent) {}

bool CTovikTreeGrid::InitColumns(const QStringList& headings, const QList<int>& widths) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(false);
  setSortingEnabled(false);
  // Without root decoration a top row's picture starts at the column's left edge, which puts its
  // box at x 20. An event row is shifted by one indentation, which puts its box at x 40.
  setRootIsDecorated(false);
  // Must be set before the check column's width is worked out from it: 10 + 2 * 20 + 34 = 84.
  setIndentation(20);
  setIconSize(QSize(34, 16));
  header()->setStretchLastSection(false);
  // Only the first heading and the first width are used, both for the event column; the check
  // column has no heading.
  setColumnCount(2);
  setHeaderLabels({QString(), headings.value(0)});
  // The check column, 10 wide in its own right, after the events' indentation and the box.
  setColumnWidth(0, 10 + 2 * indentation() + 34);
  const int width = widths.isEmpty() ? header()->defaultSectionSize() : widths.front();
  setColumnWidth(1, std::max(width, header()->minimumSectionSize()));
  return true;
}

// The new row belongs to no tree yet; the caller must add it to one.
QTreeWidgetItem* CTovikTreeGrid::MakeRow(const QStringList& texts) const {
  auto* row = new QTreeWidgetItem;
  SetCheckImage(row, kUnchecked);
  // Texts start at column 1 because column 0 is the check box, so the first text is the event name
  // from which the icon is chosen.
  for (int i = 0; i < texts.size(); ++i) row->setText(i + 1, texts[i]);
  const int image = GetEventImageIndex(texts.value(0));
  row->setData(1, kImageRole, image);
  if (image != 0) row->setIcon(1, QIcon(EventPicture(image)));
  return row;
}

QTreeWidgetItem* CTovikTreeGrid::AddTopRow(const QStringList& texts) {
  QTreeWidgetItem* row = MakeRow(texts);
  addTopLevelItem(row);
  // Expanding works only once the item is in the tree, so it follows the insertion.
  row->setExpanded(true);
  return row;
}

QTreeWidgetItem* CTovikTreeGrid::AddSubRow(QTreeWidgetItem* parent, const QStringList& texts) {
  // Nothing is created for a null parent, so no row is left without an owner.
  if (parent == nullptr) return nullptr;
  QTreeWidgetItem* row = MakeRow(texts);
  parent->addChild(row);
  parent->setExpanded(true);
  return row;
}

// The column is counted in the tree, where 0 is the check column. A null row or a column outside
// the row gives an empty text, and the result is still true.
bool CTovikTreeGrid::GetCellText(int column, const QTreeWidgetItem* row, QString& text) const {
  text = row != nullptr && column >= 0 && column < row->columnCount() ? row->text(column) : QString();
  return true;
}

// Both getters return 0 for a null row, and also for a row on which no number was stored.
int CTovikTreeGrid::CheckImage(const QTreeWidgetItem* row) { return row == nullptr ? 0 : row->data(0, kImageRole).toInt(); }
int CTovikTreeGrid::EventImage(const QTreeWidgetItem* row) { return row == nullptr ? 0 : row->data(1, kImageRole).toInt(); }

// Any number other than kChecked shows the empty box. The two pictures are drawn once, on the
// first call, and shared by all rows; as pixmaps they need a running QApplication.
void CTovikTreeGrid::SetCheckImage(QTreeWidgetItem* row, int image) {
  row->setData(0, kImageRole, image);
  // The picture shows the state; the image number is what callers read.
  static const QPixmap unchecked = CheckPicture(false);
  static const QPixmap checked = CheckPicture(true);
  row->setIcon(0, QIcon(image == kChecked ? checked : unchecked));
}

void CTovikTreeGrid::ToggleRow(QTreeWidgetItem* row) {
  // The state 0 marks a row without a check box, which is not toggled.
  if (row == nullptr || CheckImage(row) == 0) return;
  const int state = CheckImage(row) == kUnchecked ? kChecked : CheckImage(row) - 1;
  SetCheckImage(row, state);
  if (QTreeWidgetItem* parent = row->parent()) {
    if (state == kChecked) {
      // One checked event is enough to check its top row.
      SetCheckImage(parent, kChecked);
    } else {
      bool anyChecked = false;
      for (int i = 0; i < parent->childCount(); ++i) anyChecked = anyChecked || CheckImage(parent->child(i)) == kChecked;
      // The top row follows only when its last checked event is cleared. With two events checked,
      // clearing one leaves the top row checked and clearing the other clears it too.
      if (!anyChecked) SetCheckImage(parent, state);
    }
    return;
  }
  // A top row passes its new state to all its events, whatever they had before.
  for (int i = 0; i < row->childCount(); ++i) SetCheckImage(row->child(i), state);
}

void CTovikTreeGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidgetItem* row = currentItem();
  const QPoint at = event->position().toPoint();
  // The button must be released over the current row; letting go elsewhere does not toggle.
  if (event->button() == Qt::LeftButton && row != nullptr && itemAt(at) == row) {
    // Makes x relative to the column's start, so the test holds when the view is scrolled
    // sideways. Scrolled by 30, the column starts at -30, and a click at 15 gives 45, which is on
    // an event's box.
    const int x = at.x() - columnViewportPosition(0);
    const bool onBox = row->parent() != nullptr ? x >= 40 && x <= 50 : x >= 21 && x <= 32;
    if (onBox) ToggleRow(row);
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void CTovikTreeGrid::keyReleaseEvent(QKeyEvent* event) {
  // Holding the key down produces repeated release events; skipping them gives one toggle per key
  // press. ToggleRow accepts a null current item.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) ToggleRow(currentItem());
  QTreeWidget::keyReleaseEvent(event);
}

}  // namespace reportconsole
