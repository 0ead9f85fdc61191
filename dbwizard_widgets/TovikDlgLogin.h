#pragma once
// "Login": asks for an account when another machine refuses the current one.
// It touches nothing itself: the caller names the machine, runs it and reads
// the user name and password of the last OK (the password stays in memory
// only, for the connection that follows).
//
// The wizard and the consoles carry it under their own numbers and texts
// (the resource record); a console with its own OK handling overrides OnOK.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

struct LoginDialogResource {
  int dialogId = 147;
  int targetId = 1063;
  int userEditId = 1025;
  int passwordEditId = 1054;
  int okButtonId = 1055;
  QString emptyUserText = QStringLiteral("Please provide user name.");
  QString emptyUserCaption = QStringLiteral("Database Configuration Wizard");
};

class CTovikDlgLogin : public QDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgLogin(QWidget* parent = nullptr, const LoginDialogResource& resource = {});

  // The machine or resource shown after "Connecting to :".
  void SetConnectingTo(const QString& name);
  void GetCredentials(QString& user, QString& password) const;
  const QString& UserName() const { return user_; }
  const QString& Password() const { return password_; }

  // Cancel and Escape end with IDCANCEL (2).
  void reject() override;

 protected:
  // An empty user name is refused with a box and the dialog stays; else the
  // texts are taken as typed and the dialog ends with IDOK.
  virtual void OnOK();
  void showEvent(QShowEvent* event) override;

  const LoginDialogResource& resource() const { return resource_; }
  QLineEdit* userEdit() const { return userEdit_; }
  QLineEdit* passwordEdit() const { return passwordEdit_; }
  void SetCredentials(const QString& user, const QString& password);

 private:
  LoginDialogResource resource_;
  QString target_;
  QString user_;
  QString password_;
  QLabel* targetLabel_;
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  QPushButton* ok_;
};
