// The grids' printing to PDF files, read back with pdftotext: cells under
// their headers, the header on every page, every row once, group rows,
// hidden columns, long texts wrapped inside their cells and grids wider than
// the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/tests/PrintedPages.h"

namespace {

using printtest::ExpectUnderHeader;
using printtest::LineWith;

// AppFirst is a base class and so is constructed before the members, which matters because owner_
// is a widget. The grids are created with owner_ as their parent, and the tests do not delete
// them.
class GridPrintingTest : public ::testing::Test, public guitest::AppFirst {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without the tool reports a
    // skip and not a failure.
    if (!printtest::HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(dir_.isValid());
  }
  // Prints to a file in the temporary folder and returns the text read back, one string per page.
  QStringList Print(const CTovikGridBase& grid, const QString& name) {
    const QString pdf = dir_.filePath(name + ".pdf");
    EXPECT_TRUE(printtest::PrintToPdf(grid, pdf));
    return printtest::PdfPages(pdf);
  }

  QTemporaryDir dir_;
  guitest::UserMessageRecorder owner_;
};

// Pads to three digits, so 7 gives "host-007". The pattern that counts printed rows relies on that
// width.
QString Name(int i) { return QString("host-%1").arg(i, 3, 10, QChar('0')); }

TEST_F(GridPrintingTest, FlatGridCellsUnderTheirHeadersOnEveryPage) {
  auto* grid = new CTovikNonExpPlainGrid(&owner_);
  QList<int> widths = {140, 120, 160, 110};
  const QStringList headers = {"Server", "Domain", "Note", "State"};
  ASSERT_TRUE(grid->InitColumns(100, headers, widths));
  constexpr int kRows = 150;
  // Row texts are computed from the index, so any row can be checked without storing it: 80 gives
  // host-080, DOM3 (80 % 7), "note 80" and "off".
  auto texts = [](int i) {
    return QStringList{Name(i), QString("DOM%1").arg(i % 7), QString("note %1").arg(i), i % 2 ? "on" : "off"};
  };
  for (int i = 0; i < kRows; ++i) ASSERT_TRUE(grid->AddRow(texts(i)));
  // A long text wraps inside its narrow cell and leaves the next cell alone.
  const QString longNote = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron omega";
  // This name does not match the host pattern, so the extra row stays out of the count of 150.
  ASSERT_TRUE(grid->AddRow({"wrapped-row", "WRAPDOM", longNote, "kept"}));

  const QStringList pages = Print(*grid, "flat");
  // Three pages give a first page, one between two breaks and a last one.
  ASSERT_GE(pages.size(), 3);
  int printed = 0;
  for (int p = 0; p < pages.size(); ++p) {
    // The header line comes first on every page.
    const QString first = pages[p].trimmed().section('\n', 0, 0);
    for (const QString& h : headers) EXPECT_TRUE(first.contains(h)) << "page " << p + 1 << ": " << first.toStdString();
    printed += static_cast<int>(pages[p].count(QRegularExpression("\\bhost-\\d\\d\\d\\b")));
  }
  EXPECT_EQ(printed, kRows);  // each row once, none lost at a page break
  ExpectUnderHeader(pages[0], headers, texts(0));
  // Row 150 / 2 + 5 = 80 is expected on the second page. A change to kRows or to the row height
  // can move it to another page.
  ExpectUnderHeader(pages[1], headers, texts(kRows / 2 + 5));
  const QString last = pages.back();
  ExpectUnderHeader(last, headers, {"wrapped-row", "WRAPDOM", "alpha", "kept"});
  EXPECT_TRUE(last.contains("omega")) << last.toStdString();
  // The wrapped words stay in the Note column.
  const QString head = LineWith(last, headers);
  const QString tail = LineWith(last, {"omega"});
  // Compares character positions: the first visible character of the line with "omega" must start
  // where "Note" starts in the header, give or take one for the rounding in the text layout.
  EXPECT_NEAR(tail.indexOf(QRegularExpression("\\S")), head.indexOf("Note"), 1) << tail.toStdString();
}

TEST_F(GridPrintingTest, ExpandableGridPrintsGroupsAndLeavesTheHiddenColumnOut) {
  auto* grid = new CTovikExpPlainGrid(&owner_);
  ASSERT_TRUE(grid->InitColumns(174, 4, {"Group", "File Server Name/IP", "Domain/Workgroup", "Description"},
                                {10, 250, 200, 300}));
  // "Lists B" is added first, so finding "Lists A" first on the page shows that the grid's order
  // is printed and not the order of addition.
  ASSERT_TRUE(grid->AddRow({"Lists B", "fs-b1", "CORP", "second list"}));
  ASSERT_TRUE(grid->AddRow({"Lists A", "fs-a1", "CORP", "first list"}));
  ASSERT_TRUE(grid->AddRow({"Lists A", "fs-a2", "LAB", "first list again"}));
  const QStringList headers = {"File Server Name/IP", "Domain/Workgroup", "Description"};

  const QStringList pages = Print(*grid, "grouped");
  ASSERT_EQ(pages.size(), 1);
  const QString page = pages[0];
  EXPECT_FALSE(LineWith(page, headers).contains("Group")) << page.toStdString();
  ExpectUnderHeader(page, headers, {"fs-a1", "CORP", "first list"});
  ExpectUnderHeader(page, headers, {"fs-a2", "LAB", "first list again"});
  ExpectUnderHeader(page, headers, {"fs-b1", "CORP", "second list"});
  // As the grid shows them: each group's row, then its servers.
  const QStringList order = {"Lists A", "fs-a1", "fs-a2", "Lists B", "fs-b1"};
  int at = -1;
  for (const QString& text : order) {
    const int next = static_cast<int>(page.indexOf(text));
    // A missing text gives -1, which is never greater than the previous position, so this check
    // catches both absent and misplaced texts.
    EXPECT_GT(next, at) << text.toStdString() << "\n" << page.toStdString();
    at = next;
  }
}

TEST_F(GridPrintingTest, GridWiderThanThePageIsNarrowedOntoIt) {
  auto* grid = new CTovikNonExpPlainGrid(&owner_);
  // The widths add up to 3600, far more than the other grids here use. The last cell found under
  // its header on a single page shows that nothing was cut off or moved to a second page.
  QList<int> widths = {900, 900, 900, 900};
  const QStringList headers = {"First", "Second", "Third", "Fourth"};
  ASSERT_TRUE(grid->InitColumns(100, headers, widths));
  ASSERT_TRUE(grid->AddRow({"one", "two", "three", "four-last"}));
  const QStringList pages = Print(*grid, "wide");
  ASSERT_EQ(pages.size(), 1);
  ExpectUnderHeader(pages[0], headers, {"one", "two", "three", "four-last"});
}

TEST_F(GridPrintingTest, NothingToPrintOrNowhereToPrintIsAFailure) {
  auto* grid = new CTovikNonExpPlainGrid(&owner_);
  QList<int> widths = {100, 100};
  ASSERT_TRUE(grid->InitColumns(100, {"A", "B"}, widths));
  ASSERT_TRUE(grid->AddRow({"a", "b"}));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The folder does not exist, so the printer cannot open its output file and the failure has to
  // come back as false.
  printer.setOutputFileName(dir_.filePath("missing-folder/grid.pdf"));
  EXPECT_FALSE(PrintGridTo(*grid, printer));

  grid->hideColumn(0);
  grid->hideColumn(1);
  printer.setOutputFileName(dir_.filePath("hidden.pdf"));
  EXPECT_FALSE(PrintGridTo(*grid, printer));
  // With all columns hidden the call must give up before it opens the printer, so not even an
  // empty file may appear.
  EXPECT_FALSE(QDir(dir_.path()).exists("hidden.pdf"));
  EXPECT_FALSE(PrintGridWithDialog(&owner_, nullptr));
}

}  // namespace
