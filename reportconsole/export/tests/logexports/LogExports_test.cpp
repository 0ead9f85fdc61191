// The activity, schedule and archive logs saved in the five formats from a
// real SQLite activity log and a real job store, each file judged by an
// independent reader (LibreOffice, xmllint, Chromium, qpdf, pdftotext), and
// the failures: a missing or broken log, a file that cannot be made, a write
// that fails part-way.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "platform/text/FileIo.h"
#include "platform/text/Text.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/export/LogExports.h"
#include "reportconsole/export/tests/FileSizeLimit.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"
#include "reportconsole/export/tests/pdf/PdfReaders.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
using Strings = std::vector<std::string>;

// One message the exporter handed to its notifier, kept so that a test can count the messages and
// check their text and kind.
struct Shown {
  std::string text;
  ExportMessageKind kind;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so callers check
// for content rather than for an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A UTF-16LE file after its byte-order mark, as UTF-8.
std::string Utf16File(const std::string& bytes) {
  // Without the FF FE mark the result is empty, which callers treat as a failure, so a file in
  // another encoding cannot pass by chance.
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return {};
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 1E 04 becomes 0x1E | 0x04 << 8 = 0x041E, the Cyrillic О. The casts
    // to unsigned char stop a byte of 0x80 or more from being sign-extended over the upper half of
    // the unit.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return platform::text::Utf16ToUtf8(units);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Activity rows with the values that break careless writers: a backslash
// account, braces, markup, a tab, Cyrillic.
const std::vector<Strings> kActivity = {
    {"DOM\\user", "06/01/2025 10:00:00", "Rule Added", "Finance {watch}"},
    {"HOST\\ops", "06/02/2025 11:00:00", "<b>x", "Отчёт о файлах"},
    {"HOST\\tab", "06/03/2025 12:00:00", "Tab\there", "C:\\Share\\a.txt"},
    // Longer than the 255 bytes an old cell buffer held: kept whole.
    {"HOST\\long", "06/04/2025 09:00:00", "Policy Changed", []() {
       // "Ärger" takes 6 bytes in UTF-8, so the loop adds 10 words of 8 bytes and 50 of 9, and
       // with END the value has 533 bytes. The closing END shows whether the tail was kept.
       std::string v;
       for (int i = 0; i < 60; ++i) v += "Ärger" + std::to_string(i) + " ";
       return v + "END";
     }()},
};
// The fourth value goes to the Extra_Info column, which the saved log must leave out; the text
// test searches for "extra-not-shown" to prove it.
const std::vector<Strings> kSent = {
    {"All Changes", "Daily1", "01/02/2020 07:30:00 AM", "extra-not-shown"},
    {"File Read by User", "Ночной", "06/05/2025 08:15:00 PM", ""},
};

// GoogleTest builds a new fixture for each test, so rows, jobs and messages are set up again every
// time. A test first calls WriteActivityLog or AddArchiveJob for the data it needs, then exports
// into out_, then checks the file and the messages gathered in shown_.
class LogExportsTest : public ::testing::Test {
 protected:
  // The database and the INI files are created inside these folders, so the folders must exist
  // before a helper runs. The notifier stores messages through this, which is valid because the
  // exporter is a member of the same fixture.
  void SetUp() override {
    fs::create_directories(platform::paths::DbSettingFolder());
    fs::create_directories(ReportSettingsFolder());
    out_ = root_.path() + "/out";
    fs::create_directories(out_);
    exporter_.makerAddress = "www.example.test";
    exporter_.notifier = [this](const std::string& text, ExportMessageKind kind) { shown_.push_back({text, kind}); };
  }

  // Call it once per test, because CREATE TABLE fails when the table is already there. Passing
  // false leaves out ScheduleLogs, which makes a log whose schedule query must fail. A failed
  // ASSERT_TRUE returns from this helper alone; the test goes on but is marked failed.
  void WriteActivityLog(bool withScheduleTable = true) {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(ActivityLogDatabaseFile()));
    ASSERT_TRUE(db.ExecuteDirect("CREATE TABLE ActivityLogs (Who TEXT, When_Done TEXT, What TEXT, Apply_To TEXT)"));
    if (withScheduleTable) {
      ASSERT_TRUE(db.ExecuteDirect(
          "CREATE TABLE ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, Extra_Info TEXT)"));
    }
    // The table name is joined into the SQL because a parameter cannot stand for a table. The
    // values are bound, so backslashes, braces and markup need no quoting. Parameters count from 0
    // here.
    auto insert = [&](const std::string& table, const Strings& row) {
      std::unique_ptr<CSqlStatement> st = db.Statement("INSERT INTO " + table + " VALUES (?, ?, ?, ?)");
      ASSERT_TRUE(st);
      for (int i = 0; i < 4; ++i) st->BindText(i, row[static_cast<size_t>(i)]);
      ASSERT_TRUE(st->Execute());
    };
    for (const Strings& row : kActivity) insert("ActivityLogs", row);
    if (withScheduleTable) {
      for (const Strings& row : kSent) insert("ScheduleLogs", row);
    }
  }

  // Writes one section of an INI file and saves it. AddArchiveJob uses it for both the archive
  // list and the schedule file.
  void WriteIni(const std::string& path, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& keys) {
    CIniFile ini(path, false);
    ASSERT_TRUE(ini.IsOpen()) << path;
    CIniFile::CIniSection* s = ini.GetOrAddSection(section);
    for (const auto& [key, value] : keys) s->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }

  // One archive row is gathered from three places under the name "Quarterly": the list file gives
  // the source server and database, the schedule file the archive server and database, and the job
  // store the run times. Both INI files use the same key names with different values, so reading
  // the wrong file shows up as a wrong cell.
  void AddArchiveJob() {
    WriteIni(ArchiveListFilePath(), "Quarterly",
             {{"REPORT Server Name", "/run/pg"}, {"REPORT Database Name", "VarnelAudit"}});
    WriteIni(ScheduleFilePath("Quarterly"), kArchiveScheduleSection,
             {{"REPORT Server Name", "arch-host"}, {"REPORT Database Name", "VarnelArchive"}});
    auto zone = sch::ZoneClock::Local();
    sch::Job job;
    job.name = "Quarterly";
    job.program = "/opt/varnel/ReportConsole";
    job.arguments = {"\\a", "\\Quarterly"};
    job.trigger.type = sch::TriggerType::Once;
    job.trigger.beginYear = 2030;
    job.trigger.beginMonth = 1;
    job.trigger.beginDay = 1;
    sch::JobStore store;
    ASSERT_TRUE(store.Create(job, std::time(nullptr), *zone));
    // One day back: 86400 = 24 * 60 * 60 seconds.
    lastRun_ = std::time(nullptr) - 86400;
    // The job needs a run in the past and no next run. With nextRun empty the last cell is
    // expected to read "Never", and the time set here is the one formatted into the expected row.
    ASSERT_TRUE(store.Update("Quarterly", [&](sch::Job& j) {
      j.nextRun = std::nullopt;
      j.lastRun = lastRun_;
      return true;
    }));
    // The cells stand in the column order of the saved log. The last run goes through
    // FormatJobTime with the same zone the job was created with, so the expectation follows the
    // machine's local time.
    archiveRow_ = {"Quarterly", "/run/pg", "VarnelAudit", "arch-host", "VarnelArchive",
                   FormatJobTime(lastRun_, *zone), "Never"};
  }

  // The rows each log should show, cell by cell.
  std::vector<Strings> Expected(int report) const {
    std::vector<Strings> rows;
    switch (report) {
      case kActivityLogReport: return kActivity;
      case kScheduleLogReport:
        // The table has four columns but the log shows three, so the fourth value is dropped.
        for (const Strings& r : kSent) rows.push_back({r[0], r[1], r[2]});
        return rows;
      // The archive log has one row, and AddArchiveJob must have filled it first; before that it
      // has no cells and the loops over it compare nothing.
      default: return {archiveRow_};
    }
  }
  static std::string Title(int report) {
    return report == kActivityLogReport   ? kActivityLogTitle
           : report == kScheduleLogReport ? kScheduleLogTitle
                                          : kArchiveDetailsTitle;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  platform::paths::TestSysRoot root_;
  std::string out_;
  CReportExporter exporter_;
  // Grows with each message, so a test that counts messages per export clears it before the
  // export.
  std::vector<Shown> shown_;
  std::int64_t lastRun_ = 0;
  Strings archiveRow_;
};

// The RTF test pairs its converted texts with these entries by index, so the order matters there.
constexpr int kLogs[] = {kActivityLogReport, kScheduleLogReport, kArchiveDetailsReport};

// Each log is saved twice, as text over an existing file and as CSV under a path without
// extension, and both files are compared with Expected.
TEST_F(LogExportsTest, TextAndCsvHoldEveryRowAndTheTextFormReplacesAnOldFile) {
  WriteActivityLog();
  AddArchiveJob();
  for (int report : kLogs) {
    SCOPED_TRACE(report);
    const std::string text = out_ + "/log" + std::to_string(report) + ".txt";
    {
      // The inner block closes the stream, so the old content is on disk before the export begins.
      std::ofstream old(text, std::ios::binary);
      old << "OLD CONTENT THAT MUST GO";
    }
    shown_.clear();
    ASSERT_TRUE(ExportLogReport(report, text, exporter_, kExportText).written);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, kMsgReportSaved);
    const std::string bytes = ReadFile(text);
    EXPECT_FALSE(Contains(bytes, "OLD CONTENT"));
    const std::string read = Utf16File(bytes);
    ASSERT_FALSE(read.empty());
    EXPECT_TRUE(read.starts_with("VarnelAuditor for File Server : www.example.test\r\n\nCreation Time: "));
    EXPECT_TRUE(Contains(read, "Report Title: " + Title(report) + "\r\n\r\nDescription: " + Title(report)));
    for (const Strings& row : Expected(report)) {
      // In the text form five blanks follow each cell, the last one too, so a row ends "07:30:00
      // AM     " before its line end. A tab inside a value is expected unchanged here, unlike in
      // the CSV.
      std::string line;
      for (const std::string& v : row) line += v + "     ";
      EXPECT_TRUE(Contains(read, "\r\n" + line + "\r\n")) << line;
    }
    EXPECT_FALSE(Contains(read, "extra-not-shown"));

    // CSV: the path gets ".csv"; the rows as tab-separated cells, a tab in
    // a value turned into a blank so the row keeps its cells.
    const std::string csvBase = out_ + "/log" + std::to_string(report);
    ASSERT_TRUE(ExportLogReport(report, csvBase, exporter_, kExportCsv).written);
    const std::string csv = Utf16File(ReadFile(csvBase + ".csv"));
    ASSERT_FALSE(csv.empty());
    for (const Strings& row : Expected(report)) {
      std::string line;
      // A tab stands between cells and a line end after the last. If the tab in "Tab\there"
      // stayed, that row would read as five cells instead of four.
      for (size_t i = 0; i < row.size(); ++i) {
        std::string v = row[i];
        for (char& c : v) {
          if (c == '\t') c = ' ';
        }
        line += v + (i + 1 < row.size() ? "\t" : "\r\n");
      }
      EXPECT_TRUE(Contains(csv, line)) << line;
    }
  }
}

TEST_F(LogExportsTest, CalcReadsTheCsvCellByCell) {
  // A machine without LibreOffice skips the test instead of failing it.
  std::string reason;
  if (!htmlrtf_test::HaveProgram("soffice", reason)) GTEST_SKIP() << reason;
  WriteActivityLog();
  const std::string path = out_ + "/activity.csv";
  // This path already ends in ".csv", and the file is read back under that same name, so the
  // extension must not be added twice.
  ASSERT_TRUE(ExportActivityLog(path, exporter_, kExportCsv).written);
  const std::string calc = out_ + "/calc";
  // Calc reads the sheet as tab-separated text and saves it again tab-separated in UTF-8, to
  // compare with the literals below. The profile lies in the test's own folder, apart from the
  // user's. The result goes to another folder because it has the same file name as the input. If
  // soffice hangs, timeout ends it after 300 seconds with a non-zero status and the assertion
  // fails.
  const std::string command = "cd '" + out_ + "' && timeout 300 soffice -env:UserInstallation=file://" + out_ +
                              "/lo-profile --headless "
                              "--infilter='Text - txt - csv (StarCalc):9,0,65535,1,,0,false,false,false,false,false,0,false' "
                              "--convert-to 'csv:Text - txt - csv (StarCalc):9,0,76,1,,0,false,false,true,false,false' "
                              "--outdir '" + calc + "' '" + path + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string sheet = ReadFile(calc + "/activity.csv");
  EXPECT_TRUE(Contains(sheet, "Who\tWhen\tWhat\tApply to\n"));
  EXPECT_TRUE(Contains(sheet, "DOM\\user\t06/01/2025 10:00:00\tRule Added\tFinance {watch}\n"));
  EXPECT_TRUE(Contains(sheet, "HOST\\ops\t06/02/2025 11:00:00\t<b>x\tОтчёт о файлах\n"));
  // The tab in the stored value arrives as a blank, so "Tab here" stays one cell and the path
  // stays in the fourth.
  EXPECT_TRUE(Contains(sheet, "HOST\\tab\t06/03/2025 12:00:00\tTab here\tC:\\Share\\a.txt\n"));
}

TEST_F(LogExportsTest, HtmlPagesParseAndShowMarkupAsText) {
  WriteActivityLog();
  AddArchiveJob();
  for (int report : kLogs) {
    SCOPED_TRACE(report);
    const std::string path = out_ + "/log" + std::to_string(report) + ".html";
    ASSERT_TRUE(ExportLogReport(report, path, exporter_, kExportHtml).written);
    const std::string page = ReadFile(path);
    // The rows stand inside the body: nothing after the closing tag.
    ASSERT_TRUE(Contains(page, "</html>"));
    // The first and last "<table" are the same position when there is one table. The next check
    // needs a closing tag too, because a failed find gives npos, the largest value, which is never
    // less than another position.
    EXPECT_EQ(page.find("<table"), page.rfind("<table"));
    EXPECT_LT(page.find("</table>"), page.find("</html>"));
    std::string tree, errors, reason;
    // GTEST_SKIP leaves the whole test, so without xmllint the remaining logs and the browser
    // check below are not run either.
    if (!htmlrtf_test::XmllintHtml(path, tree, errors, reason)) GTEST_SKIP() << reason;
    std::string ignored;
    EXPECT_EQ(htmlrtf_test::RunCommand("xmllint --html --noout '" + path + "' 2>/dev/null", ignored), 0);
    const size_t bodyEnd = tree.find("</body>");
    ASSERT_NE(bodyEnd, std::string::npos) << tree;
    EXPECT_LT(tree.rfind("</table>"), bodyEnd);
    for (const Strings& row : Expected(report)) {
      for (const std::string& v : row) {
        // Values with "<", a backslash or a tab are not searched for in the parser's tree; the
        // browser check below covers the markup and the backslash account. For the rest, a missing
        // value gives npos and fails the comparison with bodyEnd, so one check proves both
        // presence and place.
        if (v.find_first_of("<\\\t") == std::string::npos) {
          EXPECT_LT(tree.find(v), bodyEnd) << v;
        }
      }
    }
  }
  std::string dom, reason;
  // The loop names pages by report number, so this must be the page of kActivityLogReport; if that
  // constant changes, the name here must change with it.
  if (!htmlrtf_test::HtmlDom(out_ + "/log33.html", dom, reason)) GTEST_SKIP() << reason;
  // In the serialised page the stored "<b>x" must appear escaped. A real b element would mean that
  // a log value had been taken as markup.
  EXPECT_TRUE(Contains(dom, "&lt;b&gt;x"));
  EXPECT_FALSE(Contains(dom, "<b>x"));
  EXPECT_TRUE(Contains(dom, "Отчёт о файлах"));
  EXPECT_TRUE(Contains(dom, "DOM\\user"));
  EXPECT_TRUE(Contains(dom, "Report Title: Activity details"));
}

TEST_F(LogExportsTest, RtfDocumentsKeepBracesBackslashesAndCyrillic) {
  WriteActivityLog();
  AddArchiveJob();
  std::vector<std::string> paths;
  for (int report : kLogs) {
    // The paths are gathered first because all documents are converted in one call after the loop.
    paths.push_back(out_ + "/log" + std::to_string(report) + ".doc");
    ASSERT_TRUE(ExportLogReport(report, paths.back(), exporter_, kExportRtf).written);
    EXPECT_TRUE(ReadFile(paths.back()).starts_with("{\\rtf1"));
  }
  std::vector<std::string> texts;
  std::string reason;
  if (!htmlrtf_test::RtfToTexts(paths, texts, reason)) GTEST_SKIP() << reason;
  ASSERT_EQ(texts.size(), 3u);
  // The texts come back in the order of the paths, which is the order of kLogs, so one index
  // serves both.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kLogs[i]);
    EXPECT_TRUE(Contains(texts[i], "Report Title: " + Title(kLogs[i])));
    for (const Strings& row : Expected(kLogs[i])) {
      for (const std::string& v : row) {
        // The value with a tab is not compared.
        if (v.find('\t') == std::string::npos) {
          EXPECT_TRUE(Contains(texts[i], v)) << v;
        }
      }
    }
  }
}

