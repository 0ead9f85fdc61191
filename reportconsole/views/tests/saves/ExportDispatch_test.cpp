// The main frame's export command in the real window, offscreen: the Save as
// commands (1042) and Ctrl+S ask for a file and land the report in it with
// the writer of its kind; an unknown extension or a report without an export
// writes nothing; the log reports go to their hook; the report queries page
// again afterwards.
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/export/tests/fixture/ExportFixture.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/ReportExportDispatch.h"

namespace {

namespace fs = std::filesystem;

// Drives the real main frame and checks which file an export command leaves behind. The fixture
// connects the frame to the export fixture's database and replaces the save dialog with a hook
// that returns answer_ and records the filter it was offered. A test sets the report type and
// answer_ first, then sends a command number or presses Ctrl+S, and afterwards reads the file, the
// message boxes and g_bFetchAllRows. The first test needs no window: it checks the plain mapping
// from command and path to format and dialog filter.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExportDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(fixture_.ok()) << fixture_.error();
    // The fixture's file servers are the audited ones: saves hold no other.
    fs::create_directories(platform::paths::DbSettingFolder());
    CDbSQLite settings;
    ASSERT_TRUE(settings.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
    ASSERT_TRUE(settings.ExecuteDirect("CREATE TABLE HostsList (Host_Name TEXT, Doamain_Name TEXT)"));
    ASSERT_TRUE(settings.ExecuteDirect("INSERT INTO HostsList VALUES ('FS1', 'CORP'), ('FS2', 'CORP')"));
    frame_ = std::make_unique<CMainFrame>(false);
    InstallReportExportDispatch(*frame_);
    ASSERT_EQ(fixture_.Database().Connect(frame_->Logic().Database()), 1);
    // The window takes over the time span of the fixture's own frame, so that its queries cover
    // the same period as the events stored there.
    ST_TIME_SPAN span;
    fixture_.Frame().Filters().GetTimeSpan(span);
    frame_->Logic().Filters().SetTimeSpan(span);
    frame_->Logic().m_reportHeader.title = "All Changes";
    frame_->show();
    // The hook captures this, so TearDown has to clear it before the test object goes away. It
    // reads answer_ only when the prompt opens, which lets a test change the path between two
    // commands.
    ExportSavePathPromptHook() = [this](const QString& filter, QWidget*) {
      filters_.push_back(filter);
      return answer_;
    };
  }
  void TearDown() override {
    ExportSavePathPromptHook() = nullptr;
    ReportLogExportHook() = nullptr;
    frame_.reset();
  }

  // The filter bar's Save as command, as the bar sends it.
  void Command(int command) { frame_->Dispatcher().Send(RpmReceiver::Frame, RPM_REPORT_COMMAND, command); }
  std::string File(const std::string& name) const { return fixture_.Folder() + "/" + name; }

  platform::paths::TestSysRoot root_;
  exportfixture::ExportFixture fixture_;
  std::unique_ptr<CMainFrame> frame_;
  std::string answer_;
  std::vector<QString> filters_;
};

