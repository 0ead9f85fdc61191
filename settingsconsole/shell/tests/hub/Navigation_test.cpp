// Navigation without widgets: the view and tree tables, the frame's routing
// of a shown view, the back/forward history and reselection by name.
#include <gtest/gtest.h>

#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/ConsoleViews.h"

using namespace console;

TEST(ConsoleViews, ViewIdIsTabIndexAndLabels) {
  ASSERT_EQ(ViewTable().size(), 22u);
  // Id and position must agree, since a view id is used directly as a tab index. Inserting a view
  // in the middle of the table would shift the ones after it and fail here.
  for (std::size_t i = 0; i < ViewTable().size(); ++i) EXPECT_EQ(ViewTable()[i].id, static_cast<int>(i));
  EXPECT_EQ(FindView(11)->label, "Policy Managemnt");
  EXPECT_EQ(FindView(21)->className, "CViewFileServer");
  // Valid ids run from 0 to 21, so 22 and -1 are the nearest values outside, and both give a null
  // pointer.
  EXPECT_EQ(FindView(22), nullptr);
  EXPECT_EQ(FindView(-1), nullptr);
}

TEST(ConsoleViews, TreeSelectionByViewId) {
  // The item is an index into TreeItems(); an empty optional means that the view selects nothing
  // in the tree. View 20 gives item 7, whose text is checked below as "Backup & Restore".
  struct Case {
    int viewId;
    std::optional<int> item;
  };
  // The root is never compared (16 selects nothing), 21 is not handled.
  const Case cases[] = {{0, 0},  {21, std::nullopt}, {16, std::nullopt}, {15, 2}, {11, 3}, {14, 4},
                        {19, 5}, {17, 6},            {20, 7},            {18, std::nullopt}, {3, std::nullopt},
                        {99, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(TreeItemForViewId(c.viewId), c.item) << "view " << c.viewId;
  EXPECT_EQ(TreeItems()[1].text, "File Servers");
  EXPECT_EQ(TreeItems()[7].text, "Backup & Restore");
}

TEST(ConsoleViews, TreeClicksAndKeys) {
  // These three views open without any file server, so a user who has none yet can still reach
  // them.
  for (int view : {16, 20, 21}) EXPECT_FALSE(TreeItemNeedsFileServers(view)) << view;
  for (int view : {0, 11, 14, 15, 17, 19}) EXPECT_TRUE(TreeItemNeedsFileServers(view)) << view;
  EXPECT_TRUE(TreeKeyReshowsView(TreeKey::F5));
  // The letter U is accepted and V is not, which fixes the upper end of the range. Lower case
  // counts the same as upper case, and a digit is refused.
  EXPECT_TRUE(TreeKeyReshowsView(TreeKey::Letter, 'U'));
  EXPECT_TRUE(TreeKeyReshowsView(TreeKey::Letter, 'a'));
  EXPECT_FALSE(TreeKeyReshowsView(TreeKey::Letter, 'V'));
  EXPECT_FALSE(TreeKeyReshowsView(TreeKey::Letter, 'z'));
  EXPECT_FALSE(TreeKeyReshowsView(TreeKey::Letter, '5'));
}

// The routing table of a shown view: follow-up, refill, current view id.
TEST(ConsoleViews, RoutingTable) {
  // An empty currentAfter means that the refresh leaves the current view id as it was, which
  // differs from setting it to some value.
  struct Case {
    int viewId;
    SelectViewFollowUp followUp;
    ViewRefill refill;
    std::optional<int> currentAfter;
  };
  using S = SelectViewFollowUp;
  using R = ViewRefill;
  // Refill and current id are independent: view 3 becomes current although nothing is refilled.
  // View 19 is the one case where the id changes on the way, since its refresh makes 54 current.
  const Case cases[] = {
      {0, S::None, R::None, std::nullopt},
      {1, S::ReconnectDatabase, R::None, std::nullopt},
      {2, S::ClearAndRefresh, R::AuditLists, 2},
      {3, S::ClearAndRefresh, R::None, 3},
      {4, S::ClearAndRefresh, R::MonitoringTimes, 4},
      {5, S::ClearAndRefresh, R::FileNameLists, 5},
      {8, S::ClearAndRefresh, R::DriveLists, 8},
      {10, S::ClearAndRefresh, R::EventLists, 10},
      {11, S::ClearAndRefresh, R::Policies, 11},
      {12, S::None, R::None, std::nullopt},
      {13, S::ClearAndRefresh, R::Users, 13},
      {14, S::ClearAndRefresh, R::UserGroups, 14},
      {15, S::ClearAndRefresh, R::Rules, 15},
      {16, S::ClearAndRefresh, R::AgentGrid, 16},
      {17, S::ClearAndRefresh, R::Queries, 17},
      {18, S::ClearAndRefresh, R::MessageService, 18},
      {19, S::ClearAndRefresh, R::EmailRecipients, 54},
      {20, S::ClearAndRefresh, R::Backups, 20},
      {21, S::RefreshPanes, R::None, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FollowUpForView(c.viewId), c.followUp) << "view " << c.viewId;
    const RefreshRoute route = RouteForRefresh(c.viewId);
    EXPECT_EQ(route.refill, c.refill) << "view " << c.viewId;
    EXPECT_EQ(route.currentViewAfter, c.currentAfter) << "view " << c.viewId;
  }
  EXPECT_TRUE(RefreshesRulePanes(15));
  EXPECT_FALSE(RefreshesRulePanes(16));

  // A new state has no current view and reports -1.
  CConsoleState state;
  EXPECT_EQ(state.CurrentViewId(), -1);
  state.SelectView(19);
  EXPECT_EQ(state.ApplyRefresh(19), R::EmailRecipients);
  EXPECT_EQ(state.CurrentViewId(), 54);  // the e-mail tab
  // The value 7 is set first so that an unwanted change by the unknown id 42 would be visible
  // afterwards.
  state.SetCurrentViewId(7);
  EXPECT_EQ(state.ApplyRefresh(42), R::None);
  EXPECT_EQ(state.CurrentViewId(), 7);  // unknown ids leave it
}

TEST(ConsoleViews, SubViewsRefreshAndMenus) {
  CConsoleState state;
  EXPECT_EQ(state.ApplySubView(55), SubViewRefill::NetworkRecipients);
  EXPECT_EQ(state.CurrentViewId(), 55);
  EXPECT_EQ(state.ApplySubView(56), SubViewRefill::SmsRecipients);
  // Sub-view 51 becomes current without any refill, so the refill value alone does not tell
  // whether the id was taken over.
  EXPECT_EQ(state.ApplySubView(51), SubViewRefill::None);
  EXPECT_EQ(state.CurrentViewId(), 51);
  EXPECT_EQ(state.ApplySubView(52), SubViewRefill::None);
  EXPECT_EQ(state.CurrentViewId(), 51);  // 52 only sends back/forward

  for (int view : {0, 1, 2}) EXPECT_FALSE(RefreshEnabled(view)) << view;
  for (int view : {3, 15, 16, 21}) EXPECT_TRUE(RefreshEnabled(view)) << view;
  // For view 19 the answer depends on the second argument: 16 calls for a sub-view change, while
  // 19 itself and its e-mail tab 54 do not. Views 18 and 15 send none in the pairs tried here.
  EXPECT_TRUE(RefreshSendsSubViewChange(19, 16));
  EXPECT_FALSE(RefreshSendsSubViewChange(19, 19));
  EXPECT_FALSE(RefreshSendsSubViewChange(19, 54));
  EXPECT_FALSE(RefreshSendsSubViewChange(18, 51));
  EXPECT_FALSE(RefreshSendsSubViewChange(15, 16));

  EXPECT_TRUE(TabStripVisible(18));
  EXPECT_TRUE(TabStripVisible(19));
  // The strip belongs to the ids 18 and 19. A refresh of 19 makes 54 current, and asking with that
  // id would hide the strip.
  EXPECT_FALSE(TabStripVisible(54));
  EXPECT_FALSE(SaveListEnabled(ActiveViewKind::AgentConfiguration));
  EXPECT_FALSE(SaveListEnabled(ActiveViewKind::ConfigureDatabase));
  EXPECT_FALSE(SaveListEnabled(ActiveViewKind::Tree));
  EXPECT_TRUE(SaveListEnabled(ActiveViewKind::Other));
}

TEST(ViewHistory, BackBackThenNewViewCutsTheTail) {
  CConsoleState state;
  // The history begins with view 0 before anything is selected, hence four entries after three
  // selections, with the position at 3.
  for (int view : {2, 5, 7}) state.SelectView(view);
  EXPECT_EQ(state.History().Entries(), (std::vector<int>{0, 2, 5, 7}));
  EXPECT_EQ(state.Back(), 5);
  EXPECT_EQ(state.Back(), 2);
  EXPECT_EQ(state.History().Position(), 1);
  // The position is 1 here, on view 2. Selecting 9 drops the entries 5 and 7 behind it and appends
  // 9 at position 2, so there is nothing left to go forward to.
  state.SelectView(9);
  EXPECT_EQ(state.History().Entries(), (std::vector<int>{0, 2, 9}));
  EXPECT_EQ(state.History().Position(), 2);
  EXPECT_FALSE(state.History().CanGoForward());
}

TEST(ViewHistory, EdgesAndReselectingTheLastEntry) {
  // A new history holds the single entry 0. Both directions answer -1, which is no view id, and
  // the position stays where it is.
  CViewHistory history;
  EXPECT_EQ(history.Back(), -1);  // first entry: nothing
  EXPECT_EQ(history.Forward(), -1);
  EXPECT_FALSE(history.CanGoBack());
  history.Record(2);
  history.Record(7);
  EXPECT_EQ(history.Back(), 2);
  EXPECT_TRUE(history.CanGoForward());
  // Choosing 7 again after going back from it keeps the history.
  history.Record(7);
  // Before this repeat the position was 1, on view 2. It is now 2, on the existing entry 7, and
  // the list has not grown.
  EXPECT_EQ(history.Entries(), (std::vector<int>{0, 2, 7}));
  EXPECT_EQ(history.Position(), 2);
  EXPECT_EQ(history.Forward(), -1);  // last entry: nothing
  EXPECT_EQ(history.Back(), 2);
  EXPECT_EQ(history.Forward(), 7);  // after Back, Next returns
  history.Record(7);                // the same view again: no duplicate
  EXPECT_EQ(history.Entries().size(), 3u);
}

TEST(Reselection, ExactNameIgnoringCase) {
  // "srv10" stands before "SRV1" on purpose: a search by prefix would answer 0 for "srv1" instead
  // of 1. The names "srv" and "srv1000" check a name that is too short and one that is too long,
  // and an empty name matches nothing.
  const std::vector<std::string> servers = {"srv10", "SRV1", "srv100", "Filer.Example"};
  struct Case {
    const char* name;
    int index;
  };
  const Case cases[] = {{"srv1", 1}, {"Srv10", 0}, {"srv100", 2}, {"srv", -1}, {"srv1000", -1},
                        {"filer.example", 3}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindEntryByName(servers, c.name), c.index) << c.name;
}

TEST(ViewRegistry, UnregisteredViewsLeaveTheirTabOut) {
  IdRegistry<int> views;
  // Registered out of order to show that the plan sorts the ids. With 0, 1, 16 and 21 present,
  // view 16 sits on tab 2, so tab index and view id differ as soon as a view is left out.
  for (int id : {21, 0, 16, 1}) views.Register(id, id * 10);
  const ViewTabs tabs = PlanViewTabs(views.Ids());
  EXPECT_EQ(tabs.viewIds, (std::vector<int>{0, 1, 16, 21}));
  EXPECT_EQ(tabs.TabOf(16), 2);
  EXPECT_EQ(tabs.TabOf(15), -1);
  // Find returns a pointer to the registered value, or null once the id has been unregistered, so
  // callers must test it before use.
  EXPECT_EQ(*views.Find(16), 160);
  views.Unregister(16);
  EXPECT_EQ(views.Find(16), nullptr);
  // A repeated id gets one tab, and ids outside the view table, here 30 and -1, get none.
  EXPECT_EQ(PlanViewTabs({5, 5, 30, -1}).viewIds, (std::vector<int>{5}));
}
