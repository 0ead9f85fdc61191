/*
 * Runs the dialogs in which recipients and the SMS modem are entered. One recipient dialog serves
 * e-mail, network and SMS; its kind picks a row of texts, ids and limits and decides which checks
 * apply. Input is cleaned while it is typed, with a flag that keeps the correction from starting
 * another one, and is checked again on OK. The recipient dialog closes only when the main frame
 * accepts it, while the modem dialog closes by itself once its fields are filled. Test messages
 * run through RunBusy on copies of the input, and their outcome is reported afterwards.
 */
#include "settingsconsole/rules/gui/RecipientDialogs.h"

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
#include "server/NetMessageSender.h"
#include "server/Sms.h"
#include "settingsconsole/rules/AccountRules.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

// What differs between the recipient kinds. A new kind needs a row in TextOf, a case there, and a
// look at each test of kind_.
struct KindText {
  // Serves as the OK button's object name and as the id that tells the frame which dialog is
  // asking.
  int okId;
  const char* addCaption;
  const char* modifyCaption;
  const char* banner;
  int nameId, descriptionId, valueId;
  const char* valueLabel;
  int valueLimit;
  // Shown by OnOk when the value field is empty.
  const char* missingValue;
};

// The rows are static, so the returned reference stays valid after the call.
const KindText& TextOf(CRecipientDialog::Kind kind) {
  static const KindText email{1295, "Add Email Recipient", "Modify Email Recipient", "Add Email Recipient information.",
                              1182, 1183, 1184, "Email Account :", 128, "Please enter email account."};
  static const KindText network{1297, "Add Network Recipient", "Modify Network Recipient",
                                "Add Network Recipient Information.", 1185, 1186, 1187, "User/File Server Account :",
                                128, "Please enter user/file server account."};
  static const KindText sms{1298, "Add SMS Recipient", "Modify SMS Recipient", "Add SMS Recipient Information.",
                            1191, 1192, 1193, "Mobile Number :", 30, "Please enter recipient mobile number."};
  switch (kind) {
    case CRecipientDialog::Kind::kEmail: return email;
    case CRecipientDialog::Kind::kNetworkUser: return network;
    case CRecipientDialog::Kind::kSms: return sms;
  }
  // Reached only by a value outside the enumeration; the e-mail row then stands in.
  return email;
}

constexpr const char* kNumberHint = "Enter the number as Area code and Number. e.g. +441234567890";
constexpr const char* kModemCaption = "Modem Setting";

void Inform(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

QLineEdit* Edit(QWidget* parent, int id, int limit) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString("id%1").arg(id));
  // Qt applies this limit to setText too, so a longer stored text is cut when it is loaded into
  // the field.
  edit->setMaxLength(limit);
  return edit;
}

void DigitsOnlyEdit(QLineEdit* edit) {
  // The edit is the validator's parent and deletes it. The pattern also accepts an empty field, so
  // OnOk has to test for that itself.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}

// Puts the cleaned text back with the caret at its end.
void PutBack(QLineEdit* edit, const QString& text) {
  // This fires textChanged again, so callers set cleaning_ before the call and clear it after.
  edit->setText(text);
  edit->selectAll();
  edit->setCursorPosition(static_cast<int>(text.size()));
}

}  // namespace

// ------------------------------------------------------------ recipients

