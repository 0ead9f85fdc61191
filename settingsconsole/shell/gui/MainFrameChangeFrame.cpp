/*
 * Gives the removal and modification operations their access to the main window: grids, message
 * boxes, the update notice and view refreshes. An operation names a grid by its SettingsGrid kind;
 * Grid() turns that into the live widget through the view id, or takes the overview's rule grid
 * straight from the frame. Nothing about the grids is cached here, so each call looks the widget
 * up again and copes with a view that isn't there. Control also runs the other way: while this
 * object lives, a shared hook lets the rule grids' alert cells query the modification operations.
 */
#include "settingsconsole/shell/gui/MainFrameChangeFrame.h"

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/gui/ConsoleMessageIcon.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

using console::SettingsGrid;

// The view (or recipient sub-view) whose grid holds the kind; -1 for the
// overview's rule grid.
int ViewOfGrid(SettingsGrid grid) {
  switch (grid) {
    case SettingsGrid::Agents: return console::kViewAgentConfiguration;
    case SettingsGrid::MonitoringTimes: return console::kViewMonitoringTimeList;
    case SettingsGrid::FileNameLists: return console::kViewFileNameList;
    case SettingsGrid::FileTypeLists: return console::kViewFileTypeList;
    case SettingsGrid::ProcessLists: return console::kViewProcessList;
    case SettingsGrid::DriveLists: return console::kViewDriveList;
    case SettingsGrid::DirectoryLists: return console::kViewDirectoryList;
    case SettingsGrid::EventLists: return console::kViewEventList;
    case SettingsGrid::Policies: return console::kViewPolicyManagement;
    case SettingsGrid::UserGroups: return console::kViewUserGroup;
    case SettingsGrid::Rules: return console::kViewRuleManagement;
    case SettingsGrid::OverviewRules: return -1;
    case SettingsGrid::Queries: return console::kViewQueryManagement;
    case SettingsGrid::EmailAccounts: return 51;
    case SettingsGrid::SmsAccounts: return 53;
    case SettingsGrid::EmailRecipients: return 54;
    case SettingsGrid::NetworkUserRecipients:
    // Both network recipient kinds resolve to the same view, so Grid() returns one and the same
    // widget for either.
    case SettingsGrid::NetworkHostRecipients: return 55;
    case SettingsGrid::SmsRecipients: return 56;
    case SettingsGrid::Backups: return console::kViewBackupSettings;
  }
  // Reached only by a value outside the cases above. Like -1 it is negative, which makes
  // RefillGrid do nothing.
  return -2;
}

bool IsRuleGrid(SettingsGrid grid) { return grid == SettingsGrid::Rules || grid == SettingsGrid::OverviewRules; }

}  // namespace

CMainFrameChangeFrame::CMainFrameChangeFrame(CMainFrame& frame) : frame_(frame) {
  // The alert cells of either rule grid ask before they switch on.
  Hooks().isRuleAlertConfigured = [this](CTovikNonExpIconicBtnGrid* grid) {
    // Without the null test, a null grid would equal a missing overview grid and be taken for the
    // overview; as it stands, null counts as the Rules grid.
    const bool overview = grid != nullptr && grid == frame_.OverviewRuleGrid();
    return modification_.IsRuleAlertConfigured(overview ? SettingsGrid::OverviewRules : SettingsGrid::Rules);
  };
}

// The hook's lambda holds this object's pointer, so it must not outlive the object.
CMainFrameChangeFrame::~CMainFrameChangeFrame() { Hooks().isRuleAlertConfigured = nullptr; }

void CMainFrameChangeFrame::RegisterOperations(console::CViewCommandHub& hub) {
  removal_.RegisterWith(hub);
  modification_.RegisterWith(hub);
}

CSettingDBManagement& CMainFrameChangeFrame::Store() { return frame_.Store(); }
console::CConsoleState& CMainFrameChangeFrame::State() { return frame_.State(); }
console::DialogRegistry& CMainFrameChangeFrame::Dialogs() { return frame_.Dialogs(); }

void CMainFrameChangeFrame::ShowMessage(const std::string& text, const std::string& caption,
                                        console::MessageIcon icon) {
  ShowMessageBox(&frame_, QString::fromStdString(text),
                 caption.empty() ? kConsoleTitle : QString::fromStdString(caption), MsgButtons::kOk, ToMsgIcon(icon));
}

bool CMainFrameChangeFrame::AskYesNo(const std::string& text, const std::string& caption) {
  // Any answer other than Yes, including closing the box, counts as a refusal.
  return ShowMessageBox(&frame_, QString::fromStdString(text),
                        caption.empty() ? kConsoleTitle : QString::fromStdString(caption), MsgButtons::kYesNo,
                        MsgIcon::kQuestion) == MsgAnswer::kYes;
}

CTovikGridBase* CMainFrameChangeFrame::Grid(SettingsGrid grid) const {
  // The overview's rule grid has no view id of its own. The frame holds it in a QPointer, so the
  // result turns null once that widget is destroyed.
  if (grid == SettingsGrid::OverviewRules) return frame_.OverviewRuleGrid();
  CTovikSettingHandlerView* handler = frame_.HandlerView();
  CTovikSetViewIDView* view = handler == nullptr ? nullptr : handler->View(ViewOfGrid(grid));
  return view == nullptr ? nullptr : view->ViewGrid();
}

