// Text and CSV report files of the shared audit fixture, exported through
// the frame and read back by independent readers: the text file decoded
// against its 25-column layout, the CSV file by LibreOffice Calc (tab
// separated, UTF-16, no quote character, no formula evaluation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/export/TextReportFile.h"
#include "reportconsole/export/tests/fixture/ExportFixture.h"
#include "reportconsole/export/tests/textcsv/FormatDriver.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

using exportfixture::EventsOfType;
using exportfixture::ExportFixture;
using exportfixture::ExportRun;
using reporttest::Event;

// The time text the report queries give: "mm/dd/yyyy hh:mi:ss:mmmAM", the
// hour padded with a blank.
std::string DbTimeText(const std::string& time) {
  // The fixture's time is read at fixed positions, as "yyyy-mm-dd hh:mi:ss" with optional
  // milliseconds from position 20: "2009-01-05 22:30:15" becomes "01/05/2009 10:30:15:000PM".
  const int hour = std::stoi(time.substr(11, 2));
  // Hours 0 and 12 both show as 12, and 13 shows as 1. AM or PM is taken from the 24-hour value,
  // because hour12 no longer tells them apart.
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%s/%s/%s %2d:%s:%s:%s%s", time.substr(5, 2).c_str(), time.substr(8, 2).c_str(),
                time.substr(0, 4).c_str(), hour12, time.substr(14, 2).c_str(), time.substr(17, 2).c_str(),
                time.size() > 20 ? time.substr(20, 3).c_str() : "000", hour < 12 ? "AM" : "PM");
  return text;
}
// The first ten characters are "mm/dd/yyyy", the title of a by-date section.
std::string Day(const Event& e) { return DbTimeText(e.time).substr(0, 10); }
// DecodeEventInfo fills status and words in one call; this keeps the words and Status() keeps the
// other half, so a refused and an allowed event can share the same words.
std::string Words(const Event& e) {
  std::string status, words;
  DecodeEventInfo(e.code, status, words);
  return words;
}
std::string Status(const Event& e) {
  std::string status, words;
  DecodeEventInfo(e.code, status, words);
  return status;
}
// ParseTextCells returns cells without their padding, so the expected cell loses it too. For a
// cell of blanks only, find_last_not_of gives npos, npos + 1 is 0, and the whole text is erased.
std::string Fitted(const std::string& value, int column) {
  std::string cell = FitTextCell(value, column);
  return cell.erase(cell.find_last_not_of(' ') + 1);
}
// A tab inside a value is written as a blank.
std::string Blanked(std::string v) {
  // The tab is the CSV separator, so one left inside a value would split its cell in two.
  std::replace(v.begin(), v.end(), '\t', ' ');
  return v;
}
// The flat and section layouts show a missing path as the word NULL.
std::string NullIfEmpty(const std::string& v) { return v.empty() ? "NULL" : v; }
// Turns zero milliseconds into a blank: "10:30:15:000AM" becomes "10:30:15 AM". Other
// milliseconds, such as ":120", stay in the text.
std::string CutTime(std::string v) {
  for (size_t at = v.find(":000"); at != std::string::npos; at = v.find(":000", at + 1)) v.replace(at, 4, " ");
  return v;
}
// The 1 and 0 are the values SampleContext gives dateOrder and dateSeparator; the expected texts
// hold only while the fixture's export uses the same date settings.
std::string DisplayTime(const std::string& dbTime) { return FormatDisplayTimestamp(dbTime, false, 1, 0); }
// The grouped query's time: ":000" already a blank, then the display form.
std::string GroupedTime(const Event& e) { return DisplayTime(CutTime(DbTimeText(e.time))); }
// Only a security change has details, except in report 28, where each event goes through the
// formatter. The event's words are passed along because the rights are worded according to them.
std::string AuditDetails(int type, const Event& e) {
  if (type != 28 && Words(e).find("Security Change") == std::string::npos) return "";
  return FormatSecurityChangeText(e.security, Words(e));
}

// The shell's "command -v" exits with 0 when the program is found. The name goes into the shell
// line as it is, so pass a plain program name.
bool HaveProgram(const char* name) { return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0; }

// One report of the fixture and what its rows must show.
struct ReportCase {
  // Selects both the fixture's events (EventsOfType) and the report that is exported.
  int type;
  // Column headings to group by, outermost first; their value lines are expected in this order.
  std::vector<std::string> groups;
  // Chooses which checks run. It isn't passed to Export, so it has to agree with the layout that
  // the export gives this type.
  ExportLayout layout;
};