TEST(ExportCommands, FormatsAndFiltersOfTheCommands) {
  // A command with a format of its own ignores the path: 32782 with a.x is still RTF. Command 5
  // goes by the extension, whatever its case; the dot in /t.d/r belongs to a folder, so that path
  // has no extension and gives 0.
  struct Case {
    int command;
    std::string path;
    int format;
  } cases[] = {
      {32782, "a.x", kExportRtf},      {32783, "a", kExportHtml},       {32784, "a", kExportCsv},
      {32785, "a", kExportText},       {32891, "a", kExportPdf},        {5, "/t/report.HTML", kExportHtml},
      {5, "r.Csv", kExportCsv},        {5, "r.doc", kExportRtf},        {5, "r.txt", kExportText},
      {5, "r.pdf", kExportPdf},        {5, "r.xls", 0},                 {5, "/t.d/r", 0},
      {32851, "r.pdf", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportFormatOfCommand(c.command, c.path), c.format) << c.command << c.path;
  EXPECT_EQ(ExportFileFilter(32782), "Doc Files (*.doc)");
  EXPECT_EQ(ExportFileFilter(5),
            "Html Files (*.html);;Pdf Files (*.pdf);;Csv Files (*.csv);;Doc Files (*.doc);;Text Files (*.txt)");
  EXPECT_TRUE(ExportFileFilter(32851).isEmpty());
}

TEST_F(ExportDispatch, SaveAsCommandsAndCtrlSLandReportsInTheChosenFile) {
  ScopedMessageBoxAnswers boxes;
  // The text case passes the length 6 because a plain literal would end at its first zero byte.
  // Its bytes are "Var" in UTF-16LE without a mark, while the CSV files start with FF FE.
  struct Case {
    int type;
    int command;
    std::string name;
    std::string starts;  // the file's first bytes
  } cases[] = {
      {101, 32785, "byuser.txt", std::string("V\0a\0r\0", 6)},  // categorised: text
      {99, 32784, "bydate.csv", "\xFF\xFE"},    // categorised: CSV
      {102, 32891, "byhost.pdf", "%PDF"},       // categorised: PDF
      {24, 32783, "deleted.html", "<head>"},        // flat, through the exporter
      {6, 32782, "reads.doc", "{\\rtf"},        // by user, through the exporter
      {0, 32784, "all.csv", "\xFF\xFE"},          // grouped export, through the exporter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->Logic().m_reportType = c.type;
    answer_ = File(c.name);
    Command(c.command);
    ASSERT_TRUE(fs::exists(answer_));
    EXPECT_TRUE(ReadAll(answer_).starts_with(c.starts));
    EXPECT_EQ(g_bFetchAllRows, 0);
  }
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_EQ(boxes.shown().back().text, "Report saved successfully.");

  // Ctrl+S: the combined filter; the extension decides, in any case.
  frame_->Logic().m_reportType = 100;
  // Drops the filters recorded for the commands above, so that the size check counts the Ctrl+S
  // prompt alone.
  filters_.clear();
  answer_ = File("report.HTML");
  // Qt matches window shortcuts against the active window, so the frame is activated before the
  // key is sent.
  frame_->activateWindow();
  QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(filters_.size(), 1u);
  EXPECT_TRUE(filters_[0].startsWith("Html Files (*.html);;Pdf Files"));
  EXPECT_TRUE(ReadAll(answer_).starts_with("<head>"));
  fs::create_directories(VARNEL_SCREENSHOT_DIR);
  frame_->grab().save(QString(VARNEL_SCREENSHOT_DIR) + "/frame-after-export.png");
  answer_ = File("report.xls");
  QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(fs::exists(answer_));
  EXPECT_EQ(g_bFetchAllRows, 0);
}

TEST_F(ExportDispatch, ReportsWithoutAWriterAndCancelledDialogsWriteNothing) {
  ScopedMessageBoxAnswers boxes;
  for (int type : {1, 3, 33}) {
    frame_->Logic().m_reportType = type;
    answer_ = File("none" + std::to_string(type) + ".txt");
    Command(32785);
    EXPECT_FALSE(fs::exists(answer_)) << type;
  }
  frame_->Logic().m_reportType = 101;
  // An empty path is what a cancelled dialog returns. Type 101 does have a text writer, so only
  // the empty answer can keep this command from writing.
  answer_.clear();
  Command(32785);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(g_bFetchAllRows, 0);
}

TEST_F(ExportDispatch, LogReportsGoThroughTheirHook) {
  std::vector<std::tuple<int, int, std::string>> calls;
  // The hook writes no file itself and holds a reference to the local calls; TearDown clears it
  // once the body has ended.
  ReportLogExportHook() = [&](int type, int format, const std::string& path) {
    calls.emplace_back(type, format, path);
    return ExportOutcome{true, {}};
  };
  for (int type : {33, 34, 35}) {
    frame_->Logic().m_reportType = type;
    answer_ = File("log" + std::to_string(type) + ".pdf");
    Command(32891);
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], std::make_tuple(34, static_cast<int>(kExportPdf), File("log34.pdf")));
}

}  // namespace
