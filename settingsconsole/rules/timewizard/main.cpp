// The monitoring-time wizard the settings console starts for a new list:
// its one argument names the stored lists, "^a^b".
#include <QApplication>

#include <string>

#include "gui/DisplayCheck.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizard.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizardSession.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"

int main(int argc, char** argv) {
  if (!gui::RequireWindowPlatform("MonitoringTimeWizard")) return 1;
  QApplication app(argc, argv);
  std::string error;
  CSettingDBManagement store;
  console::CActivityDBManagement activity;
  if (!timewizard::OpenWizardDatabases(store, activity, error)) {
    ShowMessageBox(nullptr, QString::fromStdString(error), CMonitoringTimeWizard::kTitle, MsgButtons::kOk,
                   MsgIcon::kError);
    return 1;
  }
  CMonitoringTimeWizard wizard(store, timewizard::ParseExistingListNames(argc > 1 ? argv[1] : ""));
  return wizard.exec() == QDialog::Accepted ? 0 : 2;
}
