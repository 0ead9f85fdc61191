// Text report files: the 25-character cells, the golden bytes of a small
// flat report, the section and grouped layouts, truncation and failures.
#include "reportconsole/export/TextReportFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include <algorithm>

#include "reportconsole/export/tests/textcsv/FormatDriver.h"
#include "reportconsole/shell/ConsoleUtilities.h"

namespace {

// Counts bytes, and 25 - s.size() is unsigned, so it takes ASCII text of at most 25 characters.
std::string Pad(const std::string& s) { return s + std::string(25 - s.size(), ' '); }

// The build has to define TEXTCSV_GOLDEN_DIR as a string literal.
std::string GoldenPath(const std::string& name) { return std::string(TEXTCSV_GOLDEN_DIR) + "/" + name; }

// Compares with the golden file; VARNEL_UPDATE_GOLDEN=1 rewrites it.
void ExpectGolden(const std::string& name, const std::string& bytes) {
  // Any value turns rewriting on, even "0", because only the variable's presence is tested. The
  // file is read back right after, so such a run compares the output with itself and proves
  // nothing about the format.
  if (std::getenv("VARNEL_UPDATE_GOLDEN")) WriteAll(GoldenPath(name), bytes);
  const std::string golden = ReadAll(GoldenPath(name));
  ASSERT_FALSE(golden.empty()) << "missing golden file " << name;
  // Comparing inside EXPECT_TRUE keeps the raw UTF-16 bytes out of the failure message.
  EXPECT_TRUE(bytes == golden) << name << " differs from its golden file";
}

// The columns of report 25 in the order of its cells. The status column follows the event words
// here, while the other reports in these tests have no such column.
const std::vector<std::string> kRenameHeadings = {"When Changed", "File Server",  "Who Changed",
                                                  "File Name",    "Rename Path",  "What Changed",
                                                  "Event Status", "Process Name", "Where"};

}  // namespace

