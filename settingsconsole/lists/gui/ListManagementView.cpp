/*
 * Shows the object lists in a left-hand grid and the contents of the selected one in a right-hand
 * grid, with small buttons that change the store held by the frame. Work arrives as button clicks
 * or as user messages sorted out in event(). After an edit or a removal the frame refreshes view 2
 * first and the details are rebuilt second, because they are looked up by the name selected in the
 * grid. resizeEvent places the widgets and paintEvent draws the bands around them, so the pixel
 * numbers of the two have to agree.
 */
#include "settingsconsole/lists/gui/ListManagementView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/lists/ObjectLists.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

const QColor kCaptionBand(214, 223, 247);

MsgAnswer Inform(QWidget* owner, const QString& text, MsgIcon icon = MsgIcon::kInformation) {
  return ShowMessageBox(owner, text, QString(), MsgButtons::kOk, icon);
}

}  // namespace

CTovikListManagementView::CTovikListManagementView(CMainFrame& frame, QWidget* parent)
    : CTovikSetViewIDView(kViewId, parent), frame_(frame) {
  setObjectName("CTovikListManagementView");

  details_ = new CTovikExpPlainGrid(this);
  details_->setObjectName("id32844");
  details_->InitColumns(32844, 2, {"List Name", "Name"}, {10, 400});
  details_->EnableHeader(true, 0);

  lists_ = new CTovikNonExpPlainGrid(this);
  lists_->setObjectName("id180");
  QList<int> widths{300};
  lists_->InitColumns(180, {"Object List"}, widths);
  lists_->EnableHeader(true, 0);

  banner_ = MakeUpdateBanner(this);
  add_ = MakeButton(kAdd, "+", "Add New Object List");
  modify_ = MakeButton(kModify, "\u270E", "Modify Object List");
  remove_ = MakeButton(kRemove, "\u2212", "Remove Object List");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");

  textFont_ = QFont("Tahoma");
  textFont_.setPixelSize(13);
  // Copied after the size is set, so both fonts are 13 pixels high and fit the fixed text
  // rectangles in paintEvent.
  boldFont_ = textFont_;
  boldFont_.setBold(true);
}

// One click handler serves every button made here: the captured id picks the action, so a new id
// does nothing until a branch is added for it.
QToolButton* CTovikListManagementView::MakeButton(int id, const QString& glyph, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(id));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // It stands on a caption band, light in every look: its glyph is written for the band.
  QPalette onBand = button->palette();
  onBand.setColor(QPalette::Window, kCaptionBand);
  button->setPalette(onBand);
  // Without the fill the Window colour set above would not be painted behind the auto-raised
  // button.
  button->setAutoFillBackground(true);
  connect(button, &QToolButton::clicked, this, [this, id] {
    if (id == kAdd) OnAdd();
    if (id == kModify) OnModify();
    if (id == kRemove) OnRemove();
  });
  return button;
}

QWidget* CTovikListManagementView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikListManagementView::ViewGrid() const { return lists_; }

// Empty both when nothing is selected and when the selection is a group row; callers treat either
// as no selection.
QString CTovikListManagementView::SelectedName() const {
  const CGridRow* row = lists_->GetCurSel();
  return row == nullptr || row->IsGroup() ? QString() : row->text(0);
}

void CTovikListManagementView::RefillDetails() {
  CGridRow* row = lists_->GetCurSel();
  if (row == nullptr) {
    lists_->SetCurSel(lists_->GetRow(0));
    // Read again because a grid without rows still has no selection after SetCurSel, and the name
    // below needs a real row.
    row = lists_->GetCurSel();
  }
  if (row == nullptr || row->IsGroup()) return;
  const std::string name = row->text(0).toStdString();
  details_->RemoveAll();
  for (const ObjectListDetailRow& detail : BuildObjectListDetails(frame_.Store(), name)) {
    details_->AddRowWithImages({QString::fromStdString(detail.label), QString::fromStdString(detail.entry)},
                               {detail.image, detail.image});
  }
}

