#pragma once
// The console's views by id, the navigation tree's items and what showing a
// view means for the main frame, without widgets: the frame and the tree
// follow these tables, tests check them directly.
//
// A view's id is its tab index in the settings handler container and its help
// topic. Sub-view ids 51-56 are the tabs of views 18 and 19.
#include <optional>
#include <span>
#include <string_view>

namespace console {

inline constexpr int kViewSettings = 0;            // welcome view
inline constexpr int kViewConfigureDatabase = 1;
inline constexpr int kViewListManagement = 2;
inline constexpr int kViewFileServerList = 3;
inline constexpr int kViewMonitoringTimeList = 4;
inline constexpr int kViewFileNameList = 5;
inline constexpr int kViewFileTypeList = 6;
inline constexpr int kViewProcessList = 7;
inline constexpr int kViewDriveList = 8;
inline constexpr int kViewDirectoryList = 9;
inline constexpr int kViewEventList = 10;
inline constexpr int kViewPolicyManagement = 11;
inline constexpr int kViewUserManagement = 12;
inline constexpr int kViewUser = 13;
inline constexpr int kViewUserGroup = 14;
inline constexpr int kViewRuleManagement = 15;
inline constexpr int kViewAgentConfiguration = 16;
inline constexpr int kViewQueryManagement = 17;
inline constexpr int kViewMessageServiceSettings = 18;
inline constexpr int kViewRecipients = 19;
inline constexpr int kViewBackupSettings = 20;
inline constexpr int kViewFileServer = 21;
inline constexpr int kViewCount = 22;

inline constexpr int kSubViewEmailAccounts = 51;    // tab of view 18
inline constexpr int kSubViewBackForward = 52;      // only sends back and forward
inline constexpr int kSubViewSmsAccounts = 53;      // tab of view 18
inline constexpr int kSubViewEmailRecipients = 54;  // tab of view 19
inline constexpr int kSubViewNetworkRecipients = 55;
inline constexpr int kSubViewSmsRecipients = 56;

struct ViewInfo {
  int id;
  std::string_view className;  // the class that shows it (registered by its owner)
  std::string_view label;      // hidden tab text
};

// The 22 views in id order.
std::span<const ViewInfo> ViewTable();
const ViewInfo* FindView(int viewId);

// Navigation tree items in insertion order; parent -1 is the root level,
// otherwise the index of the parent item in this table.
struct TreeItemInfo {
  std::string_view text;
  int parent;
  int image;   // index in picture strip 433
  int viewId;  // item data
  bool expanded;
};
std::span<const TreeItemInfo> TreeItems();

// The tree item that WM_USER+16 selects for a view id: 0 gives the root item
// (index 0); 1-17, 19 and 20 the first item whose view id matches among the
// root's children and their children, in order (the root itself is never
// compared); anything else, or no match, gives nothing. 16 and 21 therefore
// select nothing.
std::optional<int> TreeItemForViewId(int viewId);

// Whether choosing a tree item of this view needs at least one file server
// ("Please add file server(s)." otherwise): every view but 16, 20 and 21.
bool TreeItemNeedsFileServers(int viewId);

// Keys of the tree's key-up handling that re-show the selected item's view:
// the arrow keys, the letters A to U and F5.
enum class TreeKey { Left, Up, Right, Down, Letter, F5, Other };
bool TreeKeyReshowsView(TreeKey key, char letter = 0);

// What the main frame does after showing a view (WM_USER+11).
enum class SelectViewFollowUp {
  None,              // views 0 and 12: no grid
  ReconnectDatabase, // view 1: WM_USER+105 and WM_USER+114 to the settings handler
  RefreshPanes,      // view 21: WM_USER+117 to the settings handler
  ClearAndRefresh,   // other views: empty the grids, refill the view's grid
};
SelectViewFollowUp FollowUpForView(int viewId);
// ClearAndRefresh of view 15 also sends WM_USER+118 (the rule panes refresh).
bool RefreshesRulePanes(int viewId);

// The per-view refill that RefreshView runs (Part of the frame's view table).
enum class ViewRefill {
  None,
  AuditLists,        // 2
  MonitoringTimes,   // 4
  FileNameLists,     // 5
  FileTypeLists,     // 6
  ProcessLists,      // 7
  DriveLists,        // 8
  DirectoryLists,    // 9
  EventLists,        // 10
  Policies,          // 11
  Users,             // 13
  UserGroups,        // 14
  Rules,             // 15
  AgentGrid,         // 16: flag the agent status, then refill
  Queries,           // 17
  MessageService,    // 18: nothing visible
  EmailRecipients,   // 19
  Backups,           // 20
};
struct RefreshRoute {
  ViewRefill refill;
  std::optional<int> currentViewAfter;  // nothing: the current view id stays
};
// RefreshView's table: the refill and the current view id afterwards
// (19 leaves 54, the e-mail tab; ids without a route leave it unchanged).
RefreshRoute RouteForRefresh(int viewId);

// Sub-view change (WM_USER+17, lParam): 51, 53, 54 only become current;
// 55 and 56 first refill their recipient grid. Anything else: nothing.
enum class SubViewRefill { None, NetworkRecipients, SmsRecipients };
struct SubViewRoute {
  bool becomesCurrent;
  SubViewRefill refill;
};
SubViewRoute RouteForSubView(int subViewId);

// Refresh (F5, command 32775): disabled when the tree's selected item shows
// view 0, 1 or 2.
bool RefreshEnabled(int selectedTreeViewId);
// Refresh first sends WM_USER+17 (wParam tree view, lParam current view) when
// the tree's view is 18 or 19, differs from the current view and the current
// view is neither 51 nor 54.
bool RefreshSendsSubViewChange(int selectedTreeViewId, int currentViewId);

// The container's tab strip shows only while view 18 or 19 is shown.
bool TabStripVisible(int shownViewId);

// Save List (32837) is disabled in the Agent Configuration and Configure
// Database views and the navigation tree.
enum class ActiveViewKind { None, Tree, AgentConfiguration, ConfigureDatabase, Other };
bool SaveListEnabled(ActiveViewKind active);

}  // namespace console
