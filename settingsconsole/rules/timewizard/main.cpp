// The monitoring-time wizard the settings console starts for a new list:
// its one argument names the stored lists, "^a^b".
#include <QApplication>

#include <string>

#include "gui/DisplayCheck.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizard.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"

int main(int argc, char** argv) {
  if (!gui::RequireWindowPlatform("MonitoringTimeWizard")) return 1;
  QApplication app(argc, argv);
  const std::string path = console::SettingsDbPath();
  std::string error;
  CSettingDBManagement store;
  if (!console::EnsureSettingsDatabase(path, &error) || !store.OpenDatabase(path)) {
    if (error.empty()) error = store.GetErrorText();
    ShowMessageBox(nullptr, QString::fromStdString(console::kCouldNotOpen + path + (error.empty() ? "" : ": " + error)),
                   CMonitoringTimeWizard::kTitle, MsgButtons::kOk, MsgIcon::kError);
    return 1;
  }
  console::CActivityDBManagement activity;
  activity.OpenDatabase(console::ActivityDbPath());
  CMonitoringTimeWizard wizard(store, timewizard::ParseExistingListNames(argc > 1 ? argv[1] : ""));
  return wizard.exec() == QDialog::Accepted ? 0 : 2;
}