// Both file tests walk this table. Types 4, 5 and 6 are the sections by date, server and user;
// types 0 and 28 run with and without grouping, because grouping takes columns out of the rows. A
// new type also needs its cell order in the branches of both tests.
const ReportCase kCases[] = {
    {24, {}, ExportLayout::Flat},
    {25, {}, ExportLayout::Flat},
    {4, {}, ExportLayout::Sections},
    {5, {}, ExportLayout::Sections},
    {6, {}, ExportLayout::Sections},
    {0, {"Who Changed", "What Changed"}, ExportLayout::Grouped},
    {0, {}, ExportLayout::Grouped},
    {28, {"File Server", "What Changed"}, ExportLayout::Grouped},
    {28, {}, ExportLayout::Grouped},
};

// Type 28 with two groups gives "r28_g2". The name goes to Export as well as into the trace, so
// two cases with the same type and number of groups would share it.
std::string CaseName(const ReportCase& c) {
  return "r" + std::to_string(c.type) + "_g" + std::to_string(c.groups.size());
}

// The section title of an event and its row cells (unfitted) in a
// by-date/server/user report.
std::string SectionTitle(int type, const Event& e) {
  // This value is the section's title and is left out of the section's rows, so the cells built in
  // the tests change with the type in the same way.
  return type == 4 ? Day(e) : type == 5 ? e.host : e.user;
}

// The tests share one fixture, built before the first of them and deleted after the last. Each
// test starts with EXPORT_REQUIRE_FIXTURE before it uses the pointer's exports.
class TextCsvReaders : public testing::Test {
 protected:
  static void SetUpTestSuite() { fixture_ = new ExportFixture; }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  // Owned by the suite: null before SetUpTestSuite and again after TearDownTestSuite.
  static ExportFixture* fixture_;
};
ExportFixture* TextCsvReaders::fixture_ = nullptr;

// The lines of a text file that follow `from`, up to (not including) the
// first empty line.
std::vector<std::string> BlockAfter(const std::vector<std::string>& lines, size_t from) {
  // A start beyond the last line gives an empty block rather than an error, so a missing block
  // shows up as a difference in the caller's comparison.
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
  return out;
}

}  // namespace