// A word in the text, or wrapped once inside a narrow column: its head, then
// (after the neighbouring cells of that line) its tail.
static bool ContainsWrapped(const std::string& text, const std::string& word) {
  // An unbroken word is the simple case. A word of one byte has no other, since the loop below
  // needs two parts.
  if (text.find(word) != std::string::npos) return true;
  // Tries each split into a head of k bytes and the remaining tail. For "Quarterly" in
  // "Quarte/run/pgrly", k = 6 finds the head at 0 and the tail "rly" at 13, behind the
  // neighbouring cell. A word broken twice is not found.
  for (size_t k = 1; k < word.size(); ++k) {
    for (size_t head = text.find(word.substr(0, k)); head != std::string::npos;
         head = text.find(word.substr(0, k), head + 1)) {
      if (text.find(word.substr(k), head + k) != std::string::npos) return true;
    }
  }
  return false;
}

TEST_F(LogExportsTest, PdfDocumentsPassQpdfAndShowEveryRow) {
  WriteActivityLog();
  AddArchiveJob();
  std::string reason;
  // Both tools are needed: qpdf checks the structure and pdftotext gives the text that the rows
  // are looked up in.
  if (!pdftest::HaveProgram("qpdf", reason) || !pdftest::HaveProgram("pdftotext", reason)) GTEST_SKIP() << reason;
  for (int report : kLogs) {
    SCOPED_TRACE(report);
    const std::string path = out_ + "/log" + std::to_string(report) + ".pdf";
    shown_.clear();
    ASSERT_TRUE(ExportLogReport(report, path, exporter_, kExportPdf).written);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, kMsgReportSaved);
    std::string check;
    EXPECT_TRUE(pdftest::QpdfCheck(path, check)) << check;
    // The page text and the expected words both go through Squeeze, so they are compared in the
    // same form.
    const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
    EXPECT_TRUE(Contains(text, pdftest::Squeeze(Title(report))));
    for (const Strings& row : Expected(report)) {
      // A narrow column wraps its value: each word is found.
      for (const std::string& v : row) {
        size_t start = 0;
        // Cuts the value at blanks: "Rule Added" gives "Rule" from 0 to 4, then "Added" from 5 to
        // 10, and start = 11 ends the loop. Two blanks in a row give an empty word, which counts
        // as found.
        while (start < v.size()) {
          size_t end = v.find(' ', start);
          if (end == std::string::npos) end = v.size();
          const std::string word = pdftest::Squeeze(v.substr(start, end - start));
          EXPECT_TRUE(word.empty() || ContainsWrapped(text, word)) << v;
          start = end + 1;
        }
      }
    }
  }
}

