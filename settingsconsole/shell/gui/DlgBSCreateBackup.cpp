/*
 * Collects the name and folder of a settings backup and filters them at three points. The name is
 * cleaned while it changes, the folder is tested when it comes from the picker, and OK tests both
 * trimmed texts for being empty. OK then passes the dialog to the main frame as an ISettingsDialog
 * pointer and waits for the answer, so the frame can read the values through that interface while
 * the dialog is still open.
 */
#include "settingsconsole/shell/gui/DlgBSCreateBackup.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {
// Title of the message boxes; the window itself is titled "Backup Settings".
constexpr const char* kCaption = "Create Backup";
}  // namespace

const QString CTovikDlgBSCreateBackup::kForbiddenCharacters = QStringLiteral("\\/:*?\"<>|;'");

CTovikDlgBSCreateBackup::CTovikDlgBSCreateBackup(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgBSCreateBackup");
  setWindowTitle("Backup Settings");
  // Positions below are in dialog units, which scale with the dialog's font.
  const DialogUnits units(font());
  auto* nameLabel = new QLabel("Backup Name :", this);
  units.Place(nameLabel, 7, 9, 50, 8);
  name_ = new QLineEdit(this);
  name_->setObjectName("id1270");
  name_->setMaxLength(128);
  units.Place(name_, 60, 7, 190, 14);
  auto* pathLabel = new QLabel("Backup Path :", this);
  units.Place(pathLabel, 7, 29, 50, 8);
  path_ = new QLineEdit(this);
  path_->setObjectName("id1271");
  path_->setMaxLength(255);
  units.Place(path_, 60, 27, 190, 14);
  browse_ = new QPushButton("Browse", this);
  browse_->setObjectName("id1272");
  units.Place(browse_, 256, 27, 50, 14);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  units.Place(line, 7, 52, 302, 2);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1292");
  ok_->setDefault(true);
  units.Place(ok_, 202, 63, 50, 14);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("id2");
  units.Place(cancel_, 259, 63, 50, 14);
  resize(units.X(316), units.Y(87));

  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Enter backup name and select path to save backup file.");

  pickFolder = [](QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, "Choose a folder to save Backup", QString(),
                                             QFileDialog::ShowDirsOnly);
  };
  connect(name_, &QLineEdit::textChanged, this, &CTovikDlgBSCreateBackup::OnNameChanged);
  connect(browse_, &QPushButton::clicked, this, &CTovikDlgBSCreateBackup::OnBrowse);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgBSCreateBackup::OnOk);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs on each change of the text, pasted text and SetValues included. "a:b" is collected as "ab",
// the message appears, and setText("ab") calls this method once more; that time nothing is dropped
// and the equality test ends it.
void CTovikDlgBSCreateBackup::OnNameChanged(const QString& text) {
  QString cleaned;
  for (const QChar ch : text) {
    if (!kForbiddenCharacters.contains(ch)) cleaned += ch;
  }
  if (cleaned == text) return;
  ShowMessageBox(this, "Backup name cannot contain following characters:\r\n " + kForbiddenCharacters, kCaption,
                 MsgButtons::kOk, MsgIcon::kInformation);
  name_->setText(cleaned);
  name_->setCursorPosition(static_cast<int>(cleaned.size()));
}

void CTovikDlgBSCreateBackup::OnBrowse() {
  if (!pickFolder) return;
  // Qt returns folders with forward slashes, so a share arrives as //host/share and is refused
  // below, while C:/Backup passes.
  const QString folder = pickFolder(this);
  if (folder.isEmpty()) return;
  // A folder on another computer is refused; the path stays as it was.
  if (folder.startsWith("//") && !folder.contains(':')) {
    ShowMessageBox(this, "Backup cannot be created on remote computer.", kCaption, MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  path_->setText(folder);
}

void CTovikDlgBSCreateBackup::GetBackupInfo(QString& path, QString& name) const {
  path = path_->text().trimmed();
  name = name_->text().trimmed();
}

// The texts are trimmed before the tests, so a name of spaces counts as missing. The name is
// tested first, and one message is shown per click. With no main frame there is nobody to make the
// backup, and the dialog stays open.
void CTovikDlgBSCreateBackup::OnOk() {
  QString path, name;
  GetBackupInfo(path, name);
  if (name.isEmpty()) {
    ShowMessageBox(this, "Please enter backup name.", kCaption, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  if (path.isEmpty()) {
    ShowMessageBox(this, "Please enter backup path.", kCaption, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The frame must cast the integer back to this same interface type; with two base classes, the
  // dialog's own address may differ.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  if (SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

// Values of another dialog type leave both fields alone. The texts go in untrimmed; GetValues
// trims them on the way out.
void CTovikDlgBSCreateBackup::SetValues(const console::DialogValues& values) {
  if (const auto* backup = std::get_if<console::BackupDialogValues>(&values)) {
    name_->setText(QString::fromStdString(backup->name));
    path_->setText(QString::fromStdString(backup->folder));
  }
}

console::DialogValues CTovikDlgBSCreateBackup::GetValues() const {
  QString path, name;
  GetBackupInfo(path, name);
  console::BackupDialogValues values;
  values.folder = path.toStdString();
  values.name = name.toStdString();
  return values;
}
