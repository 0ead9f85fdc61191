/*
 * Answers what the console's frame and navigation tree should do for a given view id, from two
 * constant tables and a set of small decision functions. The tables describe the views and link
 * them to tree rows; the functions pick follow-ups, refills, tab visibility and whether commands
 * are enabled. Nothing here touches a widget or keeps state, so an answer depends on the arguments
 * alone. The refresh and sub-view routes say what becomes the current view, which
 * RefreshSendsSubViewChange in turn takes as input.
 */
#include "settingsconsole/shell/ConsoleViews.h"

#include <array>

namespace console {
namespace {

// Each row must sit at the index equal to its id, because FindView indexes by id and doesn't
// compare the field. A row left out still compiles: the end of the array is then filled with id 0
// and empty texts.
constexpr std::array<ViewInfo, kViewCount> kViews{{
    {0, "CTovikSettingsWelcomeView", "Settings"},
    {1, "CTovikDatabaseSettingsView", "Configure Database"},
    {2, "CTovikListManagementView", "List Management"},
    {3, "CTovikHostGroupListView", "File Server List"},
    {4, "CTovikMonitoringTimeListView", "Monitoring Time List"},
    {5, "CTovikFileNameListView", "File Name List"},
    {6, "CTovikFileTypeListView", "File Type List"},
    {7, "CTovikProcessListView", "Process List"},
    {8, "CTovikDriveListView", "Drive List"},
    {9, "CTovikDirectoryListView", "Directory List"},
    {10, "CTovikEventListView", "Event List"},
    {11, "CTovikPolicyManagementView", "Policy Managemnt"},
    {12, "CTovikUserManagementView", "User Managemnt"},
    {13, "CTovikUserView", "User"},
    {14, "CTovikUserGroupView", "User Group"},
    {15, "CTovikRuleManagementView", "Rule Management"},
    {16, "CTovikAgentManagementView", "Agent Configuration"},
    {17, "CTovikQueryManagementView", "Query Management"},
    {18, "CTovikMessageServiceSettingsView", "Message Service Settings"},
    {19, "CTovikRecipientView", "Add Recipient"},
    {20, "CTovikBackupSettingsView", "Backup Settings"},
    {21, "CViewFileServer", "File Server"},
}};

// Parents are indexes into this same table, so a row inserted before a parent means renumbering
// its children. The root carries view 16; the other seven rows are its direct children.
constexpr std::array<TreeItemInfo, 8> kTree{{
    {"VarnelAuditor for File Server", -1, 64, 16, true},
    {"File Servers", 0, 14, 21, true},
    {"Audit Rules", 0, 26, 15, false},
    {"Audit Policies", 0, 10, 11, false},
    {"User Group", 0, 6, 14, false},
    {"Message Settings", 0, 27, 19, false},
    {"Alert Queries", 0, 22, 17, false},
    {"Backup & Restore", 0, 15, 20, true},
}};

}  // namespace

std::span<const ViewInfo> ViewTable() { return kViews; }

const ViewInfo* FindView(int viewId) {
  // The range check must come before the cast, which would turn -1 into a huge index.
  if (viewId < 0 || viewId >= kViewCount) return nullptr;
  return &kViews[static_cast<std::size_t>(viewId)];
}

std::span<const TreeItemInfo> TreeItems() { return kTree; }

std::optional<int> TreeItemForViewId(int viewId) {
  if (viewId == kViewSettings) return 0;
  const bool walked = (viewId >= 1 && viewId <= 17) || viewId == 19 || viewId == 20;
  if (!walked) return std::nullopt;
  // Children of the root in order, each followed by its own children.
  for (std::size_t i = 0; i < kTree.size(); ++i) {
    // Skips the root, whose parent is -1. For view 15 the loop passes File Servers (21) at i = 1
    // and returns 2 for Audit Rules.
    if (kTree[i].parent != 0) continue;
    if (kTree[i].viewId == viewId) return static_cast<int>(i);
    // Finds nothing while all other rows hang directly under the root; it matters once a row gets
    // a deeper parent.
    for (std::size_t j = 0; j < kTree.size(); ++j) {
      if (kTree[j].parent == static_cast<int>(i) && kTree[j].viewId == viewId) return static_cast<int>(j);
    }
  }
  // Reached by walked ids that have no row below the root, such as 5 or 12.
  return std::nullopt;
}

bool TreeItemNeedsFileServers(int viewId) {
  return viewId != kViewAgentConfiguration && viewId != kViewBackupSettings && viewId != kViewFileServer;
}

bool TreeKeyReshowsView(TreeKey key, char letter) {
  switch (key) {
    case TreeKey::Left:
    case TreeKey::Up:
    case TreeKey::Right:
    case TreeKey::Down:
    case TreeKey::F5:
      return true;
    case TreeKey::Letter: {
      // Folds ASCII letters only, whatever the locale: 'u' becomes 'U' and matches, 'v' becomes
      // 'V' and doesn't. The default letter 0 is outside the range too.
      const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
      return upper >= 'A' && upper <= 'U';
    }
    case TreeKey::Other:
      return false;
  }
  return false;
}

SelectViewFollowUp FollowUpForView(int viewId) {
  switch (viewId) {
    case kViewSettings:
    case kViewUserManagement:
      return SelectViewFollowUp::None;
    case kViewConfigureDatabase:
      return SelectViewFollowUp::ReconnectDatabase;
    case kViewFileServer:
      return SelectViewFollowUp::RefreshPanes;
    // Ids outside the view table also end up here, as the range isn't checked.
    default:
      return SelectViewFollowUp::ClearAndRefresh;
  }
}

bool RefreshesRulePanes(int viewId) { return viewId == kViewRuleManagement; }

RefreshRoute RouteForRefresh(int viewId) {
  switch (viewId) {
    case 2: return {ViewRefill::AuditLists, 2};
    // Nothing to refill, yet 3 still becomes current, unlike the default route, which keeps the
    // current id.
    case 3: return {ViewRefill::None, 3};
    case 4: return {ViewRefill::MonitoringTimes, 4};
    case 5: return {ViewRefill::FileNameLists, 5};
    case 6: return {ViewRefill::FileTypeLists, 6};
    case 7: return {ViewRefill::ProcessLists, 7};
    case 8: return {ViewRefill::DriveLists, 8};
    case 9: return {ViewRefill::DirectoryLists, 9};
    case 10: return {ViewRefill::EventLists, 10};
    case 11: return {ViewRefill::Policies, 11};
    case 13: return {ViewRefill::Users, 13};
    case 14: return {ViewRefill::UserGroups, 14};
    case 15: return {ViewRefill::Rules, 15};
    case 16: return {ViewRefill::AgentGrid, 16};
    case 17: return {ViewRefill::Queries, 17};
    case 18: return {ViewRefill::MessageService, 18};
    // While 54 stays current, RefreshSendsSubViewChange(19, 54) is false, so another refresh sends
    // no sub-view change.
    case 19: return {ViewRefill::EmailRecipients, kSubViewEmailRecipients};
    case 20: return {ViewRefill::Backups, 20};
    // Views 0, 1, 12 and 21 land here along with unknown ids.
    default: return {ViewRefill::None, std::nullopt};
  }
}

SubViewRoute RouteForSubView(int subViewId) {
  switch (subViewId) {
    case kSubViewEmailAccounts:
    case kSubViewSmsAccounts:
    case kSubViewEmailRecipients:
      return {true, SubViewRefill::None};
    case kSubViewNetworkRecipients:
      return {true, SubViewRefill::NetworkRecipients};
    case kSubViewSmsRecipients:
      return {true, SubViewRefill::SmsRecipients};
    default:
      return {false, SubViewRefill::None};
  }
}

bool RefreshEnabled(int selectedTreeViewId) {
  return selectedTreeViewId != kViewSettings && selectedTreeViewId != kViewConfigureDatabase &&
         selectedTreeViewId != kViewListManagement;
}

bool RefreshSendsSubViewChange(int selectedTreeViewId, int currentViewId) {
  // Tree view 19 with current view 55 gives true; with 19, 51 or 54 it gives false.
  return (selectedTreeViewId == kViewMessageServiceSettings || selectedTreeViewId == kViewRecipients) &&
         selectedTreeViewId != currentViewId && currentViewId != kSubViewEmailAccounts &&
         currentViewId != kSubViewEmailRecipients;
}

bool TabStripVisible(int shownViewId) {
  return shownViewId == kViewMessageServiceSettings || shownViewId == kViewRecipients;
}

bool SaveListEnabled(ActiveViewKind active) {
  switch (active) {
    case ActiveViewKind::Tree:
    case ActiveViewKind::AgentConfiguration:
    case ActiveViewKind::ConfigureDatabase:
      return false;
    case ActiveViewKind::None:
    case ActiveViewKind::Other:
      return true;
  }
  // The switch has no default, so a newly added kind would arrive here and leave Save List enabled
  // until it gets its own case.
  return true;
}

}  // namespace console
