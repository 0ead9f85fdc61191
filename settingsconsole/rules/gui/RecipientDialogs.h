#pragma once
// The recipient dialogs (e-mail 352, network user 353, SMS 355) and the
// modem settings (485). A recipient dialog's OK checks its fields and hands
// itself to the main frame (WM_USER+20 with 1295, 1297 or 1298), whose answer
// closes it (nonzero) or keeps it open. The network dialog sends a test
// message, the modem dialog a test SMS.
#include <QString>

#include <functional>
#include <string>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CRecipientDialog : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  enum class Kind { kEmail, kNetworkUser, kSms };
  explicit CRecipientDialog(Kind kind, QWidget* parent = nullptr);

  // A non-empty name opens the dialog in modify mode.
  void SetRecipient(const QString& name, const QString& description, const QString& value);
  void OnOk();

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  QLineEdit* value_;

 private:
  void OnNameChanged(const QString& text);
  void OnValueChanged(const QString& text);

  Kind kind_;
  QLineEdit* name_;
  QLineEdit* description_;
  int modifyFlag_ = 0;
  bool cleaning_ = false;
};

class CTovikDlgRECEMAILAdd : public CRecipientDialog {
  Q_OBJECT
 public:
  explicit CTovikDlgRECEMAILAdd(QWidget* parent = nullptr) : CRecipientDialog(Kind::kEmail, parent) {}
};

class CTovikDlgRECSmsAdd : public CRecipientDialog {
  Q_OBJECT
 public:
  explicit CTovikDlgRECSmsAdd(QWidget* parent = nullptr) : CRecipientDialog(Kind::kSms, parent) {}
};

class CTovikDlgRECNWAddUser : public CRecipientDialog {
  Q_OBJECT
 public:
  explicit CTovikDlgRECNWAddUser(QWidget* parent = nullptr);
  void OnSendTest();
  // Sends the test message to the account (a computer: every login terminal
  // there); false with the reason. Tests aim it at their own login list.
  std::function<bool(const std::string& account, std::string& error)> sendTest;
};

class CTovikDlgRECSmsSetting : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgRECSmsSetting(QWidget* parent = nullptr);

  void OnOk();
  void OnSendSms();

  // ISettingsDialog: ModemDialogValues.
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnNumberChanged(const QString& text);

  QLineEdit* comPort_;
  QLineEdit* attempts_;
  QLineEdit* timeout_;
  QLineEdit* baudRate_;
  QCheckBox* testOn_;
  QLineEdit* number_;
  QPushButton* send_;
  int modifyFlag_ = 0;
  bool cleaning_ = false;
};