// Counts the bytes that aren't UTF-8 continuation bytes (10xxxxxx), so a two-byte Cyrillic letter
// and a four-byte emoji count as one each. The text is expected to be valid UTF-8.
size_t CodePoints(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// The column decides how a long value is cut. In column 1 the start is kept and ".." added (23 +
// 2); in columns 2, 3 and 4 the start and the end are kept around "...", with the place of the cut
// depending on the backslashes, for example 12 + 3 + 10.
TEST(FitTextCell, TableOfCases) {
  // One character in four UTF-8 bytes, or two UTF-16 units; a cut that counted units or bytes
  // would come out at the wrong length or split it.
  const std::string grin = "\xF0\x9F\x98\x80";
  struct Case {
    std::string value;
    int column;
    std::string expected;
  } cases[] = {
      {"", 0, Pad("")},
      {"short", 1, Pad("short")},
      {std::string(25, 'x'), 3, std::string(25, 'x')},
      // A 30-character user name: 23 characters and "..".
      {"abcdefghijklmnopqrstuvwxyz1234", 1, "abcdefghijklmnopqrstuvw.."},
      // 30 characters, first "\" at 2, last at 20: 12, "...", the last 10.
      {"ab\\cdefghijklmnopqrs\\uvwxyz123", 3, "ab\\cdefghijk...\\uvwxyz123"},
      // 40 characters, first "\" at 2, last at 5: 4, "...", the last 18.
      {"ab\\de\\ghijklmnopqrstuvwxyz0123456789ABCD", 3, "ab\\d...wxyz0123456789ABCD"},
      // No "\": the first character, "...", the last 21.
      {"abcdefghijklmnopqrstuvwxyz1234", 2, "a...jklmnopqrstuvwxyz1234"},
      // Only a leading "\": 2, "...", the last 20.
      {"\\abcdefghijklmnopqrstuvwxyz", 4, "\\a...ghijklmnopqrstuvwxyz"},
      // Corner cases clamped to 25: a first "\" at 23 ...
      {"abcdefghijklmnopqrstuvw\\xyz", 4, "abcdefghijklmnopqrstuv..."},
      // ... and a tail of 23 after a first "\" at 0.
      {"\\ab\\abcdefghijklmnopqrstuv", 3, "...abcdefghijklmnopqrstuv"},
      // Characters count once each, whatever their UTF-16 length.
      {"\xD0\x96", 1, "\xD0\x96" + std::string(24, ' ')},
      {std::string(22, 'a') + grin + "bcd", 1, std::string(22, 'a') + grin + ".."},
      {"\\" + std::string(24, 'a') + grin, 3, "\\a..." + std::string(19, 'a') + grin},
  };
  for (const Case& c : cases) {
    const std::string fitted = FitTextCell(c.value, c.column);
    EXPECT_EQ(fitted, c.expected) << c.value;
    // Checks the length apart from the table, so a wrongly counted expected text is noticed too.
    EXPECT_EQ(CodePoints(fitted), 25u) << c.value;
  }
  // Every length around the corners gives 25 characters.
  for (int n = 20; n < 60; ++n) {
    // Lengths 20 to 25 need padding at most, longer ones need cutting. The first backslash moves
    // through the value and the second sits halfway between it and the end: for n = 30 and first =
    // 3 they are at 3 and 16. With one character left, both fall on the same place.
    for (int first = 0; first < n; first += 3) {
      std::string value(static_cast<size_t>(n), 'x');
      value[static_cast<size_t>(first)] = '\\';
      value[static_cast<size_t>(first + (n - first) / 2)] = '\\';
      // ASSERT stops at the first bad length; the loops would otherwise repeat one mistake many
      // times.
      for (int column = 0; column < 6; ++column) ASSERT_EQ(CodePoints(FitTextCell(value, column)), 25u) << value;
    }
  }
}

TEST(FitTextCell, HeadingsAndTimes) {
  EXPECT_EQ(FitTextHeading(std::string(25, 'h')), std::string(25, 'h'));
  // A long heading keeps 22 characters, then ".." and a blank, while a value in column 1 keeps 23
  // and ends in the dots.
  EXPECT_EQ(FitTextHeading(std::string(26, 'h')), std::string(22, 'h') + ".. ");
  EXPECT_EQ(FitTextHeading("Where"), Pad("Where"));
  // Zero milliseconds become a blank and the hour's padding goes. With other milliseconds, as on
  // the next line, the text is left alone and fills the 25 characters exactly.
  EXPECT_EQ(RewriteTextTime("12/31/2024  9:05:11:000PM"), "12/31/2024 9:05:11 PM");
  EXPECT_EQ(RewriteTextTime("01/05/2009 10:30:15:120AM"), "01/05/2009 10:30:15:120AM");
}

TEST(TextReportFile, FlatRenameReportMatchesItsGoldenBytes) {
  TempFolder dir;
  const std::string path = dir / "rename.txt";
  auto format = MakeTextFormat();
  // One table without title or grouping levels. DriveFormat's default block of two rows passes
  // both rows in a single WriteRows call.
  ASSERT_TRUE(DriveFormat(*format, path, SampleContext(25, ExportLayout::Flat), kRenameHeadings,
                          {{"", {}, RenameRows()}}))
      << format->Error();
  const std::string bytes = ReadAll(path);
  // UTF-16LE from the first byte: no byte-order mark.
  ASSERT_GE(bytes.size(), 4u);
  // The explicit length is needed because the literal holds zero bytes and would otherwise end
  // after "V". The order "V", 0 shows that the low byte comes first.
  EXPECT_EQ(bytes.substr(0, 4), std::string("V\0a\0", 4));
  ExpectGolden("flat-rename.txt", bytes);

  const std::vector<std::string> lines = SplitText(ReadUtf16File(path), "\r\n");
  auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("01/05/2009", 0) == 0; });
  ASSERT_NE(row, lines.end());
  // The path has 32 characters and is cut to 11 + 3 + 11, so it needs no padding. The empty rename
  // path becomes NULL, and the code "RE" fills two cells, the words and the status.
  EXPECT_EQ(*row, Pad("01/05/2009 10:30:15 AM") + " " + Pad("FILER1") + " " + Pad("CORP\\o'brien") + " " +
                      "\\\\FILER1\\vo...\\report.doc" + " " + Pad("NULL") + " " + Pad("File Rename") + " " +
                      Pad("Allowed") + " " + Pad("explorer.exe") + " " + Pad("WS01") + " ");
}

