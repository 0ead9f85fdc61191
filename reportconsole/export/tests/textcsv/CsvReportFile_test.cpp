// The CSV writer and CSV report files: the one cell rule, the file name
// rule, golden bytes of a small flat report, sections, grouped tables and
// failures.
#include "reportconsole/export/CsvReportFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "reportconsole/export/MakeCsvFile.h"
#include "reportconsole/export/tests/textcsv/FormatDriver.h"
#include "reportconsole/shell/ConsoleUtilities.h"

namespace {

std::string GoldenPath(const std::string& name) { return std::string(TEXTCSV_GOLDEN_DIR) + "/" + name; }

// Setting VARNEL_UPDATE_GOLDEN to any value writes the new bytes first, so the comparison then
// passes; check the changed golden file by hand. The ASSERT leaves only this helper, and the
// calling test goes on.
void ExpectGolden(const std::string& name, const std::string& bytes) {
  if (std::getenv("VARNEL_UPDATE_GOLDEN")) WriteAll(GoldenPath(name), bytes);
  const std::string golden = ReadAll(GoldenPath(name));
  ASSERT_FALSE(golden.empty()) << "missing golden file " << name;
  // Comparing inside EXPECT_TRUE keeps two long runs of UTF-16 bytes out of the failure message.
  EXPECT_TRUE(bytes == golden) << name << " differs from its golden file";
}

// No byte order mark is added; a caller that compares a whole file puts FF FE in front.
std::string Utf16(const std::string& utf8) {
  return platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(utf8));
}

// The lines of a CSV file after the mark, each split at its tabs.
std::vector<std::vector<std::string>> CsvLines(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  // Lines are split at CR LF only, so a lone LF stays inside its line. SectionsAndGroupedTables
  // relies on this to see the spacer line under a section title.
  for (const std::string& line : SplitText(ReadUtf16File(path, 2), "\r\n")) out.push_back(SplitText(line, "\t"));
  return out;
}

const std::vector<std::string> kRenameHeadings = {"When Changed", "File Server",  "Who Changed",
                                                  "File Name",    "Rename Path",  "What Changed",
                                                  "Event Status", "Process Name", "Where"};

}  // namespace

// Tab, CR and LF each become one blank, since they would otherwise break the row apart; a CR LF
// therefore leaves two blanks. Nothing is quoted or prefixed.
TEST(CsvWriter, OneRuleForEveryCell) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"new\tname", "new name"},
      {"two\r\nlines\n", "two  lines "},
      {"=1+1", "=1+1"},  // no formula prefix: the value as stored
      {"+A1", "+A1"},
      {"-2", "-2"},
      {"@SUM", "@SUM"},
      {"\"quoted\", 'x'", "\"quoted\", 'x'"},
      {"\xD0\x96\xF0\x9F\x98\x80", "\xD0\x96\xF0\x9F\x98\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanCsvValue(c.in), c.out) << c.in;
}

// ".csv" is added unless the name already contains it, at any place and in lower case:
// "report.csv.bak" is kept, "upper.CSV" becomes "upper.CSV.csv".
TEST(CsvWriter, LinesAndFileNames) {
  TempFolder dir;
  struct Case {
    std::string given;
    std::string opened;
  } cases[] = {
      {dir / "plain", dir / "plain.csv"},
      {dir / "report.csv.bak", dir / "report.csv.bak"},
      {dir / "upper.CSV", dir / "upper.CSV.csv"},
  };
  for (const Case& c : cases) {
    WriteAll(c.opened, "old content that must go");
    CMakeCsvFile csv;
    ASSERT_TRUE(csv.OpenFile(c.given));
    EXPECT_EQ(csv.GetFilePath(), c.opened);
    EXPECT_TRUE(WriteTabSeparatedLine({"a", "b\tc", "=d"}, csv));
    // An empty list succeeds and writes nothing, not even a line end, as the expected bytes show.
    EXPECT_TRUE(WriteTabSeparatedLine({}, csv));
    // The count limits the row: the third cell is left out, and the count is kept in
    // m_columnCount.
    EXPECT_TRUE(WriteTabSeparatedRow({"1", "2", "3"}, csv, 2));
    EXPECT_EQ(csv.m_columnCount, 2);
    EXPECT_TRUE(csv.WriteLine("x"));
    // One cell for two columns is refused before anything is written, so the file still ends with
    // the line "x".
    EXPECT_FALSE(WriteTabSeparatedRow({"1"}, csv, 2));
    EXPECT_EQ(csv.GetLastErrorText(), "Unable to write to this file");
    EXPECT_EQ(csv.CloseFile(), 4096u);
    EXPECT_EQ(ReadAll(c.opened), "\xFF\xFE" + Utf16("a\tb c\t=d\r\n1\t2\r\nx\r\n"));
  }
  CMakeCsvFile csv;
  EXPECT_FALSE(csv.OpenFile(dir / "missing/r.csv"));
  EXPECT_EQ(csv.GetLastErrorText(), "Unable to open this file");
}

