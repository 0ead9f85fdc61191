/*
 * Draws icon cells in a flat grid and turns a press on one into a state change. The press picks
 * the next state, stores it in the item and in the row's text, then sends it to the grid. The
 * grid's event handler passes it to one notify window and hands that window's result back to the
 * sender. The state doubles as the image index, so drawing, clicking and tool tips all depend on
 * it.
 */
#include "settingsconsole/foundation/IconicButtonGrid.h"

#include <QImage>
#include <QPainter>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

// A null grid or one of another class fails the cast, so the answer is false.
bool MayEnableAlert(CTovikGridBase* grid) {
  auto* rules = qobject_cast<CTovikNonExpIconicBtnGrid*>(grid);
  const auto& gate = Hooks().isRuleAlertConfigured;
  // Without a main window to ask, the alert stays off.
  return rules != nullptr && gate && gate(rules);
}

}  // namespace

int CButtonItem::NextState() const {
  switch (state_) {
    case kAlertDisabled:
      // Only column 0 asks the main window: there, state 0 stays 0 on a refusal, while in column 1
      // it becomes 1 unasked.
      return GetColumn() != 0 || MayEnableAlert(GetOwnerList()) ? kAlertEnabled : kAlertDisabled;
    case kAlertEnabled:
      return kAlertDisabled;
    case kRuleDisabled:
      return kRuleEnabled;
    case kRuleEnabled:
      return kRuleDisabled;
    default:
      return state_;  // the priority arrows stay what they are
  }
}

void CButtonItem::OnDrawValue(QPainter& painter, const QRect& rect) const {
  // A flat background whatever the row's colour.
  const QRect back = rect.adjusted(0, 1, 1, 0);
  CTovikGridBase* grid = GetOwnerList();
  painter.fillRect(back, grid != nullptr ? grid->palette().color(QPalette::Base) : QColor(Qt::white));
  // A state outside the strip leaves just the background, and presses on such a cell are not
  // handled.
  if (!HasImage()) return;
  const QPixmap image = images_->Image(state_);
  // Centres the image, or pins it to the left edge when the cell is no wider: a 30 pixel cell puts
  // a 14 pixel icon 8 pixels in.
  const int x = rect.width() > image.width() ? rect.left() + (rect.width() - image.width()) / 2 : rect.left();
  const int y = rect.height() > image.height() ? rect.top() + (rect.height() - image.height()) / 2 : rect.top();
  painter.drawPixmap(x, y, image);
}

bool CButtonItem::OnClickValue(QEvent::Type type, const QPoint&) {
  CTovikGridBase* grid = GetOwnerList();
  if (type == QEvent::MouseButtonRelease) {
    Redraw();
    return true;
  }
  if (type != QEvent::MouseButtonPress || grid == nullptr || !HasImage()) return false;
  const int next = NextState();
  state_ = next;
  // The text must follow the state, because GetRowTexts reads the text and not the item.
  GetParentRow()->setText(GetColumn(), QString::number(next));
  Redraw();
  GetParentRow()->OnItemChanged(GetColumn());
  // Sent even when nothing changed: the owner runs the command (the arrows) or explains the refusal.
  SendUserMessage(grid, GridNotifyMessages::kButtonStateChanged, next, 0);
  Redraw();
  grid->viewport()->update();
  return true;
}

QString CButtonItem::GetValueTooltip() const {
  switch (state_) {
    case kAlertDisabled:
      return "Alert disabled";
    case kAlertEnabled:
      return "Alert enabled";
    case kIncreasePriority:
      return "Increase Priority";
    case kDecreasePriority:
      return "Decrease Priority";
    case kRuleDisabled:
      return "Rule is disabled";
    case kRuleEnabled:
      return "Rule is enabled";
    default:
      return QString::number(state_);
  }
}

CTovikNonExpIconicBtnGrid::CTovikNonExpIconicBtnGrid(QWidget* parent) : CTovikNonExpPlainGrid(parent) {
  buttonImages_ = CImageStrip::FromStrip(QImage(":/icon/431"), QSize(kButtonSize, kButtonSize), QColor(255, 255, 255));
}

bool CTovikNonExpIconicBtnGrid::SetButtonItem(int column, int index, int state, const CImageStrip* images) {
  CGridRow* row = GetRow(index);
  if (row == nullptr || column < 0 || column >= GetColumnCount()) return false;
  row->setText(column, QString::number(state));
  // Clears the image a plain cell may have left behind; the item draws its own from `images`,
  // which must outlive it.
  row->setData(column, Qt::DecorationRole, QVariant());
  row->ReplaceItem(column, std::make_unique<CButtonItem>(state, images));
  viewport()->update();
  return true;
}

std::intptr_t CTovikNonExpIconicBtnGrid::OnButtonStateChanged(std::intptr_t state) {
  // A QPointer turns null when its window is destroyed, so the first window then takes over.
  QObject* receiver = secondNotifyWindow != nullptr ? secondNotifyWindow.data() : firstNotifyWindow.data();
  const std::intptr_t result = SendUserMessage(receiver, GridNotifyMessages::kButtonStateChanged, state, 0);
  viewport()->update();
  return result;
}

bool CTovikNonExpIconicBtnGrid::event(QEvent* event) {
  if (event->type() == QEvent::User + GridNotifyMessages::kButtonStateChanged) {
    // The cast relies on this event number being used for CUserMessageEvent alone.
    auto* message = static_cast<CUserMessageEvent*>(event);
    message->setResult(OnButtonStateChanged(message->wParam()));
    return true;
  }
  return CTovikNonExpPlainGrid::event(event);
}
