/*
 * Builds, lays out and paints the page that lists earlier settings backups, and passes its
 * commands on. The constructor creates the child widgets, resizeEvent places them and paintEvent
 * draws border and texts around the same fixed offsets, so a change to one usually needs the
 * others changed too. Clicks and link commands end either in an export or print of the grid, done
 * here, or in a message to the main frame, which does the backup work. The closing function makes
 * the view and its two dialogs available by id.
 */
#include "settingsconsole/shell/gui/BackupSettingsView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/DlgBSCreateBackup.h"
#include "settingsconsole/shell/gui/DlgBSRestoreBackup.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

CTovikBackupSettingsView::CTovikBackupSettingsView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikBackupSettingsView");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  QFont barFont("Tahoma");
  barFont.setPointSize(13);
  header_->setFont(barFont);

  grid_ = new CTovikNonExpPlainGrid(this);
  grid_->setObjectName("id129");
  QList<int> widths{200, 360, 205};
  grid_->InitColumns(129, {"Backup Name", "Backup Path", "Backup Creation Time"}, widths);

  create_ = MakeButton(kCreate, "+", "Create Backup");
  restore_ = MakeButton(kRestore, "\u21BA", "Restore Backup");
  remove_ = MakeButton(kRemove, "\u2212", "Remove Backup");
  save_ = MakeButton(kSaveList, "Save List", "Save as csv or html");
  // Hidden like the help button below, but both actions stay reachable through message 13 in
  // event().
  save_->hide();
  help_ = MakeButton(249, "Help", "Help");
  help_->hide();
  banner_ = MakeUpdateBanner(this);

  titleFont_ = QFont("Tahoma");
  titleFont_.setPixelSize(20);
  titleFont_.setWeight(QFont::DemiBold);
  textFont_ = QFont("Tahoma");
  textFont_.setPixelSize(13);
  textFont_.setWeight(QFont::Medium);
}

// The id is both the object name and the command the click handler captures. The handler treats
// two ids specially and sends the rest on through SendCommand, so a new button for a frame command
// needs no new branch.
QToolButton* CTovikBackupSettingsView::MakeButton(int id, const QString& glyph, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(id));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this, id] {
    if (id == kSaveList) {
      SaveNonExpGridAs(grid_);
    } else if (id == 249) {
      if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
    } else {
      SendCommand(id);
    }
  });
  return button;
}

// Does nothing while no frame is registered; the frame's answer is dropped.
void CTovikBackupSettingsView::SendCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, kViewId, command);
}

QWidget* CTovikBackupSettingsView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikBackupSettingsView::ViewGrid() const { return grid_; }

// A message handled here is consumed and answered with 1; ordinary events and unknown messages go
// to the base class, which then decides the result.
bool CTovikBackupSettingsView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:  // reload: the remove button follows the row selection
      remove_->setEnabled(message->wParam() != 0);
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    case 13:  // link commands
      if (message->wParam() == kSaveList || message->wParam() == 32837) SaveNonExpGridAs(grid_);
      if (message->wParam() == kPrint) PrintGridWithDialog(this, grid_);
      if (message->wParam() == 249) {  // Help
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, kViewId, 0);
      }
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

void CTovikBackupSettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  // In an 800x600 view the grid is 690 by 330 and ends at y 460, which leaves 15 pixels above the
  // separator that paintEvent draws at h - 125.
  grid_->setGeometry(50, 130, w - 110, h - 270);
  header_->setGeometry(-2, 0, w + 4, 20);
  banner_->setGeometry(10, 19, w - 20, 20);
  // The four buttons are 20 wide in steps of 23. The last one ends at w - 61, one pixel short of
  // the grid's right edge at w - 60.
  save_->setGeometry(w - 150, 108, 20, 20);
  create_->setGeometry(w - 127, 108, 20, 20);
  restore_->setGeometry(w - 104, 108, 20, 20);
  remove_->setGeometry(w - 81, 108, 20, 20);
  help_->setGeometry(68, h - 95, 30, 30);
}

void CTovikBackupSettingsView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int w = width(), h = height();
  // The border in the console's two gradient colours.
  const QColor light(255, 255, 255), dark(128, 128, 192);
  // Each gradient spans exactly its strip, in view coordinates, dark at the outer edge and white
  // towards the page. The bottom strip is painted last and covers the lower ends of the side
  // strips.
  QLinearGradient across(0, 0, 10, 0);
  across.setColorAt(0, dark);
  across.setColorAt(1, light);
  painter.fillRect(QRect(0, 0, 10, h), across);
  QLinearGradient back(w - 10, 0, w, 0);
  back.setColorAt(0, light);
  back.setColorAt(1, dark);
  painter.fillRect(QRect(w - 10, 0, 10, h), back);
  QLinearGradient down(0, h - 15, 0, h);
  down.setColorAt(0, light);
  down.setColorAt(1, dark);
  painter.fillRect(QRect(0, h - 15, w, 15), down);

  painter.setFont(titleFont_);
  painter.drawText(QRect(30, 35, w - 60, h - 80), Qt::AlignLeft | Qt::AlignTop, "Backup and Restore Settings");
  painter.setFont(textFont_);
  painter.drawText(QRect(85, 65, w - 125, 40), Qt::TextWordWrap,
                   "Details of earlier backup. Use options to create new backup or restore settings from existing "
                   "backup.");
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(60, h - 125, w - 60, h - 125);
  // The grey pen is meant for the separator alone; without this reset the note below would be grey
  // as well.
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(100, h - 115, w - 180, 40), Qt::TextWordWrap,
                   "Backups are created to save existing settings. In future if you need to apply old settings then "
                   "they can be restored.");
}

void RegisterBackupPages(console::DialogRegistry& dialogs) {
  // The check keeps a repeated call from registering the view twice.
  if (!ViewRegistry().Contains(CTovikBackupSettingsView::kViewId)) {
    ViewRegistry().Register(CTovikBackupSettingsView::kViewId,
                            [](QWidget* parent) { return new CTovikBackupSettingsView(parent); });
  }
  // The owner is fixed at this moment, because the factories capture the pointer by value.
  // SetConsoleFrame has to run first, otherwise the dialogs are created without a parent; a frame
  // set later is not picked up.
  QWidget* owner = nullptr;
  if (IConsoleFrame* frame = ConsoleFrame()) owner = qobject_cast<QWidget*>(frame->Window());
  dialogs.Register(console::dialog::kCreateBackup,
                   [owner] { return std::make_unique<CTovikDlgBSCreateBackup>(owner); });
  dialogs.Register(console::dialog::kRestoreBackup,
                   [owner] { return std::make_unique<CTovikDlgBSRestoreBackup>(owner); });
}
