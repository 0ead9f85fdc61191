/*
 * Shows one audit rule at a time, drawn from a rule grid that stays hidden. The chooser's index
 * picks a grid row, ShowChosenRule makes that row current, and the summary, users and alerts panes
 * then read the rule from the grid. Button clicks meet in OnButton and user messages in event;
 * what the view does not handle itself goes to the frame's window, tagged with the view id. The
 * constructor creates the child widgets and resizeEvent places them.
 */
#include "settingsconsole/rules/gui/RuleManagementView.h"

#include <QComboBox>
#include <QPainter>
#include <QToolButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/foundation/TaskPanes.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/RulePanes.h"

CTovikRuleManagementView::CTovikRuleManagementView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikRuleManagementView");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");

  grid_ = new CTovikNonExpIconicBtnGrid(this);
  grid_->setObjectName("id15");
  // Widths and titles pair up by position: nine of each, where the first four are narrow untitled
  // columns. A column added to one list needs its partner in the other.
  QList<int> widths{23, 23, 23, 23, 150, 175, 100, 250, 10};
  grid_->InitColumns(15, {"", "", "", "", "Rule Name", "File Servers", "Users", "Assigned Policy", "ID"}, widths);
  grid_->hide();

  banner_ = MakeUpdateBanner(this);
  add_ = MakeButton(kAddRule, "+", "Add Rule");
  modify_ = MakeButton(kModifyRule, "\u270E", "Modify Rule");
  remove_ = MakeButton(kRemoveRule, "\u2212", "Remove Rule");
  help_ = MakeButton(249, "Help", "Help");
  save_ = MakeButton(kSaveRule, "Save", "Save as csv or html");
  // The buttons start hidden but must exist, because message 21 enables or disables two of them
  // and resizeEvent places all five.
  for (QToolButton* hidden : {add_, modify_, remove_, help_, save_}) hidden->hide();

  chooser_ = new CDlgRuleSelection(this, this);
  tasks_ = new CTaskPaneCustomized("Tasks Pane", this);
  tasks_->setObjectName("id115");
  summary_ = new CDlgRuleSummary(this, tasks_);
  users_ = new CDlgRuleUsers(this, tasks_);
  alerts_ = new CDlgRuleAlerts(this, tasks_);
  tasks_->AddWindow(tasks_->AddGroup("Rule Summary"), summary_, 120);
  tasks_->AddWindow(tasks_->AddGroup("Rule Users"), users_, 165);
  tasks_->AddWindow(tasks_->AddGroup("Rule Alerts"), alerts_, 145);
}

// The id serves twice: it becomes the object name, so 576 gives "id576", and the click handler
// captures it for OnButton. An id without its own case there is sent to the frame as a command.
QToolButton* CTovikRuleManagementView::MakeButton(int id, const QString& glyph, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(id));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this, id] { OnButton(id); });
  return button;
}

void CTovikRuleManagementView::OnButton(int id) {
  IConsoleFrame* frame = ConsoleFrame();
  switch (id) {
    case kAddRule:
      if (frame != nullptr) frame->RunAddRuleWizard(QString());
      break;
    case kSaveRule:
      SaveIconicBtnGridAs(grid_);
      break;
    case 249:
      if (frame != nullptr) SendUserMessage(frame->Window(), 106, kViewId, 0);
      break;
    default:
      // Modify and Remove end here, as 577 and 569.
      SendCommand(id);
      break;
  }
}

void CTovikRuleManagementView::SendCommand(int command) {
  // Without a frame the command is dropped silently.
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, kViewId, command);
}

QWidget* CTovikRuleManagementView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikRuleManagementView::ViewGrid() const { return grid_; }

void CTovikRuleManagementView::RefillChooser() {
  // The combo must be filled first, since ShowChosenRule reads its current index.
  chooser_->FillRuleCombo(grid_);
  ShowChosenRule();
}

void CTovikRuleManagementView::ShowChosenRule() {
  const int chosen = chooser_->RuleCombo()->currentIndex();
  // The combo index is used directly as a grid row, so both must keep the same order. With three
  // rows, index 2 stays 2, while -1 or 3 falls back to row 0.
  const int row = chosen < 0 || chosen >= grid_->GetRowCount() ? 0 : chosen;
  // The panes receive only the grid, not the row, so the selection must be set before they are
  // refreshed.
  grid_->SetCurSel(grid_->GetRow(row));
  summary_->ShowSelectedRule(grid_);
  users_->ShowSelectedRule(grid_);
  alerts_->ShowSelectedRule(grid_);
}

bool CTovikRuleManagementView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  IConsoleFrame* frame = ConsoleFrame();
  switch (message->message()) {
    case 18: {
      // An icon click of the grid: the new state names the command.
      static constexpr int kCommandOfState[] = {319, 264, 266, 269, 265, 318};
      // The state indexes the table, so state 2 sends 266. A state outside 0 to 5 sends nothing
      // but still repaints and counts as handled.
      const auto state = message->wParam();
      if (state >= 0 && state < 6) SendCommand(kCommandOfState[state]);
      update();
      break;
    }
    case 21:
      modify_->setEnabled(message->wParam() != 0);
      remove_->setEnabled(message->wParam() != 0);
      break;
    case 22:
      if (frame != nullptr) SendUserMessage(frame->Window(), 22, kViewId, 0);
      break;
    case 24:
      SendCommand(kModifyRule);
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    case 118:
      RefillChooser();
      break;
    case 119:
      ShowChosenRule();
      break;
    case 13:
      if (message->wParam() == 249) {
        OnButton(249);
      } else if (message->wParam() == kSaveRule || message->wParam() == 32837) {
        SaveIconicBtnGridAs(grid_);
      } else if (message->wParam() == kPrint) {
        PrintGridWithDialog(this, grid_);
      } else if (message->wParam() == 327) {
        if (frame != nullptr) SendUserMessage(frame->Window(), 110, kViewId, 0);
      } else if (message->wParam() == 1359 || message->wParam() == 1360) {
        SendCommand(static_cast<int>(message->wParam()));
      }
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  // Handled messages arrive here, even a message 13 whose id matched no branch. Unknown messages
  // have already gone to the base class with their result untouched.
  message->setResult(1);
  return true;
}

void CTovikRuleManagementView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height();
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(10, 19, cx - 20, 20);
  chooser_->setGeometry(0, 25, cx, 40);
  // A view less than 75 high would give a negative height, so it is held at 0.
  tasks_->setGeometry(0, 75, cx, std::max(0, cy - 75));
  grid_->setGeometry(60, 130, cx - 200, cy - 270);
  // Buttons are 20 wide and start 23 apart: at width 800 they sit at 570, 593, 616, 639 and 662.
  int x = cx - 230;
  for (QToolButton* button : {add_, modify_, remove_, save_, help_}) {
    button->setGeometry(x, 109, 20, 20);
    x += 23;
  }
}

void CTovikRuleManagementView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
}