// The golden file covers every byte. The cells checked after it are spelled out here, so they
// still hold when the golden file has just been rewritten.
TEST(CsvReportFile, FlatRenameReportMatchesItsGoldenBytes) {
  TempFolder dir;
  const std::string path = dir / "rename.csv";
  auto format = MakeCsvFormat();
  ASSERT_TRUE(DriveFormat(*format, path, SampleContext(25, ExportLayout::Flat), kRenameHeadings,
                          {{"", {}, RenameRows()}}))
      << format->Error();
  ExpectGolden("flat-rename.csv", ReadAll(path));

  const auto lines = CsvLines(path);
  // Finds a line by its first cell and returns an iterator into lines. It reads l[0], so every
  // split line needs at least one cell. The end iterator must be ruled out before the result is
  // used.
  auto find = [&](const std::string& first) {
    return std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l[0] == first; });
  };
  ASSERT_NE(find("When Changed"), lines.end());
  EXPECT_EQ(*find("When Changed"), kRenameHeadings);
  auto second = find("12/31/2024  9:05:11 PM");
  ASSERT_NE(second, lines.end());
  // The cells that start with "=" or hold double quotes come through unchanged, as do the Cyrillic
  // name and the four-byte character.
  EXPECT_EQ(*second, (std::vector<std::string>{"12/31/2024  9:05:11 PM", "FILER2", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
                                                "\\vol\\\xF0\x9F\x98\x80.txt", "\\vol\\new name.txt",
                                                "Folder Rename (Shared)", "Denied", "=cmd", "WS\"02\""}));
  ASSERT_NE(find("01/05/2009 10:30:15 AM"), lines.end());
  // Index 4 is the Rename Path column.
  EXPECT_EQ((*find("01/05/2009 10:30:15 AM"))[4], "NULL");
}

