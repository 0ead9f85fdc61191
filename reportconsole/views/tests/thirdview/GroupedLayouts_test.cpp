// The grouped report layouts against the column headings they write under.
#include <algorithm>

#include <gtest/gtest.h>

#include "reportconsole/views/GroupedReportFill.h"

namespace {

// Types with a grouped layout; the first test also probes 0, 7, 11, 33 and 103, which must give a
// null layout and no headings.
const int kGroupedTypes[] = {4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 21, 22, 23, 99, 100, 101, 102};

TEST(GroupedLayouts, EveryCellHasItsHeadingAndTheGroupColumnIsLeftOut) {
  for (int type : kGroupedTypes) {
    const GroupedReportLayout* layout = FindGroupedReportLayout(type);
    // An ASSERT, because the lines below dereference the layout.
    ASSERT_NE(layout, nullptr) << type;
    const std::vector<std::string> headings = GroupedColumnHeadings(type);
    EXPECT_EQ(layout->cells.size(), headings.size()) << type;
    EXPECT_EQ(layout->widths.size(), 10u) << type;
    // Slot 0 stays zero, so the width of shown column c sits at index 1 + c.
    EXPECT_EQ(layout->widths[0], 0) << type;
    const char* grouped = nullptr;
    switch (layout->keys) {
      case GroupKeyKind::Date: grouped = "When Changed"; break;
      case GroupKeyKind::Host: grouped = "File Server"; break;
      case GroupKeyKind::User: grouped = "Who Changed"; break;
      case GroupKeyKind::Code: grouped = "What Changed"; break;
    }
    // The group's value stands in the heading line above its rows, so no column may repeat it.
    for (const std::string& heading : headings) EXPECT_NE(heading, grouped) << type;
    // Every shown column has a width; the file-mask filter tests the path.
    for (size_t c = 0; c < headings.size(); ++c) EXPECT_NE(layout->widths[1 + c], 0) << type << " column " << c + 2;
    const auto name = std::find(headings.begin(), headings.end(), "File Name");
    ASSERT_NE(name, headings.end()) << type;
    // Cells and headings run in parallel: the position of "File Name" picks the cell that must
    // read the path array.
    EXPECT_EQ(layout->cells[static_cast<size_t>(name - headings.begin())].source, layout->pathArray) << type;
  }
  for (int type : {0, 7, 11, 33, 103}) {
    EXPECT_EQ(FindGroupedReportLayout(type), nullptr) << type;
    EXPECT_TRUE(GroupedColumnHeadings(type).empty()) << type;
  }
}

TEST(GroupedLayouts, LinesOfAText) {
  // length, lines
  const std::pair<int, int> cases[] = {{0, 1}, {17, 1}, {18, 2}, {34, 2}, {35, 3}, {255, 15}, {256, 16}, {1000, 16}};
  // A line takes 17 characters, rounded up, with at least 1 line and at most 16: 35 needs 3, 255
  // is exactly 15, and 1000 would need 59 but stops at 16.
  for (const auto& [length, lines] : cases) EXPECT_EQ(GroupedTextLines(length), lines) << length;
}

TEST(GroupedLayouts, CellTexts) {
  ReportColumns rows;
  std::vector<std::string> row{"03/02/2024  9:05:01:000AM", "CORP\\ann", "D:\\a.txt", "", "!CR", "p", "c", "ip"};
  rows.AppendRow(row);
  const GroupedReportLayout* byServer = FindGroupedReportLayout(102);
  ASSERT_NE(byServer, nullptr);
  std::vector<std::string> cells;
  for (const GroupedCell& cell : byServer->cells) cells.push_back(GroupedCellText(cell, rows, 0, 1, 0));
  EXPECT_EQ(cells[0], "03/02/2024  9:05:01 AM");
  EXPECT_EQ(cells[3], "NULL");  // no rename path
  // The "!" in "!CR" gives this cell its text, while the event name in cell 4 still comes from CR.
  EXPECT_EQ(cells[5], "Denied");
  EXPECT_NE(cells[4].find("Create"), std::string::npos) << cells[4];
  EXPECT_EQ(byServer->pathArray, 2);
  // Day headings: all changes by day keep mm/dd/yyyy, the others follow the
  // user's date order and separator.
  EXPECT_EQ(GroupedHeadingText(*FindGroupedReportLayout(99), "03/02/2024", 0, 1), "03/02/2024");
  // Day and month differ in the sample, so the swapped order shows.
  EXPECT_EQ(GroupedHeadingText(*FindGroupedReportLayout(4), "03/02/2024", 0, 1), "02-03-2024");
  // Denied and allowed forms of an event share one heading.
  EXPECT_EQ(GroupedHeadingText(*FindGroupedReportLayout(100), "!CR", 0, 1),
            GroupedHeadingText(*FindGroupedReportLayout(100), "CR", 0, 1));
  // The path's index depends on the type: 3 here, 2 for type 102.
  EXPECT_EQ(FindGroupedReportLayout(100)->pathArray, 3);
}

}  // namespace
