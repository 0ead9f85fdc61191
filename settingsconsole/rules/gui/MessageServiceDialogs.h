#pragma once
// The message services' dialogs: the one e-mail server account (347) with its
// test mail (349), and an SMS account (351). OK hands the dialog to the main
// frame (WM_USER+20 with 1293 or 1294), whose answer closes it.
#include <QString>

#include "mail/TovikSendEmail.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CTovikDlgMSSEMAILADDSendTestMsg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kBody = "Test Mail From VarnelAuditor for File Server!";
  // The mail as the server dialog holds it; the recipient and subject come
  // from this dialog's edits.
  CTovikDlgMSSEMAILADDSendTestMsg(const CTovikSendEmail& mail, QWidget* parent = nullptr);
  void OnOk();

 private:
  CTovikSendEmail mail_;
  QLineEdit* to_;
  QLineEdit* subject_;
  QPushButton* ok_;
};

class CTovikDlgMSSEmailAcAdd : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgMSSEmailAcAdd(QWidget* parent = nullptr);

  void SetAccount(const console::EmailAccountDialogValues& account);
  console::EmailAccountDialogValues GetAccount() const;
  void OnOk();
  void OnSendTestMail();
  // Mail settings of the test mail beyond the account (tests shorten them).
  CTovikSendEmail::Constants mailConstants;

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override { return GetAccount(); }
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnAuthenticationToggled(bool on);

  QLineEdit* server_;
  QLineEdit* port_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* sender_;
  QLineEdit* displayName_;
  QCheckBox* authentication_;
  QCheckBox* ssl_;
  int modifyFlag_ = 0;
};

class CTovikDlgMSSSMSAdd : public QDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgMSSSMSAdd(QWidget* parent = nullptr);
  void SetAccount(const QString& name, const QString& description, const QString& mobile);
  void OnOk();

  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* name_;
  QLineEdit* description_;
  QLineEdit* mobile_;
  int modifyFlag_ = 0;
};
