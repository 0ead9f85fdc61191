/*
 * Builds the page that shows user groups in a grid and turns clicks into messages for the main
 * frame; groups and users are not changed here. MakeButton routes the buttons through one switch
 * on their ID, which either acts locally or sends message 14 with a view and a command. The
 * selected grid row decides both which buttons are enabled (FollowSelection) and whether Modify
 * means the group or the user (OnModify), so those two have to agree. RegisterUserPages makes the
 * page and its two dialogs available to a frame.
 */
#include "settingsconsole/lists/gui/UserGroupView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/lists/UserGroupRules.h"
#include "settingsconsole/lists/gui/UserEntryDialogs.h"
#include "settingsconsole/lists/gui/UserGroupDialog.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

CTovikUserGroupView::CTovikUserGroupView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikUserGroupView");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  grid_ = new CTovikExpComboBoxGrid(this);
  grid_->setObjectName("id100");
  grid_->InitColumns(100, 6, {"Group Name", "User Name", "Domain/File Server", "User Type", "User Policy", "Description"},
                     {10, 150, 150, 100, 110, 290});
  add_ = MakeButton(kAdd, "+", "Add New User Group");
  modify_ = MakeButton(kModify, "\u270E", "Modify User Group");
  remove_ = MakeButton(kRemove, "\u2212", "Remove User Group");
  modify_->setEnabled(false);
  remove_->setEnabled(false);
  save_ = MakeButton(kSaveList, "Save List", "Save as csv or html");
  save_->hide();
  help_ = MakeButton(249, "Help", "Help");
  help_->hide();
  banner_ = MakeUpdateBanner(this);
  connect(grid_, &QTreeWidget::itemSelectionChanged, this, &CTovikUserGroupView::FollowSelection);

  titleFont_ = QFont("Tahoma");
  titleFont_.setPixelSize(20);
  titleFont_.setWeight(QFont::DemiBold);
  textFont_ = QFont("Tahoma");
  textFont_.setPixelSize(13);
  textFont_.setWeight(QFont::Medium);
}

CTovikGridBase* CTovikUserGroupView::ViewGrid() const { return grid_; }

// The ID becomes both the object name ("id231") and the value the click handler switches on. The
// lambda copies the ID, because the parameter is gone by the time a click arrives.
QToolButton* CTovikUserGroupView::MakeButton(int id, const QString& glyph, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(id));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this, id] {
    switch (id) {
      case kSaveList: SaveExpGridAs(grid_); break;
      case kModify: OnModify(); break;
      case 249:
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
        break;
      // Add and Remove land here: their button IDs are themselves the commands, so Remove sends
      // view 14 with 233.
      default: SendCommand(kViewId, id); break;
    }
  });
  return button;
}

void CTovikUserGroupView::SendCommand(int viewId, int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, viewId, command);
}

// The command depends on the row selected at the moment of the click. A caption row sends 232 for
// view 14, a member row sends 241 for view 13, and without a selection nothing is sent.
void CTovikUserGroupView::OnModify() {
  CGridRow* row = grid_->GetCurSel();
  if (row == nullptr) return;
  if (row->IsGroup()) {
    SendCommand(kViewId, kModify);
  } else {
    SendCommand(kUserViewId, kModifyUser);
  }
}

void CTovikUserGroupView::FollowSelection() {
  CGridRow* row = grid_->GetCurSel();
  if (row == nullptr) {
    modify_->setEnabled(false);
    remove_->setEnabled(false);
    return;
  }
  // Member rows sit under their group's caption row.
  const auto* caption = row->IsGroup() ? row : dynamic_cast<const CGridRow*>(row->parent());
  // The built-in group is recognised by its caption text. Its caption row disables both buttons;
  // one of its member rows disables Remove but leaves Modify enabled, since the user can still be
  // edited.
  const bool builtIn = caption != nullptr && caption->text(0) == lists::kDefaultUserGroup;
  const bool member = !row->IsGroup();
  remove_->setEnabled(!builtIn);
  modify_->setEnabled(member || !builtIn);
  modify_->setToolTip(member && builtIn ? "Modify User" : "Modify Group");
}

// Messages handled here get result 1 and stop; other messages and ordinary Qt events go on to the
// base class.
bool CTovikUserGroupView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:  // reload, or the grid's selection changed
      FollowSelection();
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    case 13:
      if (message->wParam() == 32837) SaveExpGridAs(grid_);
      if (message->wParam() == CImageStatic::kNoticeId) {  // the notice's click: the agent update
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, kViewId, 0);
      }
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  message->setResult(1);
  return true;
}

// The grid keeps 60 pixels free on both sides, 130 above and 140 below. The buttons are placed
// from the right edge in steps of 25: at width 1000 Add starts at 865, Modify at 890 and Remove at
// 915, ending at 937, just inside the grid's right edge of 940.
void CTovikUserGroupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  grid_->setGeometry(60, 130, w - 120, h - 270);
  header_->setGeometry(-2, 0, w + 4, 20);
  banner_->setGeometry(10, 19, w - 20, 20);
  save_->setGeometry(w - 160, 108, 22, 20);
  add_->setGeometry(w - 135, 108, 22, 20);
  modify_->setGeometry(w - 110, 108, 22, 20);
  remove_->setGeometry(w - 85, 108, 22, 20);
  help_->setGeometry(68, h - 95, 30, 30);
}

void CTovikUserGroupView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int w = width(), h = height();
  const QColor light(255, 255, 255), dark(128, 128, 192);
  QLinearGradient left(1, 0, 10, 0);
  left.setColorAt(0, dark);
  left.setColorAt(1, light);
  painter.fillRect(QRect(1, 0, 10, h), left);
  QLinearGradient right(w - 10, 0, w, 0);
  right.setColorAt(0, light);
  right.setColorAt(1, dark);
  painter.fillRect(QRect(w - 10, 0, 10, h), right);
  QLinearGradient bottom(0, h - 15, 0, h);
  bottom.setColorAt(0, light);
  bottom.setColorAt(1, dark);
  // The bottom strip is painted after the side strips, so it covers their lowest 15 pixels.
  painter.fillRect(QRect(0, h - 15, w, 15), bottom);
  DrawGroupFrame(painter, "Users Configuration", 35, 35, w - 35, h - 45);
  painter.setFont(textFont_);
  painter.drawText(QRect(85, 65, w - 125, 40), Qt::TextWordWrap,
                   "Get an overview of all users. Use options to Add, Modify and Remove users and audit policies "
                   "applied on users and groups, according to need.");
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(100, h - 115, w - 180, 40), Qt::TextWordWrap,
                   "Users are added to groups. Different policy can be applied on users and group. Users will be "
                   "used in Audit Rule.");
}

// The view goes into the shared view registry, while the dialog factories belong to the given
// frame. They keep a plain pointer to it as the parent, so they must not run after the frame is
// gone. Each call makes a new dialog.
void RegisterUserPages(CMainFrame& frame) {
  ViewRegistry().Register(CTovikUserGroupView::kViewId, [](QWidget* parent) { return new CTovikUserGroupView(parent); });
  QWidget* owner = &frame;
  frame.Dialogs().Register(console::dialog::kUserGroup,
                           [owner] { return std::make_unique<CTovikDlgUMUGAddNewGroup>(owner); });
  frame.Dialogs().Register(console::dialog::kEditUser,
                           [owner] { return std::make_unique<CTovikDlgUMUEditUser>(owner); });
}
