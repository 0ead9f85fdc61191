/*
 * Builds the audit-policy page, lays it out and paints it, and turns its buttons, menu and
 * messages into commands for the main frame or refreshes of its own grids. Selection drives a
 * chain: message 21 makes the view read the selected policy and list its object lists, the first
 * of them is selected, and message 26 then fills the details grid for that row. The grids hold
 * only texts, so the policy is read again through the frame's store at each step, by the names
 * kept in the rows. Without a frame, commands and refreshes quietly do nothing. resizeEvent and
 * paintEvent share their pixel positions and must be changed together.
 */
#include "settingsconsole/rules/gui/PolicyManagementView.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/rules/PolicyViewDetails.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// Used both as the button background and as the painted band behind the buttons, so the two merge
// into one strip.
const QColor kCaptionBand(214, 223, 247);

void Inform(QWidget* owner, const QString& text) {
  ShowMessageBox(owner, text, QString(), MsgButtons::kOk, MsgIcon::kInformation);
}

}  // namespace

CTovikPolicyManagementView::CTovikPolicyManagementView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikPolicyManagementView");

  policies_ = new CTovikNonExpPlainGrid(this);
  policies_->setObjectName("id329");
  // One width for each caption below, eleven of each.
  QList<int> widths{150, 200, 300, 110, 90, 90, 90, 90, 90, 90, 10};
  policies_->InitColumns(
      329,
      {"Policy Name", "Policy Name", "Description", "Monitoring Time List", "Drive List", "Directory List",
       "File Name List", "File Type List", "Process List", "Event List", "priority"},
      widths);
  // Only the name and the description show; the rest serve the commands.
  for (int column = 0; column < policies_->GetColumnCount(); ++column) {
    policies_->setColumnHidden(column, column != 0 && column != 2);
  }
  policies_->EnableHeader(true, 0);

  details_ = new CTovikExpPlainGrid(this);
  details_->setObjectName("id32844");
  details_->InitColumns(32844, 2, {"List Name", " "}, {10, 500});
  details_->EnableHeader(true, 0);

  objectLists_ = new CTovikNonExpPlainGrid(this);
  objectLists_->setObjectName("id32845");
  widths = {500, 100};
  objectLists_->InitColumns(32845, {"Object List", "Policy Name"}, widths);
  // The hidden column keeps the owning policy's name with each row, so ShowDetails and
  // OnModifyObjectList take both names from one row without asking the policy grid.
  objectLists_->setColumnHidden(1, true);
  // Starts hidden in the same place as the details grid. Even while hidden, its current row
  // decides which details are shown and which object list is modified.
  objectLists_->hide();

  rules_ = new CTovikNonExpIconicBtnGrid(this);
  rules_->setObjectName("id100");
  widths = {20, 20, 70, 120, 70, 100, 70, 90, 90, 70, 10, 10, 10, 10, 10, 10};
  rules_->InitColumns(
      100,
      {"", "", "Rule Name", "Monitoring Time List", "Drive List", "Directory List", "File Name List", "File Type List",
       "Process List", "Event List", "DriveIE", "DirectoryIE", "FilenameIE", "FileTypeIE", "ProcessIE", "EventIE"},
      widths);
  rules_->setGeometry(10, 125, 580, 205);
  rules_->hide();

  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  banner_ = MakeUpdateBanner(this);
  add_ = MakeButton(kAdd, "+", "Add New Policy");
  modify_ = MakeButton(kModify, "\u270E", "Modify Policy");
  remove_ = MakeButton(kRemove, "\u2212", "Remove Policy");
  saveList_ = MakeButton(kSaveList, "Save", "Save as csv or html");
  saveList_->hide();
  modifyObjectList_ = MakeButton(kModifyObjectList, "\u270E", "Modify Object List");
  modifyObjectList_->hide();
  help_ = MakeButton(249, "Help", "Help");
  help_->hide();

  textFont_ = QFont("Tahoma");
  // A size in pixels keeps the text in step with the pixel rectangles of paintEvent, whatever the
  // screen's font resolution.
  textFont_.setPixelSize(13);
  // Copied after the size is set, so the bold captions get the same 13 pixels.
  boldFont_ = textFont_;
  boldFont_.setBold(true);
}