TEST(TextReportFile, EmptyFlatReportAndASecondExportReplaceTheFile) {
  TempFolder dir;
  const std::string path = dir / "deleted.txt";
  const std::vector<std::string> headings = {"When Changed", "File Server", "Who Changed", "File Name",
                                             "What Changed", "Process Name", "Where"};
  std::string first;
  // Both runs write the same content, with a fixed creation time from SampleContext, so equal
  // bytes mean that the second run started the file afresh. Appending would double it.
  for (int run = 0; run < 2; ++run) {
    auto format = MakeTextFormat();
    ASSERT_TRUE(DriveFormat(*format, path, SampleContext(24, ExportLayout::Flat), headings, {{"", {}, {}}}));
    if (run == 0) first = ReadAll(path);
  }
  EXPECT_EQ(ReadAll(path), first) << "the second export replaced the first, not appended to it";
  const std::string text = ReadUtf16File(path);
  std::string columnLine;
  // Each column takes 26 characters: the padded heading and one blank.
  for (const std::string& h : headings) columnLine += Pad(h) + " ";
  EXPECT_TRUE(text.ends_with("Signature: ____________________" + std::string(30 * 2, ' ').replace(0, 60, "") +
                             [] {
                               std::string s;
                               // Thirty line breaks separate the signature line from the column
                               // names.
                               for (int i = 0; i < 30; ++i) s += "\r\n";
                               return s;
                             }() +
                             columnLine + "\r\n\r\n\r\n\r\n"));
  // The product line ends in "\r\n" followed by a lone "\n". Splitting at "\r\n" therefore leaves
  // that "\n" at the start of the creation line.
  EXPECT_TRUE(text.starts_with("VarnelAuditor for File Server : www.example.test\r\n\nCreation Time: 1/2/2025  3:04:05"
                               "\r\n\r\n\r\nReport Title: Deleted files\r\n\r\nDescription: Weekly\r\n\r\n\r\n\r\n\r\n\r\n"
                               "Generated on: HOST1\r\n\r\n"));
}

