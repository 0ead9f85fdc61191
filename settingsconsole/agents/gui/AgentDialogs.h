/*
 * Declares four Qt dialogs, three of which the console shell can drive through
 * console::ISettingsDialog: values go in with SetValues, RunModal blocks until the user closes the
 * dialog, and GetValues and the modify flag can be read afterwards. CServiceConfgDlg stands
 * outside that interface and is a plain QDialog. The port and log-on dialogs keep the outside
 * operations of their OK in a public member, so a caller can replace them before running the
 * dialog.
 */
#pragma once
// The agent view's dialogs: "Communication Port" (453), "Service Log On As"
// (606), "Database/ Service Credentials" (607) and "File Server Properties"
// (442).
#include <QDialog>

#include "settingsconsole/agents/AgentPortSetting.h"
#include "settingsconsole/agents/ServiceLogOn.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CTovikDlgAgentPortSetting : public QDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgAgentPortSetting(QWidget* parent = nullptr);

  QLineEdit* PortEdit() const { return port_; }
  // The service and firewall steps of OK; the dialog's own by default.
  agentport::PortApplySteps steps;

  void OnOK();

  // Exchanges no values with the shell: what is passed in is ignored, and GetValues returns a
  // default-built DialogValues whatever the user entered.
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  // Blocks in a nested event loop until the dialog closes. Any result other than Accepted becomes
  // kIdCancel.
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 protected:
  // Qt calls this just for objects the filter has been installed on, before the object itself sees
  // the event; returning true keeps the event from it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* port_;
  int modifyFlag_ = 0;
};

class CSvcLogOnDlg : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CSvcLogOnDlg(QWidget* parent = nullptr);

  // The checks of OK; PAM and CredentialTester by default.
  servicelogon::LogOnChecks checks;

  void OnOK();
  void OnBrowse();
  void OnLocalSystem();
  void OnThisUser();

  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 private:
  QRadioButton* localSystem_;
  QRadioButton* thisUser_;
  QLineEdit* user_;
  QLineEdit* password_;
  QPushButton* browse_;
  int modifyFlag_ = 0;
};

class CServiceConfgDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CServiceConfgDlg(QWidget* parent = nullptr);

  QListWidget* List() const { return list_; }
  void OnEdit();
  void OnLinkClicked();

 private:
  QListWidget* list_;
  servicelogon::ServiceConfigRow row_;
};

class CTovikDlgAgentMgtHostProperty : public QDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgAgentMgtHostProperty(QWidget* parent = nullptr);

  void OnOK();

  // Unlike the port and log-on dialogs, this one really exchanges values, so SetValues has to come
  // before RunModal for them to be on screen.
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 private:
  void FillControls();
  void EnableCredentials(bool on);

  // The same alternative of DialogValues that brings server, domain, user and password to dialog
  // 600.
  console::HostPropertyDialogValues values_;
  QLineEdit* server_;
  QLineEdit* domain_;
  QLineEdit* agentStatus_;
  QLineEdit* auditStatus_;
  QLabel* typeLabel_;
  QRadioButton* async_;
  QRadioButton* sync_;
  QRadioButton* current_;
  QRadioButton* specified_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* confirm_;
  QPushButton* ok_;
  int hostType_ = -1;
  int modifyFlag_ = 0;
};