bool CMainFrameChangeFrame::GridContents(SettingsGrid grid, std::vector<StringArray>& rows, int& selected) {
  CTovikGridBase* g = Grid(grid);
  // On false, rows and selected keep the caller's values; an existing but empty grid gives true
  // with no rows and selected -1.
  if (g == nullptr) return false;
  rows.clear();
  selected = -1;
  CGridRow* current = g->GetCurSel();
  // A selected group header stands for its list: its first row.
  if (current != nullptr && current->IsGroup())
    current = current->childCount() > 0 ? dynamic_cast<CGridRow*>(current->child(0)) : nullptr;
  for (int r = 0; r < g->GetRowCount(); ++r) {
    CGridRow* row = g->GetRow(r);
    if (row == nullptr) continue;
    StringArray cells;
    for (int c = 0; c < g->GetColumnCount(); ++c) {
      // In the rule grids a button cell is reported as its state number, so state 1 becomes "1";
      // other cells give their text.
      const auto* button = IsRuleGrid(grid) ? dynamic_cast<const CButtonItem*>(row->GetItem(c)) : nullptr;
      cells.push_back(button != nullptr ? std::to_string(button->GetState()) : row->text(c).toStdString());
    }
    // Taken before the push, so the size is the index this row is about to get: with two rows
    // already copied, selected becomes 2. A group header without children matches no row and
    // leaves -1.
    if (row == current) selected = static_cast<int>(rows.size());
    rows.push_back(std::move(cells));
  }
  return true;
}

std::string CMainFrameChangeFrame::RowName(SettingsGrid grid, int row) {
  CTovikGridBase* g = Grid(grid);
  CGridRow* r = g == nullptr ? nullptr : g->GetRow(row);
  // An empty result covers a missing grid, a missing row and a row that carries no name;
  // RemoveGridRow then deletes just the single row.
  return r == nullptr ? std::string() : r->data(0, kRowNameRole).toString().toStdString();
}

void CMainFrameChangeFrame::RemoveGridRow(SettingsGrid grid, int row) {
  if (CTovikGridBase* g = Grid(grid)) {
    // A named row's item goes with all its rows (a list's whole group).
    const std::string name = RowName(grid, row);
    if (name.empty()) {
      g->RemoveRow(row);
    } else {
      // Runs from the bottom so that a removal doesn't shift rows still to be checked. With rows
      // 2, 3 and 4 sharing a name, going upwards from 2 would move row 3 into its place and skip
      // it.
      for (int r = g->GetRowCount() - 1; r >= 0; --r) {
        if (RowName(grid, r) == name) g->RemoveRow(r);
      }
    }
    g->viewport()->update();
  }
}

void CMainFrameChangeFrame::RefillGrid(SettingsGrid grid) {
  if (grid == SettingsGrid::OverviewRules) {
    // The Configure Database view or the File Server view's rule pane shows it.
    if (CTovikSettingHandlerView* handler = frame_.HandlerView()) {
      if (QWidget* overview = handler->View(console::kViewConfigureDatabase)) SendUserMessage(overview, 114, 0, 0);
      if (QWidget* fileServer = handler->View(console::kViewFileServer)) SendUserMessage(fileServer, 116, 0, 0);
    }
    return;
  }
  const int viewId = ViewOfGrid(grid);
  // Refreshing goes through the frame by view id, so the whole view is refreshed and not just its
  // grid.
  if (viewId >= 0) frame_.RefreshView(viewId);
}

void CMainFrameChangeFrame::SelectGridRow(SettingsGrid grid, int row) {
  CTovikGridBase* g = Grid(grid);
  // An index out of range, such as the -1 that GridContents gives for no selection, leaves the
  // current selection alone.
  if (g != nullptr && row >= 0 && row < g->GetRowCount()) g->SetCurSel(g->GetRow(row));
}

void CMainFrameChangeFrame::SetRuleButton(SettingsGrid grid, int row, int cell, int state) {
  auto* g = dynamic_cast<CTovikNonExpIconicBtnGrid*>(Grid(grid));
  // SetButtonItem takes the cell before the row, the reverse of this method's order. A grid of
  // another class fails the cast and is left unchanged.
  if (g != nullptr) g->SetButtonItem(cell, row, state, &g->GetButtonImages());
}

void CMainFrameChangeFrame::ShowAgentUpdateNotice(bool show, bool serviceFailure) {
  frame_.ShowAgentUpdateNotice(show, serviceFailure);
}

void CMainFrameChangeFrame::ReloadActiveView() {
  CTovikSettingHandlerView* handler = frame_.HandlerView();
  if (handler == nullptr) return;
  // The target is the view the handler is showing, whereas RefreshAll goes by the current view id
  // in the console state.
  if (CTovikSetViewIDView* view = handler->View(handler->ShownViewId())) SendUserMessage(view, 21, 0, 0);
}

void CMainFrameChangeFrame::RefreshAll() {
  const int viewId = frame_.State().CurrentViewId();
  // Refreshes the current view alone; a negative id means there is none to refresh.
  if (viewId >= 0) frame_.RefreshView(viewId);
}

bool CMainFrameChangeFrame::PrepareFileServerRemoval(const std::string& server) {
  return frame_.PrepareFileServerRemoval(QString::fromStdString(server));
}
