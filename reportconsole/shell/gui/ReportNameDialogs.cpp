/*
 * Asks for a report's name and description, either to save a new custom report or to rename one.
 * Both dialogs send OK through their own check and accept only when it passes, so the stored
 * values are set just before a successful close. The save dialog also cleans the name while it is
 * typed and tells the frame to save; the rename dialog must be given its report through SetReport
 * before it is shown.
 */
#include "reportconsole/shell/gui/ReportNameDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportFrameLogic.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* NameField(QWidget* parent, int id) {
  auto* edit = new QLineEdit(parent);
  // Both helpers build the object name from the number, so 1035 gives "id1035".
  edit->setObjectName(QStringLiteral("id%1").arg(id));
  edit->setMaxLength(kMaxReportNameLength);
  return edit;
}

QPushButton* Button(const QString& text, int id, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QStringLiteral("id%1").arg(id));
  return button;
}

}  // namespace

CTovikDlgReportSave::CTovikDlgReportSave(ReportPaneDispatcher* dispatcher, QWidget* parent)
    : QDialog(parent), dispatcher_(dispatcher) {
  setObjectName(QStringLiteral("dialog326"));
  setWindowTitle(QStringLiteral("Create Custom Report"));
  nameEdit_ = NameField(this, 1035);
  descriptionEdit_ = NameField(this, 1051);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Report Name :"), nameEdit_);
  form->addRow(QStringLiteral("Description :"), descriptionEdit_);
  okButton_ = Button(QStringLiteral("OK"), 1036, this);
  okButton_->setDefault(true);
  QPushButton* cancel = Button(QStringLiteral("Cancel"), 2, this);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] { OnNameChange(); });
  // The button box's own accepted signal is left unconnected: OK reaches accept() only through
  // OnSave, after the name has been checked.
  connect(okButton_, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgReportSave::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Accepting the event and returning keeps it from QDialog, whose handler would reject the
    // dialog. Cancel still closes it.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Runs on each change of the name field, typed, pasted or set by code. When CleanReportName
// removed something, the user is told first and the field is then replaced by the cleaned text.
void CTovikDlgReportSave::OnNameChange() {
  if (cleaning_) return;
  bool removed = false;
  const std::string cleaned = CleanReportName(nameEdit_->text().toStdString(), removed);
  if (!removed) return;
  // Set before the message box and setText, because setText emits textChanged and would enter this
  // method again.
  cleaning_ = true;
  ShowMessageBox(this, Q(ForbiddenReportNameCharsMessage()), Q(kCaptionAddReport), MsgButtons::kOk,
                 MsgIcon::kInformation);
  nameEdit_->setText(Q(cleaned));
  nameEdit_->end(false);
  cleaning_ = false;
}

void CTovikDlgReportSave::OnSave() {
  const std::string name = nameEdit_->text().trimmed().toStdString();
  const std::string description = descriptionEdit_->text().trimmed().toStdString();
  std::vector<std::string> existing;
  // Read again at each OK, so the check uses the reports that exist now and not those from when
  // the dialog opened.
  ListCustomReports(existing);
  std::string message;
  // A refused name, or any answer but Yes to the replace question, returns with the dialog still
  // open and name_ and description_ unchanged.
  switch (CheckAddReportName(name, existing, message)) {
    case ReportNameVerdict::refused:
      ShowMessageBox(this, Q(message), Q(kCaptionAddReport), MsgButtons::kOk, MsgIcon::kInformation);
      return;
    case ReportNameVerdict::askReplace:
      if (ShowMessageBox(this, Q(message), Q(kCaptionAddReport), MsgButtons::kYesNo, MsgIcon::kQuestion) !=
          MsgAnswer::kYes)
        return;
      break;
    case ReportNameVerdict::ok: break;
  }
  name_ = name;
  description_ = description;
  if (dispatcher_ != nullptr) {
    ReportDialogConfirmation confirmation;
    confirmation.reportName = name;
    confirmation.description = description;
    RpmParams params;
    params.wParam = kConfirmSaveReport;
    // Points at a local object, so the pointer is good only until this block ends; a receiver that
    // needs the values later has to copy them.
    params.dialog = &confirmation;
    dispatcher_->Send(RpmReceiver::Frame, RPM_DIALOG_CONFIRM, params);
  }
  accept();
}

CTovikReportRename::CTovikReportRename(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog351"));
  setWindowTitle(QStringLiteral("Rename Report"));
  nameEdit_ = NameField(this, 1035);
  descriptionEdit_ = NameField(this, 1036);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Report Name :"), nameEdit_);
  form->addRow(QStringLiteral("Description :"), descriptionEdit_);
  QPushButton* ok = Button(QStringLiteral("OK"), 1081, this);
  ok->setDefault(true);
  QPushButton* cancel = Button(QStringLiteral("Cancel"), 2, this);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnRename(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The names are copied, so the caller's list need not outlive the call. If the report cannot be
// read, the description field keeps what it had and the name is still filled in.
void CTovikReportRename::SetReport(const std::string& currentName, const std::vector<std::string>& names) {
  currentName_ = currentName;
  names_ = names;
  CustomReportRecord record;
  if (ReadCustomReport(currentName, record)) descriptionEdit_->setText(Q(record.description));
  nameEdit_->setText(Q(currentName));
}

void CTovikReportRename::OnRename() {
  std::string message;
  // Any verdict other than ok keeps the dialog open. Unlike saving, renaming offers no question
  // about replacing an existing report.
  if (CheckRenameReportName(nameEdit_->text().toStdString(), currentName_, names_, message) !=
      ReportNameVerdict::ok) {
    ShowMessageBox(this, Q(message), Q(kCaptionRenameReport), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  newName_ = nameEdit_->text().trimmed().toStdString();
  // The description is returned as typed; only the name is trimmed.
  newDescription_ = descriptionEdit_->text().toStdString();
  accept();
}
