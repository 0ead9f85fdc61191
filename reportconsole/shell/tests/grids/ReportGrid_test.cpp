// The report grid offscreen: grouping by dragged headers and its limit,
// group names round trip, find, record position, the event viewer from a
// double-click with Previous and Next, and printing to PDF.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "reportconsole/shell/grids/EventViewerDialog.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/ReportGridGroupBar.h"
#include "reportconsole/shell/tests/grids/GroupBarDrop.h"
#include "reportconsole/shell/tests/grids/GridTestSupport.h"

namespace {

// Each test starts with a shown grid of ten text rows over a private settings folder. The grid
// calls back into the fixture: it reads reportType_ when it needs the report type and writes the
// record position into position_, so a test steers the one and checks the other without touching
// the grid's internals.
class ReportGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the grid exists. The grid stores its header layout in the settings when it
    // is destroyed, and without the redirection that would land in the user's own settings.
    gridtest::UsePrivateSettings(settingsDir_);
    grid_ = std::make_unique<CReportGridCtrl>();
    grid_->resize(900, 500);
    // The lambda reads the member at call time, so a test may change reportType_ after SetUp and
    // the next double-click follows it.
    grid_->SetReportTypeSource([this] { return reportType_; });
    grid_->SetRecordPositionSink([this](const QString& text) { position_ = text; });
    Fill(rows_);
    grid_->show();
    QApplication::processEvents();
  }

  // Also used to refill a grid that has rows: SetColumns starts the grid afresh, so Fill(150)
  // leaves 150 records and not 160.
  void Fill(int rows) {
    grid_->SetColumns(gridtest::ReportHeadings());
    for (int r = 0; r < rows; ++r) grid_->AddTextRow(gridtest::ReportRow(r));
    grid_->AdjustLayout();
  }

  // A header let go over the group-by bar, as the drag delivers it.
  bool DropHeader(int column) { return gridtest::DropHeaderOnGroupBar(*grid_, column); }

  // Gives a viewport point inside the row, for use as a mouse position. The row must exist, since
  // its index is taken from the current item after SelectRow.
  QPoint RowPoint(int row) {
    grid_->SelectRow(row);
    const QModelIndex index = grid_->View()->currentIndex();
    // visualRect is in viewport coordinates, so a row outside the visible part has to be scrolled
    // in before its centre can be clicked.
    grid_->View()->scrollTo(index);
    // Drops the selection made above so that the click under test does the selecting. The current
    // index stays where it is.
    grid_->View()->clearSelection();
    return grid_->View()->visualRect(index.siblingAtColumn(index.model()->columnCount() > 1 ? 1 : 0)).center();
  }

  // Declared before grid_ so that it is destroyed after it: the grid still writes its header state
  // while being destroyed.
  QTemporaryDir settingsDir_;
  std::unique_ptr<CReportGridCtrl> grid_;
  int reportType_ = 0;
  int rows_ = 10;
  QString position_;
};