CRecipientDialog::CRecipientDialog(Kind kind, QWidget* parent) : CBannerDialog(parent), kind_(kind) {
  const KindText& text = TextOf(kind);
  setWindowTitle(text.addCaption);
  const DialogUnits units(font());
  units.Place(new QLabel("Recipient Name :", this), 7, 9, 90, 8);
  name_ = Edit(this, text.nameId, 128);
  units.Place(name_, 100, 7, 180, 14);
  units.Place(new QLabel("Description :", this), 7, 27, 90, 8);
  description_ = Edit(this, text.descriptionId, 128);
  units.Place(description_, 100, 25, 180, 14);
  units.Place(new QLabel(text.valueLabel, this), 7, 45, 90, 8);
  value_ = Edit(this, text.valueId, text.valueLimit);
  units.Place(value_, 100, 43, 180, 14);
  if (kind == Kind::kSms) units.Place(new QLabel(kNumberHint, this), 100, 59, 220, 8);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName(QString("id%1").arg(text.okId));
  ok->setDefault(true);
  units.Place(ok, 176, 80, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  // Otherwise Enter would press Cancel while it has the focus; now it goes to OK, the default
  // button.
  cancel->setAutoDefault(false);
  units.Place(cancel, 230, 80, 50, 14);
  resize(units.X(330), units.Y(101));

  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText(text.banner);
  connect(name_, &QLineEdit::textChanged, this, &CRecipientDialog::OnNameChanged);
  connect(value_, &QLineEdit::textChanged, this, &CRecipientDialog::OnValueChanged);
  connect(ok, &QPushButton::clicked, this, &CRecipientDialog::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CRecipientDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // Cancel closes, Esc does not
  CBannerDialog::keyPressEvent(event);
}

void CRecipientDialog::OnNameChanged(const QString& typed) {
  if (cleaning_) return;
  const std::string cleaned = rules::WithoutForbiddenNameCharacters(typed.trimmed().toStdString());
  // Both sides are trimmed, so blanks at the ends raise no message; OnOk and GetValues drop them
  // later. Once something forbidden is found, the text put back is trimmed as well.
  if (typed.trimmed().toStdString() == cleaned) return;
  Inform(this, QString("Recepient name cannot contain following characters:\r\n ") + rules::kForbiddenNameCharacters,
         windowTitle());
  // Makes the call that PutBack triggers return at once, so a correction cannot lead to a second
  // message.
  cleaning_ = true;
  PutBack(name_, QString::fromStdString(cleaned));
  cleaning_ = false;
}

void CRecipientDialog::OnValueChanged(const QString& typed) {
  // The other kinds are not checked while typing; an e-mail address is judged only on OK, since a
  // half-typed one is not yet valid.
  if (kind_ != Kind::kSms || cleaning_) return;
  // Digits and "+" only: the number goes to the modem inside an AT command.
  const QString cleaned = QString::fromStdString(rules::FilterMobileNumber(typed.toStdString()));
  if (cleaned == typed) return;
  Inform(this, "Unacceptable character.", windowTitle());
  cleaning_ = true;
  PutBack(value_, cleaned);
  cleaning_ = false;
}

void CRecipientDialog::SetRecipient(const QString& name, const QString& description, const QString& value) {
  // An empty name leaves the dialog as it was built, with the caption for adding.
  if (name.isEmpty()) return;
  setWindowTitle(TextOf(kind_).modifyCaption);
  // Stored texts are loaded without the typing checks, so opening an old entry raises no message.
  // That is why GetValues filters the mobile number once more.
  cleaning_ = true;
  name_->setText(name);
  // An existing entry keeps its name; only the description and the value can be edited.
  name_->setReadOnly(true);
  description_->setText(description);
  value_->setText(value);
  cleaning_ = false;
}

void CRecipientDialog::OnOk() {
  const QString caption = windowTitle();
  const QString name = name_->text().trimmed();
  const QString value = value_->text().trimmed();
  if (name.isEmpty()) {
    Inform(this, "Please enter recipient name.", caption);
    return;
  }
  // Refused in any case, so "-select-" is turned down as well.
  if (name.compare("-Select-", Qt::CaseInsensitive) == 0) {
    Inform(this, "Please enter different recipient name as this name is used as keyword for the software.", caption);
    return;
  }
  if (value.isEmpty()) {
    Inform(this, TextOf(kind_).missingValue, caption);
    return;
  }
  if (kind_ == Kind::kEmail && !rules::IsValidEmailAddress(value.toStdString())) {
    Inform(this, "Please enter valid email account.", caption);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The conversion must come before the pointer is turned into a number: the ISettingsDialog part
  // can lie at another address than the dialog object, and the receiver has to cast back to this
  // same type.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  // A zero answer leaves the dialog open with the input intact. During the call the frame can read
  // the input through GetValues.
  if (SendUserMessage(frame->Window(), 20, TextOf(kind_).okId, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

void CRecipientDialog::SetValues(const console::DialogValues& values) {
  // Values of another dialog's type are ignored and change nothing.
  if (const auto* entry = std::get_if<console::NamedEntryDialogValues>(&values)) {
    SetRecipient(QString::fromStdString(entry->name), QString::fromStdString(entry->description),
                 QString::fromStdString(entry->value));
  }
}

console::DialogValues CRecipientDialog::GetValues() const {
  console::NamedEntryDialogValues values;
  values.name = name_->text().trimmed().toStdString();
  values.description = description_->text().trimmed().toStdString();
  values.value = value_->text().trimmed().toStdString();
  // Repeats the filter because SetRecipient may have loaded a number that was never checked.
  if (kind_ == Kind::kSms) values.value = rules::FilterMobileNumber(values.value);
  if (kind_ == Kind::kNetworkUser) values.accountType = "User Account";
  return values;
}

CTovikDlgRECNWAddUser::CTovikDlgRECNWAddUser(QWidget* parent) : CRecipientDialog(Kind::kNetworkUser, parent) {
  const DialogUnits units(font());
  auto* test = new QPushButton("Send Test Message", this);
  test->setObjectName("id1357");
  test->setAutoDefault(false);
  // On the same row as OK and Cancel, ending at 87 units, well left of OK at 176.
  units.Place(test, 7, 80 + 0, 80, 14);
  // The base constructor has already set up the banner, and this button is created after it, so it
  // has to be moved down by the banner's height here.
  test->move(test->x(), test->y() + banner_.height());
  // Kept in a member so that it can be replaced. It returns true when the message went out, and
  // otherwise leaves the reason in error for OnSendTest to show.
  sendTest = [](const std::string& account, std::string& error) {
    CNetMessageSender sender;
    if (sender.SendToComputer(std::string(), account)) return true;
    error = sender.GetLastErrorText();
    return false;
  };
  connect(test, &QPushButton::clicked, this, &CTovikDlgRECNWAddUser::OnSendTest);
}

void CTovikDlgRECNWAddUser::OnSendTest() {
  const QString account = value_->text().trimmed();
  if (account.isEmpty()) {
    Inform(this, "Please enter user/file server account.", windowTitle());
    return;
  }
  // With no function set, the button does nothing beyond the check for an empty account.
  if (!sendTest) return;
  struct Outcome {
    bool sent = false;
    std::string error;
  };
  // A host that does not answer must not hold the window.
  const std::optional<Outcome> outcome = RunBusy<Outcome>(
      this, "Sending the test message...", [send = sendTest, to = account.toStdString()](std::stop_token) {
        // Uses only the captured copies of the function and the account text, not the dialog's
        // fields.
        Outcome result;
        result.sent = send(to, result.error);
        return result;
      });
  // No result came back, so there is nothing to report.
  if (!outcome) return;
  if (outcome->sent) {
    Inform(this, "Test message sent successfully.", windowTitle());
  } else {
    ShowMessageBox(this, QString::fromStdString(outcome->error), windowTitle(), MsgButtons::kOk, MsgIcon::kError);
  }
}

// ------------------------------------------------------------------ modem

CTovikDlgRECSmsSetting::CTovikDlgRECSmsSetting(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgRECSmsSetting");
  setWindowTitle(kModemCaption);
  const DialogUnits units(font());
  auto* group = new QGroupBox("Setting", this);
  units.Place(group, 7, 5, 294, 62);
  // Each row holds the address of a member pointer, and the loop below stores the new edit through
  // it. The edit stands 82 units right of its label's start: for the COM port 14 + 82 = 96, ending
  // at 151, just before the second column at 155.
  const struct {
    const char* label;
    int id;
    int x, y;
    QLineEdit** edit;
  } fields[] = {{"COM Port :", 1429, 14, 18, &comPort_},
                {"Number of Attempt :", 1419, 155, 18, &attempts_},
                {"Time Out :", 1430, 14, 40, &timeout_},
                {"Baud Rate :", 1431, 155, 40, &baudRate_}};
  for (const auto& f : fields) {
    units.Place(new QLabel(f.label, this), f.x, f.y + 2, 80, 8);
    *f.edit = Edit(this, f.id, 10);
    DigitsOnlyEdit(*f.edit);
    units.Place(*f.edit, f.x + 82, f.y, 55, 14);
  }
  testOn_ = new QCheckBox("Send Test SMS", this);
  testOn_->setObjectName("id1432");
  units.Place(testOn_, 7, 72, 100, 10);
  units.Place(new QLabel("Enter number : ", this), 14, 88, 60, 8);
  number_ = Edit(this, 1433, 30);
  units.Place(number_, 80, 86, 120, 14);
  send_ = new QPushButton("Send SMS", this);
  send_->setObjectName("id1357");
  send_->setAutoDefault(false);
  units.Place(send_, 206, 86, 60, 14);
  units.Place(new QLabel(kNumberHint, this), 80, 102, 220, 8);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("id1");
  ok->setDefault(true);
  units.Place(ok, 197, 118, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  cancel->setAutoDefault(false);
  units.Place(cancel, 251, 118, 50, 14);
  resize(units.X(308), units.Y(139));

  number_->setEnabled(false);
  send_->setEnabled(false);
  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Enter modem settings to be used for sending SMS. Use send test SMS option to verify configuration.");

  connect(testOn_, &QCheckBox::toggled, this, [this](bool on) {
    number_->setEnabled(on);
    // Clearing a filled field fires textChanged, and OnNumberChanged then disables the send
    // button. If the field was empty already, the button is off anyway.
    if (!on) number_->clear();
  });
  connect(number_, &QLineEdit::textChanged, this, &CTovikDlgRECSmsSetting::OnNumberChanged);
  connect(send_, &QPushButton::clicked, this, &CTovikDlgRECSmsSetting::OnSendSms);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgRECSmsSetting::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgRECSmsSetting::keyPressEvent(QKeyEvent* event) {
  // Esc is swallowed, so it does not discard the input.
  if (event->key() == Qt::Key_Escape) return;
  CBannerDialog::keyPressEvent(event);
}

void CTovikDlgRECSmsSetting::OnNumberChanged(const QString& typed) {
  if (cleaning_) return;
  const QString cleaned = QString::fromStdString(rules::FilterMobileNumber(typed.toStdString()));
  if (cleaned != typed) {
    Inform(this, "Please enter valid number.", kModemCaption);
    cleaning_ = true;
    PutBack(number_, cleaned);
    cleaning_ = false;
  }
  // Asks the edit and not typed, because cleaning may have emptied it: when a lone "x" is typed,
  // the field ends up empty and the button stays off. The nested call returns early, so the state
  // is set here.
  send_->setEnabled(!number_->text().isEmpty());
}

// Only empty fields are refused; ranges are not checked. Unlike the recipient dialog, this one
// closes without asking the frame.
void CTovikDlgRECSmsSetting::OnOk() {
  for (QLineEdit* edit : {comPort_, attempts_, timeout_, baudRate_}) {
    if (edit->text().isEmpty()) {
      Inform(this, "Please enter valid field value.", kModemCaption);
      return;
    }
  }
  accept();
}

void CTovikDlgRECSmsSetting::OnSendSms() {
  struct Outcome {
    std::string state;  // the connect's answer; "connected" when the modem took the line
    bool sent = false;
  };
  // Read before the work starts, so the task does not touch the fields. toInt gives 0 for an empty
  // field and for a number too large for int, such as the ten digits 9999999999. Sending a test
  // does not require all fields to be filled.
  const int timeout = timeout_->text().toInt(), attempts = attempts_->text().toInt();
  const int port = comPort_->text().toInt(), baud = baudRate_->text().toInt();
  // The modem's time-outs and attempts can add up to minutes: the window stays live.
  const std::optional<Outcome> outcome = RunBusy<Outcome>(
      this, "Sending the test message...",
      [=, number = number_->text().toStdString()](std::stop_token stop) {
        Outcome result;
        CSms sms;
        sms.InitSMSSettings(timeout, attempts, port, baud);
        result.state = sms.Connect();
        // Any other answer ends the task here, before the send and the disconnect, and the answer
        // itself becomes the message to the user.
        if (QString::fromStdString(result.state).compare("connected", Qt::CaseInsensitive) != 0) return result;
        // A stop request that arrives during the connect skips the message, but the line is still
        // given back below.
        if (!stop.stop_requested())
          result.sent = sms.SendSMS(number.c_str(), "Test Message from VarnelAuditor for File Server");
        sms.DisConnect();
        return result;
      });
  if (!outcome) return;
  if (QString::fromStdString(outcome->state).compare("connected", Qt::CaseInsensitive) != 0) {
    Inform(this, QString::fromStdString(outcome->state), windowTitle());
    return;
  }
  if (outcome->sent) {
    Inform(this, "Test message sent successfully.", windowTitle());
  } else {
    ShowMessageBox(this, "Failed to send test message.", windowTitle(), MsgButtons::kOk, MsgIcon::kError);
  }
}

void CTovikDlgRECSmsSetting::SetValues(const console::DialogValues& values) {
  // As in the recipient dialog, values of another type leave the fields untouched.
  if (const auto* modem = std::get_if<console::ModemDialogValues>(&values)) {
    attempts_->setText(QString::fromStdString(modem->attempts));
    comPort_->setText(QString::fromStdString(modem->comPort));
    timeout_->setText(QString::fromStdString(modem->timeout));
    baudRate_->setText(QString::fromStdString(modem->baudRate));
  }
}

// The settings travel as the texts in the fields, without conversion, so "09600" keeps its leading
// zero.
console::DialogValues CTovikDlgRECSmsSetting::GetValues() const {
  console::ModemDialogValues values;
  values.attempts = attempts_->text().toStdString();
  values.comPort = comPort_->text().toStdString();
  values.timeout = timeout_->text().toStdString();
  values.baudRate = baudRate_->text().toStdString();
  return values;
}