TEST_F(LogExportsTest, AnEmptyLogIsAFileWithHeaderAndColumnsOnly) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(ActivityLogDatabaseFile()));
  ASSERT_TRUE(db.ExecuteDirect(
      "CREATE TABLE ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, Extra_Info TEXT)"));
  const std::string path = out_ + "/empty.txt";
  ASSERT_TRUE(ExportScheduleLog(path, exporter_, kExportText).written);
  const std::string read = Utf16File(ReadFile(path));
  // Comparing the end of the file proves that no row follows the column names. Each name has its
  // five blanks, as the cells have.
  EXPECT_TRUE(read.ends_with("Report Name     Schedule Name     Time     \r\n\r\n"));
  // No archive jobs at all is an empty list too.
  ASSERT_TRUE(ExportArchiveDetails(out_ + "/none.txt", exporter_, kExportText).written);
  EXPECT_TRUE(Utf16File(ReadFile(out_ + "/none.txt")).ends_with("Next run     \r\n\r\n"));
}

TEST_F(LogExportsTest, AMissingOrBrokenLogIsAnErrorAndNoFile) {
  constexpr int kFormats[] = {kExportCsv, kExportRtf, kExportHtml, kExportText, kExportPdf};
  // No activity log at all: reported, and the database is not created.
  for (int format : kFormats) {
    SCOPED_TRACE(format);
    shown_.clear();
    const std::string path = out_ + "/missing." + ExportFormatExtension(format);
    const ExportOutcome outcome = ExportActivityLog(path, exporter_, format);
    EXPECT_FALSE(outcome.written);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, ExportMessageKind::Error);
    EXPECT_TRUE(Contains(shown_[0].text, "FSActDB.db")) << shown_[0].text;
    EXPECT_FALSE(fs::exists(path));
    // The CSV form can add its extension to the path, so both possible names are checked.
    EXPECT_FALSE(fs::exists(path + ".csv"));
  }
  // SQLite creates a missing database when it is opened in the default way; a failed export must
  // not leave an empty log behind like that.
  EXPECT_FALSE(fs::exists(ActivityLogDatabaseFile()));
  // A log without the ScheduleLogs table: the query fails.
  WriteActivityLog(false);
  for (int format : kFormats) {
    SCOPED_TRACE(format);
    shown_.clear();
    const std::string path = out_ + "/broken." + ExportFormatExtension(format);
    EXPECT_FALSE(ExportScheduleLog(path, exporter_, format).written);
    ASSERT_EQ(shown_.size(), 1u);
    // The message must name the missing table, so the user can tell which log is broken.
    EXPECT_TRUE(Contains(shown_[0].text, "ScheduleLogs")) << shown_[0].text;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".csv"));
  }
}

