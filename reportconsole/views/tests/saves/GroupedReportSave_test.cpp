// The categorised reports (99-102) saved in the five formats over the
// export's audit fixture on the private cluster, judged by independent
// readers: LibreOffice Calc and Writer, xmllint, Chromium, qpdf and
// pdftotext. Also the failure paths: each returns its real result, leaves no
// partial file and no report view behind.
#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "gui/testing/NextModal.h"
#include "platform/text/Text.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/export/tests/fixture/ExportFixture.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"
#include "reportconsole/export/tests/pdf/PdfReaders.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/views/GroupedReportSave.h"

namespace {

namespace fs = std::filesystem;
using exportfixture::ExportFixture;
using reporttest::Event;
using Strings = std::vector<std::string>;

// Saves the categorised reports through GroupedReportSaver and compares the files, as other
// programs read them, with the events that were stored. One fixture and its database serve the
// whole suite: the suite setup adds two awkward events, and AllEvents gives the full list from
// which the tests derive their expected rows and groups. Save builds a new saver for each call and
// collects its messages in messages_. The checks that need an outside program skip when it is
// missing, in most tests after the checks on the raw file. The last test goes through saves that
// must fail.
constexpr const char* kMarkupPath = "C:\\Data\\<b>x";
// 150 Cyrillic letters: 300 bytes of UTF-8, past any 255-byte buffer.
std::string LongCyrillicPath() {
  std::string path = "C:\\Long\\";
  for (int i = 0; i < 150; ++i) path += "\xD0\x96";
  // The tail holds a backslash and both braces, the three characters with a meaning of their own
  // in RTF. Unescaped, "\end" would read as a control word and {z} as a group.
  return path + "\\end {z}.txt";
}

// The expected words and statuses come from DecodeEventInfo itself, so these tests check where a
// decoded value lands and not how the decoder phrases it.
std::string Words(const std::string& code) {
  std::string status, words;
  DecodeEventInfo(code, status, words);
  return words;
}
std::string Status(const std::string& code) {
  std::string status, words;
  DecodeEventInfo(code, status, words);
  return status;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps empty pieces and always adds what follows the last separator, so "a\r\n" split by "\r\n"
// gives "a" and "". The separator must not be empty, since the search would then never move
// forward.
Strings Split(const std::string& text, const std::string& by) {
  Strings out;
  size_t from = 0;
  for (size_t at = text.find(by); at != std::string::npos; at = text.find(by, from)) {
    out.push_back(text.substr(from, at - from));
    from = at + by.size();
  }
  out.push_back(text.substr(from));
  return out;
}

std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  const std::u16string units = platform::text::Utf8ToUtf16(utf8);
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // Joins a surrogate pair into one character and consumes its second half, so that it counts as
    // one column position. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half
    // at the very end has no partner and stays as it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    out += c;
  }
  return out;
}

