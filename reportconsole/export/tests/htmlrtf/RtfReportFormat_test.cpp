/*
 * Checks the RTF export from input tables to finished file. WriteTestReport drives an
 * RtfReportFormat over hand-made tables, and ReadRtfDocument turns the bytes back into paragraphs
 * and rows of cells, which Texts and Edges reduce to plain vectors for comparison. Paragraphs
 * carry the header block, section titles and group headings, while rows carry column headings,
 * data and audit details. Much of what is pinned is where a backslash is shown as "/", which
 * depends on the layout, the report type and the column. The last test calls the format directly
 * to check errors and what Abandon may delete.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "reportconsole/export/RtfReportFormat.h"
#include "reportconsole/export/tests/htmlrtf/FormatTestSupport.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"

using namespace htmlrtf_test;

namespace {

const std::string kCyrillic = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";  // "Otchet"
const std::string kEmoji = "\xF0\x9F\x93\x81";                               // a folder sign
const std::string kBracePath = "\\\\filer\\share\\{x} (y)\\" + kCyrillic + ".doc";

// Keeps only the cell texts, so a row can be compared with a list of strings in one expectation.
std::vector<std::string> Texts(const std::vector<RtfCell>& row) {
  std::vector<std::string> out;
  for (const RtfCell& cell : row) out.push_back(cell.text);
  return out;
}

// Right edges are measured from the start of the row, so equal columns give a rising series such
// as 1200, 2400, 3600.
std::vector<int> Edges(const std::vector<RtfCell>& row) {
  std::vector<int> out;
  for (const RtfCell& cell : row) out.push_back(cell.rightEdge);
  return out;
}

std::vector<std::string> Headings(int type, bool grouped = false) {
  std::vector<std::string> out;
  if (grouped) {
    GetGroupedReportColumnHeadings(out, type);
  } else {
    GetReportColumnHeadings(out, type);
  }
  return out;
}

// The file stays in the folder as report.doc after the call, and a test may read its raw bytes
// there until the next call overwrites it.
RtfDocument WriteAndRead(const TempFolder& folder, int type, ExportLayout layout, const std::vector<TestTable>& tables) {
  RtfReportFormat format;
  const std::string path = folder.File("report.doc");
  std::string error;
  EXPECT_TRUE(WriteTestReport(format, path, MakeTestContext(type, layout), tables, error)) << error;
  return ReadRtfDocument(ReadBytes(path));
}

}  // namespace

// A small flat report, byte for byte: header block, heading row, two rows.
TEST(RtfReportFile, FlatRenameReportMatchesItsGoldenBytes) {
  TempFolder folder;
  const std::string path = folder.File("flat25.doc");
  RtfReportFormat format;
  std::string error;
  ASSERT_TRUE(WriteTestReport(format, path, MakeTestContext(25, ExportLayout::Flat),
                              {{"", {}, Headings(25),
                                {{"03/14/2012 10:05:09:000AM", "FILER1", "CORP\\o'brien", kBracePath, "", "FRE",
                                  "explorer.exe", "PC-7", "10.0.0.7", ""},
                                 {"03/14/2012  9:05:09:123PM", "FILER1", "CORP\\eve", "", "C:\\new " + kEmoji, "!RE",
                                  "cmd.exe", "PC-8", "10.0.0.8", ""}}}},
                              error))
      << error;
  const std::string golden = std::string(VARNEL_HTMLRTF_GOLDEN_DIR) + "/flat25.doc";
  // This replaces the expectation with the new output before the comparison below, so a run with
  // the variable set passes on any content.
  if (std::getenv("VARNEL_UPDATE_GOLDEN") != nullptr) std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(ReadBytes(path), ReadBytes(golden)) << "the bytes of " << path << " changed";
}

TEST(RtfReportFile, FlatRowsTakeTheirTypesColumns) {
  struct Case {
    int type;
    std::vector<std::string> row;
    std::vector<std::string> cells;
    // A nonzero value also tells the loop to check the border of cell 6, the status cell of types
    // 25 and 27.
    int statusLeftWidth;  // the second event cell's left side, 0 without one
  };
  const std::string time = "03/14/2012 10:05:09:000AM";
  const std::string shown = "03/14/2012 10:05:09 AM";
  // Backslashes turn into "/" in the user and path columns, so p\q shows as p/q. In type 25 an
  // empty path and an empty rename path both become "NULL", while type 7 leaves its empty path and
  // its event code alone. The "!" before a code gives "Denied" where the type has a status cell
  // and is dropped where it has none.
  const Case cases[] = {
      {24, {time, "FILER1", "CORP\\o'brien", "", "!FDE", "x.exe", "PC", "10.0.0.1", "sec"},
       {shown, "FILER1", "CORP/o'brien", "NULL", "Folder Delete", "x.exe", "PC"}, 0},
      {25, {time, "FILER1", "CORP\\o'brien", "", "", "FRE", "x.exe", "PC", "10.0.0.1"},
       {shown, "FILER1", "CORP/o'brien", "NULL", "NULL", "Folder Rename", "Allowed", "x.exe", "PC"}, 5},
      {27, {time, "FILER1", "u", "p\\q", "r\\s", "!SCZ", "x.exe", "PC", "10.0.0.1", "sec"},
       {shown, "FILER1", "u", "p/q", "r/s", "Folder Share Created (Shared)", "Denied", "x.exe", "PC"}, 2},
      {7, {time, "FILER1", "u", "", "RD", "x.exe", "PC", "10.0.0.1"},
       {shown, "FILER1", "u", "", "RD", "x.exe", "PC"}, 0},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const RtfDocument doc = WriteAndRead(folder, c.type, ExportLayout::Flat, {{"", {}, Headings(c.type), {c.row}}});
    ASSERT_EQ(doc.rows.size(), 2u) << c.type;
    EXPECT_EQ(Texts(doc.rows[0]), Headings(c.type)) << c.type;
    EXPECT_EQ(Texts(doc.rows[1]), c.cells) << c.type;
    std::vector<int> edges;
    // Flat columns are all 1200 twips wide, so the seven cells of type 24 end at 1200, 2400 and so
    // on up to 8400.
    for (size_t i = 1; i <= c.cells.size(); ++i) edges.push_back(1200 * static_cast<int>(i));
    EXPECT_EQ(Edges(doc.rows[1]), edges) << c.type;
    EXPECT_FALSE(doc.rows[0][0].inTable) << "heading cells are written \\plain";
    EXPECT_TRUE(doc.rows[1][0].inTable);
    if (c.statusLeftWidth != 0) {
      EXPECT_EQ(doc.rows[1][6].leftBorderWidth, c.statusLeftWidth) << c.type;
    }
  }
  // A type outside the row groups: the heading row alone.
  const RtfDocument none = WriteAndRead(folder, 33, ExportLayout::Flat, {{"", {}, {"A", "B"}, {{"x", "y"}}}});
  ASSERT_EQ(none.rows.size(), 1u);
  EXPECT_EQ(Texts(none.rows[0]), (std::vector<std::string>{"A", "B"}));
}

TEST(RtfReportFile, HeaderBlockLinesAndEscapedValues) {
  TempFolder folder;
  // A table without data rows is enough, because the header block comes before it.
  const RtfDocument doc = WriteAndRead(folder, 24, ExportLayout::Flat, {{"", {}, Headings(24), {}}});
  const ExportContext context = MakeTestContext(24, ExportLayout::Flat);
  // Each header line is followed by an empty paragraph, and the signature lines by more. The user
  // and directory filters show "/" for a backslash, but "Generated by" keeps the backslash as
  // typed. The comparison covers the whole list, so an extra or missing blank line fails it.
  const std::vector<std::string> expected = {
      "VarnelAuditor for File Server : www.example.com", "", "Creation Time: 12/18/2026  1:2:3", "",
      "Report Title: " + context.header.title, "",
      "Description: " + context.header.description, "",
      "Generated on: AUDITHOST", "",
      "Generated by: CORP\\o'brien", "",
      "Time Span: The last 24 hours", "",
      "File Server: All File Server(s)", "",
      "User: INCLUDE CORP/o'brien", "",
      "Directory: INCLUDE //filer/share/" + kCyrillic, "",
      "File Mask: *.doc", "",
      "Process: All Processes", "",
      "Event: All Events", "", "",
      "Reviewed by: _________________", "", "",
      "Reviewed date: __________________", "", "",
      "Signature: ____________________", "", "", "", ""};
  EXPECT_EQ(doc.paragraphs, expected);
  // Braces and backslashes of header values are escaped, nothing above 0x7E
  // is written raw.
  const std::string bytes = ReadBytes(folder.File("report.doc"));
  // Only braces and backslashes have a meaning in RTF, so the angle brackets and the ampersand
  // stay as they are.
  EXPECT_NE(bytes.find("\\ulnone Deleted <b>files</b> & \"\\{folders\\}\" ##HOST##"), std::string::npos);
  for (unsigned char c : bytes) EXPECT_LT(c, 0x80);
}

TEST(RtfReportFile, SectionsByDayServerAndUser) {
  TempFolder folder;
  // By user: the title and every value with "/" in place of "\".
  const RtfDocument byUser = WriteAndRead(
      folder, 6, ExportLayout::Sections,
      {{"CORP\\o'brien", {}, Headings(6), {{"03/14/2012 10:05:09:000AM", "FILER\\1", "", "!RD", "x.exe", "PC"}}},
       {"CORP\\eve", {}, Headings(6), {{"03/15/2012  1:00:00:000PM", "FILER1", "C:\\a{b}", "FRD", "y.exe", "PC"}}}});
  const std::vector<std::string> userParagraphs = {"", "CORP/o'brien", "", "", "CORP/eve", ""};
  // Makes sure that stepping six back from the end is valid. Each of the two sections adds an
  // empty paragraph, its title and another empty one.
  ASSERT_GE(byUser.paragraphs.size(), userParagraphs.size());
  EXPECT_EQ(std::vector<std::string>(byUser.paragraphs.end() - 6, byUser.paragraphs.end()), userParagraphs);
  ASSERT_EQ(byUser.rows.size(), 4u);
  EXPECT_EQ(Texts(byUser.rows[0]), Headings(6));
  // FILER\1 shows the "/" rule reaching the server column too. The time has no space before AM in
  // this layout, and !RD shows as "File Read" with no trace of the denial.
  EXPECT_EQ(Texts(byUser.rows[1]),
            (std::vector<std::string>{"03/14/2012 10:05:09AM", "FILER/1", "NULL", "File Read", "x.exe", "PC"}));
  EXPECT_EQ(Texts(byUser.rows[3]),
            (std::vector<std::string>{"03/15/2012  1:00:00PM", "FILER1", "C:/a{b}", "Folder Read", "y.exe", "PC"}));
  // Six columns of 1250 twips, so the last one ends at 7500.
  EXPECT_EQ(Edges(byUser.rows[1]), (std::vector<int>{1250, 2500, 3750, 5000, 6250, 7500}));

  // By day: the title as given, the user column with "/", the path as it is.
  const RtfDocument byDay = WriteAndRead(
      folder, 4, ExportLayout::Sections,
      {{"03/14/2012", {}, Headings(4), {{"CORP\\o'brien", "FILER1", "C:\\x", "RD", "x.exe", "PC"}}}});
  ASSERT_EQ(byDay.rows.size(), 2u);
  EXPECT_EQ(Texts(byDay.rows[1]),
            (std::vector<std::string>{"CORP/o'brien", "FILER1", "C:\\x", "File Read", "x.exe", "PC"}));

  // Modifications by day: every column with "/", no event column.
  const RtfDocument modify = WriteAndRead(
      folder, 21, ExportLayout::Sections, {{"03/14/2012", {}, Headings(21), {{"A\\b", "F\\1", "C:\\x", "p", "PC"}}}});
  ASSERT_EQ(modify.rows.size(), 2u);
  // The fourth field, "p", stands where other section reports have an event code, and it is passed
  // on as it is.
  EXPECT_EQ(Texts(modify.rows[1]), (std::vector<std::string>{"A/b", "F/1", "C:/x", "p", "PC"}));
}

TEST(RtfReportFile, GroupedLevelsDropTheirColumnsAndKeepAuditDetails) {
  TempFolder folder;
  const std::string info = "CORP\\o'brien|A|5|3";  // folder rights read differently from file rights
  const std::string words = "Folder Security Change (Permissions)";
  // Without this difference the details checks below would pass even if the event words never
  // reached the formatter.
  ASSERT_NE(FormatSecurityChangeText(info, words), FormatSecurityChangeText(info, ""));
  const std::vector<std::string> all = {"03/14/2012 10:05:09 AM", "FILER1", "CORP\\o'brien", "C:\\d\\{x}",
                                        "C:\\d", "", words, "Allowed", "x.exe", "PC", "10.0.0.1", info};
  const std::vector<std::string> plain = {"03/14/2012 11:00:00 AM", "FILER1", "CORP\\o'brien", "C:\\d\\f.txt",
                                          "C:\\d", "", "File Read", "Allowed", "x.exe", "PC", "10.0.0.1", ""};
  // Grouped by user and by the event: both columns leave the table, the
  // audit details still use the row's own event words.
  const RtfDocument doc = WriteAndRead(
      folder, 0, ExportLayout::Grouped,
      {{"", {{"Who Changed", "CORP\\o'brien"}, {"What Changed", "FDS"}}, Headings(0, true), {all, plain}}});
  // Two levels, each a heading followed by an empty paragraph, make up the last four.
  const std::vector<std::string> tail(doc.paragraphs.end() - 4, doc.paragraphs.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Who Changed : CORP/o'brien", "",
                                            "What Changed : Folder Security Change (Permissions)", ""}));
  ASSERT_EQ(doc.rows.size(), 4u);
  // Twelve stored fields become eight columns: the two grouped ones, the address and the security
  // info are left out.
  EXPECT_EQ(Texts(doc.rows[0]), (std::vector<std::string>{"When Changed", "File Server", "File Name", "Path",
                                                          "Rename Path", "Event Status", "Process Name", "Where"}));
  EXPECT_EQ(Edges(doc.rows[0]), (std::vector<int>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
  EXPECT_EQ(Texts(doc.rows[1]), (std::vector<std::string>{"03/14/2012 10:05:09 AM", "FILER1", "C:\\d\\{x}", "C:\\d",
                                                          "", "Allowed", "x.exe", "PC"}));
  // The details are one wide cell that ends at 11000, eleven columns of 1000 twips, while the
  // grouped table itself ends at 8000.
  ASSERT_EQ(doc.rows[2].size(), 1u);
  EXPECT_EQ(doc.rows[2][0].rightEdge, 11000);
  EXPECT_EQ(doc.rows[2][0].text, "Audit Details: " + FormatSecurityChangeText(info, words));
  // A row without a security change has no details row.
  EXPECT_EQ(Texts(doc.rows[3])[2], "C:\\d\\f.txt");

  // Permission reports: every row has details, the IP column never shows.
  const RtfDocument permissions = WriteAndRead(
      folder, 28, ExportLayout::Grouped,
      {{"", {}, Headings(28, true),
        {{"03/14/2012 10:05:09 AM", "FILER1", "u", "C:\\f", "C:\\", words, "x.exe", "PC", "10.0.0.1", info}}}});
  // Heading, data and details. With no grouping levels the event words keep their column, so eight
  // of the ten fields are shown.
  ASSERT_EQ(permissions.rows.size(), 3u);
  EXPECT_EQ(Texts(permissions.rows[1]),
            (std::vector<std::string>{"03/14/2012 10:05:09 AM", "FILER1", "u", "C:\\f", "C:\\", words, "x.exe", "PC"}));
  EXPECT_EQ(Texts(permissions.rows[2]),
            (std::vector<std::string>{"Audit Details: " + FormatSecurityChangeText(info, words)}));
}

TEST(RtfReportFile, FailuresLeaveNoFileAndNameTheError) {
  TempFolder folder;
  {
    RtfReportFormat format;
    const std::string path = folder.File("missing/report.doc");
    EXPECT_FALSE(format.Open(path, MakeTestContext(24, ExportLayout::Flat)));
    EXPECT_EQ(format.Error(), "Unable to save this file.");
    // Calling Abandon after a failed Open is allowed and must not create the file.
    format.Abandon();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  {
    // An existing file the export cannot open stays as it was.
    const std::string path = folder.File("readonly.doc");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes.
    std::ofstream(path) << "keep";
    ::chmod(path.c_str(), 0444);
    // Root can write to the file whatever its mode, so Open would succeed there and the check is
    // left out.
    if (::access(path.c_str(), W_OK) != 0) {
      RtfReportFormat format;
      EXPECT_FALSE(format.Open(path, MakeTestContext(24, ExportLayout::Flat)));
      format.Abandon();
      EXPECT_EQ(ReadBytes(path), "keep");
    }
  }
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  RtfReportFormat full;
  const bool opened = full.Open("/dev/full", MakeTestContext(24, ExportLayout::Flat));
  bool written = opened && full.BeginTable("", {}, Headings(24));
  for (int i = 0; written && i < 20; ++i) {
    // Twenty blocks of 200 rows are far more than a stream usually buffers. An error can still
    // surface as late as Close, which is why the chain below includes it.
    written = full.WriteRows(MakeBlock(std::vector<std::vector<std::string>>(
        200, {"03/14/2012 10:05:09:000AM", "FILER1", "u", "C:\\x", "DE", "x.exe", "PC"})));
  }
  written = written && full.EndTable() && full.Close();
  EXPECT_FALSE(written);
  EXPECT_NE(full.Error().find("No space left on device"), std::string::npos) << full.Error();
  // Only a regular file the export made is ever deleted.
  full.Abandon();
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}
