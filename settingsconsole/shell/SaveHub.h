#pragma once
// The save hub: every confirmed add/modify dialog reaches the main frame as
// WM_USER+20 (OK id, dialog). The hub picks the handler by the OK id; the
// handler reads the dialog's values, writes them through the settings store,
// logs the change, refills the item's grid and tells the administrator and
// the central server. A handler's result closes the dialog (nonzero) or keeps
// it open (0).
//
// Saves that write more than one statement run in one store transaction, so
// a failure part-way leaves the old item as it was.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/ViewCommandHub.h"

class CSettingDBManagement;

namespace console {

inline constexpr const char* kConsoleCaption = "VarnelAuditor for File Server - Settings Console";

// OK ids (wParam of WM_USER+20).
namespace okid {
inline constexpr int kRefreshPolicies = 2;
inline constexpr int kFileTypeList = 1004;
inline constexpr int kEditUsers = 1234;
inline constexpr int kRestoreBackup = 1274;
inline constexpr int kFileServerList = 1281;
inline constexpr int kFileNameList = 1282;
inline constexpr int kProcessList = 1284;
inline constexpr int kDriveList = 1285;
inline constexpr int kDirectoryList = 1286;
inline constexpr int kEventList = 1287;
inline constexpr int kNewUsers = 1288;
inline constexpr int kUserGroup = 1289;
inline constexpr int kPolicy = 1290;
inline constexpr int kQuery = 1291;
inline constexpr int kCreateBackup = 1292;
inline constexpr int kEmailAccount = 1293;
inline constexpr int kSmsAccount = 1294;
inline constexpr int kEmailRecipient = 1295;
inline constexpr int kNetworkHostRecipient = 1296;
inline constexpr int kNetworkUserRecipient = 1297;
inline constexpr int kSmsRecipient = 1298;
inline constexpr int kRule = 1299;
inline constexpr int kMonitoringTime = 1337;
inline constexpr int kFileServerSettings = 1357;
inline constexpr int kAdvancedSettings = 1422;
}  // namespace okid

// The grids a save refills (the frame's Refresh...Grid calls).
enum class SaveGrid {
  FileNameLists, FileTypeLists, ProcessLists, DriveLists, DirectoryLists, EventLists, MonitoringTimes,
  Policies, Users, UserGroups, Queries, Backups, EmailRecipients, NetworkRecipients, SmsRecipients, Rules,
  AgentGrid,
};

// What the save handlers need of the main frame. The GUI's frame implements
// it; tests use a fixture frame on real SQLite files.
class ISaveFrame {
 public:
  virtual ~ISaveFrame() = default;
  virtual CSettingDBManagement& Store() = 0;
  // Message box owned by `owner` (the sending dialog, may be null); an empty
  // caption shows the console caption.
  virtual void ShowMessage(ISettingsDialog* owner, const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  // Yes/No question box; true for Yes.
  virtual bool AskYesNo(ISettingsDialog* owner, const std::string& text, const std::string& caption) = 0;
  // CDlgErrorUserInfo in mode 101 (new group) or 102 (modified group) with
  // the users a rule keeps in their groups; true when the administrator goes
  // on with the others (OK), false on Cancel.
  virtual bool ConfirmBlockedUsers(ISettingsDialog* owner, int mode, const StringArray& users,
                                   const StringArray& groups) = 0;
  virtual void RefreshGrid(SaveGrid grid) = 0;
  // CMainFrame::ShowAgentUpdateNotice(1, 0).
  virtual void ShowAgentUpdateNotice() = 0;
  // WM_USER+21 (0, 0) to the active view.
  virtual void ReloadActiveView() = 0;
  // The activity-log row and the alert-change marker; overridable so a
  // frame can follow the order of the steps.
  virtual void LogActivity(const std::string& action, const std::string& item);
  virtual void AlertSettingsChanged();
};

class CSaveHub {
 public:
  // (frame, dialog) -> 1 closes the dialog, 0 keeps it open.
  using Handler = std::function<int(ISaveFrame& frame, ISettingsDialog& dialog)>;

  // Registers the list, monitoring-time, user, group, policy, query, backup,
  // message-service and recipient handlers. Rules, file-server settings and
  // advanced settings register theirs with SetHandler.
  explicit CSaveHub(ISaveFrame& frame);

  void SetHandler(int okId, Handler handler);
  bool HasHandler(int okId) const;

  // WM_USER+20. 2 refills the policy grid and answers 1; 1281 answers 1; an
  // id without a handler (or a null dialog) changes nothing and answers the
  // dialog pointer unchanged.
  std::intptr_t OnSaveSettings(int okId, ISettingsDialog* dialog);

 private:
  ISaveFrame& frame_;
  std::map<int, Handler> handlers_;
};

// ------------------------------------------------ helpers shared by handlers

// Unicode lower case (the stored form of most names).
std::string LowerName(const std::string& name);
// The store-error box: the store's text, console caption, error icon.
void ShowStoreError(ISaveFrame& frame, ISettingsDialog* owner);
// A copy of the dialog's values as the record its kind hands over; empty
// when the dialog holds another kind. (A copy: GetValues returns a
// temporary.)
template <class Values>
std::optional<Values> ValuesAs(const DialogValues& values) {
  if (const Values* held = std::get_if<Values>(&values)) return *held;
  return std::nullopt;
}

// ------------------------------------------- the handlers of the hub's table
// Object lists and the monitoring-time list.
int SaveFileNameList(ISaveFrame& frame, ISettingsDialog& dialog);    // 1282
int SaveFileTypeList(ISaveFrame& frame, ISettingsDialog& dialog);    // 1004
int SaveProcessList(ISaveFrame& frame, ISettingsDialog& dialog);     // 1284
int SaveDriveList(ISaveFrame& frame, ISettingsDialog& dialog);       // 1285
int SaveDirectoryList(ISaveFrame& frame, ISettingsDialog& dialog);   // 1286
int SaveEventList(ISaveFrame& frame, ISettingsDialog& dialog);       // 1287
int SaveMonitoringTimeList(ISaveFrame& frame, ISettingsDialog& dialog);  // 1337

}  // namespace console