TEST(CsvReportFile, SectionsAndGroupedTables) {
  TempFolder dir;
  {
    const std::string path = dir / "byuser.csv";
    const std::vector<std::string> headings = {"When Changed", "File Server", "File Name", "What Changed",
                                               "Process Name", "Where"};
    // The row has seven cells for six headings, so the last one is not written. On the way out the
    // milliseconds are dropped from the time, the empty file name becomes "NULL" and "CR" becomes
    // "File Create".
    const std::vector<std::string> row = {"01/05/2009 10:30:15:000AM", "FILER1", "", "CR", "a.exe", "WS01", "ip"};
    auto format = MakeCsvFormat();
    ASSERT_TRUE(DriveFormat(*format, path, SampleContext(14, ExportLayout::Sections), headings,
                            {{"CORP\\o'brien", {}, {row}}, {"bob\tx", {}, {row}}}));
    const auto lines = CsvLines(path);
    auto title = std::find(lines.begin(), lines.end(), std::vector<std::string>{"CORP\\o'brien"});
    ASSERT_NE(title, lines.end());
    // Makes sure that title[1] to title[4] exist before they are read.
    ASSERT_LT(title + 5, lines.end());
    EXPECT_EQ(title[1], std::vector<std::string>{"\n"});
    EXPECT_EQ(title[2], headings);
    EXPECT_EQ(title[3], (std::vector<std::string>{"01/05/2009 10:30:15AM", "FILER1", "NULL", "File Create", "a.exe",
                                                  "WS01"}));
    // The second section follows the last row of the first with no line between them, and its
    // title has its tab replaced like any cell.
    EXPECT_EQ(title[4], std::vector<std::string>{"bob x"});
  }
  {
    const std::string path = dir / "grouped.csv";
    // The two columns the report is grouped by leave the table and Audit Details is added at the
    // end, so ten headings become nine.
    const std::vector<std::string> headings = {"When Changed", "File Server", "Who Changed", "File Name",
                                               "Path",         "Rename Path", "What Changed", "Event Status",
                                               "Process Name", "Where"};
    const std::vector<std::string> create = {"01/05/2009 10:30:15 AM", "FILER1", "bob", "a.doc", "\\vol0", "",
                                             "File Create", "Allowed", "a.exe", "WS01", "10.0.0.1", "x|11|1|0"};
    // The last cell holds the old and the new owner around a "*O*" mark, and becomes the before
    // and after text expected in first[4].
    const std::vector<std::string> owner = {"01/05/2009 10:31:15 AM", "FILER1", "bob", "b.doc", "\\vol0", "",
                                            "File Security Change (Owner)", "Allowed", "a.exe", "WS01", "10.0.0.1",
                                            "CORP\\old|*O*|CORP\\new"};
    auto format = MakeCsvFormat();
    ASSERT_TRUE(DriveFormat(*format, path, SampleContext(0, ExportLayout::Grouped), headings,
                            {{"", {{"Who Changed", "bob"}, {"Event Status", "1"}}, {create, owner}}}));
    const auto lines = CsvLines(path);
    auto first = std::find(lines.begin(), lines.end(), std::vector<std::string>{"Who Changed : bob"});
    ASSERT_NE(first, lines.end());
    ASSERT_LT(first + 4, lines.end());
    // The group value "1" is shown as the word "Allowed".
    EXPECT_EQ(first[1], std::vector<std::string>{"Event Status : Allowed"});
    EXPECT_EQ(first[2], (std::vector<std::string>{"When Changed", "File Server", "File Name", "Path", "Rename Path",
                                                  "What Changed", "Process Name", "Where", "Audit Details"}));
    // The empty rename path stays empty here, while the sections above write "NULL" for an empty
    // file name. The details of this event give an empty last cell.
    EXPECT_EQ(first[3], (std::vector<std::string>{"01/05/2009 10:30:15 AM", "FILER1", "a.doc", "\\vol0", "",
                                                  "File Create", "a.exe", "WS01", ""}));
    EXPECT_EQ(first[4], (std::vector<std::string>{"01/05/2009 10:31:15 AM", "FILER1", "b.doc", "\\vol0", "",
                                                  "File Security Change (Owner)", "a.exe", "WS01",
                                                  "Owner Before Change:CORP\\old  Owner After Change:CORP\\new"}));
  }
}

TEST(CsvReportFile, FailuresGiveTheirTextsAndAbandonRemovesTheFile) {
  TempFolder dir;
  {
    auto format = MakeCsvFormat();
    EXPECT_FALSE(format->Open(dir / "missing/r.csv", SampleContext(24, ExportLayout::Flat)));
    EXPECT_EQ(format->Error(), "Unable to open this file");
  }
  {
    auto format = MakeCsvFormat();
    // The name has no extension; the file name rule makes it "partial.csv".
    ASSERT_TRUE(format->Open(dir / "partial", SampleContext(24, ExportLayout::Flat)));
    EXPECT_NE(::access((dir / "partial.csv").c_str(), F_OK), 0) << "a partial file stands under the name";
    format->Abandon();
    EXPECT_NE(::access((dir / "partial.csv").c_str(), F_OK), 0);
    // Counting the whole folder also finds a working file left under some other name.
    EXPECT_EQ(CountEntries(dir.path()), 0u) << "the file being written is left";
  }
  {
    // The link lets the report open under a normal name while its writes reach a device that is
    // always full.
    ASSERT_EQ(::symlink("/dev/full", (dir / "full.csv").c_str()), 0);
    auto format = MakeCsvFormat();
    // Enough rows are needed to push the output past any buffer, so that the write error really
    // occurs.
    std::vector<std::vector<std::string>> rows(3000, RenameRows()[0]);
    EXPECT_FALSE(DriveFormat(*format, dir / "full.csv", SampleContext(25, ExportLayout::Flat), kRenameHeadings,
                             {{"", {}, rows}}, 500));
    EXPECT_EQ(format->Error(), FormatSystemError(ENOSPC));
    format->Abandon();
    // Abandon may clean up its own file but must not remove the device the link points to.
    EXPECT_EQ(::access("/dev/full", F_OK), 0);
  }
}