// Creates a button named after its command id and gives every button the same click handler, which
// picks the action by the captured id. Modify and Remove go through OnModify and OnRemove so that
// their checks apply; Add needs no selection and goes straight to the frame.
QToolButton* CTovikPolicyManagementView::MakeButton(int id, const QString& glyph, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(id));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // It stands on a caption band, light in every look: its glyph is written for the band.
  QPalette onBand = button->palette();
  onBand.setColor(QPalette::Window, kCaptionBand);
  button->setPalette(onBand);
  // Without this Qt does not fill the button with the Window colour set above, and the band colour
  // would not show.
  button->setAutoFillBackground(true);
  connect(button, &QToolButton::clicked, this, [this, id] {
    switch (id) {
      case kAdd:
        SendCommand(kAdd);
        break;
      case kModify:
        OnModify();
        break;
      case kRemove:
        OnRemove();
        break;
      case kModifyObjectList:
        OnModifyObjectList();
        break;
      // The same request to the frame as command 249 in event().
      case 249:
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
        break;
      default:
        break;  // Save List does nothing
    }
  });
  return button;
}

// Hands the frame this view's id and the command as message 14. The frame's answer is not looked
// at.
void CTovikPolicyManagementView::SendCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, kViewId, command);
}

QWidget* CTovikPolicyManagementView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikPolicyManagementView::ViewGrid() const { return policies_; }

// An empty string means that no row, or only a group row, is selected; callers test for that
// before they use the name.
QString CTovikPolicyManagementView::SelectedPolicy() const {
  const CGridRow* row = policies_->GetCurSel();
  return row == nullptr || row->IsGroup() ? QString() : row->text(0);
}

void CTovikPolicyManagementView::OnModify() {
  const QString policy = SelectedPolicy();
  if (policy.isEmpty()) {
    Inform(this, "Please select Policy to modify.");
  } else if (IsBuiltInPolicy(policy.toStdString())) {
    Inform(this, "Default Policy cannot be modified.");
  } else {
    // The message carries the command but not the policy's name, so the selection must still stand
    // when the frame handles it.
    SendCommand(kModify);
  }
}

// The same checks in the same order as OnModify. No question is asked here before the command goes
// out.
void CTovikPolicyManagementView::OnRemove() {
  const QString policy = SelectedPolicy();
  if (policy.isEmpty()) {
    Inform(this, "Please select a policy to remove.");
  } else if (IsBuiltInPolicy(policy.toStdString())) {
    Inform(this, "Default policy cannot be removed.");
  } else {
    SendCommand(kRemove);
  }
}

void CTovikPolicyManagementView::ShowObjectLists() {
  // Both grids are emptied before the early returns. With no selection, no frame or a policy that
  // cannot be loaded, they stay empty and do not show the previous policy's data.
  objectLists_->RemoveAll();
  details_->RemoveAll();
  const QString shown = SelectedPolicy();
  IConsoleFrame* frame = ConsoleFrame();
  if (shown.isEmpty() || frame == nullptr) return;
  ST_POLICY_INFO policy;
  if (!LoadShownPolicy(frame->Store(), shown.toStdString(), policy)) return;
  // The rows get the name from the loaded policy, not the grid's text, because later lookups use
  // this column.
  const QString name = QString::fromStdString(policy.name);
  for (const std::string& objectList : policy.arrays[ST_POLICY_INFO::kObjectLists]) {
    objectLists_->AddRowWithImages({QString::fromStdString(objectList), name}, {11, -1});
  }
  // Its selection notice (WM_USER+26) shows the details.
  if (objectLists_->GetRowCount() > 0) objectLists_->SetCurSel(objectLists_->GetRow(0));
}

