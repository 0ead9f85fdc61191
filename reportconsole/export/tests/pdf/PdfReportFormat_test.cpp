/*
 * Checks the PDF export at three depths. The first tests call the cell builders directly and
 * compare exact cells, the next drive a format object by hand from Open to Close, and the last
 * export shared audit events and look for their values in the finished file. Finished files are
 * read back with outside tools as text without whitespace, so line wrapping inside a cell does not
 * matter. ColumnTexts cuts that text into columns by position, so the column count a test passes
 * has to match the table it made.
 */
#include "reportconsole/export/PdfReportFormat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/export/tests/fixture/ExportFixture.h"
#include "reportconsole/export/tests/pdf/PdfReaders.h"

namespace {

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on. It names the first program that is missing.
#define REQUIRE_READERS()                                                     \
  do {                                                                        \
    std::string reason;                                                       \
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})                \
      if (!pdftest::HaveProgram(tool, reason)) GTEST_SKIP() << reason;        \
  } while (0)

// Builds a block from short literal rows. Each row is a copy, brought to twelve cells, so the
// builders can read the last column, index 11, of a row that lists only two values. Cells left out
// are empty strings.
ReportColumns Block(const std::vector<std::vector<std::string>>& rows) {
  ReportColumns block;
  for (std::vector<std::string> row : rows) {
    row.resize(12);
    block.AppendRow(row);
  }
  return block;
}

// The smallest context the tests need: the type and layout vary, while the date, address and
// header texts stay fixed.
ExportContext Context(int reportType, ExportLayout layout) {
  ExportContext c;
  c.reportType = reportType;
  c.layout = layout;
  c.createdOn = "3/15/2025  10:00:00";
  c.makerAddress = "www.example.test";
  c.header.title = "Report title";
  c.header.description = "Description text";
  return c;
}

using Cells = std::vector<std::string>;