// Exports each case, decodes the file and compares its rows with cells worked out from the
// fixture's events. Flat and section rows are cut back into 25-character cells; grouped rows have
// no fixed widths and are searched for as text.
TEST_F(TextCsvReaders, TextFilesHoldEveryRowInTheirColumns) {
  EXPORT_REQUIRE_FIXTURE(*fixture_);
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(CaseName(c));
    const ExportRun run = fixture_->Export(c.type, kExportText, c.groups, CaseName(c));
    ASSERT_TRUE(run.outcome.written) << run.outcome.error;
    EXPECT_EQ(run.messages, std::vector<std::string>{"Report saved successfully."});
    // Nothing is skipped, so a byte-order mark would stay in front of the product line and fail
    // the next check.
    const std::string text = ReadUtf16File(run.path);
    ASSERT_TRUE(text.starts_with("VarnelAuditor for File Server : ")) << "no byte-order mark, product line first";
    EXPECT_NE(text.find("Description: " + std::string(exportfixture::kReportDescription) + "\r\n"), std::string::npos);
    const std::vector<std::string> lines = SplitText(text, "\r\n");
    const std::vector<Event> events = EventsOfType(c.type);
    ASSERT_FALSE(events.empty());

    if (c.layout == ExportLayout::Flat) {
      std::vector<std::vector<std::string>> rows;
      // The blank after "When Changed" comes from the cell's padding. Two empty lines follow the
      // headings, so the rows start three lines further on; starting any earlier would end the
      // block at once.
      auto heading = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("When Changed "); });
      ASSERT_NE(heading, lines.end());
      for (const std::string& line : BlockAfter(lines, static_cast<size_t>(heading - lines.begin()) + 3)) {
        // In report 24 the event words are cell 4 and are followed by a second blank. Report 25
        // has a status column after the words, so no cell there is wide.
        rows.push_back(ParseTextCells(line, c.type == 24 ? std::vector<size_t>{4} : std::vector<size_t>{}));
      }
      std::vector<std::vector<std::string>> expected;
      for (const Event& e : events) {
        // Report times lose zero milliseconds and the hour's padding before they are fitted:
        // "12/31/2024  9:05:11:000PM" becomes "12/31/2024 9:05:11 PM".
        const std::string time = Fitted(RewriteTextTime(DbTimeText(e.time)), 0);
        // Report 24 shows NULL for an empty path, report 25 for an empty rename path only. Host,
        // process and client are compared unfitted, so the fixture's values must not exceed 25
        // characters.
        if (c.type == 24) {
          expected.push_back({time, e.host, Fitted(e.user, 2), Fitted(NullIfEmpty(e.path), 3), Words(e),
                              e.process, e.clientHost});
        } else {
          expected.push_back({time, e.host, Fitted(e.user, 2), Fitted(e.path, 3), Fitted(NullIfEmpty(e.renamePath), 4),
                              Words(e), Status(e), e.process, e.clientHost});
        }
      }
      // The comparison covers order too: the rows must come in the order of EventsOfType.
      EXPECT_EQ(rows, expected);
    } else if (c.layout == ExportLayout::Sections) {
      // Each section: its title, then its rows in the 25-column layout.
      std::map<std::string, std::vector<std::vector<std::string>>> expected, found;
      for (const Event& e : events) {
        // By date, a row starts with user and server; by server, with time and user; by user, with
        // time and server.
        const std::string shown = c.type == 4 ? e.user : Fitted(RewriteTextTime(DisplayTime(DbTimeText(e.time))), 0);
        const std::string second = c.type == 5 ? e.user : e.host;
        expected[SectionTitle(c.type, e)].push_back(
            {Fitted(shown, 0), Fitted(second, 1), Fitted(NullIfEmpty(e.path), 2), Words(e), e.process, e.clientHost});
      }
      for (const auto& [title, rows] : expected) {
        // The title must be the whole line. The rows start four lines on, after the title, an
        // empty line, the column names and another empty line.
        auto at = std::find(lines.begin(), lines.end(), title);
        ASSERT_NE(at, lines.end()) << title;
        for (const std::string& line : BlockAfter(lines, static_cast<size_t>(at - lines.begin()) + 4)) {
          found[title].push_back(ParseTextCells(line, {3}));
        }
        // A section without any rows in the file gives an empty list here and so a plain mismatch.
        EXPECT_EQ(found[title], rows) << title;
      }
    } else {
      // Grouped rows are written whole: each event's line under its group.
      size_t rowLines = 0;
      for (const Event& e : events) {
        // Two groups give "Who Changed : <user>", an empty line, "What Changed : <words>" and an
        // empty line. Without groups the text is empty, find returns 0 and the search for the row
        // covers the whole file.
        std::string groupLines;
        for (const std::string& g : c.groups) {
          groupLines += g + " : " + (g == "Who Changed" ? e.user : g == "File Server" ? e.host : Words(e)) + "\r\n\r\n";
        }
        const size_t group = text.find(groupLines);
        ASSERT_NE(group, std::string::npos) << groupLines;
        // Whole, but each on its one line: a tab or a line break is a blank.
        std::string row = GroupedTime(e) + " ";
        // Columns that are grouped by are missing from the row, so the expected start of the line
        // leaves them out as well.
        if (std::find(c.groups.begin(), c.groups.end(), "File Server") == c.groups.end()) row += e.host + " ";
        if (std::find(c.groups.begin(), c.groups.end(), "Who Changed") == c.groups.end()) row += e.user + " ";
        row += BlankControlCharacters(GetTextAfterLastBackslash(e.path)) + " ";
        // The line break in front ties the match to the start of a line; at + 2 then steps over
        // it.
        const size_t at = text.find("\r\n" + row, group);
        ASSERT_NE(at, std::string::npos) << row;
        const std::string line = text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
        // Types 0 and 28 end with the audit details (empty for other events).
        EXPECT_TRUE(line.ends_with(" " + e.process + " " + e.clientHost + " " + AuditDetails(c.type, e) + " "))
            << line;
        ++rowLines;
      }
      EXPECT_EQ(rowLines, events.size());
    }
  }
}

