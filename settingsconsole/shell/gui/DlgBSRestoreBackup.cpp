/*
 * Takes the path of a backup file, typed or picked, and passes it to the main frame for the
 * restore. The edit and chosen_ are separate: SetValues and Browse change the edit, while Restore
 * copies its text to chosen_, which GetValues returns. The frame therefore reads the path of the
 * latest Restore click, not what the edit holds at that moment.
 */
#include "settingsconsole/shell/gui/DlgBSRestoreBackup.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

CTovikDlgBSRestoreBackup::CTovikDlgBSRestoreBackup(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgBSRestoreBackup");
  setWindowTitle("Restore Settings");
  const DialogUnits units(font());
  auto* hint = new QLabel("Select backup to restore.", this);
  units.Place(hint, 7, 7, 200, 8);
  auto* pathLabel = new QLabel("Backup Path : ", this);
  units.Place(pathLabel, 7, 29, 50, 8);
  path_ = new QLineEdit(this);
  path_->setObjectName("id1384");
  units.Place(path_, 60, 27, 190, 14);
  browse_ = new QPushButton("Browse", this);
  browse_->setObjectName("id1357");
  units.Place(browse_, 256, 27, 50, 14);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  units.Place(line, 7, 52, 302, 2);
  restore_ = new QPushButton("Restore", this);
  restore_->setObjectName("id1274");
  restore_->setDefault(true);
  units.Place(restore_, 202, 63, 50, 14);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("id2");
  units.Place(cancel_, 259, 63, 50, 14);
  auto* hiddenOk = new QPushButton("OK", this);
  hiddenOk->setObjectName("id1");
  hiddenOk->hide();
  auto* unusedList = new QListWidget(this);
  unusedList->setObjectName("id1273");
  unusedList->hide();
  resize(units.X(316), units.Y(87));

  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Select backup file to restore old settings.");

  // The second filter lets the user pick a file with another extension; the extension is not
  // tested later either.
  pickFile = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), "Zyr Files (*.zyr);;All Files (*)");
  };
  connect(browse_, &QPushButton::clicked, this, &CTovikDlgBSRestoreBackup::OnBrowse);
  connect(restore_, &QPushButton::clicked, this, &CTovikDlgBSRestoreBackup::OnRestore);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgBSRestoreBackup::SetStartPath(const QString& path) { path_->setText(path); }

void CTovikDlgBSRestoreBackup::OnBrowse() {
  if (!pickFile) return;
  const QString file = pickFile(this);
  // A cancelled picker gives an empty text, and the path already in the edit is kept.
  if (!file.isEmpty()) path_->setText(file);
}

void CTovikDlgBSRestoreBackup::OnRestore() {
  // Copied before the tests and before the message, because the frame's call to GetValues during
  // SendUserMessage reads chosen_. After a refused path, chosen_ still holds the refused text.
  chosen_ = path_->text();
  if (chosen_.isEmpty()) {
    ShowMessageBox(this, "Please select the backup file.", kConsoleTitle, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  // Stricter than a test for existence: a folder fails here too. The text is not trimmed, so a
  // path of spaces passes the empty test above and is stopped at this one.
  if (!QFileInfo(chosen_).isFile()) {
    ShowMessageBox(this, "Backup file not found.", kConsoleTitle, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  auto* self = static_cast<console::ISettingsDialog*>(this);
  if (SendUserMessage(frame->Window(), 20, kRestoreId, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

// Uses the path member of the backup values; the create dialog fills folder and name of the same
// type instead. chosen_ stays unchanged, so GetValues does not return this start path until
// Restore is clicked.
void CTovikDlgBSRestoreBackup::SetValues(const console::DialogValues& values) {
  if (const auto* backup = std::get_if<console::BackupDialogValues>(&values)) {
    SetStartPath(QString::fromStdString(backup->path));
  }
}

console::DialogValues CTovikDlgBSRestoreBackup::GetValues() const {
  console::BackupDialogValues values;
  values.path = chosen_.toStdString();
  return values;
}
