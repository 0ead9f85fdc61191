/*
 * Checks the HTML export from input tables to finished file. Hand-made tables go through
 * WriteTestReport into a temporary file, which is then judged by its raw bytes, by the headings
 * and rows that ReadHtmlDocument finds, or by the parsers behind XmllintHtml and HtmlDom. The
 * report type number and the ExportLayout select the conversion rules, so the expected cells pin
 * how event codes, times and empty paths turn into displayed text. The last test calls Open,
 * BeginTable, WriteRows, EndTable, Close and Abandon itself to see where an error surfaces.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "reportconsole/export/HtmlReportFormat.h"
#include "reportconsole/export/tests/htmlrtf/FormatTestSupport.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"

using namespace htmlrtf_test;

namespace {

// UTF-8 given as byte escapes, so the text does not depend on the encoding the compiler assumes
// for the source. These are two-byte sequences, while kEmoji is a single four-byte one, a
// character beyond U+FFFF.
const std::string kCyrillic = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";
const std::string kEmoji = "\xF0\x9F\x93\x81";
// Has backslashes, braces, parentheses and non-ASCII letters in one value. It must stay below
// kCyrillic, because objects in one source file are initialised in the order of their definitions.
const std::string kBracePath = "\\\\filer\\share\\{x} (y)\\" + kCyrillic + ".doc";

std::vector<std::string> Headings(int type, bool grouped = false) {
  std::vector<std::string> out;
  if (grouped) {
    GetGroupedReportColumnHeadings(out, type);
  } else {
    GetReportColumnHeadings(out, type);
  }
  return out;
}

// Writes report.html anew on each call, so one folder can serve several reports in turn. The write
// is checked with EXPECT_TRUE because the ASSERT macros return without a value and do not compile
// in a function that returns one. After a failed write the reading therefore still runs, and the
// caller's row count checks stop the test.
HtmlDocument WriteAndRead(const TempFolder& folder, int type, ExportLayout layout,
                          const std::vector<TestTable>& tables) {
  HtmlReportFormat format;
  const std::string path = folder.File("report.html");
  std::string error;
  EXPECT_TRUE(WriteTestReport(format, path, MakeTestContext(type, layout), tables, error)) << error;
  return ReadHtmlDocument(ReadBytes(path));
}

// The exact last bytes expected of a report, with the CR CR LF at the very end.
const std::string kClosing = "<p align=\"center\">&nbsp;</p><p align=\"center\">&nbsp;</p></body></html>\r\r\n";

}  // namespace

TEST(HtmlReportFile, FlatRenameReportMatchesItsGoldenBytes) {
  TempFolder folder;
  const std::string path = folder.File("flat25.html");
  HtmlReportFormat format;
  std::string error;
  ASSERT_TRUE(WriteTestReport(format, path, MakeTestContext(25, ExportLayout::Flat),
                              {{"", {}, Headings(25),
                                {{"03/14/2012 10:05:09:000AM", "FILER1", "CORP\\o'brien", kBracePath, "", "FRE",
                                  "explorer.exe", "PC-7", "10.0.0.7", ""},
                                 {"03/14/2012  9:05:09:123PM", "FILER1", "<b>eve</b>", "", "C:\\new " + kEmoji, "!RE",
                                  "cmd.exe", "PC-8", "10.0.0.8", ""}}}},
                              error))
      << error;
  const std::string golden = std::string(VARNEL_HTMLRTF_GOLDEN_DIR) + "/flat25.html";
  // With this variable set, the new output replaces the golden file before the comparison, which
  // then compares a file with its own copy. Such a run updates the expectation and cannot detect a
  // change.
  if (std::getenv("VARNEL_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(ReadBytes(path), ReadBytes(golden)) << "the bytes of " << path << " changed";
}

// Each case gives a stored row and the cells expected from it. A row may hold more fields than the
// table shows: type 24 takes nine and shows seven, leaving out the address and the last field.
TEST(HtmlReportFile, FlatRowsTakeTheirTypesColumns) {
  struct Case {
    int type;
    std::vector<std::string> row;
    std::vector<std::string> cells;
  };
  // Milliseconds of zero give way to a space, so 10:05:09:000AM shows as 10:05:09 AM. The type 27
  // case has 120 milliseconds, and its time stays as stored.
  const std::string time = "03/14/2012 10:05:09:000AM";
  const std::string shown = "03/14/2012 10:05:09 AM";
  // Event codes become words, and a leading "!" marks a denied event. Types 25 and 27 show that in
  // a status cell, so FRE gives "Allowed" and !SCZ gives "Denied". Type 24 has no such cell, so
  // !FDE shows just "Folder Delete". Type 7 leaves both the code RD and the empty path as they
  // are.
  const Case cases[] = {
      {24, {time, "FILER1", "CORP\\o'brien", "", "!FDE", "x.exe", "PC", "10.0.0.1", "sec"},
       {shown, "FILER1", "CORP\\o'brien", "NULL", "Folder Delete", "x.exe", "PC"}},
      // Only the rename path is written "NULL" when empty.
      {25, {time, "FILER1", "u", "", "", "FRE", "x.exe", "PC", "10.0.0.1"},
       {shown, "FILER1", "u", "", "NULL", "Folder Rename", "Allowed", "x.exe", "PC"}},
      {27, {"03/14/2012 10:05:09:120AM", "FILER1", "u", "", "r", "!SCZ", "x.exe", "PC", "10.0.0.1", "sec"},
       {"03/14/2012 10:05:09:120AM", "FILER1", "u", "NULL", "r", "Folder Share Created (Shared)", "Denied", "x.exe",
        "PC"}},
      {7, {time, "FILER1", "u", "", "RD", "x.exe", "PC", "10.0.0.1"}, {shown, "FILER1", "u", "", "RD", "x.exe", "PC"}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const HtmlDocument doc = WriteAndRead(folder, c.type, ExportLayout::Flat, {{"", {}, Headings(c.type), {c.row}}});
    // One heading row and one data row. ASSERT is needed here because the next lines index both.
    ASSERT_EQ(doc.rows.size(), 2u) << c.type;
    EXPECT_TRUE(doc.rows[0].heading);
    EXPECT_EQ(doc.rows[0].cells, Headings(c.type)) << c.type;
    EXPECT_EQ(doc.rows[1].cells, c.cells) << c.type;
  }
  // Type 33 has no row layout here: its heading is written and the data row is dropped without
  // failing the export.
  const HtmlDocument none = WriteAndRead(folder, 33, ExportLayout::Flat, {{"", {}, {"A"}, {{"x"}}}});
  ASSERT_EQ(none.rows.size(), 1u);
  EXPECT_TRUE(none.rows[0].heading);
}

TEST(HtmlReportFile, SectionsHaveAHeadingAndTheirCellsConverted) {
  TempFolder folder;
  // Two sections give two tables and so four rows, with the data in rows 1 and 3. Unlike the flat
  // layout, the time loses its zero milliseconds without gaining a space, giving 10:05:09AM. The
  // markup in the second title must come back as text.
  const HtmlDocument byUser = WriteAndRead(
      folder, 6, ExportLayout::Sections,
      {{"CORP\\o'brien", {}, Headings(6), {{"03/14/2012 10:05:09:000AM", "FILER1", "", "!RD", "x.exe", "PC"}}},
       {"<i>eve</i>", {}, Headings(6), {{"03/15/2012 11:00:00:000PM", "FILER2", "C:\\a", "FRD", "y.exe", "PC"}}}});
  EXPECT_EQ(byUser.headings, (std::vector<std::string>{"CORP\\o'brien", "<i>eve</i>"}));
  ASSERT_EQ(byUser.rows.size(), 4u);
  EXPECT_EQ(byUser.rows[1].cells,
            (std::vector<std::string>{"03/14/2012 10:05:09AM", "FILER1", "NULL", "File Read", "x.exe", "PC"}));
  EXPECT_EQ(byUser.rows[3].cells,
            (std::vector<std::string>{"03/15/2012 11:00:00PM", "FILER2", "C:\\a", "Folder Read", "y.exe", "PC"}));

  // Type 21 has no event column, and its empty third field stays empty where type 6 writes "NULL".
  const HtmlDocument modify = WriteAndRead(folder, 21, ExportLayout::Sections,
                                           {{"03/14/2012", {}, Headings(21), {{"u", "F", "", "p", "PC"}}}});
  ASSERT_EQ(modify.rows.size(), 2u);
  EXPECT_EQ(modify.rows[1].cells, (std::vector<std::string>{"u", "F", "", "p", "PC"}));
}

TEST(HtmlReportFile, GroupedLevelsAndAuditDetailRows) {
  TempFolder folder;
  const std::string info = "CORP\\o'brien|A|5|3";
  const std::string words = "Folder Security Change (Permissions)";
  // Guards the expectations below. If the event words made no difference to the text, the test
  // could not tell whether the format passed them on.
  ASSERT_NE(FormatSecurityChangeText(info, words), FormatSecurityChangeText(info, ""));
  const std::vector<std::string> change = {"03/14/2012 10:05:09 AM", "FILER1", "CORP\\o'brien", "C:\\d\\{x}",
                                           "C:\\d", "", words, "Allowed", "x.exe", "PC", "10.0.0.1", info};
  const std::vector<std::string> read = {"03/14/2012 11:00:00 AM", "FILER1", "CORP\\o'brien", "C:\\f.txt",
                                         "C:\\", "", "File Read", "Denied", "x.exe", "PC", "10.0.0.1", ""};
  // Both levels take their column out of the table. Of the twelve fields, user and status move
  // into the headings, and address and security info get no column, which leaves eight cells. The
  // status level's value "0" is shown as "Denied".
  const HtmlDocument doc = WriteAndRead(
      folder, 0, ExportLayout::Grouped,
      {{"", {{"Who Changed", "CORP\\o'brien"}, {"Event Status", "0"}}, Headings(0, true), {change, read}}});
  EXPECT_EQ(doc.headings, (std::vector<std::string>{"Who Changed : CORP\\o'brien", "Event Status : Denied"}));
  ASSERT_EQ(doc.rows.size(), 4u);
  EXPECT_EQ(doc.rows[0].cells, (std::vector<std::string>{"When Changed", "File Server", "File Name", "Path",
                                                         "Rename Path", "What Changed", "Process Name", "Where"}));
  EXPECT_EQ(doc.rows[1].cells, (std::vector<std::string>{"03/14/2012 10:05:09 AM", "FILER1", "C:\\d\\{x}", "C:\\d",
                                                         "", words, "x.exe", "PC"}));
  // The details span eleven columns, although only eight remain after the grouping.
  EXPECT_EQ(doc.rows[2].colspan, 11);
  EXPECT_EQ(doc.rows[2].cells,
            (std::vector<std::string>{"Audit Details:  " + FormatSecurityChangeText(info, words)}));
  EXPECT_EQ(doc.rows[3].colspan, 0);  // no security change, no details

  // Grouped by the event words: the details still read the row's own words.
  const HtmlDocument permissions = WriteAndRead(
      folder, 28, ExportLayout::Grouped,
      {{"", {{"What Changed", "FDS"}}, Headings(28, true),
        {{"03/14/2012 10:05:09 AM", "FILER1", "u", "C:\\f", "C:\\", words, "x.exe", "PC", "10.0.0.1", info}}}});
  EXPECT_EQ(permissions.headings, (std::vector<std::string>{"What Changed : " + words}));
  ASSERT_EQ(permissions.rows.size(), 3u);
  EXPECT_EQ(permissions.rows[1].cells,
            (std::vector<std::string>{"03/14/2012 10:05:09 AM", "FILER1", "u", "C:\\f", "C:\\", "x.exe", "PC"}));
  // Nine here, again more than the seven cells left in the row.
  EXPECT_EQ(permissions.rows[2].colspan, 9);
  EXPECT_EQ(permissions.rows[2].cells,
            (std::vector<std::string>{"Audit Details:  " + FormatSecurityChangeText(info, words)}));
}

// The closing fragment follows the last table, so parsers keep every table
// in the body, and header texts show as typed instead of acting as markup.
TEST(HtmlReportFile, ReadersKeepEveryTableInTheBodyAndShowTextsAsTyped) {
  TempFolder folder;
  const std::string path = folder.File("grouped.html");
  HtmlReportFormat format;
  std::string error;
  const std::vector<std::string> row = {"03/14/2012 10:05:09 AM", "FILER1", "CORP\\o'brien", kBracePath, "C:\\d",
                                        "", "File Read", "Allowed", "x.exe", "PC", "10.0.0.1", ""};
  ASSERT_TRUE(WriteTestReport(format, path, MakeTestContext(0, ExportLayout::Grouped),
                              {{"", {{"Who Changed", "<script>alert(1)</script>"}}, Headings(0, true), {row}},
                               {"", {{"Who Changed", "CORP\\o'brien"}}, Headings(0, true), {row}}},
                              error))
      << error;
  const std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), kClosing.size());
  EXPECT_EQ(bytes.substr(bytes.size() - kClosing.size()), kClosing);
  // The first "</html>" in the file has to be the one in the closing fragment, so the closing was
  // not also written after the first of the two tables.
  EXPECT_EQ(bytes.find("</html>"), bytes.size() - kClosing.size() + kClosing.find("</html>"));
  // Pure ASCII output means the Cyrillic letters are written as character references, and the file
  // reads the same whatever charset a reader assumes.
  for (unsigned char c : bytes) EXPECT_LT(c, 0x80);

  std::string reason;
  std::string tree;
  std::string complaints;
  // The byte checks above have run by now, so a machine without xmllint still tests those.
  if (!XmllintHtml(path, tree, complaints, reason)) GTEST_SKIP() << reason;
  const size_t bodyEnd = tree.find("</body>");
  ASSERT_NE(bodyEnd, std::string::npos) << tree;
  // Without any table rfind returns npos, the largest size_t, so the comparison fails then too.
  EXPECT_EQ(tree.rfind("</table>") < bodyEnd, true) << tree;
  size_t tables = 0;
  for (size_t at = tree.find("<table"); at != std::string::npos; at = tree.find("<table", at + 1)) ++tables;
  EXPECT_EQ(tables, 2u);
  EXPECT_EQ(tree.find("<script>"), std::string::npos) << tree;
  EXPECT_NE(tree.find(kBracePath), std::string::npos) << tree;
  EXPECT_NE(tree.find(kCyrillic), std::string::npos) << tree;

  std::string dom;
  if (!HtmlDom(path, dom, reason)) GTEST_SKIP() << reason;
  const size_t domBodyEnd = dom.find("</body>");
  ASSERT_NE(domBodyEnd, std::string::npos) << dom;
  EXPECT_LT(dom.rfind("</table>"), domBodyEnd);
  EXPECT_EQ(dom.find("<script>"), std::string::npos);
  // Chromium escapes text again when it serialises the DOM, so a single level of &lt; proves the
  // page holds the typed characters. Escaping twice on export would show up as &amp;lt; here.
  EXPECT_NE(dom.find("Who Changed : &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << dom;
  EXPECT_NE(dom.find("Report Title: Deleted &lt;b&gt;files&lt;/b&gt; &amp; \"{folders}\" ##HOST##"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find(kBracePath), std::string::npos);
}

TEST(HtmlReportFile, FailuresLeaveNoFileAndNameTheError) {
  TempFolder folder;
  {
    HtmlReportFormat format;
    const std::string path = folder.File("missing/report.html");
    EXPECT_FALSE(format.Open(path, MakeTestContext(24, ExportLayout::Flat)));
    EXPECT_EQ(format.Error(), "Unable to open file");
    // Abandon is called even though Open failed, and must leave nothing behind.
    format.Abandon();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  HtmlReportFormat full;
  // Every write to /dev/full fails with ENOSPC. Buffering can delay the failure, so up to 4000
  // rows are sent and EndTable and Close count as part of the attempt. The && chain stops at the
  // first call that reports it.
  bool written = full.Open("/dev/full", MakeTestContext(24, ExportLayout::Flat)) &&
                 full.BeginTable("", {}, Headings(24));
  for (int i = 0; written && i < 20; ++i) {
    written = full.WriteRows(MakeBlock(std::vector<std::vector<std::string>>(
        200, {"03/14/2012 10:05:09:000AM", "FILER1", "u", "C:\\x", "DE", "x.exe", "PC"})));
  }
  written = written && full.EndTable() && full.Close();
  EXPECT_FALSE(written);
  EXPECT_NE(full.Error().find("No space left on device"), std::string::npos) << full.Error();
  // Abandon must not delete the device node, which a run as root would be able to do.
  full.Abandon();
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}
