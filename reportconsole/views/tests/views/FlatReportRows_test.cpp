// What each report type's rows look like in the two flat views: the cells
// formed from each query shape, the column sets and the file-name filter.
#include <gtest/gtest.h>

#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/views/FlatReportRun.h"

namespace {

using Strings = std::vector<std::string>;

ReportColumns OneRow(Strings values) {
  ReportColumns rows;
  rows.AppendRow(values);
  return rows;
}

const Strings kFull{"03/01/2024  9:05:07:000AM", "FAS01", "CORP\\ann", "D:\\Share\\a.txt", "", "CR",
                    "word.exe", "PC7", "10.0.0.7", "O:BA"};
const Strings kNoRename{"03/01/2024 10:05:07:000AM", "FAS01", "CORP\\ann", "D:\\Share\\a.txt", "!RD",
                        "word.exe", "PC7", "10.0.0.7", "O:BA"};
const Strings kNoEvent{"03/01/2024 10:05:07:000AM", "FAS01", "CORP\\ann", "\\a.txt", "word.exe", "PC7",
                       "10.0.0.7", "O:BA"};

TEST(FlatReportRows, FirstViewCellsFollowTheReportsLayout) {
  const DateDisplay ymd{2, 1};  // y-m-d with "-"
  struct Case {
    int type;
    Strings row;
    Strings cells;
  } cases[] = {
      // Shown date, "NULL" for an empty rename path, decoded event and status.
      {0, kFull,
       {"2024-03-01  9:05:07AM", "FAS01", "CORP\\ann", "D:\\Share\\a.txt", "NULL", "File Create", "Allowed",
        "word.exe", "PC7", "10.0.0.7", "O:BA"}},
      // The rename shape has no security text: "Attributes" stays empty.
      {25, {"03/01/2024 10:05:07:000AM", "FAS01", "u", "C:\\x", "C:\\y", "RE", "p", "h", "1.2.3.4"},
       {"2024-03-01 10:05:07AM", "FAS01", "u", "C:\\x", "C:\\y", "File Rename", "Allowed", "p", "h", "1.2.3.4", ""}},
      // Raw time ("000" milliseconds dropped), no event text for report 7.
      {7, kNoRename, {"03/01/2024 10:05:07 AM", "FAS01", "CORP\\ann", "D:\\Share\\a.txt", "word.exe", "PC7", "10.0.0.7"}},
      {20, kNoEvent, {"03/01/2024 10:05:07 AM", "FAS01", "CORP\\ann", "\\a.txt", "word.exe", "PC7", "10.0.0.7", ""}},
      {11, kNoRename,
       {"03/01/2024 10:05:07 AM", "FAS01", "CORP\\ann", "D:\\Share\\a.txt", "File Read", "word.exe", "PC7",
        "10.0.0.7", "O:BA"}},
      {24, kNoRename,
       {"2024-03-01 10:05:07AM", "FAS01", "CORP\\ann", "D:\\Share\\a.txt", "File Read", "word.exe", "PC7",
        "10.0.0.7", "O:BA"}},
      {3, kFull, {}},
  };
  for (const Case& c : cases) {
    const ReportColumns rows = OneRow(c.row);
    EXPECT_EQ(FirstViewCells(rows, 0, c.type, ymd), c.cells) << "report " << c.type;
    const auto columns = FirstViewColumns(c.type, 100);
    EXPECT_EQ(columns.size(), c.cells.size()) << "report " << c.type;
  }
}

TEST(FlatReportRows, SecondViewSplitsFileNameAndFolder) {
  const DateDisplay mdy{1, 0};
  struct Case {
    int type;
    Strings row;
    Strings cells;
  } cases[] = {
      // Two blanks before a one-digit hour become one; the rename path stays empty.
      {0, kFull,
       {"03/01/2024 9:05:07AM", "FAS01", "CORP\\ann", "a.txt", "D:\\Share", "", "File Create", "Allowed",
        "word.exe", "PC7", "10.0.0.7", "O:BA"}},
      // By date: the date alone, so one day is one group.
      {4, kNoRename,
       {"03/01/2024", "FAS01", "CORP\\ann", "a.txt", "D:\\Share", "File Read", "word.exe", "PC7", "10.0.0.7",
        "O:BA"}},
      // A path whose only backslash leads has neither name nor folder.
      {21, kNoEvent, {"03/01/2024", "FAS01", "CORP\\ann", "", "", "word.exe", "PC7", "10.0.0.7", "O:BA"}},
      {1, kFull, {}},
  };
  for (const Case& c : cases) {
    const ReportColumns rows = OneRow(c.row);
    EXPECT_EQ(SecondViewCells(rows, 0, c.type, mdy), c.cells) << "report " << c.type;
    EXPECT_EQ(SecondViewColumns(c.type).size(), c.cells.size()) << "report " << c.type;
  }
  EXPECT_EQ(SecondViewGroupColumn(8), 0);
  EXPECT_EQ(SecondViewGroupColumn(22), 1);
  EXPECT_EQ(SecondViewGroupColumn(18), 2);
  EXPECT_EQ(SecondViewGroupColumn(0), -1);
}

TEST(FlatReportRows, FileNameFilterKeepsWholeRowsInOrder) {
  ReportColumns rows;
  for (const char* path : {"C:\\a.txt", "C:\\b.doc", "C:\\c.txt"}) {
    Strings row{"t", "FAS01", "u", path, "CR"};
    rows.AppendRow(row);
  }
  ST_FILTER_LIST none;
  ApplyFileMaskFilter(rows, none, [](const std::string&) { return false; });
  EXPECT_EQ(rows.RowCount(), 3u);
  ST_FILTER_LIST include;
  include.mode = 1;
  ApplyFileMaskFilter(rows, include, [](const std::string& path) { return path.ends_with(".txt"); });
  EXPECT_EQ(rows.Column(3), (Strings{"C:\\a.txt", "C:\\c.txt"}));
  for (size_t c = 0; c < rows.ColumnCount(); ++c) EXPECT_EQ(rows.Column(c).size(), 2u);
}

}  // namespace
