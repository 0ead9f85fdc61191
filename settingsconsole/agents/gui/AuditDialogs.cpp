/*
 * Runs two modal dialogs that check their input on OK and stay open until it is accepted or
 * cancelled. The notification dialog loads a flag and an address from a file, checks them against
 * the mail server settings in the store, writes them back and then tells the agent view the new
 * flag. The name dialog leaves its check to the object-list rules and keeps the name they return.
 * The first one is opened through the main frame's dialog registry, by an adapter that loads the
 * file before each run.
 */
#include "settingsconsole/agents/gui/AuditDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/agents/AgentViewMenu.h"
#include "settingsconsole/agents/ObjectListWizardRules.h"
#include "settingsconsole/rules/AccountRules.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsstore/AlertNotifyFile.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

constexpr int kAgentViewId = 16;
constexpr int kAlertFlagMessage = 25;    // WM_USER+25 to the agent view
constexpr int kViewCommandMessage = 14;  // WM_USER+14 to the main frame

// Sets the object name from the number, so 1463 becomes "id1463", and returns the widget with its
// own type so that it can be created, named and assigned in one expression.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("id%1").arg(id));
  return widget;
}

void Inform(QWidget* dialog, const QString& text, MsgIcon icon = MsgIcon::kInformation) {
  ShowMessageBox(dialog, text, dialog->windowTitle(), MsgButtons::kOk, icon);
}

// The dialog as the hub opens it.
class AuditAlertEntry : public console::ISettingsDialog {
 public:
  // The dialog is a member but has the owner as its Qt parent, so this entry must be destroyed
  // before the owner, which deletes the children it still has.
  explicit AuditAlertEntry(QWidget* owner) : dialog_(owner) {}
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override {
    // Loading here rather than in the constructor means that every run starts from what the file
    // holds now.
    dialog_.OnInitDialog();
    return dialog_.exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel;
  }

 private:
  CAuditAlertDlg dialog_;
  int modify_ = 0;
};

}  // namespace