// The fixture's events, two more that trip readers, one database for the
// whole suite.
class SavedReports : public ::testing::Test {
 protected:
  // Runs once before the first test. A fixture that did not come up is only left as it is here;
  // the SetUp of each test then reports its error.
  static void SetUpTestSuite() {
    guitest::App();
    fixture_ = new ExportFixture();
    if (!fixture_->ok()) return;
    // The empty string stands for the long path, which is built at run time and so cannot be
    // listed here as a constant. The two events differ in time as well, 15:00 and 15:30.
    for (const char* path : {kMarkupPath, ""}) {
      Event e;
      e.time = path[0] != 0 ? "2025-03-14 15:00:00.000" : "2025-03-14 15:30:00.000";
      e.host = "FS1";
      e.user = exportfixture::kCyrillicUser;
      e.path = path[0] != 0 ? std::string(path) : LongCyrillicPath();
      e.code = "CR";
      e.clientIp = "10.1.0.1";
      // The failure is kept as text and reported by SetUp in front of each test, because every
      // expected row count includes this event.
      if (!fixture_->Database().AddEvent(e)) fixture_extra_error_ = "cannot add an event";
      extra_.push_back(e);
    }
    fixture_->Frame().m_reportHeader.title = "All Changes";
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
    extra_.clear();
  }
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_NE(fixture_, nullptr);
    ASSERT_TRUE(fixture_->ok()) << fixture_->error();
    ASSERT_TRUE(fixture_extra_error_.empty()) << fixture_extra_error_;
  }

  static std::vector<Event> AllEvents() {
    std::vector<Event> all = exportfixture::EventsOfType(0);
    all.insert(all.end(), extra_.begin(), extra_.end());
    return all;
  }

  // A saver over the fixture's frame; shown messages collected.
  ExportOutcome Save(int type, int format, const std::string& path) {
    GroupedReportSaver saver;
    saver.sources = fixture_->Sources();
    saver.makerAddress = "www.example.test";
    saver.notifier = [this](const std::string& text, ExportMessageKind) { messages_.push_back(text); };
    return saver.Save(type, format, path);
  }
  std::string File(const std::string& name) const { return fixture_->Folder() + "/" + name; }

  // Report views left in the frame's session.
  int SessionViews() {
    // pg_my_temp_schema() names the temporary schema of the asking session, so the question has to
    // go over the frame's own connection; another one would see only its own views. A query
    // without a result gives -1, which cannot pass for the expected 0.
    std::vector<std::string> out;
    fixture_->Frame().Database().QueryFirstColumn(
        out, "SELECT count(*) FROM pg_class WHERE relnamespace = pg_my_temp_schema() AND relkind = 'v'");
    return out.empty() ? -1 : std::stoi(out[0]);
  }

  static ExportFixture* fixture_;
  static std::vector<Event> extra_;
  static std::string fixture_extra_error_;
  Strings messages_;
};

ExportFixture* SavedReports::fixture_ = nullptr;
std::vector<Event> SavedReports::extra_;
std::string SavedReports::fixture_extra_error_;

