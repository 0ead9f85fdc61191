#pragma once
// What the removal and modification operations ask of the main frame: its
// store, message boxes, the grids they act on, the agent-update notice, the
// dialogs and the frame's state. The GUI's frame implements it over its
// widgets; tests use a fixture with plain rows.
#include <string>
#include <vector>

#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/ViewCommandHub.h"

class CSettingDBManagement;

namespace console {

class CConsoleState;

// The frame's grids that items are removed from or modified through.
enum class SettingsGrid {
  Agents,            // Agent Configuration (16): [server, domain, ...]
  MonitoringTimes,   // view 4
  FileNameLists,     // views 5-10: [group label, item, description]
  FileTypeLists,
  ProcessLists,
  DriveLists,
  DirectoryLists,
  EventLists,
  Policies,          // view 11: [policy, object list, ...]
  UserGroups,        // view 14: [group label, user, domain, type, policy, description]
  Rules,             // Rule Management (15)
  OverviewRules,     // the Configure Database view's rule grid (1)
  Queries,           // view 17
  EmailAccounts,     // Message Service Settings: e-mail server account
  SmsAccounts,
  EmailRecipients,   // the recipient grids of view 19
  NetworkUserRecipients,
  NetworkHostRecipients,
  SmsRecipients,
  Backups,           // view 20: [name, folder, creation time]
};

// A rule grid's nine cells: 0 alert (state "0"/"1"), 1 rule ("4"/"5"), 2 and
// 3 the priority buttons, 4 name, 5 file servers, 6 users, 7 policy, 8 id.
inline constexpr int kRuleCellAlert = 0;
inline constexpr int kRuleCellSwitch = 1;
inline constexpr int kRuleCellName = 4;
inline constexpr int kRuleCellId = 8;

class ISettingsChangeFrame {
 public:
  virtual ~ISettingsChangeFrame() = default;

  virtual CSettingDBManagement& Store() = 0;
  virtual CConsoleState& State() = 0;
  virtual DialogRegistry& Dialogs() = 0;

  // Message box owned by the frame; an empty caption means the application title.
  virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // Yes/No with the question icon; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

  // Every row's cell texts and the selected row (-1 for none). Rule grids
  // give their button cells as the buttons' states. False when the frame has
  // no such grid.
  virtual bool GridContents(SettingsGrid grid, std::vector<StringArray>& rows, int& selected) = 0;
  // The stored name of the item a row belongs to (GridRow::name: member
  // lists, user groups); empty when the row carries none.
  virtual std::string RowName(SettingsGrid grid, int row) = 0;
  // Takes one row out of the grid and repaints it.
  virtual void RemoveGridRow(SettingsGrid grid, int row) = 0;
  // Fills the grid again from the store.
  virtual void RefillGrid(SettingsGrid grid) = 0;
  virtual void SelectGridRow(SettingsGrid grid, int row) = 0;
  // Sets a rule grid's button cell (kRuleCellAlert, kRuleCellSwitch) to a state.
  virtual void SetRuleButton(SettingsGrid grid, int row, int cell, int state) = 0;

  // CMainFrame::ShowAgentUpdateNotice.
  virtual void ShowAgentUpdateNotice(bool show, bool serviceFailure) = 0;
  // WM_USER+21 (0, 0) to the active view: no row is selected any more.
  virtual void ReloadActiveView() = 0;
  // The Refresh command (the grids of the shown view).
  virtual void RefreshAll() = 0;

  // Before a file server is removed: its agent is uninstalled, or, when it
  // cannot be reached, the user is asked. False stops the removal.
  virtual bool PrepareFileServerRemoval(const std::string& server) = 0;
};

// The selected row's texts; false (texts untouched) without a selection.
bool SelectedGridRow(ISettingsChangeFrame& frame, SettingsGrid grid, StringArray& texts);

}  // namespace console