TEST(TextReportFile, SectionsKeepTheColumnLayout) {
  TempFolder dir;
  const std::vector<std::string> byDate = {"Who Changed", "File Server", "File Name", "What Changed", "Process Name",
                                           "Where"};
  const std::vector<std::string> byServer = {"When Changed", "Who Changed", "File Name", "What Changed",
                                             "Process Name", "Where"};
  struct Case {
    int type;
    std::vector<std::string> headings;
    // Values as the report query gives them, with event codes and raw times. The last one, the
    // address, has no column and must not show up in the cells.
    std::vector<std::string> row;
    // The cells expected in the file: NULL for the empty path, words for the code, and for report
    // 5 the time without its zero milliseconds.
    std::vector<std::string> cells;
  } cases[] = {
      {4, byDate, {"CORP\\o'brien", "FILER1", "", "RD", "explorer.exe", "WS01", "10.0.0.1"},
       {"CORP\\o'brien", "FILER1", "NULL", "File Read", "explorer.exe", "WS01"}},
      // By server: the time in display form, the event as words.
      {5, byServer, {"01/05/2009 10:30:15:000AM", "CORP\\o'brien", "\\vol\\a.doc", "!RD", "explorer.exe", "WS01", "x"},
       {"01/05/2009 10:30:15AM", "CORP\\o'brien", "\\vol\\a.doc", "File Read", "explorer.exe", "WS01"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir / ("s" + std::to_string(c.type) + ".txt");
    auto format = MakeTextFormat();
    // The second section is there to show where the first one ends; only the first section's row
    // is compared.
    ASSERT_TRUE(DriveFormat(*format, path, SampleContext(c.type, ExportLayout::Sections), c.headings,
                            {{"First", {}, {c.row}}, {"Second", {}, {c.row, c.row}}}));
    const std::string text = ReadUtf16File(path);
    const size_t first = text.find("First\r\n\r\n");
    ASSERT_NE(first, std::string::npos);
    std::vector<std::string> lines = SplitText(text.substr(first), "\r\n");
    // Title, blank, column names, blank, row, blank, blank, next title.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[7], "Second") << c.type;
    // The event words are followed by two blanks.
    EXPECT_EQ(ParseTextCells(lines[4], {3}), c.cells) << c.type;
  }
}

TEST(TextReportFile, GroupedTablesLeaveGroupingColumnsOutAndShowAuditDetails) {
  TempFolder dir;
  const std::string path = dir / "grouped.txt";
  const std::vector<std::string> headings = {"When Changed", "File Server", "Who Changed", "File Name",
                                             "Path",         "What Changed", "Process Name", "Where"};
  // The tenth value is the security text from which the audit details are made; the address before
  // it isn't shown.
  const std::vector<std::string> row = {"01/05/2009 10:30:15 AM", "FILER1", "CORP\\o'brien", "docs", "\\vol0",
                                        "Folder Security Change (Permissions)", "explorer.exe", "WS01", "10.0.0.1",
                                        "\\CORP\\bob|11|1|3"};
  auto format = MakeTextFormat();
  // The level "who changed" differs in case from its heading, yet has to remove that column. Its
  // "FDS" neighbour is an event code that the group line shows as words.
  ASSERT_TRUE(DriveFormat(*format, path, SampleContext(28, ExportLayout::Grouped), headings,
                          {{"", {{"What Changed", "FDS"}, {"who changed", "CORP\\o'brien"}}, {row}}}));
  const std::string text = ReadUtf16File(path);
  const size_t at = text.find("What Changed : ");
  ASSERT_NE(at, std::string::npos);
  const std::vector<std::string> lines = SplitText(text.substr(at), "\r\n");
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "What Changed : Folder Security Change (Permissions)");
  EXPECT_EQ(lines[2], "who changed : CORP\\o'brien");
  // Both grouped columns are gone, and Audit Details, which isn't among the headings passed in, is
  // added at the end.
  EXPECT_EQ(lines[4], Pad("When Changed") + " " + Pad("File Server") + " " + Pad("File Name") + " " + Pad("Path") +
                          " " + Pad("Process Name") + " " + Pad("Where") + " " + Pad("Audit Details") + " ");
  // Folder rights, read with the row's own event words although they are
  // grouped away.
  EXPECT_EQ(lines[6], "01/05/2009 10:30:15 AM FILER1 docs \\vol0 explorer.exe WS01 "
                      "CORP\\bob  Allow(Added)  List Directory  This folder, subfolders and files ");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
}

TEST(TextReportFile, FailuresGiveTheirTexts) {
  TempFolder dir;
  {
    // The folder doesn't exist, so Open itself fails. The expected text has two blanks after
    // "save".
    auto format = MakeTextFormat();
    EXPECT_FALSE(format->Open(dir / "missing/r.txt", SampleContext(24, ExportLayout::Flat)));
    EXPECT_EQ(format->Error(), "Unable to save  this file.");
  }
  {
    // A full disk: the failure shows at the latest on Close, with the
    // system's text; abandoning never deletes what the path named.
    auto format = MakeTextFormat();
    // At nine cells of 26 characters and two bytes each, the rows come to about 1.4 MB, passed on
    // in six blocks of 500.
    std::vector<std::vector<std::string>> rows(3000, RenameRows()[0]);
    // On Linux, /dev/full can be opened but refuses each write with ENOSPC. DriveFormat stops at
    // the first call that fails, whichever it is, and Error() is read after that.
    EXPECT_FALSE(DriveFormat(*format, "/dev/full", SampleContext(25, ExportLayout::Flat), kRenameHeadings,
                             {{"", {}, rows}}, 500));
    EXPECT_EQ(format->Error(), FormatSystemError(ENOSPC));
    format->Abandon();
    // Had Abandon removed the path it was given, the device entry would be gone.
    EXPECT_EQ(::access("/dev/full", F_OK), 0);
  }
}
