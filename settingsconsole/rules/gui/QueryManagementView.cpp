/*
 * Shows the alert queries in one grid and passes the user's wishes to the main frame. The button
 * clicks and the grid's notices lead to the same few calls: SendCommand for add, modify and
 * remove, and a save of the grid that is done here. Selection notices switch the Modify and Remove
 * buttons, and that is how those two are kept from acting without a row. The view reads and writes
 * no queries itself.
 */
#include "settingsconsole/rules/gui/QueryManagementView.h"

#include <QPainter>
#include <QToolButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

CTovikQueryManagementView::CTovikQueryManagementView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikQueryManagementView");
  grid_ = new CTovikNonExpPlainGrid(this);
  grid_->setObjectName("id209");
  QList<int> widths{380, 370, 385};
  grid_->InitColumns(209, {"Query Name", "Query Subject", "Description"}, widths);
  add_ = MakeButton(kAdd, "+", "Add Query");
  modify_ = MakeButton(kModify, "\u270E", "Modify Query");
  remove_ = MakeButton(kRemove, "\u2212", "Remove Query");
  // Both stay off until message 21 reports a selection with a nonzero wParam.
  modify_->setEnabled(false);
  remove_->setEnabled(false);
  save_ = MakeButton(kSave, "Save", "Save as csv or html");
  save_->hide();
  help_ = MakeButton(249, "Help", "Help");
  help_->hide();
  banner_ = MakeUpdateBanner(this);
  textFont_ = QFont("Tahoma");
  textFont_.setPixelSize(13);
}

// Names the button after its id and routes its click by that id. Save and Help have branches of
// their own; any other id goes to the frame as a command, so a new button needs a branch only if
// the frame is not to get it.
QToolButton* CTovikQueryManagementView::MakeButton(int id, const QString& glyph, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(id));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this, id] {
    if (id == kSave) {
      SaveNonExpGridAs(grid_);
    } else if (id == 249) {
      if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
    } else {
      SendCommand(id);
    }
  });
  return button;
}

void CTovikQueryManagementView::SendCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, kViewId, command);
}

QWidget* CTovikQueryManagementView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikQueryManagementView::ViewGrid() const { return grid_; }

bool CTovikQueryManagementView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:  // the grid's selection
      // SendCommand does not check the selection, so these two lines are what stops a click on
      // Modify or Remove when no row is chosen.
      modify_->setEnabled(message->wParam() != 0);
      remove_->setEnabled(message->wParam() != 0);
      break;
    case 24:  // double-click or Enter on a row
      // Goes out directly, whether or not the Modify button is enabled.
      SendCommand(kModify);
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    case 13:
      if (message->wParam() == 249) {
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
      } else if (message->wParam() == kSave || message->wParam() == 32837) {
        SaveNonExpGridAs(grid_);
      } else if (message->wParam() == CImageStatic::kNoticeId) {  // the notice's click: the agent update
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, kViewId, 0);
      }
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  // Reached by command ids unknown to case 13 as well; they are answered with 1 like the known
  // ones.
  message->setResult(1);
  return true;
}

void CTovikQueryManagementView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Everything hangs on the right and bottom edges. In a view 1000 wide and 600 high the grid
  // covers x 50 to 939 and y 130 to 459, the buttons start at x 873, 896 and 919 with gaps of 3
  // pixels, and the lower text of paintEvent begins at y 485, below the grid.
  const int w = width(), h = height();
  grid_->setGeometry(50, 130, w - 110, h - 270);
  banner_->setGeometry(10, 10, w - 20, 20);
  add_->setGeometry(w - 127, 108, 20, 20);
  modify_->setGeometry(w - 104, 108, 20, 20);
  remove_->setGeometry(w - 81, 108, 20, 20);
  save_->setGeometry(w - 150, 108, 20, 20);
  help_->setGeometry(68, h - 95, 30, 30);
}

void CTovikQueryManagementView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int w = width(), h = height();
  DrawGroupFrame(painter, "Alert Queries", 20, 40, w - 20, h - 20);
  painter.setFont(textFont_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(85, 65, w - 125, 40), Qt::TextWordWrap,
                   "Add queries to set criteria for sending alerts. Use options to modify or delete existing query.");
  painter.drawText(QRect(100, h - 115, w - 180, 60), Qt::TextWordWrap,
                   "Alert queries are used in audit rule for sending alerts. Alerts are generated according to "
                   "settings done in alert queries. If you modify any query that is being used in a rule then it may "
                   "affect the alerts.");
}