TEST_F(ReportGridTest, DraggedHeadersGroupUpToFourColumns) {
  // Collects the message boxes, which lets the test count the refusals and read their text.
  ScopedMessageBoxAnswers answers;
  for (int column : {1, 2, 6, 7}) EXPECT_TRUE(DropHeader(column)) << column;
  EXPECT_FALSE(DropHeader(8));
  ASSERT_EQ(answers.shown().size(), 1U);
  EXPECT_EQ(answers.shown()[0].text, "You can not group more than four columns.");
  // The columns stand in the order they were dropped, and the refused column 8 has left no trace.
  EXPECT_EQ(grid_->GroupColumns(), (std::vector<int>{1, 2, 6, 7}));
  EXPECT_EQ(grid_->GroupBar()->Items(), (QStringList{"File Server", "Who Changed", "What Changed", "Event Status"}));
  EXPECT_TRUE(grid_->View()->isColumnHidden(1));
  EXPECT_FALSE(grid_->View()->isColumnHidden(8));
  // Group rows are parents of the records; every record is still there once.
  int records = 0;
  // Group rows add to GetRowCount, so they are left out here. The ten records must come out as
  // ten, however many groups stand above them.
  for (int r = 0; r < grid_->GetRowCount(); ++r) records += grid_->IsGroupRow(r) ? 0 : 1;
  EXPECT_EQ(records, rows_);
  EXPECT_TRUE(grid_->IsGroupRow(0));
  EXPECT_EQ(grid_->ItemText(0, 0), "File Server: FS-ALPHA");

  // Out of the box again: the column shows and the fifth may join.
  grid_->UngroupColumn(6);
  EXPECT_FALSE(grid_->View()->isColumnHidden(6));
  // With 6 taken out, columns 1, 2 and 7 remain, so column 8 is now the fourth and no second
  // message box appears.
  EXPECT_TRUE(DropHeader(8));
  EXPECT_EQ(answers.shown().size(), 1U);
  guitest::SaveScreenshot(grid_.get(), gridtest::ScreenshotDir(), "report-grid-grouped");
}

TEST_F(ReportGridTest, GroupColumnNamesRoundTrip) {
  // Dropped in the order 2, 1, so the names below must come back in drop order and not in column
  // order.
  for (int column : {2, 1}) ASSERT_TRUE(DropHeader(column));
  std::vector<std::string> names;
  GetGroupColumnNames(grid_.get(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"Who Changed", "File Server"}));

  CReportGridCtrl other;
  other.SetColumns(gridtest::ReportHeadings());
  // More than one row is needed here, because GetGroupColumnNames gives no names for a grid with a
  // single row.
  for (int r = 0; r < 4; ++r) other.AddTextRow(gridtest::ReportRow(r));
  other.AdjustLayout();
  // The names match the headings without regard to letter case, and the comparison below shows
  // that they are read back in the heading's own spelling.
  other.ApplyGroupColumns({"who changed", "FILE SERVER"});
  std::vector<std::string> again;
  GetGroupColumnNames(&other, again);
  EXPECT_EQ(again, names);
  // Names outside the report columns group nothing.
  other.ApplyGroupColumns({"Size", "Where"});
  // The new list replaces the earlier grouping by 2 and 1. "Size" is skipped without stopping the
  // rest, which leaves "Where" as column 9.
  EXPECT_EQ(other.GroupColumns(), (std::vector<int>{9}));

  // A grid with one row yields no names even when grouped.
  CReportGridCtrl single;
  single.SetColumns(gridtest::ReportHeadings());
  single.AddTextRow(gridtest::ReportRow(0));
  single.AdjustLayout();
  std::vector<std::string> none;
  GetGroupColumnNames(&single, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ReportGridTest, HeaderStateIsKeptAsReportGrid) {
  grid_->View()->header()->moveSection(3, 0);
  grid_->View()->header()->resizeSection(4, 222);
  // Destroying the grid is what stores the header, so the second grid must not be built before
  // this.
  grid_.reset();
  EXPECT_FALSE(QSettings().value("ReportGrid/0/Header").toByteArray().isEmpty());
  CReportGridCtrl again;
  again.SetColumns(gridtest::ReportHeadings());
  // logicalIndex takes a visual position: the leftmost place must show column 3, which was moved
  // there. sectionSize below takes the logical column instead, so 4 is the same column that was
  // resized.
  EXPECT_EQ(again.View()->header()->logicalIndex(0), 3);
  EXPECT_EQ(again.View()->header()->sectionSize(4), 222);
}

