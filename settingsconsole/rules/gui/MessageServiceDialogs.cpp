/*
 * Builds three entry dialogs: an SMTP server account, the test mail opened from it, and an SMS
 * account. The two account dialogs are filled through SetValues, check their entries at OK and
 * then send the main frame user message 20 with their own OK id and an ISettingsDialog pointer. A
 * nonzero answer closes the dialog, while zero leaves it open with the entries intact. The test
 * mail dialog saves nothing: it gets a mail object prepared from the account form's current
 * entries, adds recipient, subject and body, and sends it on a worker.
 */
#include "settingsconsole/rules/gui/MessageServiceDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "gui/BusyWork.h"
#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/rules/AccountRules.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

constexpr const char* kServerCaption = "Message Server Settings";
constexpr const char* kTestCaption = "Send Test Mail";
constexpr const char* kSmsCaption = "Add SMS Account";
constexpr const char* kAddressFormat = "Please enter valid email address in the format user@example.com.";

void Inform(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

// The limit also cuts text set by code, so a stored value longer than the limit is shown, and
// later handed back, shortened.
QLineEdit* Edit(QWidget* parent, int id, int limit) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString("id%1").arg(id));
  edit->setMaxLength(limit);
  return edit;
}

// The pattern accepts an empty field, and in the five-character port field also 99999, so the OK
// handlers still have to check for missing and out-of-range numbers.
void DigitsOnly(QLineEdit* edit) {
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}

// Inside a dialog a QPushButton is auto-default unless told otherwise. Turning that off for the
// other buttons keeps Enter on the OK button instead of whichever button has the focus.
QPushButton* Button(QWidget* parent, int id, const QString& text, bool isDefault = false) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString("id%1").arg(id));
  button->setDefault(isDefault);
  button->setAutoDefault(isDefault);
  return button;
}

// Drops trailing blanks and line ends so the message box shows no empty lines: "refused\r\n"
// becomes "refused", and text of blanks alone becomes empty.
std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  return text;
}

}  // namespace

// --------------------------------------------------------------- test mail

