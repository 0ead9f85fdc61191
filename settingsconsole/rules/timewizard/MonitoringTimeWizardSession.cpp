/*
 * Guards against a new monitoring time list replacing a stored one, and prepares the wizard's
 * databases and list of known names. CheckName looks at the known names, then at the store; Store
 * repeats that and looks once more inside the saving transaction. Refusals are texts, and an empty
 * one means accepted.
 */
#include "settingsconsole/rules/timewizard/MonitoringTimeWizardSession.h"

#include <utility>

#include "common/StringListNoCase.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"

namespace timewizard {

bool OpenWizardDatabases(CSettingDBManagement& store, console::CActivityDBManagement& activity, std::string& error) {
  const std::string path = console::SettingsDbPath();
  if (!console::EnsureSettingsDatabase(path, &error) || !store.OpenDatabase(path)) {
    if (error.empty()) error = store.GetErrorText();
    error = console::kCouldNotOpen + path + (error.empty() ? "" : ": " + error);
    return false;
  }
  // Only the settings database decides the result.
  activity.OpenDatabase(console::ActivityDbPath());
  return true;
}

std::vector<std::string> ParseExistingListNames(std::string_view argument) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= argument.size()) {
    // Empty parts are skipped: "a^^b" gives "a" and "b", and an empty argument gives no names.
    std::size_t end = argument.find('^', start);
    if (end == std::string_view::npos) end = argument.size();
    if (end > start) names.emplace_back(argument.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

CMonitoringTimeWizardSession::CMonitoringTimeWizardSession(CSettingDBManagement& store,
                                                           std::vector<std::string> knownNames)
    : store_(store), knownNames_(std::move(knownNames)) {}

// True means the name must not be used, either because it is taken or because the names could not
// be read; `error` says which.
bool CMonitoringTimeWizardSession::StoreHolds(const std::string& name, std::string& error) {
  StringArray stored;
  if (!store_.GetMonitoringTimeListNames(stored)) {
    error = store_.GetErrorText();
    return true;  // unknown: do not risk replacing a stored list
  }
  for (const std::string& s : stored) {
    if (EqualsNoCase(s, name)) {
      error = kNameExistsText;
      return true;
    }
  }
  return false;
}

std::string CMonitoringTimeWizardSession::CheckName(const std::string& name) {
  if (name.empty()) return kEmptyNameText;
  // The console joins the names with "^" when it starts the wizard again.
  if (name.find('^') != std::string::npos) return kNameCaretText;
  for (const std::string& known : knownNames_) {
    if (EqualsNoCase(known, name)) return kNameExistsText;
  }
  std::string error;
  if (StoreHolds(name, error)) return error;
  return {};
}

bool CMonitoringTimeWizardSession::Store(const ST_MONITORING_TIME_INFO& row, std::string& error) {
  const std::string& name = row.values[kMtListName];
  error = CheckName(name);
  if (!error.empty()) return false;
  std::string refusal;
  const bool stored = store_.RunInTransaction([&] {
    // Looked up inside the transaction, so a name stored since CheckName is still found before the
    // save.
    if (StoreHolds(name, refusal)) return false;
    return row.Save(store_);
  });
  if (stored) return true;
  // An empty refusal means the save or the transaction failed, so the store's own text is used.
  error = refusal.empty() ? store_.GetErrorText() : refusal;
  if (error.empty()) error = "The monitoring time list could not be stored.";
  return false;
}

}  // namespace timewizard