TEST(GroupedSaveCells, NineCellsUnderNineHeadingsForEachKind) {
  // A day or user row brings eight values and still fills nine cells, because its event code
  // becomes two of them: "!CR" gives the event's words and "Denied", a plain "CR" gives the words
  // and "Allowed". A code row brings nine values and shows the status alone, since the words are
  // already the group's title.
  const Strings byDay = {"CORP\\a", "FS1", "C:\\x.txt", "", "!CR", "p.exe", "PC1", "10.1.0.1"};
  const Strings byCode = {"03/14/2025  9:00:00:000AM", "FS1", "CORP\\a", "C:\\x.txt", "", "!CR", "p.exe", "PC1",
                          "10.1.0.1"};
  const Strings byUser = {"03/14/2025 10:00:00:000PM", "FS1", "C:\\x.txt", "C:\\y.txt", "CR", "p.exe", "PC1",
                          "10.1.0.1"};
  // An empty rename path is shown as NULL. The time loses its milliseconds and gains a blank
  // before AM or PM: "9:00:00:000AM" becomes "9:00:00 AM".
  struct Case {
    int type;
    Strings row;
    Strings cells;
  } cases[] = {
      {99, byDay, {"CORP\\a", "FS1", "C:\\x.txt", "NULL", Words("CR"), "Denied", "p.exe", "PC1", "10.1.0.1"}},
      {100, byCode, {"03/14/2025  9:00:00 AM", "FS1", "CORP\\a", "C:\\x.txt", "NULL", "Denied", "p.exe", "PC1",
                     "10.1.0.1"}},
      {101, byUser, {"03/14/2025 10:00:00 PM", "FS1", "C:\\x.txt", "C:\\y.txt", Words("CR"), "Allowed", "p.exe", "PC1",
                     "10.1.0.1"}},
      {102, byUser, {"03/14/2025 10:00:00 PM", "FS1", "C:\\x.txt", "C:\\y.txt", Words("CR"), "Allowed", "p.exe", "PC1",
                     "10.1.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(GroupedSaveCells(c.type, c.row), c.cells);
    EXPECT_EQ(GroupedSaveHeadings(c.type).size(), 9u);
  }
  EXPECT_EQ(GroupedSaveTitle(100, "CR"), Words("CR"));
  EXPECT_EQ(GroupedSaveTitle(101, "CORP\\a"), "CORP\\a");
  EXPECT_TRUE(GroupedSaveHeadings(0).empty());
}

TEST_F(SavedReports, CsvStartsWithTheMarkAndCalcReadsEveryCell) {
  std::string reason;
  if (!htmlrtf_test::HaveProgram("libreoffice", reason)) GTEST_SKIP() << reason;
  std::string files;
  for (int type : {99, 100, 101, 102}) {
    const std::string path = File("cat" + std::to_string(type) + ".csv");
    ASSERT_TRUE(Save(type, kExportCsv, path).written) << type;
    EXPECT_EQ(ReadAll(path).substr(0, 2), "\xFF\xFE");
    files += " '" + path + "'";
  }
  EXPECT_EQ(SessionViews(), 0);
  const std::string out = fixture_->Folder() + "/calc";
  // One run converts all four files. The profile of its own inside the fixture's folder keeps this
  // run apart from a LibreOffice that is already open under the user's profile, and the timeout
  // ends a conversion that hangs.
  const std::string command =
      "cd '" + fixture_->Folder() + "' && timeout 300 libreoffice -env:UserInstallation=file://" + fixture_->Folder() +
      "/lo-profile --headless "
      "--infilter='Text - txt - csv (StarCalc):9,0,65535,1,,0,false,false,false,false,false,0,false' "
      "--convert-to 'csv:Text - txt - csv (StarCalc):9,0,76,1,,0,false,false,true,false,false' --outdir '" +
      out + "'" + files + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const std::vector<Event> events = AllEvents();
  for (int type : {99, 100, 101, 102}) {
    SCOPED_TRACE(type);
    std::vector<Strings> sheet;
    for (const std::string& line : Split(ReadAll(out + "/cat" + std::to_string(type) + ".csv"), "\n")) {
      // Short rows can come back padded with empty cells up to the sheet's width. Without the
      // trimming, a title or a group's name would not compare equal to a row of one cell.
      Strings cells = Split(line, "\t");
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      sheet.push_back(cells);
    }
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(sheet[0], Strings{"VarnelAuditor for File Server : www.example.test"});
    auto has = [&](const Strings& row) { return std::find(sheet.begin(), sheet.end(), row) != sheet.end(); };
    EXPECT_TRUE(has(GroupedSaveHeadings(type)));
    // Every event is one row of nine cells (the time aside), the tab of a
    // file name a blank, DOM\user and "=" names as stored.
    size_t rows = 0;
    // Heading rows have nine cells too; the address in the last cell is what marks a row as an
    // event.
    for (const Strings& row : sheet) rows += row.size() == 9 && row[8].starts_with("10.1.0.") ? 1 : 0;
    EXPECT_EQ(rows, events.size());
    for (const Event& e : events) {
      std::string path = e.path;
      std::replace(path.begin(), path.end(), '\t', ' ');
      const std::string rename = e.renamePath.empty() ? "NULL" : e.renamePath;
      Strings tail;
      switch (type) {
        case 99: tail = {e.user, e.host, path, rename, Words(e.code), Status(e.code), e.process, e.clientHost, e.clientIp}; break;
        case 100: tail = {e.host, e.user, path, rename, Status(e.code), e.process, e.clientHost, e.clientIp}; break;
        case 101: tail = {e.host, path, rename, Words(e.code), Status(e.code), e.process, e.clientHost, e.clientIp}; break;
        default: tail = {e.user, path, rename, Words(e.code), Status(e.code), e.process, e.clientHost, e.clientIp}; break;
      }
      // Compares the row's last cells with the expected tail: all nine for type 99, which has no
      // time column, and the last eight for the others, whose first cell is the time. The size
      // test comes first because stepping back eight or nine cells in a shorter row would leave
      // its range.
      const bool found = std::any_of(sheet.begin(), sheet.end(), [&](const Strings& row) {
        return row.size() == 9 && Strings(row.end() - static_cast<long>(tail.size()), row.end()) == tail;
      });
      EXPECT_TRUE(found) << e.path;
      if (type == 101) {
        EXPECT_TRUE(has({e.user})) << e.user;
      } else if (type == 102) {
        EXPECT_TRUE(has({e.host}));
      } else if (type == 100) {
        EXPECT_TRUE(has({Words(e.code)}));
      }
    }
  }
}

TEST_F(SavedReports, TextHasTwentyFiveCharacterColumnsAndReplacesTheFileItOverwrites) {
  const std::string path = File("cat101.txt");
  std::ofstream(path) << std::string(20000, 'Z');
  ASSERT_TRUE(Save(101, kExportText, path).written) << messages_.back();
  EXPECT_EQ(messages_.back(), kMsgReportSaved);
  const std::string bytes = ReadAll(path);
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // The low byte comes first: 16 04 gives 0x0416. The casts to unsigned char keep a byte from
    // 0x80 up from being sign-extended over the other half of the unit.
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  const std::string text = platform::text::Utf16ToUtf8(units);
  EXPECT_TRUE(text.starts_with("VarnelAuditor for File Server : www.example.test\r\n\nCreation Time: "));
  EXPECT_EQ(text.find("ZZZZ"), std::string::npos);
  // Rows: nine cells of 25 characters, each followed by a blank.
  size_t rows = 0;
  for (const std::string& line : Split(text, "\r\n")) {
    const std::u32string cells = CodePoints(line);
    // Nine cells of 25 characters and their blanks make 234 characters. Titles, the creation time
    // and empty lines have other lengths and are passed over; the blanks are then expected at 25,
    // 51 and so on up to 233.
    if (cells.size() != 9 * 26) continue;
    ++rows;
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(cells[26 * k + 25], U' ') << line;
  }
  // The heading line of each user's group and one line per event.
  std::set<std::string> users;
  for (const Event& e : AllEvents()) users.insert(e.user);
  // Each user's group repeats the headings, and a heading line has the same width as a row, so
  // every distinct user adds one line to the count.
  EXPECT_EQ(rows, AllEvents().size() + users.size());
  EXPECT_NE(text.find("\r\n" + std::string(exportfixture::kQuoteUser) + "\r\n\r\nWhen Changed"), std::string::npos);
}

TEST_F(SavedReports, HtmlParsesAndShowsMarkupInValuesAsText) {
  const std::string path = File("cat99.html");
  ASSERT_TRUE(Save(99, kExportHtml, path).written);
  const std::string page = ReadAll(path);
  // The closing fragment stands after the last group's table.
  ASSERT_NE(page.rfind("</body>"), std::string::npos);
  EXPECT_LT(page.rfind("</table>"), page.rfind("</body>"));
  // The stored value contains this very text, so finding it in the page would mean that its angle
  // brackets were written as markup.
  EXPECT_EQ(page.find("<b>x"), std::string::npos);

  // xmllint builds every group's table inside the body; nothing it says
  // concerns a value (the page's fixed fragments draw its only remarks).
  std::string tree, errors, reason;
  if (!htmlrtf_test::XmllintHtml(path, tree, errors, reason)) GTEST_SKIP() << reason;
  const size_t bodyEnd = tree.find("</body>");
  ASSERT_NE(bodyEnd, std::string::npos);
  EXPECT_LT(tree.rfind("</table>"), bodyEnd);
  size_t tables = 0;
  for (size_t at = tree.find("<table"); at != std::string::npos; at = tree.find("<table", at + 1)) ++tables;
  // Reports of type 99 are grouped by day, so the tables must match the distinct dates, the first
  // ten characters of the stored times. The equality also means that the page uses no table for
  // anything but a group.
  std::set<std::string> days;
  for (const Event& e : AllEvents()) days.insert(e.time.substr(0, 10));
  EXPECT_EQ(tables, days.size());
  EXPECT_EQ(errors.find("Data"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("CORP"), std::string::npos) << errors;
  EXPECT_EQ(tree.find("<b>x"), std::string::npos);
  EXPECT_NE(tree.find("C:\\Data\\&lt;b&gt;x"), std::string::npos);
  std::string dom;
  if (!htmlrtf_test::HtmlDom(path, dom, reason)) GTEST_SKIP() << reason;
  EXPECT_NE(dom.find("C:\\Data\\&lt;b&gt;x"), std::string::npos);
  EXPECT_EQ(dom.find("<b>x"), std::string::npos);
  EXPECT_NE(dom.find("CORP\\o'brien"), std::string::npos);
  for (const std::string& heading : GroupedSaveHeadings(99)) EXPECT_NE(dom.find(heading), std::string::npos);
}

TEST_F(SavedReports, RtfKeepsBracesNonLatinTextAndLongValuesWithSlashes) {
  const std::string path = File("cat101.doc");
  ASSERT_TRUE(Save(101, kExportRtf, path).written);
  std::string text, reason;
  if (!htmlrtf_test::RtfToText(path, text, reason)) GTEST_SKIP() << reason;
  std::string longPath = LongCyrillicPath();
  std::replace(longPath.begin(), longPath.end(), '\\', '/');
  EXPECT_NE(text.find(longPath), std::string::npos);
  EXPECT_NE(text.find("C:/Share/Proj {A}/(old)/plan (v2).txt"), std::string::npos);
  EXPECT_NE(text.find("CORP/o'brien"), std::string::npos);
  EXPECT_NE(text.find("CORP/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"), std::string::npos);
  EXPECT_NE(text.find("C:/Data/<b>x"), std::string::npos);
  EXPECT_EQ(text.find("CORP\\"), std::string::npos);
}

TEST_F(SavedReports, PdfPassesQpdfAndShowsEveryRow) {
  const std::string path = File("cat102.pdf");
  ASSERT_TRUE(Save(102, kExportPdf, path).written) << (messages_.empty() ? "" : messages_.back());
  std::string report;
  if (!pdftest::HaveProgram("qpdf", report)) GTEST_SKIP() << report;
  EXPECT_TRUE(pdftest::QpdfCheck(path, report)) << report;
  const std::string text = pdftest::PdfText(path);
  // One status cell per row.
  size_t statuses = 0;
  // Each row shows exactly one of the two words. The count works only while neither word occurs in
  // a title, a heading or a stored value.
  for (const char* word : {"Allowed", "Denied"}) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++statuses;
  }
  EXPECT_EQ(statuses, AllEvents().size());
  EXPECT_NE(text.find("FS1"), std::string::npos);
  EXPECT_NE(text.find("FS2"), std::string::npos);
}

TEST_F(SavedReports, FailedSavesReportTheFailureAndLeaveNothingBehind) {
  // A path under "missing" cannot be opened at all. /dev/full can be opened, but writing to it
  // fails for lack of space, so those cases pass only if the writer also notices errors after the
  // opening.
  struct Case {
    int format;
    std::string path;
  } cases[] = {
      {kExportText, File("missing/a.txt")},  {kExportCsv, File("missing/a.csv")},
      {kExportHtml, File("missing/a.html")}, {kExportRtf, File("missing/a.doc")},
      {kExportPdf, File("missing/a.pdf")},   {kExportText, "/dev/full"},
      {kExportHtml, "/dev/full"},            {kExportRtf, "/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.format));
    messages_.clear();
    const ExportOutcome outcome = Save(100, c.format, c.path);
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(outcome.error.empty());
    // The failure must be told once, in the same words as the returned error. The folder "missing"
    // must not be created along the way, and the views built for the report must be gone although
    // the save failed.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], outcome.error);
    EXPECT_FALSE(fs::exists(File("missing")));
    EXPECT_EQ(SessionViews(), 0);
  }
  // No path: nothing written, nothing shown.
  messages_.clear();
  EXPECT_FALSE(Save(100, kExportText, "").written);
  EXPECT_TRUE(messages_.empty());
  // Report views that cannot be built (no connection): the database's
  // text, no file.
  DBManupulation unconnected;
  GroupedReportSaver saver;
  saver.sources = fixture_->Sources();
  saver.sources.database = &unconnected;
  saver.notifier = [this](const std::string& text, ExportMessageKind) { messages_.push_back(text); };
  messages_.clear();
  const ExportOutcome noViews = saver.Save(101, kExportText, File("noviews.txt"));
  EXPECT_FALSE(noViews.written);
  EXPECT_FALSE(noViews.error.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], noViews.error);
  EXPECT_FALSE(fs::exists(File("noviews.txt")));
  // A report that is not categorised is not written here.
  EXPECT_FALSE(Save(7, kExportText, File("x.txt")).written);
  EXPECT_FALSE(fs::exists(File("x.txt")));
  EXPECT_EQ(g_bFetchAllRows, 0);
}

}  // namespace