TEST_F(ReportGridTest, FindWalksHitsWithoutWrapping) {
  ScopedMessageBoxAnswers answers;
  // "fs-alpha" sits in column 1 of the even rows 0, 2, 4, 6, 8.
  struct Step {
    const char* text;
    int row;
    int column;
    // The number of message boxes since the test began, not per step. That is why the two date
    // steps still say 1 although both of them find something.
    int messages;
  };
  const Step steps[] = {
      {"FS-Alpha", 0, 1, 0}, {"fs-alpha", 2, 1, 0}, {"FS-ALPHA", 4, 1, 0}, {"fs-alpha", 6, 1, 0},
      {"fs-alpha", 8, 1, 0}, {"fs-alpha", 8, 1, 1},  // after the last hit: no wrap
      {"2026-12-01", 0, 0, 1},                         // a new text starts in row 0, column 0
      {"2026-12-01", 3, 0, 1},
  };
  for (const Step& s : steps) {
    // Text that differs just in letter case counts as the same search and goes on from the last
    // hit: "FS-Alpha" stops in row 0, then "fs-alpha" in row 2.
    grid_->FindNext(s.text);
    // A search without a further hit leaves the position alone: the sixth step still reports row
    // 8, column 1.
    EXPECT_EQ(grid_->FindRow(), s.row) << s.text;
    EXPECT_EQ(grid_->FindColumn(), s.column) << s.text;
    EXPECT_EQ(static_cast<int>(answers.shown().size()), s.messages) << s.text;
    // As the count never falls again, this compares the current row in the first five steps.
    if (s.messages == 0) {
      EXPECT_EQ(grid_->GetCurrentRow(), s.row);
    }
  }
  EXPECT_EQ(answers.shown().back().text, "Item not found.");

  // A line feed inside a cell does not stop a match of the joined halves.
  grid_->SetColumns(gridtest::ReportHeadings());
  auto row = gridtest::ReportRow(0);
  // Column 3 now holds "long", a line feed and "name.doc", so "longname" matches if the line feed
  // is skipped in the comparison.
  row[3] = "long\nname.doc";
  grid_->AddTextRow(row);
  grid_->AdjustLayout();
  grid_->FindNext("longname");
  EXPECT_EQ(grid_->FindRow(), 0);
  EXPECT_EQ(grid_->FindColumn(), 3);
}

TEST_F(ReportGridTest, RecordPositionFollowsClicksAndKeys) {
  ScopedMessageBoxAnswers answers;
  grid_->FindNext("file");
  EXPECT_EQ(grid_->FindRow(), 0);
  // RowPoint runs before the click and selects row 5 itself. The position must still come from the
  // click, reported as the row number plus one: row 5 gives "6".
  QTest::mouseClick(grid_->View()->viewport(), Qt::LeftButton, {}, RowPoint(5));
  EXPECT_EQ(position_, "6");
  EXPECT_EQ(grid_->GetCurrentRow(), 5);
  // The search with the last text goes on in the clicked row, after the
  // stored column (3): "File Modify" in column 6.
  grid_->FindNext("FILE");
  EXPECT_EQ(grid_->FindRow(), 5);
  // "file5.txt" in column 3 is passed over, because the search resumes after the stored column
  // even though the row has changed.
  EXPECT_EQ(grid_->FindColumn(), 6);
  EXPECT_TRUE(answers.shown().empty());
  QTest::keyClick(grid_->View(), Qt::Key_Down);
  EXPECT_EQ(position_, "7");
  // The arrow key moves the search's row along with the current row, so a following find would
  // start from row 6.
  EXPECT_EQ(grid_->FindRow(), 6);
  QTest::keyClick(grid_->View(), Qt::Key_Up);
  // Two steps up from row 6 end in row 4, which reads "5".
  QTest::keyClick(grid_->View(), Qt::Key_Up);
  EXPECT_EQ(position_, "5");
  // The right button neither selects nor moves.
  QTest::mouseClick(grid_->View()->viewport(), Qt::RightButton, {}, RowPoint(8));
  // RowPoint(8) called SelectRow(8) just before, so this also shows that selecting from code
  // reports no position.
  EXPECT_EQ(position_, "5");
}