TEST_F(LogExportsTest, AFileThatCannotBeMadeIsShownInEveryFormat) {
  WriteActivityLog();
  // The formats word this failure differently. Error 2 is ENOENT on Linux, the result of making a
  // file in a folder that does not exist. Only the start of the text is compared, so more may
  // follow.
  const struct {
    int format;
    std::string expected;
  } kCases[] = {
      {kExportCsv, "Unable to open this file"},
      {kExportRtf, "Error: 2\r\n"},
      {kExportHtml, "Error: 2\r\n"},
      {kExportText, kMsgUnableToSave},
      {kExportPdf, "Error: 2\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    shown_.clear();
    EXPECT_FALSE(ExportActivityLog(out_ + "/no/such/folder/log", exporter_, c.format).written);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, ExportMessageKind::Error);
    EXPECT_TRUE(shown_[0].text.starts_with(c.expected)) << shown_[0].text;
  }
  // The export must not create the missing folders to get its file written.
  EXPECT_FALSE(fs::exists(out_ + "/no"));
}

TEST_F(LogExportsTest, AWriteThatFailsPartWayRemovesTheFile) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(ActivityLogDatabaseFile()));
  ASSERT_TRUE(db.ExecuteDirect("CREATE TABLE ActivityLogs (Who TEXT, When_Done TEXT, What TEXT, Apply_To TEXT)"));
  // One transaction holds all the inserts; otherwise SQLite would commit each of the 3000 rows by
  // itself, which is far slower.
  ASSERT_TRUE(db.ExecuteDirect("BEGIN"));
  // The values of a row have at least 83 characters, so 3000 rows come to about 249,000, well
  // above the 65,536 bytes allowed below. The write therefore starts normally and breaks off
  // later.
  for (int i = 0; i < 3000; ++i) {
    // Two columns are fixed in the SQL, so just two parameters remain, 0 and 1.
    auto st = db.Statement("INSERT INTO ActivityLogs VALUES (?, '06/01/2025 10:00:00', 'Rule Added', ?)");
    st->BindText(0, "DOM\\user" + std::to_string(i));
    st->BindText(1, "A rather long item name that fills the file " + std::to_string(i));
    ASSERT_TRUE(st->Execute());
  }
  ASSERT_TRUE(db.ExecuteDirect("COMMIT"));
  for (int format : {kExportCsv, kExportRtf, kExportHtml, kExportText, kExportPdf}) {
    SCOPED_TRACE(format);
    shown_.clear();
    const std::string path = out_ + "/full." + ExportFormatExtension(format);
    ExportOutcome outcome;
    {
      // The limit lives in its own block around the export, so the checks and the next format run
      // after it has gone. The outcome is declared outside the block to outlive it.
      FileSizeLimit limit(64 * 1024);
      outcome = ExportActivityLog(path, exporter_, format);
    }
    EXPECT_FALSE(outcome.written);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, ExportMessageKind::Error);
    EXPECT_NE(shown_[0].text, kMsgReportSaved);
    EXPECT_FALSE(fs::exists(path));
  }
}

