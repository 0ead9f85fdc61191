#pragma once
// "Configure Database" (dialog 350): the report database the console reads
// (server, authentication, login, database), whether the dialog shows at
// start-up, and the connection time-outs. OK checks the entries and hands
// the choice to the main window (WM_USER+14, wParam 1077), which connects
// and saves it (HandleConfigureDatabaseOk) and answers 1; only then does the
// dialog close with IDOK.
#include <vector>

#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"

class CTTComboBox;
class CTovikBCGPButtonUrl;
class CXEditPrompt;
class DBManupulation;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

inline constexpr const char* kMsgRequiredComponentMissing = "Required component missing.";
inline constexpr const char* kDatabaseInfoTip = "Please select the database that is created by Varnel Meltrix - Settings Console.";

class CTovikDatabaseSetting : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CTovikDatabaseSetting(QWidget* parent = nullptr);

  // Presets from the report database settings (six values); the password
  // is not preset.
  void LoadSettings(const std::vector<std::string>& settings);
  // What OK chose (valid once OK has passed its checks).
  const ReportDbChoice& Choice() const { return choice_; }

  void OnInitDialog();
  void OnOK();
  void OnWindowsAuthentication();
  void OnSqlAuthentication();
  void OnServerTextChange();
  void OnServerComboSelChange();
  void OnServerComboDropDown();
  void OnDatabaseDropDown();
  void OnBrowseServers();
  void OnDatabaseInfo();
  void OnHelpButton();
  // The link "Change Connection Properties"; 1 when the time-outs were saved.
  int OnChangeConnectionProperties();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyPresets();

  CXEditPrompt* server_;
  QPushButton* browse_;
  QComboBox* serverCombo_;
  QRadioButton* windowsAuth_;
  QRadioButton* sqlAuth_;
  QLineEdit* user_;
  QLineEdit* password_;
  CTTComboBox* database_;
  QToolButton* info_;
  CTovikBCGPButtonUrl* connectionLink_;
  QCheckBox* showAtStartup_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* help_;

  ReportDbChoice presets_;
  bool hasPresets_ = false;
  ReportDbChoice choice_;
  bool initialised_ = false;
};

// The main window's answer to the dialog's OK (WM_USER+14 with wParam
// 1077): reconnects db with the choice and saves it, the work on a worker
// thread while the dialog waits; a failure is shown in a "Configure
// Database" box. 1 when connected and saved.
int HandleConfigureDatabaseOk(CTovikDatabaseSetting* dialog, DBManupulation& db);
