#pragma once
// The main frame's state without widgets: the view shown, the back/forward
// history and the list name other handlers pass around. The frame owns one;
// CurrentFileServer lives in the foundation (ConsoleShared.h).
#include <string>
#include <utility>
#include <vector>

#include "settingsconsole/shell/ConsoleViews.h"

namespace console {

// View ids in the order shown and the index of the current entry.
class CViewHistory {
 public:
  // Emptied and seeded with view 0 (the Settings view), position 0.
  CViewHistory();

  void Reset();  // back to {0}, position 0

  // A view was shown: when the last entry differs, the entries after the
  // position are dropped and the id is appended; in every case the position
  // moves to the last entry (choosing the last entry again only moves there).
  void Record(int viewId);

  // Back: one step back; nothing when already at the first entry. Gives the
  // view id to show, or -1.
  int Back();
  // Forward: one step on; nothing at the last entry. The id, or -1.
  int Forward();

  bool CanGoBack() const { return position_ > 0; }
  bool CanGoForward() const { return position_ >= 0 && position_ + 1 < static_cast<int>(entries_.size()); }

  const std::vector<int>& Entries() const { return entries_; }
  int Position() const { return position_; }
  int CurrentEntry() const;  // -1 when empty

 private:
  std::vector<int> entries_;
  int position_ = 0;
};

class CConsoleState {
 public:
  // The view shown in the right pane (0-21, or a sub-view 51-56); -1 at start.
  int CurrentViewId() const { return currentViewId_; }
  void SetCurrentViewId(int viewId) { currentViewId_ = viewId; }

  // WM_USER+11: records the view as current and in the history; tells the
  // frame what follows (tests check the routing without widgets).
  SelectViewFollowUp SelectView(int viewId);

  // Back/forward of the history (32773/32774 and the views' 1359/1360): the
  // view id to show, or -1 when nothing happens. Back is followed by a
  // refresh of that view; forward is not.
  int Back() { return history_.Back(); }
  int Forward() { return history_.Forward(); }

  // RefreshView's effect on the current view id; returns the refill to run.
  ViewRefill ApplyRefresh(int viewId);
  // WM_USER+17 from the tab strips; returns the recipient refill to run.
  SubViewRefill ApplySubView(int subViewId);

  CViewHistory& History() { return history_; }
  const CViewHistory& History() const { return history_; }

  // The list name that modify handlers keep for the save hub.
  const std::string& SelectedListName() const { return selectedListName_; }
  void SetSelectedListName(std::string name) { selectedListName_ = std::move(name); }
  // CMainFrame::SetCurrentListName: the member list the policy editor or the
  // object-list wizard names before it sends a list view's Add or Modify.
  // The command it precedes takes it, so it serves that command only.
  void SetCurrentListName(std::string name) { selectedListName_ = std::move(name); }
  std::string TakeCurrentListName() { return std::exchange(selectedListName_, std::string()); }

  // The list a list view's Modify acts on: the view passes its selected
  // row's list name with the command; the modify handler takes it once
  // (empty when the command came from the policy editor or the wizard,
  // which set SelectedListName instead).
  void PassViewListName(std::string name) { viewListName_ = std::move(name); }
  std::string TakeViewListName() { return std::exchange(viewListName_, std::string()); }

  // The rule that Modify opened the rule dialog on (its Rules_ID; emptied
  // when Modify starts) and the Rule_Status of the row it was opened from,
  // which the rule save keeps on its modify path.
  const std::string& ModifiedRuleId() const { return modifiedRuleId_; }
  int ModifiedRuleStatus() const { return modifiedRuleStatus_; }
  void SetModifiedRule(std::string ruleId, int ruleStatus) {
    modifiedRuleId_ = std::move(ruleId);
    modifiedRuleStatus_ = ruleStatus;
  }

  // TRUE while the add-file-server or add-rule wizard runs.
  bool WizardRunning() const { return wizardRunning_; }
  void SetWizardRunning(bool running) { wizardRunning_ = running; }

  // Names the add-file-server wizard collected, for the add-rule wizard.
  std::vector<std::string>& AddedServers() { return addedServers_; }

 private:
  int currentViewId_ = -1;
  CViewHistory history_;
  std::string selectedListName_;
  std::string viewListName_;
  std::string modifiedRuleId_;
  int modifiedRuleStatus_ = 1;
  bool wizardRunning_ = false;
  std::vector<std::string> addedServers_;
};

// Reselection after a grid or combo reload: the index of the entry whose
// text equals `name` ignoring letter case (Unicode lower case), -1 when none.
// Exact length: "srv1" never picks "srv10".
int FindEntryByName(const std::vector<std::string>& entries, const std::string& name);

}  // namespace console
