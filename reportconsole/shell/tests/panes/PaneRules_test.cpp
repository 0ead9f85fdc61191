// The panes' rules without widgets: paging buttons and texts, the
// catalogue's table, the toolbars' enabled states and the find history.
#include <gtest/gtest.h>

#include <set>

#include "platform/paths/TestSysRoot.h"
#include "reportconsole/shell/ReportCatalogueTable.h"
#include "reportconsole/shell/ReportFindHistory.h"
#include "reportconsole/shell/ReportPagingButtons.h"
#include "reportconsole/shell/ReportSettingsStore.h"
#include "reportconsole/shell/ReportToolbarState.h"

namespace {

using B = ReportPagingButtons;

// first, last, next, pre, text
B State(bool first, bool last, bool next, bool pre, const char* text) { return B{first, last, next, pre, text}; }

// One call of ReportPagingRefresh: the buttons before it, the page and page count passed in, and
// the buttons expected after it. The state before matters because some buttons are left as they
// were.
struct RefreshCase {
  const char* name;
  B before;
  int current;
  int total;
  B after;
};

TEST(ReportPagingTest, RefreshFollowsThePagingState) {
  // All buttons on with the text "2/3", so that a button or text left untouched can be told from
  // one that was switched off or rewritten.
  const B allOn = State(true, true, true, true, "2/3");
  const RefreshCase cases[] = {
      {"no rows", allOn, 1, 0, State(false, false, false, false, "")},
      {"one page", allOn, 1, 1, State(false, false, false, false, "1/1")},
      {"first of three", B{}, 1, 3, State(false, true, true, false, "1/3")},
      {"first of three after all on", allOn, 1, 3, State(false, true, true, false, "1/3")},
      {"middle keeps first and pre", allOn, 2, 3, State(true, true, true, true, "2/3")},
      // On the last page Next and Last keep what they were.
      {"last of three", allOn, 3, 3, State(true, true, true, true, "3/3")},
      {"last of three from off", B{}, 3, 3, State(true, false, false, true, "3/3")},
      {"negative total changes nothing", allOn, 1, -1, allOn},
  };
  for (const RefreshCase& c : cases) {
    // A copy, because the refresh changes its argument in place.
    B state = c.before;
    // A total of 0 clears everything, text included, while a negative total is ignored. On page 3
    // of 3 First and Previous go on, but Next and Last stay on if they were on; switching them off
    // is left to ReportPagingAfterCommand.
    ReportPagingRefresh(state, c.current, c.total);
    EXPECT_EQ(state, c.after) << c.name;
  }
}

TEST(ReportPagingTest, ThreePagesWalkedWithTheButtons) {
  // What the pane does: the move's own refresh (1059), then the button's rules.
  B state;
  // A fresh state starts on page 1 of 3, where only the forward buttons make sense.
  ReportPagingRefresh(state, 1, 3);
  EXPECT_EQ(state, State(false, true, true, false, "1/3"));
  struct Step {
    int command;
    int current;
    B after;
  };
  // The state carries over from step to step. Going to page 3 by Last, the refresh gives "3/3"
  // with all four still on, and the rule for the button then switches Next and Last off.
  const Step steps[] = {
      {kCmdNextPage, 2, State(true, true, true, true, "2/3")},
      {kCmdLastPage, 3, State(true, false, false, true, "3/3")},
      {kCmdPrePage, 2, State(true, true, true, true, "2/3")},
      {kCmdFirstPage, 1, State(false, true, true, false, "1/3")},
      {kCmdNextPage, 2, State(true, true, true, true, "2/3")},
      {kCmdNextPage, 3, State(true, false, false, true, "3/3")},
  };
  for (const Step& step : steps) {
    // The order matters: the refresh writes the text and the general state first, and the
    // command's rule corrects it afterwards.
    ReportPagingRefresh(state, step.current, 3);
    ReportPagingAfterCommand(state, step.command, step.current, 3);
    EXPECT_EQ(state, step.after) << step.command << " to page " << step.current;
  }
  // The codes that go with the four page buttons. 0 is a valid step, Next, so a command that is no
  // page button is marked by -1.
  EXPECT_EQ(ReportPagingStep(kCmdFirstPage), 111);
  EXPECT_EQ(ReportPagingStep(kCmdLastPage), 222);
  EXPECT_EQ(ReportPagingStep(kCmdNextPage), 0);
  EXPECT_EQ(ReportPagingStep(kCmdPrePage), 1);
  EXPECT_EQ(ReportPagingStep(32772), -1);
}

TEST(ReportPagingTest, MonitoringPageAndRecordCount) {
  B state = State(true, true, true, true, "2/3");
  ReportPagingDisable(state);
  // Equal to a fresh state, which means that the page text is emptied along with the buttons.
  EXPECT_EQ(state, B{});
  // The count appears for view 2 and a number above zero; a zero gives an empty text and not "0".
  EXPECT_EQ(ReportPagingRecordCountText(2, 42), "42");
  EXPECT_EQ(ReportPagingRecordCountText(2, 0), "");
  EXPECT_EQ(ReportPagingRecordCountText(1, 42), "");
  EXPECT_EQ(ReportPagingRecordCountText(3, 42), "");
}

TEST(ReportCatalogueTableTest, TitlesKindsAndOrder) {
  // A report id with the text selected in the tree, whether a title exists, and which title comes
  // out.
  struct TitleCase {
    int id;
    const char* selected;
    bool has;
    const char* title;
  };
  // Ids 0, 33, 34 and 35 share one title. Ids 1 and 2 have none of their own and take the selected
  // text, while 3, 39 and -1 are refused even when a text is selected.
  const TitleCase cases[] = {
      {0, "", true, "All Changes"},
      {33, "", true, "All Changes"},
      {34, "", true, "All Changes"},
      {35, "", true, "All Changes"},
      {12, "", true, "Files and Folder Created by date"},
      {16, "", true, "File and Folder Creation Failed by date"},
      {20, "", true, "Successful modification"},
      {7, "", true, "Successful Read"},
      {38, "", true, "Owner Changes"},
      {2, "Weekly", true, "Weekly"},
      {1, "Other", true, "Other"},
      {3, "x", false, ""},
      {39, "x", false, ""},
      {-1, "x", false, ""},
  };
  for (const TitleCase& c : cases) {
    // A leftover value shows that the title is written in the failing cases too: there it must
    // come back empty.
    std::string title = "stale";
    EXPECT_EQ(ReportCatalogueTitle(c.id, c.selected, title), c.has) << c.id;
    EXPECT_EQ(title, c.title) << c.id;
  }
  // A custom report's kind depends on the report it is based on. An id outside the first list,
  // even -1, falls into kind 1.
  for (int base : {0, 1, 7, 11, 15, 19, 20, 28, 32}) EXPECT_EQ(CustomReportKind(base), 2) << base;
  for (int base : {5, 99, 4, 33, -1}) EXPECT_EQ(CustomReportKind(base), 1) << base;

  // Every report id once, each child after its parent.
  std::set<int> seen;
  // Seen grows in table order, so looking up the parent in it proves that the parent was listed
  // earlier. A tree can thus be built in one pass. Negative values stand for no parent and for
  // entries without a report.
  for (const ReportCatalogueEntry& entry : ReportCatalogueEntries()) {
    if (entry.parent >= 0) {
      EXPECT_TRUE(seen.count(entry.parent)) << entry.label;
    }
    if (entry.id >= 0) {
      // insert reports false for an id that is already in the set, which catches a duplicate.
      EXPECT_TRUE(seen.insert(entry.id).second) << entry.label;
    }
  }
  std::set<int> expected;
  // Ids 0 to 38 without 1, 2 and 3, so 36 reports in the table.
  for (int id = 0; id <= 38; ++id) {
    if (id != 1 && id != 2 && id != 3) expected.insert(id);
  }
  EXPECT_EQ(seen, expected);
}

TEST(ReportToolbarStateTest, EnabledStatesPerView) {
  struct Case {
    int view;
    int rows;
    bool exportOn, findOn, captionOn, regroupOn;
  };
  // The number of rows needed differs by view. Regrouping starts at two rows in view 1 but at
  // three in views 2 and 3; export in view 3 needs two rows, where find is content with one; the
  // caption command stays off in view 3.
  const Case cases[] = {
      {1, 0, false, false, false, false}, {1, 1, true, true, true, false},  {1, 2, true, true, true, true},
      {2, 0, false, false, false, false}, {2, 2, true, true, true, false},  {2, 3, true, true, true, true},
      {3, 0, false, false, false, false}, {3, 1, false, true, false, false}, {3, 2, true, true, false, false},
      {3, 3, true, true, false, true},
  };
  for (const Case& c : cases) {
    ReportToolbarInput in;
    in.activeView = c.view;
    in.rows = c.rows;
    in.titleKey = "All Changes";
    for (int command : {32891, 32782, 32783, 32784, 32785}) {
      EXPECT_EQ(ReportToolbarCommandEnabled(command, in), c.exportOn) << c.view << "/" << c.rows << " " << command;
    }
    for (int command : {32777, 32778, 32779}) {
      EXPECT_EQ(ReportToolbarCommandEnabled(command, in), c.findOn) << c.view << "/" << c.rows << " " << command;
    }
    EXPECT_EQ(ReportToolbarCommandEnabled(32774, in), c.captionOn) << c.view << "/" << c.rows;
    for (int command : {32876, 32877, 32878, 32881}) {
      EXPECT_EQ(ReportToolbarCommandEnabled(command, in), c.regroupOn) << c.view << "/" << c.rows << " " << command;
    }
    // These two commands stay enabled even for a view with no rows.
    EXPECT_TRUE(ReportToolbarCommandEnabled(32851, in));
    EXPECT_TRUE(ReportToolbarCommandEnabled(32780, in));
  }
  ReportToolbarInput in;
  for (int monitoring : {33, 34, 35}) {
    in.reportType = monitoring;
    in.titleKey = "All Changes";
    EXPECT_FALSE(ReportToolbarCommandEnabled(32788, in));
    EXPECT_FALSE(ReportToolbarCommandEnabled(32874, in));
  }
  in.reportType = 7;
  EXPECT_TRUE(ReportToolbarCommandEnabled(32788, in));
  EXPECT_TRUE(ReportToolbarCommandEnabled(32874, in));
  // An empty title switches 32874 off although report type 7 allowed it a moment ago: both
  // conditions must hold.
  in.titleKey.clear();
  EXPECT_FALSE(ReportToolbarCommandEnabled(32874, in));
  in.scheduleListHasTitle = false;
  EXPECT_FALSE(ReportToolbarCommandEnabled(32889, in));
}

TEST(ReportFindHistoryTest, TenNewestFirstInTheConsoleKey) {
  platform::paths::TestSysRoot root;
  // Nothing is stored yet under the test's own root, so loading gives an empty list and not ten
  // empty texts.
  std::vector<std::string> history = LoadFindHistory();
  EXPECT_TRUE(history.empty());
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(AddFindHistory(history, "text" + std::to_string(i)));
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front(), "text10");
  // Known in another letter case: no reordering, nothing written.
  ASSERT_TRUE(WriteReportRegistryValue("Find Value5", "marker"));
  // The marker put into slot 5 would be overwritten by any writing of the list. It survives, so a
  // known text and an empty one both leave the store alone.
  EXPECT_FALSE(AddFindHistory(history, "TEXT3"));
  EXPECT_FALSE(AddFindHistory(history, ""));
  EXPECT_EQ(ReadReportRegistryValue("Find Value5"), "marker");
  // Newest first, text10 stands at index 0 and so text3 at index 7. The repeated search did not
  // move it to the front.
  EXPECT_EQ(history[7], "text3");
  // The eleventh drops the oldest.
  EXPECT_TRUE(AddFindHistory(history, "eleven"));
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front(), "eleven");
  // text1 was the oldest and has gone, which makes text2 the last of the ten.
  EXPECT_EQ(history.back(), "text2");
  const std::vector<std::string> stored = LoadFindHistory();
  // The whole list was written again: slot 5, which held the marker, now holds text6 like the list
  // in memory.
  EXPECT_EQ(stored, history);
  EXPECT_EQ(ReadReportRegistryValue("Find Value0"), "eleven");
  EXPECT_EQ(ReadReportRegistryValue("Find Value9"), "text2");
}

}  // namespace
