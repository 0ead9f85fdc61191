/*
 * Reads the time-gap edit as a number, corrects its text, and moves the time gap and the pattern
 * mode between the product key and the dialog. The text helpers and the store step share
 * TimeGapNumber, so typing, leaving and OK agree on what a text is worth. RunAdvancedSettings
 * fills the dialog before it runs modally.
 */
#include "settingsconsole/shell/AdvancedSettings.h"

#include <cstdlib>
#include <memory>

#include "settingsconsole/shell/ProductRegistry.h"

namespace console {

// Signs, blanks and letters end the number: "12x4" gives 12 and "-5" gives 0, which
// StoreAdvancedSettings then refuses.
int TimeGapNumber(const std::string& text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000000) break;  // far beyond the range; no overflow
  }
  return static_cast<int>(value);
}

std::optional<std::string> TimeGapAfterChange(const std::string& text) {
  if (TimeGapNumber(text) > kTimeGapMax) return std::string("1");
  return std::nullopt;
}

std::string TimeGapAfterLeaving(const std::string& text) {
  if (text.empty()) return text;
  const int number = TimeGapNumber(text);
  return number > kTimeGapMax ? std::string("1") : std::to_string(number);
}

AdvancedSettingsDialogValues ReadAdvancedSettings() {
  AdvancedSettingsDialogValues values;
  values.duplicateEntry = ReadProductRegistryValue(kDuplicateEntryValue);
  values.renameDelete = std::atoi(ReadProductRegistryValue(kRenameDeleteValue).c_str());
  return values;
}

AdvancedSettingsOk StoreAdvancedSettings(const std::string& timeGapText, bool patternMode, int& seconds,
                                         std::string& error) {
  seconds = TimeGapNumber(timeGapText);
  if (timeGapText.empty() || seconds < 1 || seconds > kTimeGapMax) return AdvancedSettingsOk::OutOfRange;
  // The second write runs only after the first succeeded; if it fails, the new time gap is already
  // in the key.
  if (!WriteProductRegistryValue(1, kDuplicateEntryValue, std::to_string(seconds), error) ||
      !WriteProductRegistryValue(1, kRenameDeleteValue, patternMode ? "1" : "0", error)) {
    return AdvancedSettingsOk::NotStored;
  }
  return AdvancedSettingsOk::Stored;
}

void RunAdvancedSettings(DialogRegistry& dialogs) {
  const DialogFactory* factory = dialogs.Find(dialog::kAdvancedSettings);
  if (factory == nullptr || !*factory) return;
  std::unique_ptr<ISettingsDialog> dialog = (*factory)();
  if (!dialog) return;
  dialog->SetModifyFlag(0);
  dialog->SetValues(ReadAdvancedSettings());
  dialog->RunModal();
}

}  // namespace console
