#pragma once
// "Change Connection Properties": the connection (login) and query time-outs
// of the audit-database connection, as decimal texts in seconds. The caller
// presets and reads them; the dialog stores nothing. Escape does not close
// it. The consoles carry it under their own numbers (the resource record).
#include <QDialog>
#include <QString>

class QLineEdit;
class CTimeoutSpin;

struct ConnectionPropResource {
  int dialogId = 150;
  int connectionEditId = 1065;
  int queryEditId = 1066;
  int connectionSpinId = 1067;
  int querySpinId = 1068;
  int resetButtonId = 1064;
  // What an empty dialog shows and Reset All puts back (the report console
  // resets the query time-out to 300).
  QString defaultConnectionTimeout = QStringLiteral("30");
  QString defaultQueryTimeout = QStringLiteral("30");
};

class CTovikDlgConnectionProp : public QDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgConnectionProp(QWidget* parent = nullptr, const ConnectionPropResource& resource = {});

  void SetTimeouts(const QString& connection, const QString& query);
  void GetTimeouts(QString& connection, QString& query) const;

  // Cancel ends with IDCANCEL (2).
  void reject() override;

 protected:
  // Both texts trimmed, the dialog ends with IDOK.
  virtual void OnOK();
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  QLineEdit* connectionEdit() const { return connectionEdit_; }
  QLineEdit* queryEdit() const { return queryEdit_; }
  QString connection_;
  QString query_;

 private:
  void OnInitDialog();
  void OnEdited(QLineEdit* edit, int limit);
  void OnResetAll();

  ConnectionPropResource resource_;
  QLineEdit* connectionEdit_;
  QLineEdit* queryEdit_;
  CTimeoutSpin* connectionSpin_;
  CTimeoutSpin* querySpin_;
  bool initialised_ = false;
  bool correcting_ = false;
};
