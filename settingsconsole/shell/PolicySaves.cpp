/*
 * Stores audit policies and alert queries, and creates and restores settings backups. Each handler
 * takes its dialog's values, asks or checks what could make it refuse, changes the store or a
 * file, and only then logs and refreshes through the frame. A return of 0 means that nothing was
 * saved because of missing values, a refusal, a No or a failed backup or restore; 1 means success
 * or, for policies and queries, a store error already shown. Creating a backup touches both a
 * store row and a file, so a failed file write has to put the row back.
 */
#include "settingsconsole/shell/PolicySaves.h"

#include <QDateTime>
#include <QLocale>

#include <filesystem>
#include <system_error>

#include "common/StringListNoCase.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsBackupFile.h"

namespace console {

// Works on a copy of the dialog's policy, so trimming and lower-casing the name leave the dialog's
// own values alone.
int SavePolicy(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<PolicyDialogValues>(dialog.GetValues());
  if (!values) return 0;
  ST_POLICY_INFO policy = values->policy;
  policy.name = LowerName(platform::text::TrimWhite(policy.name));
  CSettingDBManagement& store = frame.Store();
  const bool modify = dialog.ModifyFlag() != 0;

  // The built-ins keep their capitals in the store, so a lower-cased name
  // must be matched against them without case.
  const bool builtIn = EqualsNoCase(policy.name, kReservedPolicyName) ||
                       EqualsNoCase(policy.name, "Audit Shares Only") ||
                       EqualsNoCase(policy.name, "Audit all but Shares");
  // A modify skips both tests: its name is expected to exist already.
  if (!modify && (builtIn || store.IsRecordExist("Settings_PolicyManagement", "Policy_Name", policy.name))) {
    frame.ShowMessage(&dialog, "Policy with specified name already exists.", "Add New Policy",
                      MessageIcon::Information);
    return 0;
  }
  // The editor's lists and the policy go in together or not at all.
  std::string refusal;
  const bool saved = store.RunInTransaction([&] {
    // The lists are optional. They may refuse with a text meant for the user, and returning false
    // here keeps the policy from being written without them.
    if (values->storeLists && !values->storeLists(store, refusal)) return false;
    return store.SavePolicy(policy);
  });
  // A refusal is told apart from a store failure by its text: the user can correct the first, so 0
  // is returned, while a failure without text is shown as a store error and gives 1.
  if (!saved && !refusal.empty()) {
    frame.ShowMessage(&dialog, refusal, modify ? "Modify Policy" : "Add New Policy", MessageIcon::Information);
    return 0;
  }
  if (!saved) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  if (!modify) {
    frame.LogActivity("Policy added", policy.name);
    frame.RefreshGrid(SaveGrid::Policies);
    frame.ShowAgentUpdateNotice();
    return 1;
  }
  frame.LogActivity("Policy modified", policy.name);
  dialog.SetModifyFlag(0);
  frame.RefreshGrid(SaveGrid::Policies);
  frame.ShowAgentUpdateNotice();
  // Only a modify reloads the active view; an added policy just refills the grid.
  frame.ReloadActiveView();
  return 1;
}

int SaveAlertQuery(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<QueryDialogValues>(dialog.GetValues());
  if (!values) return 0;
  const std::string name = LowerName(values->name);
  CSettingDBManagement& store = frame.Store();
  const bool modify = dialog.ModifyFlag() != 0;

  if (!modify && store.IsRecordExist("Settings_Query", "Query_Name", name)) {
    frame.ShowMessage(&dialog, "Query with this name already exists.", "Create Query", MessageIcon::Information);
    return 0;
  }
  // The value goes in exactly as the builder made it, quotes included.
  if (!store.SaveQuery(name, values->subject, values->description, values->value)) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  // The flag was read before the write, so the log wording stays right although the dialog's flag
  // is cleared on the next line.
  frame.LogActivity(modify ? "Alert queries modified" : "Alert queries added", name);
  if (modify) dialog.SetModifyFlag(0);
  frame.RefreshGrid(SaveGrid::Queries);
  frame.ShowAgentUpdateNotice();
  frame.AlertSettingsChanged();
  return 1;
}

std::string BackupNameOf(const std::string& typed) {
  std::string name = LowerName(typed);
  if (name.find(kSettingsBackupExtension) != std::string::npos) {
    const size_t dot = name.rfind('.');
    // Lower-casing came first, so the extension is found in any case: "Weekly.ZYR" becomes
    // "weekly.zyr" and then "weekly". Without this the caller, which appends the extension, would
    // double it.
    name.erase(dot, 4);
  }
  return name;
}

std::string BackupTimeText() {
  return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
}

int CreateSettingsBackup(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<BackupDialogValues>(dialog.GetValues());
  if (!values) return 0;
  const std::string name = BackupNameOf(values->name);
  const std::string& folder = values->folder;
  const std::string time = BackupTimeText();
  const std::string file = platform::paths::Join(folder, name + kSettingsBackupExtension);
  CSettingDBManagement& store = frame.Store();

  std::error_code ec;
  // The question comes before any change, so a No leaves both the store row and the old file
  // untouched.
  if (std::filesystem::exists(file, ec) && !frame.AskYesNo(&dialog, kBackupOverwriteQuestion, "Create Backup"))
    return 0;

  // The row of a backup replaced by this one comes back when the new file
  // cannot be written (the old file is still there).
  StringArray names, folders, times;
  store.GetBackups(names, folders, times);
  // The index is taken before the new row is saved, while the arrays still hold the old folder and
  // time. A negative index means there was no such backup.
  const int previous = FindStringNoCase(name, names);

  // The row goes in ahead of the file, which is why a failed write must undo it below. A store
  // error here is shown but does not stop the file from being written.
  if (!store.SaveBackupEntry(name, folder, time)) ShowStoreError(frame, &dialog);

  CTovikCreateBackup writer(store);
  if (writer.CreateBackup(name, folder, time)) {
    frame.LogActivity("Backup created", name);
    frame.RefreshGrid(SaveGrid::Backups);
    return 1;
  }
  const std::string error = writer.GetErrorText();
  // The index is checked against folders and times too, since all three arrays are read at it.
  if (previous >= 0 && static_cast<size_t>(previous) < folders.size() && static_cast<size_t>(previous) < times.size()) {
    store.SaveBackupEntry(names[static_cast<size_t>(previous)], folders[static_cast<size_t>(previous)],
                          times[static_cast<size_t>(previous)]);
  } else {
    // No earlier row existed, so the one just added is removed and the list names no backup that
    // was not written.
    store.DeleteBackupEntry(name);
  }
  frame.ShowMessage(&dialog, error, "Create Backup", MessageIcon::Error);
  return 0;
}

int RestoreSettingsBackup(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<BackupDialogValues>(dialog.GetValues());
  if (!values) return 0;
  // The path stays as chosen: file names here are case-sensitive.
  const std::string path = values->path;
  if (!frame.AskYesNo(&dialog, kRestoreQuestion, "Restore Backup")) return 0;

  const size_t slash = path.rfind('/');
  // The folder keeps its final slash: "/srv/b/week.zyr" splits into "/srv/b/" and "week.zyr". A
  // path without a slash gives an empty folder.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  std::error_code ec;
  // A path ending in a slash has no file name, and a directory is no regular file; both are
  // reported as a missing backup.
  if (fileName.empty() || !std::filesystem::is_regular_file(path, ec)) {
    frame.ShowMessage(&dialog, kBackupMissing, "Restore Backup", MessageIcon::Information);
    return 0;
  }

  CTovikRestoreBackup restorer(frame.Store());
  if (!restorer.RestoreBackup(fileName, folder)) {
    // Only the old-version text is passed on as it is; other failures are shown under one general
    // message.
    const std::string error = restorer.GetErrorText();
    frame.ShowMessage(&dialog, error == CTovikRestoreBackup::kOldVersionText ? error : kNotAValidBackup,
                      "Restore Backup", MessageIcon::Information);
    return 0;
  }
  frame.LogActivity("Backup restored", fileName);
  frame.RefreshGrid(SaveGrid::Backups);
  frame.AlertSettingsChanged();
  frame.ShowAgentUpdateNotice();
  return 1;
}

}  // namespace console