void CTovikPolicyManagementView::ShowDetails() {
  const CGridRow* row = objectLists_->GetCurSel();
  IConsoleFrame* frame = ConsoleFrame();
  if (row == nullptr || row->IsGroup() || frame == nullptr) return;
  const PolicyDetails details =
      BuildPolicyDetails(frame->Store(), row->text(0).toStdString(), row->text(1).toStdString());
  // Returns before the grid is cleared, so after a failed read the earlier details stay on screen.
  if (details.readFailed) {
    ShowMessageBox(this, QString::fromStdString(details.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  details_->RemoveAll();
  for (const PolicyDetailRow& detail : details.rows) {
    details_->AddRowWithImages({QString::fromStdString(detail.caption), QString::fromStdString(detail.entry)},
                               {detail.image, detail.image});
  }
}

void CTovikPolicyManagementView::OnModifyObjectList() {
  const CGridRow* row = objectLists_->GetCurSel();
  IConsoleFrame* frame = ConsoleFrame();
  if (row == nullptr || row->IsGroup() || frame == nullptr) return;
  // Both names are copied before the edit, so nothing below depends on the row still existing once
  // the wizard has run.
  const std::string objectList = row->text(0).toStdString();
  const std::string policy = row->text(1).toStdString();
  std::unique_ptr<IObjectListWizard> wizard;
  // The first call fetches the hook, the second creates a wizard. For a built-in list or an unset
  // hook the pointer stays null and the outcome below tells what happened. The wizard belongs to
  // this method and lives until it returns.
  if (!IsBuiltInObjectList(objectList) && ObjectListWizardHook()) wizard = ObjectListWizardHook()();
  const PolicyObjectListEditResult result = ModifyPolicyObjectList(frame->Store(), policy, objectList, wizard.get());
  switch (result.outcome) {
    case PolicyObjectListEdit::BuiltIn:
      Inform(this, "Default object list cannot be modified.");
      return;
    case PolicyObjectListEdit::SaveFailed:
      ShowMessageBox(this, QString::fromStdString(result.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
      return;
    case PolicyObjectListEdit::Saved:
      frame->ShowAgentUpdateNotice(true, false);
      // The selected row has not changed, so this reads the stored policy again and shows the new
      // details.
      ShowDetails();
      return;
    // These outcomes end without a message, and the grids stay as they were.
    case PolicyObjectListEdit::NotRead:
    case PolicyObjectListEdit::NotFinished:
      return;
  }
}

void CTovikPolicyManagementView::ShowPolicyMenu(const QPoint& at) {
  QMenu menu(this);
  menu.setObjectName("id611");
  QAction* modify = menu.addAction("Modify");
  modify->setObjectName(QString("id%1").arg(kMenuModify));
  QAction* remove = menu.addAction("Remove");
  remove->setObjectName(QString("id%1").arg(kMenuRemove));
  // Blocks until the menu closes. A dismissed menu gives null, which matches neither action.
  QAction* chosen = menu.exec(at);
  if (chosen == modify) OnModify();
  if (chosen == remove) OnRemove();
  policies_->viewport()->update();
}

void CTovikPolicyManagementView::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // Below the selected row when it shows, else at the cursor.
    const CGridRow* row = policies_->GetCurSel();
    const QRect rect = row == nullptr ? QRect() : policies_->visualItemRect(row);
    // The row's rectangle is in viewport coordinates, so both the test and the mapping go through
    // the viewport. A row scrolled out of sight fails the test, and the menu opens at the event's
    // own position.
    if (rect.isValid() && policies_->viewport()->rect().contains(rect.bottomLeft())) {
      ShowPolicyMenu(policies_->viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1)));
      return;
    }
  }
  ShowPolicyMenu(event->globalPos());
}

bool CTovikPolicyManagementView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:
      // wParam is not tested, because ShowObjectLists looks at the selection itself and empties
      // the grids when there is none.
      ShowObjectLists();
      break;
    case 26:
      // A notice with wParam 0 leaves the present details alone.
      if (message->wParam() != 0) ShowDetails();
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    case 13:
      if (message->wParam() == 249) {
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
      } else if (message->wParam() == kPrint) {
        PrintGridWithDialog(this, policies_);
      } else if (message->wParam() == 32837) {  // the frame's Save List: the policy grid is this view's only list
        SaveNonExpGridAs(policies_);
      } else if (message->wParam() == 327) {
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, kViewId, 0);
      } else if (message->wParam() == 1359 || message->wParam() == 1360) {
        // Passed on unchanged, without the selection checks of OnModify and OnRemove.
        SendCommand(static_cast<int>(message->wParam()));
      }
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  // A command id that case 13 does not know also ends here: it counts as handled and answers 1.
  message->setResult(1);
  return true;
}

