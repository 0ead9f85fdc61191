#pragma once
// What the monitoring-time wizard program decides without widgets: the list
// names it was started with (the console passes "^name^name..."), which new
// names it refuses, and the store of the new row.
#include <string>
#include <string_view>
#include <vector>

#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;
namespace console {
class CActivityDBManagement;
}

namespace timewizard {

inline constexpr const char* kEmptyNameText = "Please enter the monitoring time list name.";
inline constexpr const char* kNameExistsText = "Monitoring time list name already exists.";
inline constexpr const char* kNameCaretText = "The monitoring time list name cannot contain \"^\".";

// The program's start (main, and the tests of its road): opens the settings
// store, making its file when missing, and the activity log. False with the
// reason when the store cannot be opened; the activity log failing leaves
// its later rows unwritten, as in the console.
bool OpenWizardDatabases(CSettingDBManagement& store, console::CActivityDBManagement& activity, std::string& error);

// The names of "^a^b" ("a", "b"); empty parts are skipped.
std::vector<std::string> ParseExistingListNames(std::string_view argument);

class CMonitoringTimeWizardSession {
 public:
  CMonitoringTimeWizardSession(CSettingDBManagement& store, std::vector<std::string> knownNames);

  // Empty when `name` may be stored, else the refusal text. A name the
  // console passed or the store holds is refused whatever its letter case
  // (the store replaces a row of the same name on save).
  std::string CheckName(const std::string& name);

  // Checks the name again and stores the row in one transaction, so that a
  // list made meanwhile by the console is refused, never replaced. False
  // with the refusal or the store's error in `error`.
  bool Store(const ST_MONITORING_TIME_INFO& row, std::string& error);

 private:
  bool StoreHolds(const std::string& name, std::string& error);

  CSettingDBManagement& store_;
  std::vector<std::string> knownNames_;
};

}  // namespace timewizard
