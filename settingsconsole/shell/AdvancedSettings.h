#pragma once
// The Advanced Settings dialog's logic without widgets: the time gap that
// keeps one event from being stored twice (1 to 100 seconds) and the
// delete-and-rename pattern mode, kept under the product key ("Duplicate
// Entry", "Rename-Delete") and, for the time gap, in tblVarnelTimeGap of
// every file server's audit database.
#include <optional>
#include <string>

#include "settingsconsole/shell/ConsoleRegistry.h"

namespace console {

inline constexpr const char* kTimeGapRangeText = "Please enter value between 1 to 100.";
inline constexpr const char* kAdvanceSettingsCaption = "Advance Settings";
inline constexpr const char* kDuplicateEntryValue = "Duplicate Entry";
inline constexpr const char* kRenameDeleteValue = "Rename-Delete";
inline constexpr int kTimeGapDefault = 10;
inline constexpr int kTimeGapMax = 100;

// The number of an edit text: its leading decimal digits, 0 without any.
int TimeGapNumber(const std::string& text);
// While typing: a number above 100 becomes "1"; otherwise nothing changes.
std::optional<std::string> TimeGapAfterChange(const std::string& text);
// Leaving the edit: empty stays empty, above 100 gives "1", anything else
// its number in decimal ("007" gives "7", "0" stays "0").
std::string TimeGapAfterLeaving(const std::string& text);

// What the dialog is opened with: "Duplicate Entry" as stored (empty when
// missing) and the number in "Rename-Delete" (0 when missing).
AdvancedSettingsDialogValues ReadAdvancedSettings();

enum class AdvancedSettingsOk {
  OutOfRange,  // empty, below 1 or above 100: kTimeGapRangeText, the dialog stays
  NotStored,   // a product-key write failed (`error`); the dialog stays
  Stored,
};
// OK: checks the time gap and stores "Duplicate Entry" (without leading
// zeros), then "Rename-Delete" ("1" ticked, "0" not). `seconds` gets the gap.
AdvancedSettingsOk StoreAdvancedSettings(const std::string& timeGapText, bool patternMode, int& seconds,
                                         std::string& error);

// View 1's command 325: opens the registered Advanced Settings dialog with
// the stored values. Nothing without a registered dialog.
void RunAdvancedSettings(DialogRegistry& dialogs);

}  // namespace console
