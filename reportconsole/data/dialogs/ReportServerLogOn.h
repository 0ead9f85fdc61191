#pragma once
// The server and log-on controls the archive and import dialogs share: the
// server edit with its browse button, the two authentication choices, the
// login and the database combo that lists the server's databases when it
// drops down. Each dialog places the controls; their behaviour lives here.
class CTTComboBox;
class CXEditPrompt;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CReportBannerDialog;

class CReportServerLogOn {
 public:
  explicit CReportServerLogOn(CReportBannerDialog* dialog) : dialog_(dialog) {}

  // Creates the controls as children of the dialog, with their identifiers
  // (called where they belong in the tab order); dropping the database combo
  // down posts kReportComboDropDownEvent to the dialog.
  void Create();

  // Wires authentication, server text and browse to the handlers below.
  void Connect();
  // Windows authentication, "(Local)" and the database prompt.
  void Init();

  void OnAuthentication();
  void OnServerTextChanged();
  void FillDatabases();
  void Browse();

  CXEditPrompt* server = nullptr;
  QPushButton* browse = nullptr;
  QRadioButton* windowsAuth = nullptr;
  QRadioButton* sqlAuth = nullptr;
  QLineEdit* user = nullptr;
  QLineEdit* password = nullptr;
  CTTComboBox* database = nullptr;

 private:
  CReportBannerDialog* dialog_;
};
