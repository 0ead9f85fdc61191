#pragma once
// The monitoring-time wizard program's window: the "Modify Monitoring Timing
// List" dialog in an add mode. The name field takes a new name; OK refuses a
// name the console passed or the store holds, stores the row itself and
// closes; a refused or failed OK keeps the dialog open with its values.
#include <string>
#include <vector>

#include "settingsconsole/lists/gui/ScheduleDialogs.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizardSession.h"

class CMonitoringTimeWizard : public CTovikDlgLMMTModify {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Add Monitoring Time List";

  CMonitoringTimeWizard(CSettingDBManagement& store, std::vector<std::string> knownNames, QWidget* parent = nullptr);

  void OnAdd();

 private:
  timewizard::CMonitoringTimeWizardSession session_;
};
