/*
 * Collects a user name and password for a caller. The constructor builds the form; OnOK copies the
 * typed texts into the stored pair and ends with kIdOk, while reject ends with kIdCancel and
 * leaves that pair as it was. The caller runs the dialog, checks the result code and then reads
 * the pair.
 */
#include "dbwizard_widgets/TovikDlgLogin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "dbwizard_widgets/DialogIds.h"

CTovikDlgLogin::CTovikDlgLogin(QWidget* parent, const LoginDialogResource& resource)
    : QDialog(parent), resource_(resource) {
  setObjectName(ControlName(resource_.dialogId));
  setWindowTitle(QStringLiteral("Login"));

  targetLabel_ = new QLabel(this);
  targetLabel_->setObjectName(ControlName(resource_.targetId));
  userEdit_ = new QLineEdit(this);
  userEdit_->setObjectName(ControlName(resource_.userEditId));
  passwordEdit_ = new QLineEdit(this);
  passwordEdit_->setObjectName(ControlName(resource_.passwordEditId));
  passwordEdit_->setEchoMode(QLineEdit::Password);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(ControlName(resource_.okButtonId));
  ok_->setDefault(true);  // Enter is OK
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("IDCANCEL"));
  // Buttons in a QDialog are auto-default and take Enter while focused; with that off, Enter goes
  // to OK even from here.
  cancel->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Connecting to :"), this), 0, 0);
  grid->addWidget(targetLabel_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("User Name :"), this), 1, 0);
  grid->addWidget(userEdit_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Password :"), this), 2, 0);
  grid->addWidget(passwordEdit_, 2, 1);
  grid->setColumnMinimumWidth(1, 200);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // The call is virtual, so a subclass's OnOK runs on the click.
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &CTovikDlgLogin::reject);
}

void CTovikDlgLogin::SetConnectingTo(const QString& name) {
  target_ = name;
  targetLabel_->setText(name);
}

void CTovikDlgLogin::GetCredentials(QString& user, QString& password) const {
  user = user_;
  password = password_;
}

void CTovikDlgLogin::SetCredentials(const QString& user, const QString& password) {
  user_ = user;
  password_ = password;
}

void CTovikDlgLogin::showEvent(QShowEvent* event) {
  targetLabel_->setText(target_);
  QDialog::showEvent(event);
}

// Nothing is trimmed: a name of one blank passes, and an empty password is accepted without a
// question.
void CTovikDlgLogin::OnOK() {
  const QString user = userEdit_->text();
  if (user.isEmpty()) {
    ShowMessageBox(this, resource_.emptyUserText, resource_.emptyUserCaption, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  // Stored before done, so the pair is in place when exec returns to the caller.
  SetCredentials(user, passwordEdit_->text());
  done(kIdOk);
}

void CTovikDlgLogin::reject() { done(kIdCancel); }
