/*
 * Shows the monitoring time lists in one grid, with buttons below and an agent-update banner
 * above. Save List exports the grid directly, while the other buttons send their id to the main
 * frame. User messages come back through event(), which sets the state of Modify and Remove, turns
 * a grid activation into the Modify command and passes a click on the notice to the frame.
 */
#include "settingsconsole/lists/gui/MonitoringTimeListView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

CTovikMonitoringTimeListView::CTovikMonitoringTimeListView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikMonitoringTimeListView");
  linkCommand_ = kSave;
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  grid_ = new CTovikNonExpPlainGrid(this);
  grid_->setObjectName(QString("id%1").arg(kGridId));
  QList<int> widths{260, 240, 270};
  grid_->InitColumns(kGridId, {"Monitoring Time List", "List Detail", "Description"}, widths);
  banner_ = MakeUpdateBanner(this);

  // The font has to be complete before the first MakeButton call, which copies it into the button.
  buttonFont_ = QFont("Tahoma");
  buttonFont_.setPixelSize(13);
  buttonFont_.setWeight(QFont::Medium);
  save_ = MakeButton(kSave, "Save List", "Save as csv or html");
  add_ = MakeButton(kAdd, "Add New", "Add New Monitoring Time List");
  modify_ = MakeButton(kModify, "Modify", "Modify Monitoring Time List");
  remove_ = MakeButton(kRemove, "Remove", "Remove Monitoring Time List");
  // Both stay off until message 21 arrives with a nonzero value.
  modify_->setEnabled(false);
  remove_->setEnabled(false);
}

// The id serves twice: as the object name, "id" plus the number, and as the command sent on a
// click.
QPushButton* CTovikMonitoringTimeListView::MakeButton(int id, const QString& text, const QString& tip) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString("id%1").arg(id));
  button->setToolTip(tip);
  button->setFont(buttonFont_);
  connect(button, &QPushButton::clicked, this, [this, id] {
    if (id == kSave) {
      SaveNonExpGridAs(grid_);
    } else {
      SendCommand(id);
    }
  });
  return button;
}

// Does nothing when there is no frame; otherwise the frame gets message 14 with this view's id and
// the command.
void CTovikMonitoringTimeListView::SendCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, kViewId, command);
}

CTovikGridBase* CTovikMonitoringTimeListView::ViewGrid() const { return grid_; }

bool CTovikMonitoringTimeListView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:  // Modify and Remove follow the selection (the default list: off)
      modify_->setEnabled(message->wParam() != 0);
      remove_->setEnabled(message->wParam() != 0);
      break;
    case 24:  // the grid's double click or Enter
      // Sends what the Modify button sends, so both ways of opening a list reach the frame as the
      // same command.
      SendCommand(kModify);
      break;
    case 13:
      // The two checks are independent, and a value matching neither is ignored yet still answered
      // with 1.
      if (message->wParam() == 32837) SaveNonExpGridAs(grid_);
      if (message->wParam() == CImageStatic::kNoticeId) {  // the notice's click: the agent update
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, ViewId(), 0);
      }
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  // Reached only by the messages handled above; other user messages keep the result the base class
  // gives them.
  message->setResult(1);
  return true;
}

// At 1000 by 700 the grid ends at x 950, y 600, and the button row starts at y 605 with Remove
// ending at x 949. The grid's 210 and the buttons' 95 therefore have to change together.
void CTovikMonitoringTimeListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height();
  grid_->setGeometry(40, 110, cx - 90, cy - 210);
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(10, 19, cx - 20, 20);
  save_->setGeometry(cx - 380, cy - 95, 80, 26);
  add_->setGeometry(cx - 297, cy - 95, 80, 26);
  modify_->setGeometry(cx - 214, cy - 95, 80, 26);
  remove_->setGeometry(cx - 131, cy - 95, 80, 26);
}

void CTovikMonitoringTimeListView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int w = width(), h = height();
  const QColor light(255, 255, 255), dark(128, 128, 192);
  QLinearGradient across(0, 0, 10, 0);
  across.setColorAt(0, dark);
  across.setColorAt(1, light);
  painter.fillRect(QRect(0, 0, 10, h), across);
  // Starts at w - 10 because gradient points count from the widget's corner, not from the
  // rectangle being filled.
  QLinearGradient back(w - 10, 0, w, 0);
  back.setColorAt(0, light);
  back.setColorAt(1, dark);
  painter.fillRect(QRect(w - 10, 0, 10, h), back);
  QLinearGradient down(0, h - 15, 0, h);
  down.setColorAt(0, light);
  down.setColorAt(1, dark);
  // Drawn after the side strips so that the bottom shading wins in both corners.
  painter.fillRect(QRect(0, h - 15, w, 15), down);
  painter.setFont(CaptionFont());
  painter.drawText(QRect(80, 40, w - 120, 28), Qt::AlignLeft | Qt::AlignTop, "Monitoring Time List");
  painter.setFont(font());
  // This box ends at y 106, which keeps the text clear of the grid at 110.
  painter.drawText(QRect(85, 70, w - 125, 36), Qt::TextWordWrap,
                   "Details of monitoring lists. Use options to Add, Modify and Remove lists.");
}

void RegisterMonitoringTimeListView() {
  // The same constant goes to the base class and into the messages for the frame, so registration
  // and commands cannot disagree on the id.
  ViewRegistry().Register(CTovikMonitoringTimeListView::kViewId,
                          [](QWidget* parent) { return new CTovikMonitoringTimeListView(parent); });
}