// The flat path's cells by report type: time without ":000", "NULL" for an
// empty path, event words (and status) from the code.
TEST(PdfCells, FlatRowsByType) {
  // The stored form carries milliseconds before AM. Flat cells put a space in their place,
  // "10:30:15 AM", while section and grouped cells close up to "10:30:15AM".
  const std::string time = "03/14/2025 10:30:15:000AM";
  struct Case {
    int type;
    Cells row;
    Cells cells;
  };
  // Each case gives a type, the stored row and the cells expected from it. Type 25 turns the one
  // code "!RE" into two cells, "File Rename" and "Denied", and type 0 does the same with "RD" and
  // "Allowed". Type 24 gives the words alone, and type 7 has no event cell. The client address is
  // dropped where a row has one. Type 1 is not a flat type here and gives no cells.
  const Case cases[] = {
      {24,
       {time, "FS1", "CORP\\o'brien", "", "FDE", "explorer.exe", "PC1", "10.1.0.1", ""},
       {"03/14/2025 10:30:15 AM", "FS1", "CORP\\o'brien", "NULL", "Folder Delete", "explorer.exe", "PC1"}},
      {25,
       {time, "FS1", "u", "C:\\a.txt", "", "!RE", "cmd.exe", "PC2", "10.1.0.2", ""},
       {"03/14/2025 10:30:15 AM", "FS1", "u", "C:\\a.txt", "NULL", "File Rename", "Denied", "cmd.exe", "PC2"}},
      {0,
       {time, "FS1", "u", "", "C:\\b.txt", "RD", "p.exe", "PC1", "10.1.0.1", ""},
       {"03/14/2025 10:30:15 AM", "FS1", "u", "NULL", "C:\\b.txt", "File Read", "Allowed", "p.exe", "PC1"}},
      {7,
       {time, "FS1", "u", "name.txt", "C:\\", "p.exe", "PC1", "10.1.0.1"},
       {"03/14/2025 10:30:15 AM", "FS1", "u", "name.txt", "C:\\", "p.exe", "PC1"}},
      {1, {time, "FS1"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildPdfFlatCells(c.type, Block({c.row}), 0), c.cells) << "type " << c.type;
  }
}

TEST(PdfCells, SectionRowsByType) {
  // The context stays at type 5 for all the cases, so the expected cells show that the type
  // argument decides the columns.
  const ExportContext context = Context(5, ExportLayout::Sections);
  const std::string time = "03/14/2025 10:30:15:000AM";
  struct Case {
    int type;
    Cells row;
    Cells cells;
  };
  // An empty path reads "NULL" for types 4 and 5 but stays empty for types 21 and 22, which have
  // no event code either. Type 24 yields no cells on this path, though it does on the flat one.
  const Case cases[] = {
      {4, {"u", "FS1", "", "RD", "p.exe", "PC1"}, {"u", "FS1", "NULL", "File Read", "p.exe", "PC1"}},
      {5, {time, "u", "", "FRD", "p.exe", "PC1"}, {"03/14/2025 10:30:15AM", "u", "NULL", "Folder Read", "p.exe", "PC1"}},
      {21, {"u", "FS1", "", "p.exe", "PC1"}, {"u", "FS1", "", "p.exe", "PC1"}},
      {22, {time, "u", "", "p.exe", "PC1"}, {"03/14/2025 10:30:15AM", "u", "", "p.exe", "PC1"}},
      {24, {time, "u"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildPdfSectionCells(c.type, Block({c.row}), 0, context), c.cells) << "type " << c.type;
  }
}

// Grouped rows leave the grouping columns and the client IP out; the audit
// details always follow a permission change, and follow an "All Changes"
// row whose event is a security change, made with the row's own event words
// also when the grid groups by What Changed.
TEST(PdfCells, GroupedRowsHideGroupingColumnsAndKeepTheirOwnEventWords) {
  const ExportContext context = Context(28, ExportLayout::Grouped);
  const std::string time = "03/15/2025  9:00:00:000AM";
  const std::string ace = "\\CORP\\o'brien|11|1179817|3";
  const std::string folderWords = "Folder Security Change (Permissions)";

  std::vector<std::string> visible;
  std::vector<int> hidden;
  // The level name is given in lower case and before "Who Changed", yet both columns are found and
  // the hidden indexes come back in column order, 2 then 5. The eight headings of type 28 leave
  // six visible.
  PdfGroupedHeadings(28, {{"what changed", "FDS"}, {"Who Changed", "CORP\\o'brien"}}, visible, hidden);
  EXPECT_EQ(hidden, (std::vector<int>{2, 5}));
  EXPECT_EQ(visible, (Cells{"When Changed", "File Server", "File Name", "Path", "Process Name", "Where"}));

  const ReportColumns block28 = Block({{time, "FS1", "CORP\\o'brien", "Proj {A}", "C:\\Share", folderWords,
                                        "explorer.exe", "PC1", "10.1.0.1", ace}});
  // The hidden list from PdfGroupedHeadings is passed on here, so headings and cells drop the same
  // columns. Of the ten stored cells, 2 and 5 are hidden, 8 is the client address and 9 becomes
  // the audit details, which leaves six.
  const PdfGroupedRow row28 = BuildPdfGroupedRow(28, block28, 0, hidden, context);
  EXPECT_EQ(row28.cells, (Cells{"03/15/2025  9:00:00AM", "FS1", "Proj {A}", "C:\\Share", "explorer.exe", "PC1"}));
  ASSERT_TRUE(row28.hasAuditDetails);
  EXPECT_EQ(row28.auditDetails, "Audit Details: " + FormatSecurityChangeText(ace, folderWords));
  // The folder's vocabulary: the details were made with the row's words.
  EXPECT_NE(row28.auditDetails.find("List Directory"), std::string::npos);

  // A permission change without stored details still gets its details line, with nothing after the
  // label. With no hidden columns all eight cells remain.
  const PdfGroupedRow emptyDetails =
      BuildPdfGroupedRow(28, Block({{time, "FS1", "u", "f", "p", "File Security Change (Owner)", "x", "PC1", "ip", ""}}),
                         0, {}, context);
  EXPECT_TRUE(emptyDetails.hasAuditDetails);
  EXPECT_EQ(emptyDetails.auditDetails, "Audit Details: ");
  EXPECT_EQ(emptyDetails.cells.size(), 8u);

  // Type 0: twelve columns, What Changed at 6, the IP at 10, details at 11.
  PdfGroupedHeadings(0, {{"What Changed", "FOS"}}, visible, hidden);
  EXPECT_EQ(hidden, (std::vector<int>{6}));
  const std::string owner = "CORP\\o'brien|*O*|CORP\\admin";
  const Cells security0 = {time, "FS1", "u", "f", "p", "", "Folder Security Change (Owner)", "Allowed",
                           "x.exe", "PC1", "10.1.0.1", owner};
  // Twelve stored cells lose index 6 to the grouping and 10 and 11 to the address and details, so
  // nine remain. The empty cell at index 5 stays empty and does not become "NULL" as on the flat
  // path.
  const PdfGroupedRow row0 = BuildPdfGroupedRow(0, Block({security0}), 0, hidden, context);
  EXPECT_EQ(row0.cells, (Cells{"03/15/2025  9:00:00AM", "FS1", "u", "f", "p", "", "Allowed", "x.exe", "PC1"}));
  ASSERT_TRUE(row0.hasAuditDetails);
  EXPECT_EQ(row0.auditDetails, "Audit Details: Owner Before Change:CORP\\o'brien  Owner After Change:CORP\\admin");
  Cells read0 = security0;
  // The details cell is still filled in; changing the event words alone removes the audit details
  // for type 0.
  read0[6] = "File Read";
  EXPECT_FALSE(BuildPdfGroupedRow(0, Block({read0}), 0, {}, context).hasAuditDetails);

  // Any other type: the columns under its headings, never 10 and 11.
  const PdfGroupedRow row7 =
      BuildPdfGroupedRow(7, Block({{time, "FS1", "u", "f", "p", "File Read", "x.exe", "PC1", "ip", "sec"}}), 0, {},
                         context);
  EXPECT_EQ(row7.cells, (Cells{"03/15/2025  9:00:00AM", "FS1", "u", "f", "p", "File Read", "x.exe", "PC1"}));
  EXPECT_FALSE(row7.hasAuditDetails);
}

// The texts of every column of a table with `columns` columns, all pages
// joined, whitespace removed: what a reader finds inside each column.
std::vector<std::string> ColumnTexts(const std::string& path, int columns) {
  // If the page count fails and comes back as -1, the loop does not run and the columns stay
  // empty, so a later search fails rather than passing by chance.
  std::vector<std::string> out(static_cast<size_t>(columns));
  const int pages = pdftest::PageCount(path);
  // The table spans 452 points from x = 80, and column widths are cut to whole points. Seven
  // columns give 64.57, used as 64, so column 2 is read from 80 + 128 + 0.5 = 208.5. Keeping the
  // fraction would move the boxes further off with each column.
  const double width = 452.0 / columns;
  for (int page = 1; page <= pages; ++page) {
    for (int c = 0; c < columns; ++c)
      out[static_cast<size_t>(c)] += pdftest::PdfAreaText(path, page, 80 + static_cast<int>(width) * c + 0.5, 0,
                                                           static_cast<int>(width), 792);
  }
  return out;
}

// Reads the full table width as one box, for text such as the audit details that runs across the
// columns and would be cut apart by ColumnTexts.
std::string TableText(const std::string& path) {
  std::string out;
  const int pages = pdftest::PageCount(path);
  for (int page = 1; page <= pages; ++page) out += pdftest::PdfAreaText(path, page, 80.5, 0, 452, 792);
  return out;
}

// As a reader sees a text: every character as it is, whitespace (a tab
// too) gone.
std::string AsRead(const std::string& text) { return pdftest::Squeeze(text); }

// Needs the reader programs, so callers run REQUIRE_READERS first. The checks do not stop the
// test, and an empty font list fails on its own because the loop would otherwise check nothing.
// The unicode flag matters to the other checks too: without that mapping, extracted text may not
// match what was written.
void ExpectValidPdf(const std::string& path) {
  std::string report;
  EXPECT_TRUE(pdftest::QpdfCheck(path, report)) << path << "\n" << report;
  const auto fonts = pdftest::PdfFonts(path);
  EXPECT_FALSE(fonts.empty()) << path;
  for (const auto& font : fonts) {
    EXPECT_TRUE(font.embedded) << path << ": " << font.name;
    EXPECT_TRUE(font.unicode) << path << ": " << font.name;
  }
}

// The format on rows given here: sections with their titles, grouped tables
// under their level lines, blocks that follow one another.
TEST(PdfReportFormat, SectionsAndGroupsThroughTheFormat) {
  REQUIRE_READERS();
  pdftest::ScratchFolder folder;
  {
    PdfReportFormat format;
    const std::string path = folder.File("sections.pdf");
    ASSERT_TRUE(format.Open(path, Context(6, ExportLayout::Sections))) << format.Error();
    // Two sections with two blocks each. The file names carry the user and block number, so all
    // four rows can be told apart when they are searched for below.
    for (const char* user : {"CORP\\o'brien", "CORP\\admin"}) {
      ASSERT_TRUE(format.BeginTable(user, {}, {}));
      for (int block = 0; block < 2; ++block) {
        ReportColumns rows = Block({{"03/14/2025 10:30:15:000AM", "FS1", std::string(user) + "-file" +
                                                                            std::to_string(block) + ".txt",
                                     "RD", "p.exe", "PC1"}});
        ASSERT_TRUE(format.WriteRows(rows));
      }
      ASSERT_TRUE(format.EndTable());
    }
    // The file is complete only after Close, so the readers run after it.
    ASSERT_TRUE(format.Close()) << format.Error();
    ExpectValidPdf(path);
    const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
    // The title must run straight into the column names, which shows that the section title stands
    // directly above its own table.
    EXPECT_NE(text.find("CORP\\o'brienWhenChangedFileServerFileName"), std::string::npos) << text;
    const auto columns = ColumnTexts(path, 6);
    for (const char* user : {"CORP\\o'brien", "CORP\\admin"})
      for (int block = 0; block < 2; ++block)
        EXPECT_NE(columns[2].find(std::string(user) + "-file" + std::to_string(block) + ".txt"), std::string::npos);
    // The date and time come from separate words or lines in the cell; squeezed, they join to
    // "03/14/202510:30:15AM".
    EXPECT_NE(columns[0].find("03/14/202510:30:15AM"), std::string::npos) << columns[0];
  }
  {
    PdfReportFormat format;
    const std::string path = folder.File("grouped.pdf");
    ASSERT_TRUE(format.Open(path, Context(28, ExportLayout::Grouped))) << format.Error();
    // The level value is the event code "FDS", but the level line is expected to show its words,
    // as the search for "WhatChanged:" below checks.
    const std::vector<ExportGroupLevel> levels = {{"Who Changed", "CORP\\o'brien"}, {"What Changed", "FDS"}};
    ASSERT_TRUE(format.BeginTable({}, levels, {}));
    ASSERT_TRUE(format.WriteRows(Block({{"03/15/2025  9:00:00:000AM", "FS1", "CORP\\o'brien", "Proj {A}", "C:\\Share",
                                         "Folder Security Change (Permissions)", "explorer.exe", "PC1", "10.1.0.1",
                                         "\\CORP\\o'brien|11|1179817|3"}})));
    ASSERT_TRUE(format.EndTable());
    ASSERT_TRUE(format.Close()) << format.Error();
    ExpectValidPdf(path);
    const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
    EXPECT_NE(text.find("WhoChanged:CORP\\o'brien"), std::string::npos);
    EXPECT_NE(text.find("WhatChanged:FolderSecurityChange(Permissions)"), std::string::npos);
    EXPECT_NE(TableText(path).find(pdftest::Squeeze(
                  "Audit Details: " +
                  FormatSecurityChangeText("\\CORP\\o'brien|11|1179817|3", "Folder Security Change (Permissions)"))),
              std::string::npos);
    // Six columns: the two grouping columns are left out.
    const auto columns = ColumnTexts(path, 6);
    // With Who Changed left out, File Name moves from index 3 to 2.
    EXPECT_NE(columns[2].find("Proj{A}"), std::string::npos) << columns[2];
    // The level line still contains "WhoChanged", so the search uses the pair that would appear
    // only if that heading stood next to File Name.
    EXPECT_EQ(text.find("WhoChangedFileName"), std::string::npos);
  }
}

// An empty flat report is one page: header block, column names, no rows.
TEST(PdfReportFormat, EmptyFlatReportIsOnePageWithColumnNames) {
  REQUIRE_READERS();
  pdftest::ScratchFolder folder;
  PdfReportFormat format;
  const std::string path = folder.File("empty.pdf");
  ASSERT_TRUE(format.Open(path, Context(24, ExportLayout::Flat)));
  // BeginTable and EndTable are called even without rows; the column names are expected from them
  // alone.
  ASSERT_TRUE(format.BeginTable({}, {}, {}));
  ASSERT_TRUE(format.EndTable());
  ASSERT_TRUE(format.Close()) << format.Error();
  ExpectValidPdf(path);
  EXPECT_EQ(pdftest::PageCount(path), 1);
  const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
  // The seven headings are searched as one string, which checks their order as well as their
  // presence.
  EXPECT_NE(text.find("WhenChangedFileServerWhoChangedFileNameWhatChangedProcessNameWhere"), std::string::npos);
  EXPECT_NE(text.find("Page-1"), std::string::npos);
}

// A file that cannot be created fails Open with the system's text; Abandon
// after a failure leaves no file.
TEST(PdfReportFormat, OpenFailureAndAbandon) {
  pdftest::ScratchFolder folder;
  PdfReportFormat missing;
  // The parent folders do not exist, so the file cannot be created.
  EXPECT_FALSE(missing.Open(folder.File("no/such/folder.pdf"), Context(24, ExportLayout::Flat)));
  EXPECT_FALSE(missing.Error().empty());

  PdfReportFormat format;
  const std::string path = folder.File("partial.pdf");
  ASSERT_TRUE(format.Open(path, Context(24, ExportLayout::Flat)));
  ASSERT_TRUE(format.BeginTable({}, {}, {}));
  // Abandon is called with the table still open and without Close, as an export stopped halfway
  // would do.
  format.Abandon();
  EXPECT_FALSE(std::filesystem::exists(path));

  // A full disk fails the close with the system's text; abandoning it
  // deletes nothing that the export did not create.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  PdfReportFormat full;
  ASSERT_TRUE(full.Open("/dev/full", Context(24, ExportLayout::Flat)));
  ASSERT_TRUE(full.BeginTable({}, {}, {}));
  // Output may be held back until the close, so the disk error may surface in either call. The
  // test accepts both and then checks that the error text is the one for a full disk.
  const bool closed = full.WriteRows(Block({{"t", "FS1", "u", "p", "DE", "x", "PC1"}})) && full.Close();
  EXPECT_FALSE(closed);
  EXPECT_EQ(full.Error(), FormatSystemError(ENOSPC));
  full.Abandon();
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// ---- the shared audit fixture, exported through the frame ----

class PdfFixtureExports : public ::testing::Test {
 protected:
  // The fixture is built once and shared by all tests of the suite, so its events must be treated
  // as read-only here.
  static void SetUpTestSuite() { fixture_ = new exportfixture::ExportFixture(); }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  static exportfixture::ExportFixture* fixture_;

  // Exports one report and returns the path of the file, already checked as a valid PDF. The
  // checks record failures without stopping, so the caller goes on to read the path in any case. A
  // name keeps two exports of the same type apart.
  std::string Export(int type, const std::vector<std::string>& grouping = {}, const std::string& name = {}) {
    const exportfixture::ExportRun run = fixture_->Export(type, kExportPdf, grouping, name);
    EXPECT_TRUE(run.outcome.written) << run.outcome.error;
    EXPECT_TRUE(std::filesystem::exists(run.path));
    ExpectValidPdf(run.path);
    return run.path;
  }
};
exportfixture::ExportFixture* PdfFixtureExports::fixture_ = nullptr;

// Keeps the event words and drops the status, because the columns searched with this text hold the
// words alone.
std::string Words(const std::string& code) {
  std::string status, words;
  DecodeEventInfo(code, status, words);
  return words;
}

std::string NameOf(const std::string& path) {
  const std::string name = GetTextAfterLastBackslash(path);
  // A path with no text after its last backslash is searched for in full, since an empty search
  // text would be found in any column.
  return name.empty() ? path : name;
}

// The column text must already be squeezed, as ColumnTexts returns it; only the value is squeezed
// here. This shows that a value occurs somewhere in the column, not that it shares a row with the
// event's other values. An empty value passes.
void ExpectIn(const std::string& column, const std::string& value, const std::string& what) {
  EXPECT_NE(column.find(AsRead(value)), std::string::npos) << what << ": " << value << "\nin: " << column;
}

TEST_F(PdfFixtureExports, FlatDeletedAndRenamedHoldEveryRow) {
  // The readers are checked before the first export, because Export itself runs them on the new
  // file.
  REQUIRE_READERS();
  EXPORT_REQUIRE_FIXTURE(*fixture_);
  {
    const std::string path = Export(24);
    const auto columns = ColumnTexts(path, 7);
    const auto events = exportfixture::EventsOfType(24);
    // Without events the loop below would pass without checking anything.
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) {
      ExpectIn(columns[1], e.host, "server");
      ExpectIn(columns[2], e.user, "user");
      ExpectIn(columns[3], NameOf(e.path), "file");
      ExpectIn(columns[4], Words(e.code), "event");
      ExpectIn(columns[5], e.process, "process");
      ExpectIn(columns[6], e.clientHost, "where");
    }
  }
  {
    const std::string path = Export(25);
    // Nine columns of 50 points: type 25 adds the rename path at index 4 and the status at index
    // 6, which moves the event words to index 5.
    const auto columns = ColumnTexts(path, 9);
    const auto events = exportfixture::EventsOfType(25);
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) {
      ExpectIn(columns[2], e.user, "user");
      ExpectIn(columns[3], NameOf(e.path), "file");
      ExpectIn(columns[4], e.renamePath.empty() ? "NULL" : e.renamePath, "rename path");
      ExpectIn(columns[5], Words(e.code), "event");
    }
  }
}

TEST_F(PdfFixtureExports, SectionsByDateServerAndUser) {
  REQUIRE_READERS();
  EXPORT_REQUIRE_FIXTURE(*fixture_);
  // The events of type 4 serve all three reports, which show the same reads arranged in different
  // ways.
  const auto events = exportfixture::EventsOfType(4);
  ASSERT_FALSE(events.empty());
  // Which column holds the user, the server and the file in each family.
  struct Case {
    int type;
    int user, server, file;
  };
  // An index of -1 means the value is no column in that report but its section title. Type 5 is
  // divided by server and type 6 by user, so that value is looked for in the text of the whole
  // document.
  for (const Case& c : {Case{4, 0, 1, 2}, Case{5, 1, -1, 2}, Case{6, -1, 1, 2}}) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    const std::string path = Export(c.type);
    const auto columns = ColumnTexts(path, 6);
    const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
    for (const auto& e : events) {
      if (e.code[0] == '!') continue;  // a denied read is not a successful one
      if (c.user >= 0) ExpectIn(columns[static_cast<size_t>(c.user)], e.user, "user");
      else ExpectIn(text, e.user, "section title");
      if (c.server >= 0) ExpectIn(columns[static_cast<size_t>(c.server)], e.host, "server");
      else ExpectIn(text, e.host, "section title");
      ExpectIn(columns[static_cast<size_t>(c.file)], NameOf(e.path), "file");
    }
  }
}

