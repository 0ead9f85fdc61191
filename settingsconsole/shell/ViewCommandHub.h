#pragma once
// The view command hub: every button, link, task and menu command of a
// settings view reaches the main frame as WM_USER+14 (view id, command id).
// The table below routes each pair to an add dialog (by resource id), a named
// frame operation that a part of the console registers, back/forward, or one
// of the program starts. The hub always answers 1; a pair it cannot route
// (not in the table, or its operation or dialog registered by no one) does
// nothing else but is logged as a warning and recorded, so that a window
// test finds every command that would be silent.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "settingsconsole/shell/ConsoleRegistry.h"

class CSettingDBManagement;

namespace console {

struct StartOutcome;

// SettingsViewMessage numbers (WM_USER = 1024).
namespace msg {
inline constexpr int kShowView = 1024 + 11;           // 1035, to the frame
inline constexpr int kShowViewInContainer = 1024 + 12;// 1036, to the settings handler
inline constexpr int kLinkCommand = 1024 + 13;        // 1037
inline constexpr int kViewCommand = 1024 + 14;        // 1038
inline constexpr int kNavigate = 1024 + 15;           // 1039
inline constexpr int kSelectTreeItem = 1024 + 16;     // 1040, to the tree
inline constexpr int kSubViewChanged = 1024 + 17;     // 1041
inline constexpr int kSaveSettings = 1024 + 20;       // 1044
inline constexpr int kReload = 1024 + 21;             // 1045, to a view
inline constexpr int kAuditDbConnect = 1024 + 105;    // 1129
inline constexpr int kHelp = 1024 + 106;              // 1130
inline constexpr int kInstallStatus = 1024 + 107;     // 1131
inline constexpr int kReloadAdvanced = 1024 + 108;    // 1132
inline constexpr int kUpdateAgent = 1024 + 110;       // 1134
inline constexpr int kAgentUpdateDone = 1024 + 111;   // 1135
inline constexpr int kRecipientShown = 1024 + 112;    // 1136
inline constexpr int kUpdateNoticeMenu = 1024 + 113;  // 1137
inline constexpr int kRefillOverview = 1024 + 114;    // 1138
inline constexpr int kRefreshFileServerPanes = 1024 + 115;  // 1139
inline constexpr int kRefreshManagementPanes = 1024 + 116;  // 1140
inline constexpr int kRefreshFileServerView = 1024 + 117;   // 1141
inline constexpr int kRulePanesFill = 1024 + 118;     // 1142
inline constexpr int kRulePanesShow = 1024 + 119;     // 1143
inline constexpr int kLinkClick = 1024 + 120;         // 1144
inline constexpr int kServiceState = 1024 + 1430;     // 2454, ServiceStateNotification
inline constexpr int kServiceStarted = 1431;
inline constexpr int kServiceStopped = 1432;
}  // namespace msg

inline constexpr int kCommandBack = 1359;
inline constexpr int kCommandForward = 1360;

enum class HubActionKind {
  OpenDialog,          // the registered dialog of `dialogId`, modal
  Operation,           // the registered frame operation `operation`
  Back,
  Forward,
  StartDbWizard,       // view 1, 135
  StartMonitoringTimeWizard,  // view 4, 182
  UpdateAgent,         // WM_USER+110 to the frame, wParam 0, lParam = updateOrigin
};

// Follow-up sends of some entries.
enum class HubFollowUp {
  None,
  RefreshFileServerView,  // WM_USER+117 to the settings handler view afterwards
};

struct HubEntry {
  int viewId;
  int commandId;
  HubActionKind kind;
  int dialogId;           // OpenDialog
  const char* operation;  // Operation: e.g. "RemoveFileServer"
  HubFollowUp followUp;
  int updateOrigin = 0;   // UpdateAgent: 0 update notice/agent view button, 2 overview pane
};

// The routing table, in the order of the views. Operation names are the
// frame's handler names without "CMainFrame::" ("RemoveFileServer",
// "ModifyPolicy", "InstallAgentOnSelected", ...); the rule commands of views 1
// and 15 share names and tell their grid apart by the view id; 1/576 is
// "RunAddRuleWizardForCurrentServer" (the wizard preset with CurrentFileServer). View 16's commands first
// need at least one file server (FindViewCommand gives them with viewId 16).
std::span<const HubEntry> HubTable();
const HubEntry* FindViewCommand(int viewId, int commandId);
// View 16 checks HostsList before any of its commands.
inline bool CommandNeedsFileServers(int viewId) { return viewId == 16; }

enum class MessageIcon { Information, Question, Error, Warning };

// What the hub needs of the main frame. The GUI's frame implements it; tests
// use a fixture.
class IHubFrame {
 public:
  virtual ~IHubFrame() = default;
  virtual CSettingDBManagement* Store() = 0;
  // Message box; an empty caption means the application title.
  virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual std::string CurrentFileServer() = 0;
  // Texts of the selected row of the view's grid; false without a selection.
  virtual bool SelectedRowTexts(int viewId, StringArray& texts) = 0;
  // WM_USER+n to the settings handler view (117 after some commands).
  virtual void SendToSettingsHandler(int message, long wParam, long lParam) = 0;
  // WM_USER+n to the frame itself (1134 for the overview's update command).
  virtual void SendToFrame(int message, long wParam, long lParam) = 0;
  // The member-list name the policy editor or the object-list wizard set
  // for this command (CConsoleState::TakeCurrentListName); empty otherwise.
  virtual std::string TakeCurrentListName() { return {}; }
};

// What became of one view command: `handled` is false for a pair not in
// the table and for an operation or dialog that nobody registered.
struct HubDispatch {
  int viewId = 0;
  int commandId = 0;
  bool handled = false;
  std::string what;  // the operation, "dialog <id>", "back", ... or why it was not handled
};

class CViewCommandHub {
 public:
  using Operation = std::function<void(int viewId, int commandId)>;
  // Starts a program. Unset, the hub runs StartDbConfigWizard (with the
  // frame's current file server) or StartMonitoringTimeWizard (ConsoleCommands.h)
  // and shows their message, if any, with the information icon.
  using Starter = std::function<void()>;

