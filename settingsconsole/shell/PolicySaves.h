#pragma once
// The save hub's handlers of audit policies, alert queries and settings
// backups (create and restore).
#include <string>

#include "settingsconsole/shell/SaveHub.h"

namespace console {

inline constexpr const char* kReservedPolicyName = "Audit All";
inline constexpr const char* kBackupOverwriteQuestion =
    "A backup file with this name already exists. Do you want to replace it?";
inline constexpr const char* kRestoreQuestion = "Are you sure to restore selected backup?";
inline constexpr const char* kBackupMissing = "Backup file does not exist.";
inline constexpr const char* kNotAValidBackup = "Selected file is not a valid backup file.";

int SavePolicy(ISaveFrame& frame, ISettingsDialog& dialog);             // 1290
int SaveAlertQuery(ISaveFrame& frame, ISettingsDialog& dialog);         // 1291
int CreateSettingsBackup(ISaveFrame& frame, ISettingsDialog& dialog);   // 1292
int RestoreSettingsBackup(ISaveFrame& frame, ISettingsDialog& dialog);  // 1274

// The stored backup name: lower case, and when it holds ".zyr" the four
// characters from its last full stop removed.
std::string BackupNameOf(const std::string& typed);
// The creation time shown in the backup list: the local date and time in
// the system locale's short form.
std::string BackupTimeText();

}  // namespace console
