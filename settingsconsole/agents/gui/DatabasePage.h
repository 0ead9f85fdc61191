#pragma once
// "SQL Server Information" of the add-file-server wizard: the database
// server and log-on of the new file servers' audit database, created here
// with its schema or chosen among the server's databases. Next leaves the
// page only once the database is usable and every file server's section of
// the audit connection file is written.
#include <string>

#include "settingsconsole/agents/gui/AgentInstallSheet.h"

class CDropDownCombo;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDatabasePage : public CAgentWizardPage {
  Q_OBJECT

 public:
  static constexpr const char* kDownloadLink = "https://www.postgresql.org/download/";

  explicit CDatabasePage(CProSheetAgentInstall& sheet);

  void OnSetActive() override;
  bool validatePage() override;  // OnWizardNext
  bool OnQueryCancel() override;
  void OnWizardBack() override;

  bool ValidateInput();
  bool CreateOrCheckDatabase();

  void OnWindowsAuthentication();
  void OnSqlAuthentication();
  void OnCreateDatabase();
  void OnSelectDatabase();
  void OnServerDropDown();
  void OnDatabaseDropDown();
  void OnBrowseServer();
  void OnLinkClicked();

  // Folder (with a trailing '/') the schema script is read from.
  void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }

 private:
  CDropDownCombo* server_;
  QPushButton* browse_;
  QRadioButton* windowsAuth_;
  QRadioButton* sqlAuth_;
  QLineEdit* login_;
  QLineEdit* password_;
  QRadioButton* create_;
  QRadioButton* select_;
  QLineEdit* newName_;
  CDropDownCombo* database_;
  QPushButton* download_;
  QPushButton* changeConnection_;
  std::string programFolder_;
};
