#include "reportconsole/shell/grids/EventTreeGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

// The check image of a row: the box sits at x 20-31 of the picture, so that
// it lies where clicks toggle (21-32 on top rows, 40-50 on events one
// indentation further).
QPixmap CheckPicture(bool checked) {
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

}  // namespace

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
  setRootIsDecorated(false);
  setIndentation(20);
  setIconSize(QSize(34, 16));
  header()->setStretchLastSection(false);
  setColumnCount(2);
  setHeaderLabels({QString(), headings.value(0)});
  // The check column, 10 wide in its own right, after the events' indentation and the box.
  setColumnWidth(0, 10 + 2 * indentation() + 34);
  const int width = widths.isEmpty() ? header()->defaultSectionSize() : widths.front();
  setColumnWidth(1, std::max(width, header()->minimumSectionSize()));
  return true;
}

QTreeWidgetItem* CTovikTreeGrid::MakeRow(const QStringList& texts) const {
  auto* row = new QTreeWidgetItem;
  SetCheckImage(row, kUnchecked);
  for (int i = 0; i < texts.size(); ++i) row->setText(i + 1, texts[i]);
  row->setData(1, kImageRole, GetEventImageIndex(texts.value(0)));
  return row;
}

QTreeWidgetItem* CTovikTreeGrid::AddTopRow(const QStringList& texts) {
  QTreeWidgetItem* row = MakeRow(texts);
  addTopLevelItem(row);
  row->setExpanded(true);
  return row;
}

QTreeWidgetItem* CTovikTreeGrid::AddSubRow(QTreeWidgetItem* parent, const QStringList& texts) {
  if (parent == nullptr) return nullptr;
  QTreeWidgetItem* row = MakeRow(texts);
  parent->addChild(row);
  parent->setExpanded(true);
  return row;
}

bool CTovikTreeGrid::GetCellText(int column, const QTreeWidgetItem* row, QString& text) const {
  text = row != nullptr && column >= 0 && column < row->columnCount() ? row->text(column) : QString();
  return true;
}

int CTovikTreeGrid::CheckImage(const QTreeWidgetItem* row) { return row == nullptr ? 0 : row->data(0, kImageRole).toInt(); }
int CTovikTreeGrid::EventImage(const QTreeWidgetItem* row) { return row == nullptr ? 0 : row->data(1, kImageRole).toInt(); }

void CTovikTreeGrid::SetCheckImage(QTreeWidgetItem* row, int image) {
  row->setData(0, kImageRole, image);
  // The picture shows the state; the image number is what callers read.
  static const QPixmap unchecked = CheckPicture(false);
  static const QPixmap checked = CheckPicture(true);
  row->setIcon(0, QIcon(image == kChecked ? checked : unchecked));
}

void CTovikTreeGrid::ToggleRow(QTreeWidgetItem* row) {
  if (row == nullptr || CheckImage(row) == 0) return;
  const int state = CheckImage(row) == kUnchecked ? kChecked : CheckImage(row) - 1;
  SetCheckImage(row, state);
  if (QTreeWidgetItem* parent = row->parent()) {
    if (state == kChecked) {
      SetCheckImage(parent, kChecked);
    } else {
      bool anyChecked = false;
      for (int i = 0; i < parent->childCount(); ++i) anyChecked = anyChecked || CheckImage(parent->child(i)) == kChecked;
      if (!anyChecked) SetCheckImage(parent, state);
    }
    return;
  }
  for (int i = 0; i < row->childCount(); ++i) SetCheckImage(row->child(i), state);
}

void CTovikTreeGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidgetItem* row = currentItem();
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && row != nullptr && itemAt(at) == row) {
    const int x = at.x() - columnViewportPosition(0);
    const bool onBox = row->parent() != nullptr ? x >= 40 && x <= 50 : x >= 21 && x <= 32;
    if (onBox) ToggleRow(row);
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void CTovikTreeGrid::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) ToggleRow(currentItem());
  QTreeWidget::keyReleaseEvent(event);
}

}  // namespace reportconsole