  CViewCommandHub(IHubFrame& frame, DialogRegistry& dialogs);

  // Named frame operations ("RemoveFileServer", "ModifyPolicy", ...). A name
  // the table uses but no one registered does nothing.
  void SetOperation(const std::string& name, Operation op);
  bool HasOperation(const std::string& name) const;

  void SetDbWizardStarter(Starter start) { startDbWizard_ = std::move(start); }
  void SetMonitoringTimeWizardStarter(Starter start) { startMonitoringTimeWizard_ = std::move(start); }

  // WM_USER+14. Always 1.
  int OnViewCommand(int viewId, int commandId);

  // Every command the hub got since it was built (or since ClearDispatches).
  const std::vector<HubDispatch>& Dispatches() const { return dispatches_; }
  void ClearDispatches() { dispatches_.clear(); }
  // The table's entries whose operation or dialog nobody registered.
  std::vector<HubEntry> UnregisteredEntries() const;

  // Opens the registered dialog: presets (modify flag 0) as the command needs
  // (131: the selected backup's file; 194/320: the stored e-mail account),
  // then runs it modally. The dialog's OK has already saved through
  // WM_USER+20; the result is the dialog's, or 0 when none is registered.
  int OpenDialog(int viewId, int commandId, int dialogId);

 private:
  void ShowOutcome(const StartOutcome& outcome);
  void Record(int viewId, int commandId, bool handled, std::string what);

  IHubFrame& frame_;
  std::vector<HubDispatch> dispatches_;
  DialogRegistry& dialogs_;
  std::map<std::string, Operation> operations_;
  Starter startDbWizard_;
  Starter startMonitoringTimeWizard_;
};

// The restore dialog's start file for the selected backup row (name, path):
// path, a "/" when it does not end with one, name and ".zyr"; empty without
// a row.
std::string BackupFileOfRow(const StringArray& rowTexts);

}  // namespace console