CAuditAlertDlg::CAuditAlertDlg(QWidget* parent, CSettingDBManagement* store) : QDialog(parent), store_(store) {
  setObjectName("id551");
  setWindowTitle("Audit status notification");
  send_ = Named(new QCheckBox("Send audit status notification to", this), 1463);
  send_->setGeometry(15, 15, 300, 22);
  auto* label = new QLabel("Email Address:", this);
  label->setGeometry(15, 48, 100, 22);
  address_ = Named(new QLineEdit(this), 1419);
  address_->setGeometry(115, 48, 250, 22);
  auto* ok = Named(new QPushButton("OK", this), 1);
  ok->setGeometry(205, 85, 75, 25);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(290, 85, 75, 25);
  setFixedSize(380, 120);
  connect(send_, &QCheckBox::toggled, this, [this](bool on) { address_->setEnabled(on); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The box starts unchecked, so toggled has not fired yet and the field has to be disabled by
  // hand.
  address_->setEnabled(false);
}

std::string CAuditAlertDlg::NotifyFilePath() { return AlertNotifyFilePath(); }

CSettingDBManagement* CAuditAlertDlg::Store() const {
  // The store given to the constructor wins. Otherwise the frame is asked on each call, and the
  // result is null while there is no frame, so callers must test it.
  if (store_ != nullptr) return store_;
  IConsoleFrame* frame = ConsoleFrame();
  return frame != nullptr ? &frame->Store() : nullptr;
}

void CAuditAlertDlg::OnInitDialog() {
  int32_t flag = 0;
  std::string address;
  agentview::ReadAlertNotifyFlag(NotifyFilePath(), flag, address);
  send_->setChecked(flag != 0);
  address_->setText(QString::fromStdString(address));
  // setChecked emits toggled only when the state changes. With flag 0 on an unchecked box nothing
  // fires, so the field is set here as well.
  address_->setEnabled(send_->isChecked());
}

void CAuditAlertDlg::OnOK() {
  std::string address;
  int32_t flag = 0;
  if (send_->isChecked()) {
    address = address_->text().toStdString();
    if (address.empty()) {
      Inform(this, "Please enter email address.");
      return;
    }
    if (!rules::IsValidEmailAddress(address)) {
      Inform(this, "Please enter valid email address in the format administrator@example.com");
      return;
    }
    flag = 1;
    std::string host, port, user, password, sender, display;
    int mode = 0;
    CSettingDBManagement* store = Store();
    // Only settings that were read and lack a host or port lead to the question. With no store, or
    // when the read fails, it is skipped and the flag stays 1.
    if (store != nullptr && store->GetEmailServerSettings(host, port, mode, user, password, sender, display) &&
        (host.empty() || port.empty())) {
      if (ShowMessageBox(this, "Please define mail server settings. Do you want to define it?", windowTitle(),
                         MsgButtons::kYesNo, MsgIcon::kQuestion) != MsgAnswer::kYes) {
        return;
      }
      if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), kViewCommandMessage, 54, 320);
      host.clear();
      port.clear();
      // Reads the settings again after the view command. If the port is still empty, for example,
      // the address is cleared and the flag drops to 0, so the notification is stored as off
      // although the box is ticked.
      if (!store->GetEmailServerSettings(host, port, mode, user, password, sender, display) || host.empty() ||
          port.empty()) {
        address.clear();
        flag = 0;
      }
    }
  }
  // This also runs with the box unticked and then stores an empty address with flag 0. On failure
  // the dialog stays open and the agent view is not told.
  if (!WriteAlertNotifyAddress(NotifyFilePath(), address, flag)) {
    // The view and the server would otherwise disagree with what was chosen.
    Inform(this, "The audit status notification could not be stored in " + QString::fromStdString(NotifyFilePath()),
           MsgIcon::kError);
    return;
  }
  // The cast gives null both when there is no frame and when the frame is of another type. The
  // message is then skipped and the dialog still closes, since the file is already written.
  if (auto* frame = dynamic_cast<CMainFrame*>(ConsoleFrame());
      frame != nullptr && frame->HandlerView() != nullptr) {
    SendUserMessage(frame->HandlerView()->View(kAgentViewId), kAlertFlagMessage, flag, 0);
  }
  accept();
}

CAuditObjName::CAuditObjName(CSettingDBManagement& store, QWidget* parent) : QDialog(parent), store_(store) {
  setObjectName("id556");
  setWindowTitle("Object List Name");
  auto* label = new QLabel("Object List Name :", this);
  label->setGeometry(15, 15, 120, 22);
  edit_ = Named(new QLineEdit(this), 1419);
  edit_->setGeometry(135, 15, 220, 22);
  auto* ok = Named(new QPushButton("OK", this), 1);
  ok->setGeometry(195, 52, 75, 25);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(280, 52, 75, 25);
  setFixedSize(370, 90);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CAuditObjName::OnOK() {
  const objectlist::NewNameCheck check = objectlist::CheckNewObjectListName(store_, edit_->text().toStdString());
  // A store error is tested before a refusal, and either one leaves name_ unchanged and the dialog
  // open.
  if (!check.storeError.empty()) {
    Inform(this, QString::fromStdString(check.storeError), MsgIcon::kError);
    return;
  }
  if (!check.refusal.empty()) {
    Inform(this, QString::fromStdString(check.refusal));
    return;
  }
  // Takes the name as the check returned it, not the raw text of the field.
  name_ = check.name;
  accept();
}

void RegisterAuditAlertDialog(CMainFrame& frame) {
  QWidget* owner = &frame;
  // Each call of the factory builds a new entry. It holds the frame as a plain pointer, so it must
  // not be called once the frame is gone.
  frame.Dialogs().Register(console::dialog::kAuditAlert,
                           [owner] { return std::make_unique<AuditAlertEntry>(owner); });
}
