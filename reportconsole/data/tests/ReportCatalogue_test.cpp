/*
 * Compares the report catalogue with tables written out in the tests; no database is involved. The
 * tree is checked item by item in its order, then the per-type records are checked for their
 * titles and for agreement among their grouping fields. The type number joins the two views: a
 * tree item carries it, and the title and record lookups take it. The tests share no state, so a
 * deliberate change to a caption, number or position has to be made in these literal tables as
 * well.
 */
#include <gtest/gtest.h>

#include <set>

#include "reportconsole/data/ReportTypeCatalogue.h"

namespace {

TEST(ReportCatalogue, TreeOrderParentsAndStartState) {
  const auto& tree = ReportCatalogueTree();
  // text, type, parent text ("" for a root), expanded
  struct Row {
    const char* text;
    // -1 stands for an item without a report type; in this table the three roots have it.
    int type;
    const char* parent;
    bool expanded;
  } expected[] = {
      {"All Reports", -1, "", true},
      {"All Changes", 0, "All Reports", false},
      {"All Changes(Shares)", 27, "All Reports", false},
      {"All Changes(Long File Path)", 37, "All Reports", false},
      {"File Copied", 36, "All Reports", false},
      {"Successful Read", 7, "All Reports", true},
      {"Successful Read by Date", 4, "Successful Read", false},
      {"Successful Read by Server", 5, "Successful Read", false},
      {"Successful Read by User", 6, "Successful Read", false},
      {"Failed Read Attempts", 11, "All Reports", false},
      {"Failed Read Attempts by Date", 8, "Failed Read Attempts", false},
      {"Failed Read Attempts by Server", 9, "Failed Read Attempts", false},
      {"Failed Read Attempts by User", 10, "Failed Read Attempts", false},
      {"File and Folder Created", 15, "All Reports", false},
      {"File and Folder Created by Date", 12, "File and Folder Created", false},
      {"File and Folder Created by Server", 13, "File and Folder Created", false},
      {"File and Folder Created by User", 14, "File and Folder Created", false},
      {"File and Folder Creation Failed", 19, "All Reports", false},
      {"File and Folder Creation Failed by Date", 16, "File and Folder Creation Failed", false},
      {"File and Folder Creation Failed by Server", 17, "File and Folder Creation Failed", false},
      {"File and Folder Creation Failed by User", 18, "File and Folder Creation Failed", false},
      {"Successful Modification", 20, "All Reports", false},
      {"All modification by date", 21, "Successful Modification", false},
      {"All modification by server", 22, "Successful Modification", false},
      {"All modification by user", 23, "Successful Modification", false},
      {"Files and Folder Deleted", 24, "Successful Modification", false},
      {"Files and Folder Rename", 25, "Successful Modification", false},
      {"Files and Folder Move", 26, "Successful Modification", false},
      {"Permission Changes", 28, "All Reports", false},
      {"File Permission Changes", 29, "Permission Changes", false},
      {"Folder Permission Changes", 30, "Permission Changes", false},
      {"Audit Setting Changes(SACL)", 31, "Permission Changes", false},
      {"Owner Changes", 38, "Permission Changes", false},
      {"Share created or removed", 32, "All Reports", false},
      {"Custom Reports", -1, "", true},
      {"Software Activity Reports", -1, "", true},
      {"Archive Details", 35, "Software Activity Reports", false},
      {"Activity Details", 33, "Software Activity Reports", false},
      {"Daily Report Monitoring", 34, "Software Activity Reports", false},
  };
  // Stops the test on a different length, because the loop indexes expected by the tree's
  // positions and a longer tree would read past its end.
  ASSERT_EQ(tree.size(), std::size(expected));
  for (size_t i = 0; i < tree.size(); ++i) {
    EXPECT_STREQ(tree[i].text, expected[i].text) << i;
    EXPECT_EQ(tree[i].type, expected[i].type) << expected[i].text;
    // An item names its parent by position in the same tree, negative for a root. "Successful Read
    // by Date" at position 6 holds 5, which resolves to "Successful Read".
    const char* parent = tree[i].parent < 0 ? "" : tree[static_cast<size_t>(tree[i].parent)].text;
    EXPECT_STREQ(parent, expected[i].parent) << expected[i].text;
    // The start state is compared for the roots and for Successful Read only. In the other rows
    // the flag is not checked here, and the loop below covers five of them. The std::string makes
    // this a comparison of characters, not of pointers.
    if (tree[i].type < 0 || std::string(expected[i].text) == "Successful Read") {
      EXPECT_EQ(tree[i].expanded, expected[i].expanded) << expected[i].text;
    }
  }
  // Groups that start collapsed.
  for (const ReportTreeItem& item : tree) {
    // These are the typed groups with children, other than Successful Read. A type absent from the
    // tree would pass unnoticed here, but the table above already requires all five.
    for (int collapsed : {11, 15, 19, 20, 28}) {
      if (item.type == collapsed) {
        EXPECT_FALSE(item.expanded) << item.text;
      }
    }
  }
}

TEST(ReportCatalogue, TitlesDifferFromTheTreeOnlyWhereTheConsoleRenamesThem) {
  // Type 12 reads "File and Folder Created by Date" in the tree but has this other title. Type 0
  // has the same text in both places and is listed to pin it, since 33, 34 and 35 share its title.
  const std::pair<int, const char*> renamed[] = {
      {12, "Files and Folder Created by date"}, {13, "Files and Folder Created by Server"},
      {14, "Files and Folder Created by User"}, {15, "Files and Folder Created"},
      {16, "File and Folder Creation Failed by date"}, {20, "Successful modification"},
      {0, "All Changes"}, {33, "All Changes"}, {34, "All Changes"}, {35, "All Changes"}};
  std::set<int> renamedTypes;
  for (const auto& [type, title] : renamed) {
    EXPECT_EQ(ReportTitle(type), title) << type;
    renamedTypes.insert(type);
  }
  for (const ReportTypeInfo& info : ReportTypes()) {
    // Any type not listed above must repeat its tree text, so a new renaming has to be entered in
    // the table.
    if (!renamedTypes.count(info.type)) {
      EXPECT_STREQ(info.title, info.treeText) << info.type;
    }
  }
  // An unknown number gives an empty title, while the record lookup gives null, which a caller has
  // to test before use.
  EXPECT_EQ(ReportTitle(1), "");
  EXPECT_EQ(FindReportType(99), nullptr);
}

TEST(ReportCatalogue, GroupedTypesHaveAGridColumnAGroupListAndAGroupQuery) {
  for (const ReportTypeInfo& info : ReportTypes()) {
    const bool grouped = info.groupKind != ReportGroupKind::None;
    // Group kind, group query and grid column are set together or not at all; a type with only one
    // of them fails here.
    EXPECT_EQ(grouped, info.groupQuery != ReportGroupQuery::None) << info.type;
    EXPECT_EQ(grouped, info.gridGroupColumn >= 0) << info.type;
    if (grouped) {
      // The column is derived from the enumerator's value: kind 2 must have column 1. Reordering
      // the kinds therefore also moves the columns.
      EXPECT_EQ(info.gridGroupColumn, static_cast<int>(info.groupKind) - 1) << info.type;
    }
  }
}

}  // namespace