TEST_F(PdfFixtureExports, GroupedAllChangesAndPermissionChanges) {
  REQUIRE_READERS();
  EXPORT_REQUIRE_FIXTURE(*fixture_);
  for (int type : {0, 28}) {
    SCOPED_TRACE("type " + std::to_string(type));
    const auto events = exportfixture::EventsOfType(type);
    ASSERT_FALSE(events.empty());
    // No grouping: one table under every grouped heading.
    {
      const std::string path = Export(type, {}, "g" + std::to_string(type) + "_none");
      // These counts are what remains without the client address and the details: twelve stored
      // columns less two for type 0, ten less two for type 28.
      const int columnCount = type == 0 ? 10 : 8;
      const auto columns = ColumnTexts(path, columnCount);
      const std::string table = TableText(path);
      for (const auto& e : events) {
        ExpectIn(columns[1], e.host, "server");
        ExpectIn(columns[2], e.user, "user");
        ExpectIn(columns[3], NameOf(e.path), "file");
        // Events without stored security text have no details to compare. The line crosses column
        // borders, so it is looked for in the whole table.
        if (!e.security.empty())
          ExpectIn(table, "Audit Details: " + FormatSecurityChangeText(e.security, Words(e.code)), "details");
      }
    }
    // Two levels: every group's level lines, the rest of the row beneath.
    {
      const std::string path = Export(type, {"Who Changed", "What Changed"}, "g" + std::to_string(type) + "_two");
      // Two columns fewer than above, as the user and the event words now stand in the level
      // lines. That also shifts the file name from index 3 to index 2.
      const int columnCount = type == 0 ? 8 : 6;
      const auto columns = ColumnTexts(path, columnCount);
      const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
      const std::string table = TableText(path);
      for (const auto& e : events) {
        ExpectIn(text, "Who Changed : " + e.user, "level 1");
        // The grouping works on codes, but readers see words, so the expected level line is built
        // from the decoded code.
        ExpectIn(text, "What Changed : " + Words(e.code), "level 2");
        ExpectIn(columns[2], NameOf(e.path), "file");
        if (!e.security.empty())
          ExpectIn(table, "Audit Details: " + FormatSecurityChangeText(e.security, Words(e.code)), "details");
      }
    }
  }
  // A grouped report without rows: the header block alone, one page.
  const std::string empty = Export(32, {"Who Changed"}, "g32_empty");
  EXPECT_EQ(pdftest::PageCount(empty), 1);
}

}  // namespace