CTovikDlgMSSEMAILADDSendTestMsg::CTovikDlgMSSEMAILADDSendTestMsg(const CTovikSendEmail& mail, QWidget* parent)
    : QDialog(parent), mail_(mail) {
  setObjectName("CTovikDlgMSSEMAILADDSendTestMsg");
  setWindowTitle(kTestCaption);
  const DialogUnits units(font());
  units.Place(new QLabel("Send to(Email Address) :", this), 7, 9, 90, 8);
  to_ = Edit(this, 1177, 256);
  units.Place(to_, 100, 7, 170, 14);
  units.Place(new QLabel("Subject :", this), 7, 27, 90, 8);
  subject_ = Edit(this, 1174, 256);
  units.Place(subject_, 100, 25, 170, 14);
  ok_ = Button(this, 1348, "OK", true);
  units.Place(ok_, 166, 48, 50, 14);
  auto* cancel = Button(this, 2, "Cancel");
  units.Place(cancel, 220, 48, 50, 14);
  resize(units.X(278), units.Y(69));
  // OK goes to OnOk rather than straight to accept, so a failed check or a failed send keeps the
  // dialog and its entries.
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgMSSEMAILADDSendTestMsg::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgMSSEMAILADDSendTestMsg::OnOk() {
  const QString to = to_->text().trimmed();
  if (to.isEmpty()) {
    Inform(this, "Please enter email address.", kTestCaption);
    return;
  }
  if (!rules::IsValidEmailAddress(to.toStdString())) {
    Inform(this, kAddressFormat, kTestCaption);
    return;
  }
  // Each press works on a new copy: recipient, subject, body and stop token are set on the copy
  // and never on mail_. An empty subject is let through.
  CTovikSendEmail mail = mail_;
  mail.SetTo(to.toStdString());
  mail.SetSubject(subject_->text().toStdString());
  mail.SetBody(kBody);
  // A server that does not answer would hold the window for the mail's
  // time-outs: the send runs on a worker and can be stopped.
  struct Outcome {
    bool sent = false;
    std::string error;
  };
  // The lambda owns its own mail object and is mutable because setting the stop token changes it.
  // The error text is read on the worker right after the send and travels back with the result, so
  // the window's thread never touches the object in use.
  const std::optional<Outcome> outcome =
      RunBusy<Outcome>(this, "Sending the test mail...", [mail](std::stop_token stop) mutable {
        mail.SetStopToken(std::move(stop));
        Outcome result;
        result.sent = mail.SendOneMessage();
        result.error = mail.GetErrorText();
        return result;
      });
  if (!outcome) return;  // stopped: the dialog stays for another try
  // Only a successful send closes the dialog; after an error the address can be corrected and sent
  // again.
  if (outcome->sent) {
    Inform(this, "Test message sent successfully. Please check recipient account for confirmation.", kTestCaption);
    accept();
  } else {
    ShowMessageBox(this, QString::fromStdString(TrimEnd(outcome->error)), kTestCaption, MsgButtons::kOk,
                   MsgIcon::kError);
  }
}

// ----------------------------------------------------------- server account

CTovikDlgMSSEmailAcAdd::CTovikDlgMSSEmailAcAdd(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgMSSEmailAcAdd");
  setWindowTitle(kServerCaption);
  const DialogUnits units(font());
  auto* group = new QGroupBox("SMTP Server", this);
  units.Place(group, 7, 5, 280, 110);
  units.Place(new QLabel("SMTP Server :", this), 14, 20, 70, 8);
  server_ = Edit(this, 1169, 128);
  units.Place(server_, 90, 18, 120, 14);
  units.Place(new QLabel("Port :", this), 215, 20, 20, 8);
  port_ = Edit(this, 1170, 5);
  DigitsOnly(port_);
  units.Place(port_, 240, 18, 40, 14);
  authentication_ = new QCheckBox("This SMTP server requires authentication.", this);
  authentication_->setObjectName("id1445");
  units.Place(authentication_, 14, 38, 200, 10);
  units.Place(new QLabel("User Name :", this), 14, 54, 70, 8);
  user_ = Edit(this, 1171, 128);
  units.Place(user_, 90, 52, 190, 14);
  units.Place(new QLabel("Password :", this), 14, 72, 70, 8);
  password_ = Edit(this, 1172, 128);
  password_->setEchoMode(QLineEdit::Password);
  units.Place(password_, 90, 70, 190, 14);
  ssl_ = new QCheckBox("Enable Secure Sockets Layer(SSL)", this);
  ssl_->setObjectName("id1166");
  units.Place(ssl_, 14, 92, 200, 10);
  auto* from = new QGroupBox("From E-Mail", this);
  units.Place(from, 7, 120, 280, 30);
  units.Place(new QLabel("Email Address:", this), 14, 134, 70, 8);
  sender_ = Edit(this, 1173, 128);
  units.Place(sender_, 90, 132, 190, 14);
  // Never shown: the field just carries the display name from SetAccount to GetAccount, so saving
  // an edited account does not lose it.
  displayName_ = Edit(this, 1174, 128);
  displayName_->hide();
  auto* test = Button(this, 1175, "Send a test mail");
  units.Place(test, 7, 158, 70, 14);
  auto* ok = Button(this, 1293, "OK", true);
  units.Place(ok, 183, 158, 50, 14);
  auto* cancel = Button(this, 2, "Cancel");
  units.Place(cancel, 237, 158, 50, 14);
  resize(units.X(294), units.Y(179));

  // The default stays for a new account, since SetAccount returns before touching the fields when
  // the host is empty.
  port_->setText("25");
  // Matches the unticked authentication box by hand, because toggled is not emitted for a box's
  // initial state.
  user_->setEnabled(false);
  password_->setEnabled(false);
  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Enter email server details. Use send test mail to verify configuration.");
  connect(authentication_, &QCheckBox::toggled, this, &CTovikDlgMSSEmailAcAdd::OnAuthenticationToggled);
  connect(test, &QPushButton::clicked, this, &CTovikDlgMSSEmailAcAdd::OnSendTestMail);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgMSSEmailAcAdd::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// QDialog would reject on Escape and throw the entries away, so the key is swallowed here before
// the base class sees it.
void CTovikDlgMSSEmailAcAdd::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  CBannerDialog::keyPressEvent(event);
}

// Switching off also clears both fields, so ticking the box again starts with an empty user name
// and password.
void CTovikDlgMSSEmailAcAdd::OnAuthenticationToggled(bool on) {
  user_->setEnabled(on);
  password_->setEnabled(on);
  if (!on) {
    user_->clear();
    password_->clear();
  }
}

void CTovikDlgMSSEmailAcAdd::SetAccount(const console::EmailAccountDialogValues& account) {
  if (account.host.empty()) return;
  server_->setText(QString::fromStdString(account.host));
  port_->setText(QString::fromStdString(account.port));
  // Only the value 1 ticks the box; GetAccount gives back 1 or 0.
  ssl_->setChecked(account.sslFlag == 1);
  // Must come before the two texts are set, since switching authentication off clears them. The
  // direct call is needed because setChecked emits toggled only on a change: an unticked box given
  // an account without a user would otherwise not run the handler.
  authentication_->setChecked(!account.user.empty());
  OnAuthenticationToggled(!account.user.empty());
  user_->setText(QString::fromStdString(account.user));
  password_->setText(QString::fromStdString(account.password));
  sender_->setText(QString::fromStdString(account.senderAddress));
  displayName_->setText(QString::fromStdString(account.displayName));
}

console::EmailAccountDialogValues CTovikDlgMSSEmailAcAdd::GetAccount() const {
  console::EmailAccountDialogValues account;
  account.host = server_->text().trimmed().toStdString();
  account.port = port_->text().trimmed().toStdString();
  account.sslFlag = ssl_->isChecked() ? 1 : 0;
  // Without authentication neither a user nor a password is kept.
  if (authentication_->isChecked()) {
    account.user = user_->text().trimmed().toStdString();
    // Not trimmed, unlike the other typed entries, as blanks may be part of a password.
    account.password = password_->text().toStdString();
  }
  account.senderAddress = sender_->text().trimmed().toStdString();
  account.displayName = displayName_->text().toStdString();
  return account;
}

// Checks the trimmed values from GetAccount, so a host of blanks counts as missing. Missing
// entries are reported first, then format and range, and the save question comes last, when
// nothing is left to correct.
void CTovikDlgMSSEmailAcAdd::OnOk() {
  const console::EmailAccountDialogValues account = GetAccount();
  if (account.host.empty() || account.senderAddress.empty() || account.port.empty()) {
    Inform(this, "SMTP Server Name, Port and Sender Email are mandatory.", kServerCaption);
    return;
  }
  // An empty password is accepted, but an empty user is not: SetAccount derives the authentication
  // box from the user name, so such an account would come back with the box unticked.
  if (authentication_->isChecked() && account.user.empty()) {
    Inform(this, "Please enter valid user name.", kServerCaption);
    return;
  }
  if (!rules::IsValidEmailAddress(account.senderAddress)) {
    Inform(this, kAddressFormat, kServerCaption);
    return;
  }
  if (!rules::IsSmtpPort(account.port)) {
    Inform(this, "Please enter a port number from 1 to 65535.", kServerCaption);
    return;
  }
  if (ShowMessageBox(this, "Are you sure to save current settings?", kServerCaption, MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes)
    return;
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The interface is a separate base, so its address can differ from this. The pointer is
  // converted before it becomes an integer, and the receiver has to cast it back to exactly
  // ISettingsDialog.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  if (SendUserMessage(frame->Window(), 20, 1293, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

// Tests what the form holds now, whether saved or not, and leaves the stored account alone.
void CTovikDlgMSSEmailAcAdd::OnSendTestMail() {
  const console::EmailAccountDialogValues account = GetAccount();
  if (account.host.empty() || account.senderAddress.empty() || account.port.empty()) {
    Inform(this, " SMTP Server Name, Port and Sender Email are mandatory.", kServerCaption);
    return;
  }
  if (authentication_->isChecked() && account.user.empty()) {
    Inform(this, "Please enter valid user name.", kServerCaption);
    return;
  }
  if (!rules::IsSmtpPort(account.port)) {
    Inform(this, "Please enter a port number from 1 to 65535.", kServerCaption);
    return;
  }
  CTovikSendEmail mail;
  mail.SetConstants(mailConstants);
  mail.SetServer(account.host);
  // std::stoi throws on text that is not a number, so the IsSmtpPort check has to stay ahead of
  // this line.
  mail.SetPort(std::stoi(account.port));
  mail.SetFrom(account.senderAddress);
  mail.SetUserName(account.user);
  mail.SetPassword(account.password);
  mail.SetSSL(account.sslFlag);
  mail.SetAuthenticate(authentication_->isChecked() ? 1 : 0);
  CTovikDlgMSSEMAILADDSendTestMsg test(mail, this);
  // The result is ignored because neither a sent nor a cancelled test changes anything in this
  // form.
  test.exec();
}

// Values of another dialog's kind are ignored and leave the form as it is.
void CTovikDlgMSSEmailAcAdd::SetValues(const console::DialogValues& values) {
  if (const auto* account = std::get_if<console::EmailAccountDialogValues>(&values)) SetAccount(*account);
}

// --------------------------------------------------------------- SMS account

CTovikDlgMSSSMSAdd::CTovikDlgMSSSMSAdd(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgMSSSMSAdd");
  setWindowTitle(kSmsCaption);
  const DialogUnits units(font());
  units.Place(new QLabel("Add SMS Account.", this), 7, 5, 150, 8);
  units.Place(new QLabel("SMS Account Name :", this), 7, 21, 80, 8);
  name_ = Edit(this, 1179, 128);
  units.Place(name_, 90, 19, 170, 14);
  units.Place(new QLabel("Description :", this), 7, 39, 80, 8);
  description_ = Edit(this, 1180, 128);
  units.Place(description_, 90, 37, 170, 14);
  units.Place(new QLabel("Mobile Number :", this), 7, 57, 80, 8);
  // Typing stops at ten digits; whether a shorter number is acceptable is decided by
  // IsSmsAccountNumber at OK.
  mobile_ = Edit(this, 1181, 10);
  DigitsOnly(mobile_);
  units.Place(mobile_, 90, 55, 170, 14);
  auto* ok = Button(this, 1294, "OK", true);
  units.Place(ok, 156, 78, 50, 14);
  auto* cancel = Button(this, 2, "Cancel");
  units.Place(cancel, 210, 78, 50, 14);
  resize(units.X(268), units.Y(99));
  connect(ok, &QPushButton::clicked, this, &CTovikDlgMSSSMSAdd::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgMSSSMSAdd::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void CTovikDlgMSSSMSAdd::SetAccount(const QString& name, const QString& description, const QString& mobile) {
  // An empty name leaves the form blank for a new account. A given name means an existing account
  // is edited: it is locked, so only description and number can change.
  if (name.isEmpty()) return;
  name_->setText(name);
  name_->setReadOnly(true);
  description_->setText(description);
  mobile_->setText(mobile);
}

void CTovikDlgMSSSMSAdd::OnOk() {
  const console::DialogValues values = GetValues();
  // The reference points into the local values, which must outlive it. std::get would throw for
  // another kind, but GetValues here returns only this one.
  const auto& account = std::get<console::NamedEntryDialogValues>(values);
  if (account.name.empty()) {
    Inform(this, "Please enter account name.", kSmsCaption);
    return;
  }
  if (!rules::IsSmsAccountNumber(account.value)) {
    Inform(this, "Please enter mobile number in specified format.", kSmsCaption);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  auto* self = static_cast<console::ISettingsDialog*>(this);
  // 1294 is this dialog's own OK id, where the server dialog sends 1293, so the frame can tell the
  // two saves apart.
  if (SendUserMessage(frame->Window(), 20, 1294, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

void CTovikDlgMSSSMSAdd::SetValues(const console::DialogValues& values) {
  if (const auto* entry = std::get_if<console::NamedEntryDialogValues>(&values)) {
    SetAccount(QString::fromStdString(entry->name), QString::fromStdString(entry->description),
               QString::fromStdString(entry->value));
  }
}

// The mobile number travels in the general value field, the same one SetValues reads and OnOk
// checks.
console::DialogValues CTovikDlgMSSSMSAdd::GetValues() const {
  console::NamedEntryDialogValues values;
  values.name = name_->text().trimmed().toStdString();
  values.description = description_->text().trimmed().toStdString();
  values.value = mobile_->text().trimmed().toStdString();
  return values;
}
