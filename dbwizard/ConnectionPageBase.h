#pragma once
// What the two connection pages share: the server box with its Browse
// button, the two authentications with login and password, the database
// list filled when it drops down (off the GUI thread), and the "Change
// Connection Properties" link that the sheet answers.
#include "dbwizard/WizardPageBase.h"

class CTTComboBox;
class CTovikBCGPButtonUrl;
class CXEditPrompt;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct ConnectionPageIds {
  int dialog;
  int server;
  int browse;
  int windowsAuth;
  int sqlAuth;
  int login;
  int password;
  // The message for an empty server when the list drops down.
  const char* serverMissing;
  // The first page closes the list when it cannot be filled; the delete
  // page leaves it open. Filled, both show it.
  bool closeListWhenFilled;
};

inline constexpr const char* kServerPrompt = "<Enter SQL Server>";
inline constexpr const char* kConnectionInstruction =
    "Enter server instance, authentication and database name, then click \"Next\".";

class ConnectionPageBase : public WizardPageBase {
  Q_OBJECT

 public:
  ConnectionPageBase(CTovikPropertySheetCommonHandler* sheet, const ConnectionPageIds& ids);

 protected:
  bool event(QEvent* event) override;

  // Adds the link at the bottom right (the pages' opening).
  void AddConnectionLink();
  // The shared part of ResetPage: the stored server and database (or the
  // prompt), Windows authentication, login and password emptied. False when
  // nothing is stored.
  bool ResetConnectionControls();
  // 0 Windows authentication, 1 SQL authentication.
  int Authentication() const;
  void SelectWindowsAuthentication();

  // The row of the grid below which a page adds its own controls.
  QGridLayout* Grid() const { return grid_; }
  int NextGridRow() const { return nextRow_; }

  CXEditPrompt* server_;
  QPushButton* browse_;
  QRadioButton* windowsAuth_;
  QRadioButton* sqlAuth_;
  QLineEdit* login_;
  QLineEdit* password_;
  CTTComboBox* databases_;  // id1002
  CTovikBCGPButtonUrl* link_ = nullptr;  // id102

 private:
  void OnWindowsAuth();
  void OnSqlAuth();
  void OnBrowse();
  void OnDatabaseListDropDown();
  void SetListToPlaceholder();
  void ClosePopupSoon();

  ConnectionPageIds ids_;
  QGridLayout* grid_;
  int nextRow_ = 0;
};