TEST_F(ReportGridTest, DoubleClickOpensViewerPerReportType) {
  // What the viewer must show for row 2 under one report type. The row stays the same throughout;
  // the type decides which cell goes into which field, so "File Modify" is the change under type 0
  // and the process name under type 5.
  struct Case {
    int reportType;
    bool opens;
    QString renamePath, whatChanged, eventStatus, processName, path;
  };
  const Case cases[] = {
      {0, true, "", "File Modify", "Allowed", "winword.exe", "\\\\srv\\share\\dir2"},
      {5, true, "NULL", "NULL", "NULL", "File Modify", "\\\\srv\\share\\dir2"},
      {20, true, "NULL", "NULL", "NULL", "", "\\\\srv\\share\\dir2"},
      {12, true, "NULL", "", "NULL", "File Modify", "\\\\srv\\share\\dir2"},
      {34, false, "", "", "", "", ""},
      {99, false, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    reportType_ = c.reportType;
    bool opened = false;
    // Filled in the order of the field numbers 4, 5, 6, 7 and 10, which is the order of the five
    // expected texts in Case.
    QString seen[5];
    if (!c.opens) {
      // No viewer: the double-click returns at once without a modal window.
      guitest::DoubleClick(grid_->View()->viewport(), RowPoint(2));
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.reportType;
      EXPECT_FALSE(grid_->OpenEventViewer(2)) << c.reportType;
      continue;
    }
    // Has to be set up before the double-click: the viewer is modal, so the code that reads and
    // closes it must already be waiting.
    guitest::OnNextModal(
        [&](QWidget* w) {
          auto* viewer = qobject_cast<CTovikDlgEventViewer*>(w);
          // Another window leaves opened false, and the wait below then fails instead of comparing
          // empty texts.
          if (viewer == nullptr) return;
          opened = true;
          const int fields[] = {4, 5, 6, 7, 10};
          for (int i = 0; i < 5; ++i) seen[i] = viewer->FieldText(fields[i]);
          // Closes the viewer from inside its own modal loop, so that the loop can end.
          viewer->findChild<QPushButton*>("id2")->click();
        });
    guitest::DoubleClick(grid_->View()->viewport(), RowPoint(2));
    // An assertion and not an expectation: without a viewer the five texts would be empty and
    // their comparisons would mislead.
    ASSERT_TRUE(guitest::WaitUntil([&] { return opened; }, 3000)) << c.reportType;
    EXPECT_EQ(seen[0], c.renamePath) << c.reportType;
    EXPECT_EQ(seen[1], c.whatChanged) << c.reportType;
    EXPECT_EQ(seen[2], c.eventStatus) << c.reportType;
    EXPECT_EQ(seen[3], c.processName) << c.reportType;
    EXPECT_EQ(seen[4], c.path) << c.reportType;
  }
}

TEST_F(ReportGridTest, ViewerStepsThroughRowsAndDisablesAtTheEnds) {
  reportType_ = 0;
  grid_->SetColumns(gridtest::ReportHeadings());
  for (int r = 0; r < 3; ++r) grid_->AddTextRow(gridtest::ReportRow(r));
  grid_->AdjustLayout();
  struct Seen {
    bool previous, next;
    QString file;
  };
  std::vector<Seen> seen;
  // The whole walk runs inside the modal loop, over rows 0, 1, 2 and back to 1. The states are
  // copied into seen because the viewer is gone when they are checked.
  guitest::OnNextModal([&](QWidget* w) {
    auto* viewer = qobject_cast<CTovikDlgEventViewer*>(w);
    ASSERT_NE(viewer, nullptr);
    auto snap = [&] {
      seen.push_back({viewer->PreviousButton()->isEnabled(), viewer->NextButton()->isEnabled(), viewer->FieldText(3)});
    };
    snap();
    viewer->NextButton()->click();
    snap();
    viewer->NextButton()->click();
    snap();
    viewer->PreviousButton()->click();
    snap();
    viewer->reject();
  });
  QTest::mouseClick(grid_->View()->viewport(), Qt::LeftButton, {}, RowPoint(0));
  EXPECT_TRUE(grid_->OpenEventViewer(0));
  // Guards the indexing below, and catches a viewer that was never reached: the assertion in the
  // lambda leaves the lambda but not the test.
  ASSERT_EQ(seen.size(), 4U);
  EXPECT_FALSE(seen[0].previous);
  EXPECT_TRUE(seen[0].next);
  EXPECT_EQ(seen[0].file, "file0.txt");
  EXPECT_TRUE(seen[1].previous && seen[1].next);
  EXPECT_EQ(seen[1].file, "file1.txt");
  EXPECT_TRUE(seen[2].previous);
  EXPECT_FALSE(seen[2].next);
  EXPECT_EQ(seen[2].file, "file2.txt");
  EXPECT_EQ(seen[3].file, "file1.txt");
  // Stepping in the viewer moves the record position too. The walk ends in row 1, shown as "2".
  EXPECT_EQ(position_, "2");
}

TEST_F(ReportGridTest, PrintsEveryRowOnceThenTheSummaryPage) {
  Fill(150);
  QTemporaryDir out;
  const QString pdf = out.filePath("grid.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const int pages = grid_->PrintPageCount(printer);
  // The count includes the summary page, so three means that the rows fill at least two pages and
  // a page break is really tested.
  ASSERT_GE(pages, 3);
  ASSERT_TRUE(grid_->PrintTo(printer, [](QPainter& painter, const QRect& page) {
    painter.drawText(page, Qt::AlignCenter, QStringLiteral("SUMMARY PAGE"));
  }));
  EXPECT_EQ(gridtest::PdfPages(pdf), pages);
  EXPECT_TRUE(gridtest::PdfText(pdf, pages).contains("SUMMARY PAGE"));
  const QString text = gridtest::PdfText(pdf);
  // The word boundaries keep WS1 from being counted inside WS10 or WS149. A row lost or repeated
  // at a page break would give a count other than 1.
  for (int r = 0; r < 150; ++r)
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\bWS%1\\b").arg(r))), 1) << r;
  EXPECT_FALSE(gridtest::PdfText(pdf, 1).contains("FILTERS"));

  // The grid's own print (1041) ends with its last row: no blank page.
  const QString alone = out.filePath("alone.pdf");
  QPrinter plain(QPrinter::HighResolution);
  plain.setOutputFormat(QPrinter::PdfFormat);
  plain.setOutputFileName(alone);
  plain.setPageSize(QPageSize(QPageSize::A4));
  // With no callback there is no extra page, hence one page fewer than PrintPageCount gave.
  ASSERT_TRUE(grid_->PrintTo(plain, {}));
  EXPECT_EQ(gridtest::PdfPages(alone), pages - 1);
  EXPECT_TRUE(gridtest::PdfText(alone, pages - 1).contains(QStringLiteral("WS")));
}

}  // namespace

namespace {

TEST_F(ReportGridTest, GroupingByDragKeepsTheViewsHiddenColumnsHidden) {
  Fill(20);
  // The last column, chosen so that it differs from column 1, which is grouped below.
  const int hidden = grid_->View()->header()->count() - 1;
  grid_->SetHiddenColumns({hidden});
  grid_->AdjustLayout();
  ASSERT_TRUE(grid_->View()->isColumnHidden(hidden));
  // A column dropped on the group bar regroups and rebuilds the grid.
  ASSERT_TRUE(grid_->GroupByColumn(1));
  // Columns are hidden for two reasons here, by grouping and by SetHiddenColumns. Ungrouping may
  // undo just the first, so column 1 returns while the last column stays hidden.
  EXPECT_TRUE(grid_->View()->isColumnHidden(1));
  EXPECT_TRUE(grid_->View()->isColumnHidden(hidden));
  grid_->UngroupColumn(1);
  EXPECT_FALSE(grid_->View()->isColumnHidden(1));
  EXPECT_TRUE(grid_->View()->isColumnHidden(hidden));
}

}  // namespace