void CTovikPolicyManagementView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // h is half the width and splits the page. For a view of 1000 by 600, h is 500: the policy grid
  // covers x 60 to 449, the details grid x 455 to 924, and both start at y 140 and are 330 high.
  // The three policy buttons stand side by side from x 376 to 447, inside the left band.
  const int cx = width(), cy = height(), h = cx / 2;
  // Reaches 2 pixels past the view on both sides, so its side borders are cut off.
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(10, 19, cx - 20, 20);
  add_->setGeometry(h - 124, 118, 24, 19);
  modify_->setGeometry(h - 100, 118, 24, 19);
  remove_->setGeometry(h - 76, 118, 24, 19);
  // Takes the same rectangle as the Add button, which works while this one is hidden.
  saveList_->setGeometry(h - 124, 118, 24, 19);
  modifyObjectList_->setGeometry(cx - 100, 118, 24, 18);
  help_->setGeometry(68, cy - 95, 30, 30);
  policies_->setGeometry(60, 140, h - 110, cy - 270);
  details_->setGeometry(h - 45, 140, h - 30, cy - 270);
  // The last column follows the grid less 15 pixels, so a grid 470 wide gives 455. At 50 pixels or
  // less the old width is kept, which avoids tiny or negative values.
  if (details_->width() > 50) details_->setColumnWidth(1, details_->width() - 15);
  objectLists_->setGeometry(h - 45, 140, h - 30, 135);
  if (objectLists_->width() > 50) objectLists_->setColumnWidth(0, objectLists_->width());
}

void CTovikPolicyManagementView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int r = width(), b = height(), half = r / 2;
  const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Shadow);
  // Three strips along the left, bottom and right edges, each running from light at the outer
  // border to dark inside.
  QLinearGradient across(1, 0, 10, 0);
  across.setColorAt(0, light);
  across.setColorAt(1, dark);
  painter.fillRect(QRect(1, 0, 10, b - 1), across);
  QLinearGradient up(0, b - 1, 0, b - 15);
  up.setColorAt(0, light);
  up.setColorAt(1, dark);
  painter.fillRect(QRect(2, b - 15, r - 4, 14), up);
  QLinearGradient back(r - 1, 0, r - 10, 0);
  back.setColorAt(0, light);
  back.setColorAt(1, dark);
  painter.fillRect(QRect(r - 10, 0, 9, b - 15), back);

  DrawGroupFrame(painter, "Audit Policies", 35, 35, r - 35, b - 45);
  painter.setFont(textFont_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(85, 65, r - 125, 40), Qt::TextWordWrap,
                   "Get an overview of all applied audit policies. Use options to Add, Modify and Remove audit "
                   "policies according to need.");
  const QColor band = kCaptionBand;
  painter.setFont(boldFont_);
  painter.setPen(palette().color(QPalette::Link));
  // A QRect made from two points includes both corners. The band covers y 117 to 137, so the
  // buttons at y 118 to 136 leave one pixel of it above and below.
  painter.fillRect(QRect(QPoint(60, 117), QPoint(half - 50, 137)), band);
  painter.drawText(QRect(63, 120, r - 143, 16), Qt::AlignLeft | Qt::AlignTop, "Policy Name");
  painter.fillRect(QRect(QPoint(half - 45, 117), QPoint(r - 75, 137)), band);
  painter.drawText(QRect(half - 42, 120, r - 40 - (half - 42), 16), Qt::AlignLeft | Qt::AlignTop, "Policy Details");
  painter.setFont(textFont_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(100, b - 115, r - 180, 60), Qt::TextWordWrap,
                   "Audit Policy is a combination of objects and defines what exactly will be audited on a File "
                   "Server. An Audit Policy is used to define Audit Rule for a File Server.");
}