// A failed export removes only the regular file it made: a symbolic link it
// wrote through and a device node (here one like /dev/full, so every write
// fails) stay where they were, in every format.
TEST_F(LogExportsTest, AFailureLeavesASymlinkOrDeviceNodeAtThePath) {
  // The check comes first because mknod for a character device needs root on Linux.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
  CDbSQLite db;
  ASSERT_TRUE(db.Open(ActivityLogDatabaseFile()));
  ASSERT_TRUE(db.ExecuteDirect("CREATE TABLE ActivityLogs (Who TEXT, When_Done TEXT, What TEXT, Apply_To TEXT)"));
  ASSERT_TRUE(db.ExecuteDirect("BEGIN"));
  for (int i = 0; i < 3000; ++i) {
    auto st = db.Statement("INSERT INTO ActivityLogs VALUES (?, '06/01/2025 10:00:00', 'Rule Added', ?)");
    st->BindText(0, "DOM\\user" + std::to_string(i));
    st->BindText(1, "A rather long item name that fills the file " + std::to_string(i));
    ASSERT_TRUE(st->Execute());
  }
  ASSERT_TRUE(db.ExecuteDirect("COMMIT"));
  for (int format : {kExportCsv, kExportRtf, kExportHtml, kExportText, kExportPdf}) {
    SCOPED_TRACE(format);
    const std::string ext = ExportFormatExtension(format);
    // A link to a file elsewhere: the write through it fails part-way.
    const std::string target = out_ + "/target." + ext;
    const std::string link = out_ + "/link." + ext;
    // The temporary stream is closed at the end of the statement, so the target exists with its
    // content before the link is used.
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    shown_.clear();
    {
      FileSizeLimit limit(64 * 1024);
      EXPECT_FALSE(ExportActivityLog(link, exporter_, format).written);
    }
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, ExportMessageKind::Error);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    // The link must also still name the same target, not merely be some link. What the target
    // holds after the failed write is not checked.
    EXPECT_EQ(fs::read_symlink(link), target);

    // A character device every write to fails.
    const std::string node = out_ + "/full-like." + ext;
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
    shown_.clear();
    EXPECT_FALSE(ExportActivityLog(node, exporter_, format).written);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, ExportMessageKind::Error);
    struct stat st {};
    // lstat looks at the path itself. The type and the device number together show that it is
    // still the node made above and not a file put in its place.
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 7));
  }
}

