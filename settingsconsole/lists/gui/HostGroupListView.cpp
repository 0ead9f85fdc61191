/*
 * Lays out the grid of file-server lists with its buttons and routes clicks and messages. Save and
 * Print work on the grid directly, while Help and the list buttons are passed on to the console
 * frame as user messages carrying the view id. The traffic also runs the other way: message 21
 * switches Modify and Remove on or off, 13 carries commands and 113 opens the banner menu.
 * Registration hands the view registry a factory under the view's id.
 */
#include "settingsconsole/lists/gui/HostGroupListView.h"

#include <QPainter>
#include <QPushButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

constexpr int kGridId = 174;
constexpr int kAdd = 175, kModify = 176, kRemove = 177, kSave = 178, kPrint = 179, kHelp = 249;
constexpr int kSaveListCommand = 32837;

}  // namespace

CTovikHostGroupListView::CTovikHostGroupListView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikHostGroupListView");
  grid_ = new CTovikExpPlainGrid(this);
  grid_->setObjectName(QString("id%1").arg(kGridId));
  // Titles and widths are matched by position, so another column needs an entry in both lists and
  // a higher count.
  grid_->InitColumns(kGridId, 4,
                     {"File Server Name(Number of File Server)", "File Server Name/IP", "Domain/Workgroup",
                      "Description"},
                     {10, 250, 200, 300});
  banner_ = MakeUpdateBanner(this);
  add_ = MakeButton(kAdd, "Add New List", "Add New File Server", "IDBTN_HOSTGRP_ADDNEW");
  modify_ = MakeButton(kModify, "Modify List", "Modify File Server List", "IDBTN_HOSTGRP_MODIFY");
  remove_ = MakeButton(kRemove, "Remove List", "Remove File Server List", "IDBTN_HOSTGRP_REMOVE");
  save_ = MakeButton(kSave, "Save", "Save as csv or html", "IDBTN_HOSTGRP_SAVE");
  print_ = MakeButton(kPrint, "Print", "Print", "IDBTN_HOSTGRP_PRINT");
  help_ = MakeButton(kHelp, "Help", "Help", "IDBTN_HOSTGRP_HELP");
  // Both stay disabled until message 21 arrives with a non-zero wParam.
  modify_->setEnabled(false);
  remove_->setEnabled(false);
}

// The id is captured by value, so one handler serves all six buttons. Add, Modify and Remove have
// no case of their own: they reach the default branch, which sends message 14 with the button id
// as lParam.
QPushButton* CTovikHostGroupListView::MakeButton(int id, const QString& text, const QString& tip, const char* name) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  button->setToolTip(tip);
  connect(button, &QPushButton::clicked, this, [this, id] {
    IConsoleFrame* frame = ConsoleFrame();
    switch (id) {
      case kSave:
        SaveExpGridAs(grid_);
        return;
      case kPrint:
        PrintGrid();
        return;
      case kHelp:
        if (frame != nullptr) SendUserMessage(frame->Window(), 106, kViewId, 0);
        return;
      default:
        if (frame != nullptr) SendUserMessage(frame->Window(), 14, kViewId, id);
    }
  });
  return button;
}

QWidget* CTovikHostGroupListView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikHostGroupListView::ViewGrid() const { return grid_; }

bool CTovikHostGroupListView::PrintGrid() { return PrintGridWithDialog(this, grid_); }

// Messages handled here get result 1 and stop; anything else, user message or not, goes to the
// base class.
bool CTovikHostGroupListView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:
      modify_->setEnabled(message->wParam() != 0);
      remove_->setEnabled(message->wParam() != 0);
      break;
    case 13:
      if (message->wParam() == kSaveListCommand) SaveExpGridAs(grid_);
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
  message->setResult(1);
  return true;
}

void CTovikHostGroupListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Positions count back from the right and bottom edges. At a width of 800 the top buttons start
  // at 420, 545 and 670, each 120 wide, which leaves gaps of 5 and a right margin of 10.
  const int cx = width(), cy = height();
  grid_->setGeometry(10, 70, cx - 20, cy - 170);
  banner_->setGeometry(10, 37, cx - 20, 20);
  add_->setGeometry(cx - 380, 40, 120, 26);
  modify_->setGeometry(cx - 255, 40, 120, 26);
  remove_->setGeometry(cx - 130, 40, 120, 26);
  print_->setGeometry(cx - 221, cy - 45, 70, 30);
  save_->setGeometry(cx - 148, cy - 45, 70, 30);
  help_->setGeometry(cx - 75, cy - 45, 70, 30);
}

void CTovikHostGroupListView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(CaptionFont());
  painter.drawText(QRect(10, 12, width() - 20, 26), Qt::AlignLeft | Qt::AlignTop, "File Server List");
}

void RegisterHostGroupListView() {
  ViewRegistry().Register(CTovikHostGroupListView::kViewId,
                          [](QWidget* parent) { return new CTovikHostGroupListView(parent); });
}
