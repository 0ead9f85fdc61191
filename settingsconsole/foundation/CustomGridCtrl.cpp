/*
 * Adds a pair of radio buttons to the group rows of a two-column grid. Each choice lives in its
 * row's item data: it is put there when the row is inserted, drawn over the row by drawRow and
 * changed by a left click or by SetGroupChoice. The buttons are painted, not real widgets, so the
 * mouse code repeats the offsets and row band used for drawing, and the two must stay in step.
 * Only a click tells the parent about a change.
 */
#include "settingsconsole/foundation/CustomGridCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

#include "gui/UserMessage.h"

namespace {

constexpr int kChoiceRole = Qt::UserRole + 2;
// The buttons sit in the row shrunk by this much at top and bottom.
constexpr int kRowInset = 2;

bool IsMonitoringTime(const QString& name) {
  return name.compare(CCustomGridCtrl::kMonitoringTimeGroup, Qt::CaseInsensitive) == 0;
}

}  // namespace

CCustomGridCtrl::CCustomGridCtrl(QWidget* parent) : CTovikExpPlainGrid(parent) {
  // The choice belongs to the group row from the moment the row exists, so
  // an owner that reads it before the row was ever painted (or while the grid
  // is hidden) reads Include, not nothing.
  connect(model(), &QAbstractItemModel::rowsInserted, this, &CCustomGridCtrl::GiveChoices);
}

bool CCustomGridCtrl::InitColumns(const QStringList& headers, const QList<int>& widths) {
  // Both lists must cover the two columns before the base class is asked to set them up.
  if (headers.size() < 2 || widths.size() < 2) return false;
  // Selection changes of this grid tell the parent nothing (only a choice does).
  if (!CTovikExpPlainGrid::InitColumns(GridIds::kSilentSelection, 2, headers, widths)) return false;
  SetGridLines(false);
  return true;
}

// Handles top-level rows only. A row is judged at the moment it is inserted, so its group flag and
// name must be set by then. The cast relies on top-level items being CGridRow objects.
void CCustomGridCtrl::GiveChoices(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  for (int i = first; i <= last; ++i) {
    auto* row = static_cast<CGridRow*>(topLevelItem(i));
    // The monitoring-time group, matched without regard to case, gets no choice and so no buttons.
    if (row == nullptr || !row->IsGroup() || IsMonitoringTime(row->text(0))) continue;
    // A row that already carries a choice keeps it.
    if (!row->data(0, kChoiceRole).isValid()) row->setData(0, kChoiceRole, QVariant::fromValue(GroupChoice{}));
  }
}

// Empty for a null row, a row of another grid and a row without a choice. The callers rely on this
// and pass lookup results without checking them first.
std::optional<GroupChoice> CCustomGridCtrl::GetGroupChoice(const QTreeWidgetItem* row) const {
  if (row == nullptr || row->treeWidget() != this) return std::nullopt;
  const QVariant value = row->data(0, kChoiceRole);
  if (!value.canConvert<GroupChoice>()) return std::nullopt;
  return value.value<GroupChoice>();
}

std::optional<GroupChoice> CCustomGridCtrl::GetGroupChoice(const QString& group) const {
  return GetGroupChoice(FindGroup(group));
}

bool CCustomGridCtrl::SetGroupChoice(const QString& group, const GroupChoice& choice) {
  CGridRow* row = FindGroup(group);
  // Also covers an unknown group, so row is not null below. The parent is not notified of a change
  // made here.
  if (!GetGroupChoice(row).has_value()) return false;
  row->setData(0, kChoiceRole, QVariant::fromValue(choice));
  viewport()->update();
  return true;
}

// The part of the row within the visible columns, or an empty rectangle when the row is not shown.
QRect CCustomGridCtrl::RowBand(const QTreeWidgetItem* row) const {
  const QRect rect = visualItemRect(row);
  if (!rect.isValid()) return {};
  return VisibleColumnsBand(rect).value_or(QRect());
}

void CCustomGridCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  CTovikExpPlainGrid::drawRow(painter, option, index);
  const QTreeWidgetItem* row = itemFromIndex(index);
  const std::optional<GroupChoice> choice = GetGroupChoice(row);
  if (!choice.has_value()) return;
  // The inset takes 2 pixels from top and bottom, so a row 24 high leaves a band of 20.
  const QRect band = RowBand(row).adjusted(0, kRowInset, 0, -kRowInset);
  if (!band.isValid()) return;
  const bool selected = selectionModel()->isRowSelected(index.row(), index.parent());
  const GridColorData& area = selected ? GetColorTheme().selectedGroups : GetColorTheme().groups;
  const QColor text = area.text.isValid() ? area.text : palette().color(QPalette::Text);

  painter->save();
  painter->setFont(font());
  const auto paintButton = [&](int offset, const QString& label, bool checked, bool enabled) {
    QStyleOptionButton button;
    button.initFrom(this);
    // A low row shrinks the button so that it stays square and inside the band. The label's left
    // edge still counts from the full button width, so labels line up.
    const int side = std::min(kButtonWidth, band.height());
    button.rect = QRect(band.left() + offset, band.center().y() - side / 2, side, side);
    button.state = (checked ? QStyle::State_On : QStyle::State_Off) |
                   (enabled ? QStyle::State_Enabled : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &button, painter, this);
    // A label stops at the row's end, where its ellipsis shows.
    QRect labelRect(band.left() + offset + kButtonWidth + 2, band.top(), kLabelWidth, band.height());
    labelRect.setRight(std::min(labelRect.right(), band.right()));
    // In a narrow grid the label may have no room at all; its button is still drawn.
    if (labelRect.width() <= 0) return;
    painter->setPen(text);
    painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(label, Qt::ElideRight, labelRect.width()));
  };
  paintButton(kFirstButtonLeft, choice->firstText, choice->firstChecked, choice->firstEnabled);
  paintButton(kSecondButtonLeft, choice->secondText, choice->secondChecked, choice->secondEnabled);
  painter->restore();
}

void CCustomGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  auto* row = static_cast<CGridRow*>(itemAt(at));
  std::optional<GroupChoice> choice = GetGroupChoice(row);
  // Clicks change the choice only while the grid's edit triggers are off. A null row from a click
  // on empty space gives no choice and falls through to the base handling.
  if (event->button() == Qt::LeftButton && choice.has_value() && editTriggers() == QAbstractItemView::NoEditTriggers) {
    const QRect band = RowBand(row).adjusted(0, kRowInset, 0, -kRowInset);
    const int x = at.x() - band.left();
    bool chosen = false;
    if (band.contains(at) && x >= kFirstButtonLeft && x <= kFirstButtonLeft + kClickWidth) {
      // A click on a disabled button changes nothing and sends nothing. On an enabled one the
      // other button is cleared, so a click leaves exactly one checked; clicking the one already
      // checked still notifies the parent.
      if (choice->firstEnabled) {
        choice->firstChecked = true;
        choice->secondChecked = false;
        chosen = true;
      }
    } else if (band.contains(at) && x >= kSecondButtonLeft && x <= kSecondButtonLeft + kClickWidth) {
      if (choice->secondEnabled) {
        choice->secondChecked = true;
        choice->firstChecked = false;
        chosen = true;
      }
    }
    if (chosen) {
      // Stored before the message goes out, so a parent that reads the choice in response finds
      // the new one.
      row->setData(0, kChoiceRole, QVariant::fromValue(*choice));
      viewport()->update();
      SendUserMessage(parentWidget(), GridNotifyMessages::kSelectionChanged, 0, 0);
    }
  }
  // The kit's own handling; the expandable grid's context-menu message is not this grid's.
  CTovikGridBase::mouseReleaseEvent(event);
}