// A save over an earlier file replaces it whole: through a symbolic link the
// file it names is replaced and the link stays; the replaced file keeps its
// mode, owner and group; a new file gets 0644 less the umask; a pipe is
// written directly and stays a pipe; no file being written is left behind.
TEST_F(LogExportsTest, AReplacingSaveKeepsTheLinkModeAndGroupAndWritesAPipeDirectly) {
  WriteActivityLog();
  // What stands at the path before the save; it decides the set-up and the checks for each case
  // below.
  enum class Earlier { None, File, Link, Pipe };
  const struct {
    const char* name;
    Earlier earlier;
    mode_t mode;
  } cases[] = {{"new", Earlier::None, 0}, {"shared", Earlier::File, 0640}, {"linked", Earlier::Link, 0604},
               {"pipe", Earlier::Pipe, 0620}};
  // umask can be read only by setting it, so it is set to 022 for a moment and put straight back.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  // Root keeps another account's ownership; others keep their own.
  const bool root = ::geteuid() == 0;
  // Giving a file to another account needs root, so as root the owner and group are 65534, and
  // otherwise the caller's own, for which chown succeeds without rights.
  const uid_t owner = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  for (int format : {kExportCsv, kExportRtf, kExportHtml, kExportText, kExportPdf}) {
    const std::string ext = ExportFormatExtension(format);
    // Each format has its own folder, so the listing at the end holds nothing but the files of
    // these cases.
    const std::string folder = out_ + "/" + ext;
    fs::create_directories(folder);
    std::set<std::string> names;
    for (const auto& c : cases) {
      SCOPED_TRACE(ext + " " + c.name);
      const std::string path = folder + "/" + c.name + "." + ext;
      // Only the link case has a separate target. In the others both names are equal and the set
      // below keeps one, so five names remain: new, shared, linked, real and pipe.
      const std::string target = c.earlier == Earlier::Link ? folder + "/real." + ext : path;
      names.insert(fs::path(path).filename());
      names.insert(fs::path(target).filename());
      if (c.earlier == Earlier::File || c.earlier == Earlier::Link) {
        std::ofstream(target) << "old";
        // chmod sets the exact mode, since the umask has already cut the mode the file was created
        // with.
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(target.c_str(), owner, group), 0) << std::strerror(errno);
      }
      if (c.earlier == Earlier::Link) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      }
      std::string piped;
      std::thread reader;
      if (c.earlier == Earlier::Pipe) {
        ASSERT_EQ(::mkfifo(path.c_str(), c.mode), 0) << std::strerror(errno);
        // mkfifo applies the umask: 0620 under 022 would become 0600. chmod restores the full mode
        // that is compared later.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // Opening a pipe for writing waits until someone opens it for reading, so the reader runs
        // in its own thread while the export writes. It finishes when the last writer closes.
        reader = std::thread([&] {
          platform::text::UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
          if (in.valid()) platform::text::ReadAll(in.get(), piped);
        });
      }
      shown_.clear();
      // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
      // ends the whole program.
      EXPECT_TRUE(ExportActivityLog(path, exporter_, format).written);
      if (reader.joinable()) {
        // A save that never opened the pipe must not leave the reader waiting.
        platform::text::UniqueFd unblock(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        // Opening with O_NONBLOCK does not wait: with no reader it fails at once, and with a
        // waiting reader it succeeds, and closing it gives that reader its end of file. The join
        // must come before piped is read, as the thread writes to it.
        unblock.Close();
        reader.join();
      }
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      if (c.earlier == Earlier::Pipe) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // The mask 07777 leaves the permission bits and removes the file type.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_GT(piped.size(), 1000u);
        // The remaining checks are for regular files; opening the pipe again to read it would wait
        // for a writer.
        continue;
      }
      if (c.earlier == Earlier::Link) {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(fs::read_symlink(path), target);
      }
      const std::string written = ReadFile(target);
      EXPECT_GT(written.size(), 1000u);
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // A new file under umask 022 gets 0644, and under 077 it gets 0600. The modes of the earlier
      // files differ from 0644, so a file replaced without keeping its mode is noticed under the
      // common umask 022.
      EXPECT_EQ(st.st_mode & 07777, c.earlier == Earlier::None ? 0644 & ~umask : c.mode);
      if (c.earlier != Earlier::None) {
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
      }
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename());
    // Equal sets mean that no working file was left beside the results and that none of the
    // expected names has gone.
    EXPECT_EQ(left, names) << ext;
  }
}

TEST_F(LogExportsTest, OtherFormatIdsWriteAndShowNothing) {
  WriteActivityLog();
  // These ids must end without a file and without a message. shown_ is not cleared in the loop, so
  // the single check at the end covers all six.
  for (int format : {1054, 1055, 1058, 1060, 1049, 1062}) {
    SCOPED_TRACE(format);
    const std::string path = out_ + "/other" + std::to_string(format);
    EXPECT_FALSE(ExportActivityLog(path, exporter_, format).written);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".csv"));
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(LogExportsTest, ASilentPdfShowsNothingEvenWhenItFails) {
  WriteActivityLog();
  // With silent set, the returned outcome is the one sign of success or failure; no message may
  // come from either the good save or the one into a missing folder.
  exporter_.silent = 1;
  EXPECT_TRUE(ExportActivityLog(out_ + "/silent.pdf", exporter_, kExportPdf).written);
  EXPECT_FALSE(ExportActivityLog(out_ + "/no/such/silent.pdf", exporter_, kExportPdf).written);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