// Exports all cases first and converts them in a single LibreOffice run, since starting it is
// slow. The sheets written back are then compared cell by cell, with values at full length rather
// than cut to 25 characters.
TEST_F(TextCsvReaders, CalcReadsEveryCsvCellAsWritten) {
  EXPORT_REQUIRE_FIXTURE(*fixture_);
  if (!HaveProgram("libreoffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::vector<std::pair<ReportCase, ExportRun>> runs;
  std::string files;
  for (const ReportCase& c : kCases) {
    ExportRun run = fixture_->Export(c.type, kExportCsv, c.groups, CaseName(c));
    ASSERT_TRUE(run.outcome.written) << CaseName(c) << ": " << run.outcome.error;
    files += " '" + run.path + "'";
    runs.emplace_back(c, run);
  }
  // One Calc run reads every file: tab, UTF-16 (65535), no quote character
  // (0), formulas not evaluated; it writes each sheet as tab-separated UTF-8
  // as shown.
  const std::string out = fixture_->Folder() + "/calc";
  // A user profile inside the fixture's folder keeps the run apart from the settings and locks of
  // a LibreOffice already in use. The timeout ends a hanging conversion after 300 seconds, which
  // the exit code then reports.
  const std::string command =
      "cd '" + fixture_->Folder() + "' && timeout 300 libreoffice -env:UserInstallation=file://" + fixture_->Folder() +
      "/lo-profile --headless "
      "--infilter='Text - txt - csv (StarCalc):9,0,65535,1,,0,false,false,false,false,false,0,false' "
      "--convert-to 'csv:Text - txt - csv (StarCalc):9,0,76,1,,0,false,false,true,false,false' --outdir '" +
      out + "'" + files + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  for (const auto& [c, run] : runs) {
    SCOPED_TRACE(CaseName(c));
    const std::string read = ReadAll(out + "/" + std::filesystem::path(run.path).filename().string());
    ASSERT_FALSE(read.empty());
    // Calc's sheet: rows of cells, trailing empty cells dropped.
    std::vector<std::vector<std::string>> sheet;
    for (const std::string& line : SplitText(read, "\n")) {
      // An empty line splits into one empty cell, which is dropped below, so an empty row is an
      // empty vector. Expected rows must therefore not end in an empty cell.
      std::vector<std::string> cells = SplitText(line, "\t");
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      sheet.push_back(cells);
    }
    // Gives the row's index, or sheet.size() when no row matches, so each caller compares the
    // result with the size before using it.
    auto rowAt = [&](const std::vector<std::string>& first) {
      return std::find(sheet.begin(), sheet.end(), first) - sheet.begin();
    };
    ASSERT_FALSE(sheet.empty());
    EXPECT_TRUE(sheet[0][0].starts_with("VarnelAuditor for File Server : "));
    EXPECT_LT(rowAt({"Report Title: " + std::string(ReportTitle(c.type))}), static_cast<long>(sheet.size()));
    const std::vector<Event> events = EventsOfType(c.type);

    if (c.layout == ExportLayout::Flat) {
      std::vector<std::vector<std::string>> expected;
      for (const Event& e : events) {
        if (c.type == 24) {
          // CutTime keeps the blank before a one-digit hour, unlike the text file's
          // RewriteTextTime.
          expected.push_back({CutTime(DbTimeText(e.time)), e.host, e.user, Blanked(NullIfEmpty(e.path)),
                              Words(e), e.process, e.clientHost});
        } else {
          expected.push_back({CutTime(DbTimeText(e.time)), e.host, e.user, Blanked(e.path),
                              Blanked(NullIfEmpty(e.renamePath)), Words(e), Status(e), e.process, e.clientHost});
        }
      }
      std::vector<std::string> headings;
      GetReportColumnHeadings(headings, c.type);
      const long head = rowAt(headings);
      ASSERT_LT(head, static_cast<long>(sheet.size()));
      // The slice below is as long as the expected rows, so the sheet must be checked to reach
      // that far before the iterators are formed.
      ASSERT_LE(head + 1 + static_cast<long>(expected.size()), static_cast<long>(sheet.size()));
      EXPECT_EQ(std::vector<std::vector<std::string>>(sheet.begin() + head + 1,
                                                      sheet.begin() + head + 1 + static_cast<long>(expected.size())),
                expected);
    } else if (c.layout == ExportLayout::Sections) {
      std::map<std::string, std::vector<std::vector<std::string>>> expected;
      for (const Event& e : events) {
        const std::string shown = c.type == 4 ? e.user : DisplayTime(DbTimeText(e.time));
        const std::string second = c.type == 5 ? e.user : e.host;
        expected[SectionTitle(c.type, e)].push_back(
            {shown, second, Blanked(NullIfEmpty(e.path)), Words(e), e.process, e.clientHost});
      }
      std::vector<std::string> headings;
      GetReportColumnHeadings(headings, c.type);
      for (const auto& [title, rows] : expected) {
        // The title, a line holding one line break (two empty rows for
        // Calc), the column names, the rows.
        const long at = rowAt({title});
        ASSERT_LT(at + 3, static_cast<long>(sheet.size())) << title;
        EXPECT_TRUE(sheet[at + 1].empty() && sheet[at + 2].empty());
        EXPECT_EQ(sheet[at + 3], headings);
        ASSERT_LE(at + 4 + static_cast<long>(rows.size()), static_cast<long>(sheet.size())) << title;
        EXPECT_EQ(std::vector<std::vector<std::string>>(sheet.begin() + at + 4,
                                                        sheet.begin() + at + 4 + static_cast<long>(rows.size())),
                  rows)
            << title;
      }
    } else {
      size_t found = 0;
      for (const Event& e : events) {
        // The group's value lines, then its heading line; the row is found
        // by its time and file name.
        std::vector<std::vector<std::string>> groupLines;
        // In the CSV file the value lines are consecutive rows, without the empty lines that the
        // text file puts between them.
        for (const std::string& g : c.groups) {
          groupLines.push_back({g + " : " + (g == "Who Changed" ? e.user : g == "File Server" ? e.host : Words(e))});
        }
        // Ends at the heading row: the first one starting with "When Changed" when there are no
        // groups, otherwise the row right after the matching run of value lines.
        auto head = groupLines.empty()
                        ? std::find_if(sheet.begin(), sheet.end(),
                                       [](const auto& r) { return !r.empty() && r[0] == "When Changed"; })
                        : std::search(sheet.begin(), sheet.end(), groupLines.begin(), groupLines.end()) +
                              static_cast<long>(groupLines.size());
        ASSERT_LT(head, sheet.end());
        const auto& headings = *head;
        for (auto row = head + 1; row != sheet.end() && !row->empty(); ++row) {
          std::map<std::string, std::string> cell;
          // Cells are looked up by heading, so the checks don't depend on the column order. A row
          // shorter than the headings has lost its trailing empty cells, which are filled in as
          // "".
          for (size_t k = 0; k < headings.size(); ++k) cell[headings[k]] = k < row->size() ? (*row)[k] : "";
          if (cell["When Changed"] != GroupedTime(e) || cell["File Name"] != Blanked(GetTextAfterLastBackslash(e.path))) {
            continue;
          }
          ++found;
          // A column that is grouped away has no heading; the event's own value stands in, and the
          // check passes for it.
          EXPECT_EQ(cell.count("Who Changed") ? cell["Who Changed"] : e.user, e.user);
          EXPECT_EQ(cell.count("File Server") ? cell["File Server"] : e.host, e.host);
          EXPECT_EQ(cell.count("What Changed") ? cell["What Changed"] : Words(e), Words(e));
          EXPECT_EQ(cell["Process Name"], e.process);
          EXPECT_EQ(cell["Where"], e.clientHost);
          EXPECT_EQ(cell["Audit Details"], AuditDetails(c.type, e)) << e.path;
          break;
        }
      }
      // The loop passes over an event whose row isn't found; this count is what reports it. The
      // break counts each event once at most.
      EXPECT_EQ(found, events.size());
    }
  }
}

TEST_F(TextCsvReaders, AGroupedReportWithoutRowsIsAWrittenFile) {
  EXPORT_REQUIRE_FIXTURE(*fixture_);
  for (int format : {kExportText, kExportCsv}) {
    // No copies in the fixture: the header blocks only, and a success.
    const ExportRun run = fixture_->Export(36, format, {"Who Changed"}, "empty" + std::to_string(format));
    ASSERT_TRUE(run.outcome.written) << run.outcome.error;
    EXPECT_EQ(run.messages, std::vector<std::string>{"Report saved successfully."});
    // The CSV file starts with a two-byte mark that has to be skipped; the text file has none.
    const std::string text = ReadUtf16File(run.path, format == kExportCsv ? 2 : 0);
    EXPECT_NE(text.find("Signature: ____________________"), std::string::npos);
    EXPECT_EQ(text.find("Who Changed :"), std::string::npos);
  }
}