void CTovikListManagementView::OnAdd() { AddOrModify(); }

// The flag is up only while AddOrModify runs, which reads it once at its start. OnAdd does not
// touch the flag and relies on finding it back at 0.
void CTovikListManagementView::OnModify() {
  modifyFlag_ = 1;
  AddOrModify();
  modifyFlag_ = 0;
}

void CTovikListManagementView::AddOrModify() {
  std::unique_ptr<IObjectListWizard> wizard;
  const bool modify = modifyFlag_ != 0;
  const std::string selected = SelectedName().toStdString();
  // A wizard is made only when it can be used. Modify with nothing selected, or on a built-in
  // list, leaves it null, but EditObjectList is still called because its outcome picks the message
  // shown below.
  if (ObjectListWizardHook() && !(modify && (selected.empty() || IsBuiltInObjectList(selected)))) {
    wizard = ObjectListWizardHook()();
  }
  const ObjectListEditResult result = EditObjectList(frame_.Store(), wizard.get(), modify, selected);
  switch (result.outcome) {
    case ObjectListEdit::NoSelection:
      Inform(this, "Please select Object List.");
      return;
    case ObjectListEdit::BuiltIn:
      Inform(this, "Default object list cannot be modified.");
      return;
    case ObjectListEdit::NotFinished:
    case ObjectListEdit::NothingSaved:
      return;
    // Leaves the switch by break, not return: after a failed save the refresh below still runs, so
    // the view is filled again from what the store now holds.
    case ObjectListEdit::SaveFailed:
      ShowMessageBox(this, QString::fromStdString(result.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
      break;
    case ObjectListEdit::Saved:
      break;
  }
  // The refresh has to come first, since RefillDetails takes its list name from the selection in
  // the grid that the frame refills.
  frame_.RefreshView(kViewId);
  RefillDetails();
}

// The refusals that need no store access come before the question, so nobody is asked to confirm
// removing a built-in list. Use by a policy is reported by RemoveObjectList itself, after the user
// has said yes.
void CTovikListManagementView::OnRemove() {
  const QString name = SelectedName();
  if (name.isEmpty()) {
    Inform(this, "Please select Object List to remove.");
    return;
  }
  if (IsBuiltInObjectList(name.toStdString())) {
    Inform(this, "Default Object List cannot be removed.");
    return;
  }
  if (ShowMessageBox(this, "Are you sure to remove selected object list?", QString(), MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes) {
    return;
  }
  const ObjectListRemovalResult result = RemoveObjectList(frame_.Store(), name.toStdString());
  switch (result.outcome) {
    case ObjectListRemoval::InUse:
      Inform(this, "Selected Object List cannot be removed as it is assigned to policy.");
      return;
    case ObjectListRemoval::CheckFailed:
    case ObjectListRemoval::Failed:
      // Nothing was removed; the store says why.
      ShowMessageBox(this, QString::fromStdString(result.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
      return;
    case ObjectListRemoval::Removed:
      break;
  }
  frame_.RefreshView(kViewId);
  RefillDetails();
}

// A message number handled here is answered with result 1 and goes no further; other events and
// unknown numbers pass to the base class.
bool CTovikListManagementView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:
      RefillDetails();
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    case 13:  // the banner's click, back and forward
      if (message->wParam() == 327) SendUserMessage(&frame_, 110, 14, 0);
      if (message->wParam() == 32837) SaveViewGridAs();  // the frame's Save List
      // These two ids are passed on unchanged, together with this view's id. Command ids that
      // match no test here are still marked as handled.
      if (message->wParam() == 1359 || message->wParam() == 1360) {
        SendUserMessage(&frame_, 14, kViewId, message->wParam());
      }
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  message->setResult(1);
  return true;
}

// Everything is placed from h, half the width. At 1000 by 700, h is 500: the left grid starts at x
// 60 and is 400 wide, the right one starts at 465 and is 480 wide, and both are 450 high from y
// 120.
void CTovikListManagementView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height(), h = cx / 2;
  lists_->setGeometry(60, 120, h - 100, cy - 250);
  // Twenty pixels are left free beside the column. Grids of 50 pixels or less are skipped, so the
  // smallest width set is 51 - 20 = 31 and never a negative one.
  if (lists_->width() > 50) lists_->setColumnWidth(0, lists_->width() - 20);
  details_->setGeometry(h - 35, 120, h - 20, cy - 250);
  if (details_->width() > 50) details_->setColumnWidth(1, details_->width() - 20);
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(10, 19, cx - 20, 20);
  // The buttons stand at the right end of the left caption band: with h = 500 they start at 383,
  // 406 and 429, each 20 wide, and paintEvent ends that band at 460. Change the two places
  // together.
  add_->setGeometry(h - 117, 99, 20, 18);
  modify_->setGeometry(h - 94, 99, 20, 18);
  remove_->setGeometry(h - 71, 99, 20, 18);
}

void CTovikListManagementView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int r = width(), b = height();
  const QColor light(255, 255, 255), dark(128, 128, 192);
  QLinearGradient across(1, 0, 10, 0);
  across.setColorAt(0, dark);
  across.setColorAt(1, light);
  painter.fillRect(QRect(1, 0, 10, b - 1), across);
  QLinearGradient down(0, b - 15, 0, b - 1);
  down.setColorAt(0, light);
  down.setColorAt(1, dark);
  painter.fillRect(QRect(2, b - 15, r - 4, 14), down);
  QLinearGradient back(r - 10, 0, r - 1, 0);
  back.setColorAt(0, light);
  back.setColorAt(1, dark);
  // Stops where the bottom strip begins, at b - 15, so it does not paint over it.
  painter.fillRect(QRect(r - 10, 0, 9, b - 15), back);

  DrawGroupFrame(painter, "Object Lists", 30, 35, r - 30, b - 45);
  painter.setFont(textFont_);
  painter.drawText(QRect(85, 65, r - 125, 34), Qt::TextWordWrap,
                   "Get an overview of all object list. Use options to Add, Modify and Remove object list according "
                   "to need.");
  // The two caption bands over the grids.
  const QColor band = kCaptionBand;
  painter.setFont(boldFont_);
  // A QRect made from two points includes both corners. At r = 1000 the bands cover x 60 to 460
  // and 465 to 943, from y 99 to 118, just above the grids that resizeEvent puts at y 120.
  painter.fillRect(QRect(QPoint(60, 99), QPoint(r / 2 - 40, 118)), band);
  painter.drawText(QRect(63, 102, r / 2 - 180, 16), Qt::AlignLeft | Qt::AlignTop, "Object Lists");
  painter.fillRect(QRect(QPoint(r / 2 - 35, 99), QPoint(r - 57, 118)), band);
  painter.drawText(QRect(r / 2 - 33, 102, r / 2 - 30, 16), Qt::AlignLeft | Qt::AlignTop, "Object List Details");

  painter.setFont(textFont_);
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(60, b - 125, r - 60, b - 125);
  // drawText uses the pen, so without this the note would come out in the grey of the line.
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(100, b - 115, r - 180, 40), Qt::TextWordWrap,
                   "Object list is a combination of Drives, Directories, Events, Processes and Audit Time. Audit "
                   "lists are further used to create Audit Policies.");
}

void RegisterListManagementView() {
  // The view belongs to the frame being built, the console's frame by then.
  ViewRegistry().Register(CTovikListManagementView::kViewId, [](QWidget* parent) -> CTovikSetViewIDView* {
    auto* owner = dynamic_cast<CMainFrame*>(ConsoleFrame());
    // The view keeps a reference to its frame and cannot exist without one; the cast gives null
    // when there is no console frame or it is of another class, and then no view is made.
    return owner == nullptr ? nullptr : new CTovikListManagementView(*owner, parent);
  });
}
