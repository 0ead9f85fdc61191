// The report console's real window over 13,000 events: a report of more than
// one page is read to its last row through the paging bar; the categorised
// reports of View > View Report become the current report, page, refresh,
// save in the five formats, print and schedule as themselves; saves hold the
// audited file servers only, also before any report; the first view's event
// viewer steps to both ends. Over a million events: Stop ends a categorised
// load at once.
#include <QApplication>
#include <QMenuBar>
#include <QDateTime>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "auditdb/ConnectionString.h"
#include "common/IniFile.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/data/tests/RunningJobProgram.h"

#include "gui/HelpPages.h"
#include "gui/HyperLink.h"
#include "gui/Looks.h"
#include "gui/testing/BrowserStandIn.h"
#include "gui/testing/LookPixels.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/export/gui/DlgSchedular.h"
#include "reportconsole/export/tests/FileSizeLimit.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"
#include "reportconsole/export/tests/pdf/PdfReaders.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/grids/EventViewerDialog.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/tests/grids/GroupBarDrop.h"
#include "reportconsole/shell/gui/ReportNameDialogs.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"
#include "reportconsole/shell/panes/TGroupBox.h"
#include "reportconsole/views/FlatReportRun.h"
#include "reportconsole/views/gui/ReportExportDispatch.h"
#include "reportconsole/views/gui/ReportTab1View.h"
#include "reportconsole/views/gui/ReportTab2View.h"
#include "reportconsole/views/gui/ReportTab3View.h"
#include "reportconsole/views/tests/console/ConsoleWindowFixture.h"

namespace consoletest {
namespace {

namespace fs = std::filesystem;

reportpanes::CTovikReportTopFilterView* FilterBar(CMainFrame& frame) {
  return frame.findChild<reportpanes::CTovikReportTopFilterView*>();
}

// The next print dialog answered with a PDF file of that name.
void AnswerPrintDialogWithPdf(const std::string& printed) {
  guitest::OnNextModal([printed](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    if (dialog == nullptr) {
      modal->close();
      return;
    }
    if (auto* printers = dialog->findChild<QComboBox*>("printers")) {
      for (int i = 0; i < printers->count(); ++i) {
        if (printers->itemText(i).contains("PDF")) printers->setCurrentIndex(i);
      }
    }
    if (auto* file = dialog->findChild<QLineEdit*>("filename")) file->setText(QString::fromStdString(printed));
    dialog->printer()->setOutputFileName(QString::fromStdString(printed));
    dialog->accept();
  });
}

// The "Please wait while loading report..." window on show, if any.
CTovikDlgRefreshReport* LoadingWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* loading = qobject_cast<CTovikDlgRefreshReport*>(widget);
    if (loading != nullptr && loading->isVisible()) return loading;
  }
  return nullptr;
}

// ---- Paging ----

using ConsolePaging = ConsoleWindowTest;

TEST_F(ConsolePaging, AllChangesIsReadToItsLastRowThroughTheButtons) {
  ClickReport("All Changes");
  ASSERT_EQ(ActiveView(), 2);
  // 12,400 rows of the audited servers in pages of 5000; the count arrives
  // from its own connection after the first page is on show.
  ASSERT_EQ(WaitForPageCount(), 3) << PageText().toStdString();
  EXPECT_FALSE(Button("id1134")->isEnabled());
  EXPECT_FALSE(Button("id1137")->isEnabled());
  EXPECT_TRUE(Button("id1136")->isEnabled());
  EXPECT_TRUE(Button("id1135")->isEnabled());
  EXPECT_EQ(RecordCountText(), "5000");

  Click("id1136");
  EXPECT_EQ(PageText(), "2/3");
  EXPECT_EQ(Logic().m_currentPage, 2);
  EXPECT_EQ(RecordCountText(), "5000");
  for (const char* name : {"id1134", "id1135", "id1136", "id1137"}) EXPECT_TRUE(Button(name)->isEnabled()) << name;
  Screenshot(&Frame(), "paging-bar-page-2-of-3");

  // The Save as menu shows a picture of each file type.
  int pictures = 0;
  guitest::OnNextMenu([&](QMenu* menu) {
    for (QAction* action : menu->actions()) pictures += action->icon().isNull() ? 0 : 1;
    Screenshot(menu, "save-as-menu");
    menu->close();
  });
  ClickToolbarAction(FilterBar(Frame())->Action(32864));
  EXPECT_EQ(pictures, 5);

  Click("id1135");
  EXPECT_EQ(PageText(), "3/3");
  // The rest of the 12,400 rows: none of FS9's 600.
  EXPECT_EQ(RecordCountText(), "2400");
  EXPECT_FALSE(Button("id1136")->isEnabled());
  EXPECT_FALSE(Button("id1135")->isEnabled());
  EXPECT_TRUE(Button("id1137")->isEnabled());

  Click("id1137");
  EXPECT_EQ(PageText(), "2/3");
  Click("id1134");
  EXPECT_EQ(PageText(), "1/3");
  EXPECT_FALSE(Button("id1137")->isEnabled());

  // Refresh starts over at page 1 and counts again.
  Click("id1136");
  ClickToolbarAction(FrameAction("id32789"));
  EXPECT_EQ(Logic().m_currentPage, 1);
  EXPECT_EQ(WaitForPageCount(), 3) << PageText().toStdString();
  EXPECT_TRUE(Button("id1136")->isEnabled());
}

// The page count of a report runs on a session of its own. A copy of the
// events table earlier on the search path of new sessions, locked by the
// test, holds that count back for as long as the test likes, while the
// console's own session reads its pages from the real table.
class ConsoleCountGate {
 public:
  explicit ConsoleCountGate(reporttest::AuditTestDatabase& db) : db_(db) {
    ok_ = db_.Execute("CREATE SCHEMA IF NOT EXISTS countgate") &&
          db_.Execute("CREATE TABLE countgate.tblVarnelReportLogs "
                      "(LIKE public.tblVarnelReportLogs INCLUDING INDEXES)") &&
          db_.Execute("INSERT INTO countgate.tblVarnelReportLogs SELECT * FROM public.tblVarnelReportLogs") &&
          db_.Execute("ALTER DATABASE \"" + db_.name() + "\" SET search_path = countgate, public") &&
          gate_.Open(BuildConnectionString(reporttest::AuditTestDatabase::Server(), db_.name(), false, "", ""));
  }
  ~ConsoleCountGate() {
    Open();
    db_.Execute("ALTER DATABASE \"" + db_.name() + "\" RESET search_path");
  }
  bool ok() const { return ok_; }
  bool Close() {
    return gate_.BeginTransaction() && gate_.Execute("LOCK TABLE countgate.tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE");
  }
  void Open() {
    if (gate_.InTransaction()) gate_.Commit();
  }
  // Sessions of the database other than the test's own that wait for the
  // gate or are counting.
  int Counting(bool waitingOnly) {
    const std::string sql =
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
        "AND state = 'active' AND (wait_event_type = 'Lock'" +
        std::string(waitingOnly ? ")" : " OR query ILIKE 'SELECT count(*)%')");
    return std::atoi(db_.Scalar(sql).c_str());
  }

 private:
  reporttest::AuditTestDatabase& db_;
  OdbcConnection gate_;
  bool ok_ = false;
};

TEST_F(ConsolePaging, StaleCountNeverShown) {
  // What each report shows of its own: a report of one page, a categorised
  // report of All Changes (its count read as it stands alone) and an
  // activity page, which shows no page at all.
  ClickReport("All Changes");
  ASSERT_EQ(WaitForPageCount(), 3);
  ASSERT_TRUE(RunMenuItem("id32876"));
  ASSERT_GE(WaitForPageCount(), 2) << PageText().toStdString();
  const QString categorised = PageText();

  struct Case {
    const char* what;
    std::function<void()> open;
    QString pageText;
  };
  const Case cases[] = {
      {"one page", [&] { ClickReport("File and Folder Created"); }, "1/1"},
      {"categorised", [&] { ASSERT_TRUE(RunMenuItem("id32876")); }, categorised},
      {"activity page", [&] { ClickReport("Activity Details"); }, ""},
  };
  ConsoleCountGate gate(*db_);
  ASSERT_TRUE(gate.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(gate.Close());
    ClickReport("All Changes");
    // All Changes is on show with its count still running.
    ASSERT_TRUE(guitest::WaitUntil([&] { return gate.Counting(true) > 0; }, 30000));
    EXPECT_NE(PageText(), "1/3");
    // The gate opens while the next report is opened; a count that was
    // kept then finishes and reaches the bar.
    QTimer::singleShot(300, &Frame(), [&] { gate.Open(); });
    c.open();
    EXPECT_TRUE(guitest::WaitUntil([&] { return PageText() == c.pageText; }, 60000)) << PageText().toStdString();
    gate.Open();
    EXPECT_TRUE(guitest::WaitUntil([&] { return gate.Counting(false) == 0; }, 60000));
    QTest::qWait(1500);
    EXPECT_EQ(PageText().toStdString(), c.pageText.toStdString());
    const bool more = c.pageText.startsWith("1/") && c.pageText != "1/1";
    EXPECT_EQ(Button("id1136")->isEnabled(), more);
    EXPECT_EQ(Button("id1135")->isEnabled(), more);
  }
}

class ConsoleViewer : public ConsoleWindowTest {
 protected:
  void BeforeWindow() override { SaveWeeklyReport(); }
};

TEST_F(ConsoleViewer, FirstViewViewerStepsToBothEnds) {
  // Deleting the custom report on show through the menu shows All Changes
  // in the first view.
  ClickReport("Weekly");
  ASSERT_EQ(Logic().m_customReportLoaded, 1);
  {
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    ASSERT_TRUE(RunMenuItem("id32796"));
  }
  ASSERT_EQ(ActiveView(), 1);
  auto* first = Frame().findChild<CTovikReportTab1View*>();
  ASSERT_NE(first, nullptr);
  CGridCtrl* grid = first->Grid();
  ASSERT_GT(grid->GetRowCount(), 3);
  const int last = grid->GetRowCount() - 1;

  struct Step {
    int openRow;
    std::vector<const char*> clicks;  // "p" previous, "n" next
    bool previousEnabled;
    bool nextEnabled;
  };
  const Step steps[] = {
      {1, {}, false, true},          // the first record: nothing before it
      {2, {"p"}, false, true},       // stepped back to the first
      {last, {}, true, false},       // the last record
      {last - 1, {"n"}, true, false},
      {2, {"n"}, true, true},
  };
  for (const Step& step : steps) {
    bool previous = true, next = true, opened = false;
    guitest::OnNextModal([&](QWidget* modal) {
      auto* viewer = qobject_cast<CTovikDlgEventViewer*>(modal);
      if (viewer == nullptr) {
        modal->close();
        return;
      }
      opened = true;
      for (const char* c : step.clicks) {
        QTest::mouseClick(std::string(c) == "p" ? viewer->PreviousButton() : viewer->NextButton(), Qt::LeftButton);
      }
      previous = viewer->PreviousButton()->isEnabled();
      next = viewer->NextButton()->isEnabled();
      viewer->reject();
    });
    const QModelIndex index = grid->Model()->index(step.openRow, 1);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(opened) << "row " << step.openRow;
    EXPECT_EQ(previous, step.previousEnabled) << "row " << step.openRow;
    EXPECT_EQ(next, step.nextEnabled) << "row " << step.openRow;
  }
}

// A custom report renamed from the catalogue's context menu in the
// console's own rename dialog: the catalogue and the console's settings then
// hold the new name.
// Deleting the custom report on show ends its schedule's running job off
// the window's thread: the window keeps painting, takes no command, and the
// report, its schedule and the job are gone afterwards. The job's program
// is outside the job's process group, so it runs on until the test ends it.
TEST_F(ConsoleViewer, DeletingAReportWithARunningJobKeepsTheWindowLive) {
  const std::string list = ReportSettingsFolder() + "/" + kScheduleListFileName;
  for (const auto& [path, section, key, value] :
       {std::tuple<std::string, std::string, std::string, std::string>{list, "Weekly", "Busy", ""},
        {ScheduleFilePath("Busy"), "Busy", "Report Name", "Weekly"}}) {
    CIniFile ini(path, false);
    ASSERT_TRUE(ini.IsOpen()) << path;
    ini.GetOrAddSection(section)->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }
  namespace sch = platform::scheduler;
  sch::Job job;
  job.name = "Busy";
  job.program = "/opt/varnel/ReportConsole";
  job.arguments = {"\\s", "\\Busy"};
  job.trigger.type = sch::TriggerType::Once;
  job.trigger.beginYear = 2030;
  job.trigger.beginMonth = 1;
  job.trigger.beginDay = 1;
  ASSERT_TRUE(sch::JobStore().Create(job, std::time(nullptr), *sch::ZoneClock::Local()));
  reporttest::RunningJobProgram program("Busy");
  ASSERT_TRUE(program.ok());

  ClickReport("Weekly");
  ASSERT_EQ(Logic().m_customReportLoaded, 1);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  int ticksWhileWaiting = -1;
  bool frameTookInput = true;
  QTimer::singleShot(1000, &Frame(), [&] {
    ticksWhileWaiting = ticks;
    frameTookInput = Frame().isEnabled();
    program.Kill();
  });
  const auto started = std::chrono::steady_clock::now();
  {
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    ASSERT_TRUE(RunMenuItem("id32796"));
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GT(ticksWhileWaiting, 20);
  EXPECT_FALSE(frameTookInput);
  EXPECT_LT(took, std::chrono::seconds(8));
  EXPECT_FALSE(sch::JobStore().Exists("Busy"));
  EXPECT_FALSE(fs::exists(ScheduleFilePath("Busy")));
  EXPECT_EQ(CatalogueItem("Weekly"), nullptr);
  EXPECT_TRUE(Frame().isEnabled());
}

TEST_F(ConsoleViewer, CustomReportRenamedFromTheCatalogueMenu) {
  QString shown;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* rename = qobject_cast<CTovikReportRename*>(modal);
    ASSERT_NE(rename, nullptr);
    shown = rename->NameEdit()->text();
    rename->NameEdit()->selectAll();
    QTest::keyClicks(rename->NameEdit(), "Fortnightly");
    rename->DescriptionEdit()->selectAll();
    QTest::keyClicks(rename->DescriptionEdit(), "every other week");
    QTest::mouseClick(rename->findChild<QPushButton*>("id1081"), Qt::LeftButton);
  });
  guitest::OnNextMenu([](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, "Rename")); });
  QTreeWidgetItem* weekly = CatalogueItem("Weekly");
  ASSERT_NE(weekly, nullptr);
  QTest::mousePress(Catalogue()->viewport(), Qt::RightButton, {}, ItemPoint(weekly));
  EXPECT_EQ(shown, "Weekly");
  EXPECT_NE(CatalogueItem("Fortnightly"), nullptr);
  EXPECT_EQ(CatalogueItem("Weekly"), nullptr);
  CustomReportRecord record;
  ASSERT_TRUE(ReadCustomReport("Fortnightly", record));
  EXPECT_EQ(record.description, "every other week");
}

// ---- Saves hold the audited servers only ----

using ConsoleAuditedServers = ConsoleWindowTest;

TEST_F(ConsoleAuditedServers, CtrlSBeforeAnyReportHoldsOnlyAuditedServers) {
  htmlrtf_test::TempFolder folder;
  const std::string path = folder.File("before-any-report.csv");
  int asked = 0;
  ExportSavePathPromptHook() = [&](const QString&, QWidget*) {
    ++asked;
    return path;
  };
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(asked, 1);
  const std::string csv = ReadText(path);
  EXPECT_EQ(Count(csv, kAuditedPrefix), kAuditedEvents) << csv.substr(0, 1500);
  EXPECT_EQ(Count(csv, kHiddenPrefix), 0);
  EXPECT_EQ(Count(csv, "FS9"), 0);
}

TEST_F(ConsoleAuditedServers, SaveWithoutFileServersWritesNothing) {
  // A report first, then the list is emptied: the report's host restriction
  // must not be mistaken for no restriction.
  ClickReport("All Changes");
  ASSERT_GT(WaitForPageCount(), 1);
  SetHostsList(false);
  htmlrtf_test::TempFolder folder;
  const std::string path = folder.File("no-servers.csv");
  ExportSavePathPromptHook() = [&](const QString&, QWidget*) { return path; };
  QAction* csv = FilterBar(Frame())->Action(32784);
  ASSERT_NE(csv, nullptr);
  // Save as is off while the report still fills its grid, as the user sees it.
  ASSERT_TRUE(guitest::WaitUntil([csv] { return csv->isEnabled(); }, 60000));
  csv->trigger();
  const auto told = [&] {
    for (const auto& shown : answers_->shown()) {
      if (shown.text == "No file server is configured.") return true;
    }
    return false;
  };
  std::string seen;
  EXPECT_TRUE(guitest::WaitUntil(told, 10000)) << [&] {
    for (const auto& shown : answers_->shown()) seen += shown.text.toStdString() + "|";
    return seen + (csv->isEnabled() ? " enabled" : " disabled");
  }();
  EXPECT_FALSE(fs::exists(path));
}

// ---- Prints ----

class ConsolePrints : public ConsoleWindowTest {
 protected:
  void BeforeWindow() override {
    CDbSQLite log;
    ASSERT_TRUE(log.Open(platform::paths::DbSettingFolder() + "/FSActDB.db"));
    ASSERT_TRUE(log.ExecuteDirect("CREATE TABLE ActivityLogs (Who TEXT, When_Done TEXT, What TEXT, Apply_To TEXT)"));
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(log.ExecuteDirect("INSERT INTO ActivityLogs VALUES ('CORP\\admin', '12/01/2026 10:0" +
                                    std::to_string(i) + ":00 AM', 'Rule Changed', 'Finance watch')"));
    }
  }
};

TEST_F(ConsolePrints, PrintKeepsEveryLine) {
  std::string reason;
  if (!pdftest::HaveProgram("pdftotext", reason)) GTEST_SKIP() << reason;
  ClickReport("All Changes");
  ASSERT_TRUE(RunMenuItem("id32877"));
  auto* third = Frame().findChild<CTovikReportTab3View*>();
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(ActiveView(), 3);
  CGridCtrl* grid = third->Grid();

  htmlrtf_test::TempFolder folder;
  const std::string printed = folder.File("third-view.pdf");
  AnswerPrintDialogWithPdf(printed);
  ClickToolbarAction(FilterBar(Frame())->Action(32780));
  ASSERT_TRUE(fs::exists(printed));

  // Every word of every cell is on the paper: each file name the view broke
  // into lines whole, each time with its AM or PM.
  std::map<std::string, int> words;
  for (const pdftest::PdfWord& word : pdftest::PdfWords(printed)) ++words[word.text];
  int wrapped = 0, times = 0;
  std::string missing;
  for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r) {
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
      if (grid->GetItemData(r, c) == GroupCaptionMark) break;
      const QString text = grid->GetItemText(r, c);
      if (text.contains('\n')) ++wrapped;
      if (text.endsWith(" AM") || text.endsWith(" PM")) ++times;
      for (const QString& part : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        if (--words[part.toStdString()] < 0 && missing.size() < 2000) missing += part.toStdString() + " | ";
      }
    }
  }
  EXPECT_GT(wrapped, 100);
  EXPECT_GT(times, 10);
  EXPECT_EQ(missing, "");

  // An activity page printed after that report: its own rows, no cover of
  // the report before.
  ClickReport("Activity Details");
  ASSERT_EQ(ActiveView(), 2);
  Screenshot(&Frame(), "activity-details");
  // What the preview shows, printed from it.
  const std::string previewed = folder.File("activity-preview.pdf");
  int pages = -1;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
    auto* preview = modal->findChild<QPrintPreviewWidget*>();
    if (dialog != nullptr && preview != nullptr) {
      preview->updatePreview();
      pages = preview->pageCount();
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(QString::fromStdString(previewed));
      preview->print();
    }
    modal->close();
  });
  ASSERT_TRUE(RunMenuItem("id32852"));
  EXPECT_EQ(pages, 1);
  ASSERT_TRUE(fs::exists(previewed));
  const std::string text = pdftest::PdfText(previewed);
  EXPECT_NE(text.find("Finance watch"), std::string::npos) << text;
  EXPECT_EQ(text.find("All Changes"), std::string::npos) << text;
}

// ---- Activity pages ----

using ConsoleActivityPage = ConsoleWindowTest;

// The part of a widget of the filter bar that is on screen.
bool OnScreen(QWidget* widget) { return widget != nullptr && widget->isVisible() && !widget->visibleRegion().isEmpty(); }

TEST_F(ConsoleActivityPage, FilterBarHoldsTheToolbarsAlone) {
  reportpanes::CTovikReportTopFilterView* bar = FilterBar(Frame());
  QLabel* timeSpan = nullptr;
  QLabel* fileMask = nullptr;
  for (QLabel* label : bar->findChildren<QLabel*>()) {
    if (label->text() == "Time Span:") timeSpan = label;
    if (label->text() == "File Mask:") fileMask = label;
  }
  ASSERT_NE(timeSpan, nullptr);
  ASSERT_NE(fileMask, nullptr);
  for (const char* page : {"Activity Details", "Daily Report Monitoring", "Archive Details"}) {
    SCOPED_TRACE(page);
    ClickReport("All Changes");
    QApplication::processEvents();
    EXPECT_TRUE(OnScreen(timeSpan));
    EXPECT_TRUE(OnScreen(fileMask));
    ClickReport(page);
    QApplication::processEvents();
    Screenshot(&Frame(), QString("activity-page-%1").arg(page));
    EXPECT_FALSE(OnScreen(timeSpan));
    EXPECT_FALSE(OnScreen(fileMask));
    // The toolbars whole.
    for (QToolBar* toolbar : bar->findChildren<QToolBar*>()) {
      EXPECT_EQ(toolbar->visibleRegion().boundingRect().height(), toolbar->height());
    }
  }
}

// ---- Text saves of names holding line breaks ----

using ConsoleTextSaves = ConsoleWindowTest;

// A header let go over the second view's group-by bar, as a drag delivers it.
bool DropHeaderOnGroupBar(CReportGridCtrl* grid, const QString& heading) {
  const int column = grid->Columns().indexOf(heading);
  return column >= 0 && gridtest::DropHeaderOnGroupBar(*grid, column);
}

// Lines of a saved text file that hold a control character or a line or
// paragraph separator, or that start a row of their own inside a value.
std::string BrokenLines(const std::string& text, const std::string& forged) {
  std::string out;
  const QStringList lines = QString::fromStdString(text).split("\r\n");
  for (const QString& line : lines) {
    bool control = false;
    for (QChar c : line) {
      const char16_t u = c.unicode();
      control = control || u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    }
    // The product line's own blank line.
    if (line.startsWith("\nCreation Time: ")) control = line.indexOf('\n', 1) >= 0;
    if (control || line.startsWith(QString::fromStdString(forged))) out += line.toStdString() + "\n";
  }
  return out;
}

TEST_F(ConsoleTextSaves, TextExportLineBreaks) {
  // A name that, written as it is, would end its row and forge one of bob's.
  const std::string forged = "CORP\\bob FILER1 payroll.xls File Delete";
  // The newest of FAS02's events once more, a minute ago: mal modified it.
  const std::string mal = "CORP\\mal\r\n" + forged + "\n\x0b\x0c\x1b[2J\x7f\xc2\x85\xe2\x80\xa8\t end";
  const std::string when = QDateTime::currentDateTime().addSecs(-60).toString("yyyy-MM-dd HH:mm:ss").toStdString();
  ASSERT_TRUE(db_->Execute("INSERT INTO tblVarnelReportUser (USER_NAME) VALUES (?)", {SqlParam::Text(mal)}));
  ASSERT_TRUE(db_->Execute(
      "INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, "
      "EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO) "
      "SELECT ?::timestamp, l.HOST_ID, (SELECT max(USER_ID) FROM tblVarnelReportUser), l.PATH_ID, l.PPATH_ID, "
      "l.RENAME_PATH, 'MD', l.EVENT_STS, l.PROCESS_ID, l.CLIENTHOST_ID, l.SECURITY_INFO "
      "FROM tblVarnelReportLogs l WHERE l.EVENT_INFO = 'WR' ORDER BY l.num DESC LIMIT 1",
      {SqlParam::Text(when)}))
      << db_->Admin().GetErrorText();

  htmlrtf_test::TempFolder folder;
  reportpanes::CTovikReportTopFilterView* bar = FilterBar(Frame());
  auto saveText = [&](const std::string& name) {
    const std::string path = folder.File(name);
    ExportSavePathPromptHook() = [path](const QString&, QWidget*) { return path; };
    QAction* text = bar->Action(32785);
    EXPECT_TRUE(guitest::WaitUntil([text] { return text->isEnabled(); }, 60000));
    text->trigger();
    return ReadText(path);
  };
  struct Layout {
    const char* what;
    std::function<void()> show;
  };
  const Layout layouts[] = {
      {"flat", [&] { ClickReport("All Changes"); }},
      {"grouped by user",
       [&] {
         auto* second = Frame().findChild<CTovikReportTab2View*>();
         ASSERT_NE(second, nullptr);
         ASSERT_TRUE(DropHeaderOnGroupBar(second->Grid(), "Who Changed"));
       }},
      {"sections by date", [&] { ClickReport("All modification by date"); }},
      {"categorised by user", [&] {
         ClickReport("All Changes");
         ASSERT_TRUE(RunMenuItem("id32877"));
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    layout.show();
    if (HasFatalFailure()) return;
    const std::string text = saveText(std::string(layout.what) + ".txt");
    ASSERT_NE(text.find("CORP\\mal"), std::string::npos) << text.substr(0, 3000);
    EXPECT_EQ(BrokenLines(text, forged), "");
    // bob's name is only ever read on mal's line.
    for (const QString& line : QString::fromStdString(text).split("\r\n")) {
      if (line.contains("FILER1")) { EXPECT_TRUE(line.contains("CORP\\mal")) << line.toStdString(); }
    }
  }
}

// ---- PDF text of names in Chinese characters ----

class ConsolePdfText : public ConsoleWindowTest {
 protected:
  // Files of these names made by bob, each with the time of his last one.
  void AddCreatedFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // A path an earlier test of the program added is used again.
      const SqlParam path = SqlParam::Text(std::string(kAuditedPrefix) + "\\" + name);
      ASSERT_TRUE(db_->Execute("INSERT INTO tblVarnelReportPath (PATH_NAME, PARENT_PATH_ID) SELECT ?, 0 "
                               "WHERE NOT EXISTS (SELECT 1 FROM tblVarnelReportPath WHERE PATH_NAME = ?)",
                               {path, path}))
          << db_->Admin().GetErrorText();
      ASSERT_TRUE(db_->Execute(
          "INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, "
          "EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO) "
          "SELECT l.LOG_TIME_STAMP + interval '1 second', l.HOST_ID, l.USER_ID, "
          "(SELECT max(PATH_ID) FROM tblVarnelReportPath WHERE PATH_NAME = ?), l.PPATH_ID, l.RENAME_PATH, "
          "l.EVENT_INFO, l.EVENT_STS, l.PROCESS_ID, l.CLIENTHOST_ID, l.SECURITY_INFO FROM tblVarnelReportLogs l "
          "WHERE l.EVENT_INFO = 'CR' ORDER BY l.num DESC LIMIT 1",
          {path}))
          << db_->Admin().GetErrorText();
    }
  }
};

TEST_F(ConsolePdfText, PdfTextOfCjk) {
  std::string reason;
  if (!pdftest::HaveProgram("pdftotext", reason)) GTEST_SKIP() << reason;
  // Characters that share their glyph with a radical or a compatibility
  // character in common fonts: 日 (U+2F47), 月 (U+2F49), 金 (U+2FA6), 一 (U+2F00).
  const std::vector<std::string> names = {"日本語の報告書", "月次決算一覧", "金曜日"};
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(name + ".xls");
  AddCreatedFiles(files);
  // bob's files made, the three among them, saved as PDF.
  ClickReport("File and Folder Created");
  htmlrtf_test::TempFolder folder;
  const std::string path = folder.File("created.pdf");
  ExportSavePathPromptHook() = [path](const QString&, QWidget*) { return path; };
  QAction* pdf = FilterBar(Frame())->Action(32891);
  ASSERT_TRUE(guitest::WaitUntil([pdf] { return pdf->isEnabled(); }, 60000));
  pdf->trigger();
  ASSERT_TRUE(fs::exists(path));
  const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
  for (const std::string& name : names) EXPECT_NE(text.find(name), std::string::npos) << name;
}

// File > Print to a PDF file, from each view that prints: a reader of the
// file finds the names as the grid shows them, not the radicals and
// ligatures the font shares their glyphs with (日 as U+2F47, "fi" as U+FB01).
TEST_F(ConsolePdfText, PrintedPdfTextIsTheTextShown) {
  std::string reason;
  if (!pdftest::HaveProgram("pdftotext", reason)) GTEST_SKIP() << reason;
  const std::vector<std::string> names = {"日本語の報告書.xls", "金曜日.doc", "file-offline.txt"};
  AddCreatedFiles(names);
  ClickReport("File and Folder Created");
  struct View {
    const char* what;
    std::function<void()> show;
  };
  const View views[] = {
      {"second view", [] {}},
      {"third view", [&] { ASSERT_TRUE(RunMenuItem("id32877")); }},
  };
  htmlrtf_test::TempFolder folder;
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    view.show();
    if (HasFatalFailure()) return;
    const std::string printed = folder.File(std::string(view.what) + ".pdf");
    AnswerPrintDialogWithPdf(printed);
    ASSERT_TRUE(RunMenuItem("id32854"));
    ASSERT_TRUE(fs::exists(printed));
    // The views break long names into lines: their starts are whole.
    const std::string text = pdftest::PdfText(printed);
    for (const char* shown : {"日本", "金曜", "file-o"}) EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (const char* radicalOrLigature : {"\u2F47", "\uFB01"})
      EXPECT_EQ(text.find(radicalOrLigature), std::string::npos) << radicalOrLigature;
  }
}

// ---- The black style ----

struct LookStart {
  const char* how;
  bool restart;  // started in the black style, else switched to it from the View menu
};
void PrintTo(const LookStart& l, std::ostream* os) { *os << l.how; }

class ConsoleBlackLook : public ConsoleWindowTest, public ::testing::WithParamInterface<LookStart> {
 protected:
  void BeforeWindow() override {
    // The user's profile, where the console keeps its look, in the test's root.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Root() + "/profile"));
    if (GetParam().restart) QSettings().setValue("ApplicationLook", 216);
  }
  void TearDown() override {
    ConsoleWindowTest::TearDown();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }
};

// In the black style the About box's links, the paging and record arrows,
// the catalogue's expand arrows and the filter bar's caption all stand out
// from what they are drawn on.
TEST_P(ConsoleBlackLook, LinksAndArrowsShow) {
  if (!GetParam().restart) {
    ASSERT_TRUE(RunMenuItem("id216"));
  }
  ClickReport("All Changes");
  QApplication::processEvents();
  ASSERT_EQ(Frame().CurrentLook(), 216);
  Screenshot(&Frame(), QString("black-look-%1").arg(GetParam().how));

  // The catalogue's expand arrows: the branch area of each item with children.
  QTreeWidget* tree = Catalogue();
  ASSERT_NE(tree, nullptr);
  const QImage shown = tree->viewport()->grab().toImage();
  const QColor base = tree->palette().color(QPalette::Base);
  int branches = 0;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    if (item->childCount() == 0) continue;
    const QRect row = tree->visualItemRect(item);
    const QRect branch(0, row.top(), std::max(row.left(), tree->indentation()), row.height());
    ++branches;
    EXPECT_GE(guitest::PixelsStandingOut(shown, branch, base, 3.0), 6) << item->text(0).toStdString();
  }
  EXPECT_GT(branches, 0);

  // The arrows of the paging and record buttons that are enabled.
  int arrows = 0;
  for (const char* id : {"id1134", "id1135", "id1136", "id1137", "id32772", "id32776", "id32775", "id32773"}) {
    QToolButton* button = Frame().findChild<QToolButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    if (!button->isEnabled() || !button->isVisible()) continue;
    ++arrows;
    const QImage image = button->grab().toImage();
    const QRect all = image.rect();
    EXPECT_GE(guitest::PixelsStandingOut(image, all, guitest::MostCommonColour(image, all), 3.0), 10) << id;
  }
  EXPECT_GT(arrows, 0);

  // The filter bar's caption on its frame.
  auto* filters = Frame().findChild<reportpanes::CTGroupBox*>();
  ASSERT_NE(filters, nullptr);
  const QImage frame = filters->grab().toImage();
  const reportpanes::GroupBoxCaption place = filters->CaptionPlace();
  const int h = QFontMetrics(filters->font()).height();
  // Up to where the frame's top line resumes, so only the text counts.
  const QRect caption(place.x, std::max(0, place.top - h / 2), place.ResumeX() - place.x, h);
  EXPECT_GE(guitest::PixelsStandingOut(frame, caption, guitest::MostCommonColour(frame, caption), 3.0), 10);

  // The About box's links on the box.
  int links = 0;
  guitest::OnNextModal([&](QWidget* modal) {
    const QImage box = modal->grab().toImage();
    for (CHyperLink* link : modal->findChildren<CHyperLink*>()) {
      ++links;
      const QColor background = guitest::MostCommonColour(box, link->geometry());
      EXPECT_GE(ContrastRatio(link->CurrentColour(), background), 4.5) << link->text().toStdString();
      EXPECT_GT(guitest::PixelsStandingOut(box, link->geometry(), background, 4.5), 0) << link->text().toStdString();
    }
    Screenshot(modal, QString("black-look-about-%1").arg(GetParam().how));
    modal->close();
  });
  ASSERT_TRUE(RunMenuItem("id57664"));
  EXPECT_EQ(links, 3);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// In the black style every text of the window (menu bar, toolbar, panes
// and each report view) reads 4.5:1 on what is behind it and each control's
// edge stands out 3:1; back in a light look the menu bar's texts are black.
TEST_P(ConsoleBlackLook, EveryViewReads) {
  if (!GetParam().restart) {
    ASSERT_TRUE(RunMenuItem("id216"));
  }
  ClickReport("All Changes");
  QApplication::processEvents();
  ASSERT_EQ(Frame().CurrentLook(), 216);
  struct View {
    const char* what;
    std::function<void()> show;
  };
  const View views[] = {
      {"report", [] {}},
      {"categorised", [&] { ASSERT_TRUE(RunMenuItem("id32876")); }},
      {"third view", [&] { ASSERT_TRUE(RunMenuItem("id32877")); }},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    view.show();
    if (HasFatalFailure()) return;
    QApplication::processEvents();
    EXPECT_EQ(Lines(guitest::TextsBelow(&Frame(), 4.5)), "");
    EXPECT_EQ(Lines(guitest::OutlinesBelow(&Frame(), 3.0)), "");
    Screenshot(&Frame(), QString("black-look-%1-%2").arg(GetParam().how, view.what));
  }

  ASSERT_TRUE(RunMenuItem("id215"));
  QApplication::processEvents();
  QMenuBar* bar = Frame().menuBar();
  int items = 0;
  for (const guitest::DrawnText& text : guitest::TextsDrawn(&Frame())) {
    if (!bar->geometry().contains(text.box.center())) continue;
    ++items;
    EXPECT_EQ(text.colour, QColor(Qt::black)) << text.text.toStdString();
  }
  EXPECT_GT(items, 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, ConsoleBlackLook,
                         ::testing::Values(LookStart{"restart", true}, LookStart{"live_switch", false}),
                         [](const ::testing::TestParamInfo<LookStart>& info) { return std::string(info.param.how); });

// ---- Categorised reports ----

struct Regrouping {
  const char* command;
  int type;
  const char* suffix;
};
// The test's name in ctest shows the report type rather than the bytes.
void PrintTo(const Regrouping& r, std::ostream* os) { *os << r.type; }

class ConsoleCategorised : public ConsoleWindowTest, public ::testing::WithParamInterface<Regrouping> {};

// What a grid page shows, to tell pages apart.
std::string PageSignature(CGridCtrl* grid) {
  std::string out;
  for (int r = 2; r < grid->GetRowCount() && out.size() < 4000; ++r) {
    for (int c = 2; c < grid->GetColumnCount(); ++c) out += grid->GetItemText(r, c).toStdString() + "|";
  }
  return out;
}

// The text a reader takes from a saved file; empty with reason when the
// reader is missing.
std::string ReadBack(int command, const std::string& path, std::string& reason) {
  std::string text;
  switch (command) {
    case 32891:
      if (!pdftest::HaveProgram("pdftotext", reason)) return {};
      return pdftest::PdfText(path);
    case 32782:
      if (!htmlrtf_test::RtfToText(path, text, reason)) return {};
      return text;
    case 32783: {
      std::string errors;
      if (!htmlrtf_test::XmllintHtml(path, text, errors, reason)) return {};
      return text;
    }
    default: return ReadText(path);
  }
}

TEST_P(ConsoleCategorised, ViewReportMakesTheGroupedReportCurrent) {
  const Regrouping& g = GetParam();
  ClickReport("All Changes");
  WaitForPageCount();

  ASSERT_TRUE(RunMenuItem(g.command)) << "View > View Report item " << g.command << " missing or disabled";
  EXPECT_EQ(Logic().m_reportType, g.type);
  EXPECT_EQ(Logic().m_regroupType, g.type);
  EXPECT_EQ(ActiveView(), 3);
  EXPECT_EQ(Logic().m_reportHeader.title, std::string("All Changes") + g.suffix);
  auto* third = Frame().findChild<CTovikReportTab3View*>();
  ASSERT_NE(third, nullptr);
  ASSERT_GT(third->Grid()->GetRowCount(), 3);
  // The third view counts its rows: Save as and Find are offered.
  reportpanes::CTovikReportTopFilterView* bar = FilterBar(Frame());
  bar->UpdateCommandStates();
  EXPECT_TRUE(bar->Action(32891)->isEnabled());
  EXPECT_TRUE(bar->FindBox()->isEnabled());
  if (g.type == 101) Screenshot(&Frame(), "categorised-by-users");

  // Paged as itself.
  const int pages = WaitForPageCount();
  ASSERT_GE(pages, 2) << PageText().toStdString();
  const std::string page1 = PageSignature(third->Grid());
  Click("id1136");
  EXPECT_EQ(Logic().m_currentPage, 2);
  EXPECT_EQ(PageText(), QString("2/%1").arg(pages));
  EXPECT_EQ(Logic().m_reportType, g.type);
  EXPECT_TRUE(PageSignature(third->Grid()) != page1) << "page 2 shows page 1";

  // Refreshed as itself.
  ClickToolbarAction(bar->Action(32851));
  EXPECT_EQ(Logic().m_reportType, g.type);
  EXPECT_EQ(ActiveView(), 3);
  EXPECT_EQ(WaitForPageCount(), pages);
  EXPECT_TRUE(PageSignature(third->Grid()) == page1) << "the refresh did not start at page 1";

  // Saved as itself in the five formats: every audited event once, FS9's
  // none. The readers of the paged formats get bob's 400 events alone.
  htmlrtf_test::TempFolder folder;
  const std::pair<int, const char*> formats[] = {
      {32784, "csv"}, {32785, "txt"}, {32783, "html"}, {32891, "pdf"}, {32782, "doc"}};
  for (const auto& [command, extension] : formats) {
    if (command == 32783) {
      ST_FILTER_LIST bob;
      bob.mode = 1;
      bob.values = {"CORP\\bob"};
      Logic().Filters().SetUserFilter(bob);
    }
    const std::string path = folder.File(std::string("grouped.") + extension);
    ExportSavePathPromptHook() = [&](const QString&, QWidget*) { return path; };
    bar->Action(command)->trigger();
    ASSERT_TRUE(fs::exists(path)) << extension;
    std::string reason;
    const std::string text = ReadBack(command, path, reason);
    if (!reason.empty()) {
      ADD_FAILURE() << extension << ": " << reason;
      continue;
    }
    EXPECT_EQ(Count(text, kHiddenPrefix), 0) << extension;
    if (command == 32784 || command == 32785) {
      // Names differing only in case are one group: no event twice.
      EXPECT_EQ(Count(text, kAuditedPrefix), kAuditedEvents) << extension;
    } else {
      EXPECT_GT(Count(text, "bob"), 0) << extension;
      EXPECT_EQ(Count(text, "Ann2"), 0) << extension;
    }
  }
  Logic().Filters().SetUserFilter(ST_FILTER_LIST());

  // Printed from the third view: no column lost.
  const std::string printed = folder.File("printed.pdf");
  AnswerPrintDialogWithPdf(printed);
  ClickToolbarAction(bar->Action(32780));
  ASSERT_TRUE(fs::exists(printed));
  std::string reason;
  if (pdftest::HaveProgram("pdftotext", reason)) {
    EXPECT_NE(pdftest::Squeeze(pdftest::PdfText(printed)).find("Where(IP)"), std::string::npos);
  }

  // Scheduled as itself.
  int scheduledType = -1;
  std::string scheduledName;
  guitest::OnNextModal([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CDlgSchedular*>(modal)) {
      scheduledType = dialog->Entries().reportType;
      scheduledName = dialog->Entries().reportName;
    }
    modal->close();
  });
  ClickToolbarAction(bar->Action(32874));
  EXPECT_EQ(scheduledType, g.type);
  EXPECT_EQ(scheduledName, "All Changes");
}

INSTANTIATE_TEST_SUITE_P(ViewReport, ConsoleCategorised,
                         ::testing::Values(Regrouping{"id32876", 100, " <Event Based Report>"},
                                           Regrouping{"id32877", 101, " <User Based Report>"},
                                           Regrouping{"id32878", 102, " <Host Based Report>"},
                                           Regrouping{"id32881", 99, " <Date Based Report>"}),
                         [](const auto& info) { return std::to_string(info.param.type); });


// ---- Stop on a large database ----

// A million events of the last day: the shared database's 13,000 load too
// quickly to be stopped.
class ConsoleLargeDatabase : public ConsoleWindowTest {
 protected:
  reporttest::AuditTestDatabase* TestDatabase(std::string& error) override {
    large_ = std::make_unique<reporttest::AuditTestDatabase>(reporttest::Schema::Current, "vrbig");
    if (large_->ok() && !large_->AddLastDayEvents(1000000)) error = large_->Admin().GetErrorText();
    if (!large_->ok()) error = large_->error();
    return error.empty() ? large_.get() : nullptr;
  }
  // Statements of the console's connections running on its report views.
  int RunningReportStatements() {
    return std::atoi(large_->Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                    "state = 'active' AND pid <> pg_backend_pid() AND query LIKE '%VarnelView%'")
                         .c_str());
  }
  std::unique_ptr<reporttest::AuditTestDatabase> large_;
};

// Stop pressed while a statement of the categorised load runs on the server:
// the statement is cancelled and the load ends within a second, saying so;
// the window answers all along.
TEST_F(ConsoleLargeDatabase, CategorisedStop) {
  for (const char* command : {"id32876", "id32877", "id32878", "id32881"}) {
    SCOPED_TRACE(command);
    // A grouping is offered over a report with rows (a stopped one has none).
    ClickReport("All Changes");
    ASSERT_GT(WaitForPageCount(), 1);
    int turnsWhileLoading = 0;
    bool stopped = false;
    QElapsedTimer sinceStop;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      CTovikDlgRefreshReport* loading = LoadingWindow();
      if (loading == nullptr || stopped) return;
      ++turnsWhileLoading;
      if (RunningReportStatements() == 0) return;
      QTest::mouseClick(loading->StopButton(), Qt::LeftButton);
      stopped = true;
      sinceStop.start();
    });
    watch.start();
    ASSERT_TRUE(RunMenuItem(command));
    const qint64 afterStop = stopped ? sinceStop.elapsed() : -1;
    watch.stop();
    ASSERT_TRUE(stopped) << "the load ended before a statement of it was seen running";
    EXPECT_LT(afterStop, 1000);
    EXPECT_GE(turnsWhileLoading, 1);
    EXPECT_EQ(LoadingWindow(), nullptr);
    EXPECT_EQ(RunningReportStatements(), 0) << "the stopped statement still runs";
    auto* third = Frame().findChild<CTovikReportTab3View*>();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->NoticeText(), QString::fromUtf8(kMsgLoadStopped));
  }
}


// A save of a million events: once it has written four pages of rows it shows
// its progress with Cancel; Cancel pressed at that first update ends it with
// no file left and no message, in every format of the flat and the
// categorised saves.
TEST_F(ConsoleLargeDatabase, LargeSaveShowsProgressAndCancels) {
  ClickReport("All Changes");
  ASSERT_GT(WaitForPageCount(), 1);
  htmlrtf_test::TempFolder folder;
  struct Case {
    const char* item;  // of the Save as menu
    const char* file;
    const char* grouping;  // a View Report command, or none
  };
  const Case cases[] = {
      {"Text", "events.txt", nullptr}, {"Csv", "events.csv", nullptr},   {"Pdf", "events.pdf", nullptr},
      {"Html", "events.html", nullptr}, {"Word", "events.doc", nullptr}, {"Text", "hosts.txt", "id32878"},
      {"Csv", "hosts.csv", "id32878"},  {"Pdf", "hosts.pdf", "id32878"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.grouping != nullptr) {
      ASSERT_TRUE(RunMenuItem(c.grouping));
    }
    const std::string path = folder.File(c.file);
    const std::size_t boxes = answers_->shown().size();
    // The file dialog answered as the user does: the name typed, then Enter.
    guitest::OnNextModal([path](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QLineEdit* name = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (name == nullptr) {
        modal->close();
        return;
      }
      name->setText(QString::fromStdString(path));
      QTest::keyClick(name, Qt::Key_Return);
    });
    QString update;
    bool cancelled = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* progress = Frame().findChild<QProgressDialog*>("SaveProgress");
      if (cancelled || progress == nullptr || !progress->isVisible()) return;
      if (!progress->labelText().contains("rows written")) return;
      update = progress->labelText();
      Screenshot(progress, QString("save-progress-%1").arg(c.file));
      QPushButton* cancel = progress->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), "Cancel");
      QTest::mouseClick(cancel, Qt::LeftButton);
      cancelled = true;
    });
    watch.start();
    guitest::OnNextMenu([&](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, c.item)); });
    ClickToolbarAction(FilterBar(Frame())->Action(32864));
    watch.stop();
    ASSERT_TRUE(cancelled) << "no progress was shown";
    EXPECT_TRUE(update.contains(QRegularExpression("[1-9][0-9,.]* rows written"))) << update.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << "the partial file is left";
    EXPECT_EQ(answers_->shown().size(), boxes)
        << (answers_->shown().size() > boxes ? answers_->shown().back().text.toStdString() : std::string());
    EXPECT_EQ(Frame().findChild<QProgressDialog*>("SaveProgress"), nullptr);
    EXPECT_TRUE(Frame().isEnabled());
  }
}

// Save as over an earlier file, Yes to replace it, and then Cancel on the
// progress (over the million events, so that a save lasts) or a write that
// fails part way (the file size limit, as a full disk; the shared database,
// as a failed save still reads every row): the earlier file stays byte for
// byte and no part of the new one is left in the folder, in every format.
class ConsoleReplacingSave : public ConsoleLargeDatabase, public ::testing::WithParamInterface<bool> {
 protected:
  bool Cancel() const { return GetParam(); }
  reporttest::AuditTestDatabase* TestDatabase(std::string& error) override {
    return Cancel() ? ConsoleLargeDatabase::TestDatabase(error) : ConsoleWindowTest::TestDatabase(error);
  }
};

TEST_P(ConsoleReplacingSave, CancelledOrFailedSaveKeepsTheFileItReplaces) {
  const bool cancel = Cancel();
  ClickReport("All Changes");
  ASSERT_GT(WaitForPageCount(), 1);
  // The Save as items follow the report as the toolbar is idle.
  ASSERT_TRUE(guitest::WaitUntil([&] {
    for (int command : {32891, 32782, 32783, 32784, 32785}) {
      if (!FilterBar(Frame())->Action(command)->isEnabled()) return false;
    }
    return true;
  }));
  htmlrtf_test::TempFolder folder;
  const std::string earlier = "The earlier report.\r\n";
  const struct {
    const char* item;  // of the Save as menu
    const char* file;
  } formats[] = {{"Text", "events.txt"}, {"Csv", "events.csv"}, {"Pdf", "events.pdf"},
                 {"Html", "events.html"}, {"Word", "events.doc"}};
  std::set<std::string> names;
  for (const auto& f : formats) {
    std::ofstream(folder.File(f.file), std::ios::binary) << earlier;
    names.insert(f.file);
  }
  for (const auto& f : formats) {
    SCOPED_TRACE(std::string(f.file) + (cancel ? " cancelled" : " failed"));
    const std::string path = folder.File(f.file);
    const std::size_t boxes = answers_->shown().size();
    // The name typed, Enter, and Yes to the question whether to replace it.
    bool replaced = false;
    guitest::OnNextModal([path, &replaced](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QLineEdit* name = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (name == nullptr) {
        modal->close();
        return;
      }
      guitest::OnNextModal([&replaced](QWidget* box) {
        auto* question = qobject_cast<QMessageBox*>(box);
        if (question == nullptr || question->button(QMessageBox::Yes) == nullptr) {
          box->close();
          return;
        }
        replaced = true;
        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
      });
      name->setText(QString::fromStdString(path));
      QTest::keyClick(name, Qt::Key_Return);
    });
    bool cancelled = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* progress = Frame().findChild<QProgressDialog*>("SaveProgress");
      if (!cancel || cancelled || progress == nullptr || !progress->isVisible()) return;
      if (!progress->labelText().contains("rows written")) return;
      QPushButton* button = progress->findChild<QPushButton*>();
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
      cancelled = true;
    });
    watch.start();
    std::optional<FileSizeLimit> limit;
    if (!cancel) limit.emplace(64 * 1024);
    guitest::OnNextMenu([&](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, f.item)); });
    ClickToolbarAction(FilterBar(Frame())->Action(32864));
    limit.reset();
    watch.stop();
    EXPECT_TRUE(replaced) << "no question whether to replace the file";
    if (cancel) {
      EXPECT_TRUE(cancelled) << "no progress was shown";
      EXPECT_EQ(answers_->shown().size(), boxes);
    } else {
      ASSERT_EQ(answers_->shown().size(), boxes + 1) << "the failed save was not shown";
      EXPECT_NE(answers_->shown().back().text.toStdString(), kMsgReportSaved);
    }
    EXPECT_EQ(ReadFile(path), earlier);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.insert(entry.path().filename());
    EXPECT_EQ(left, names);
    EXPECT_EQ(Frame().findChild<QProgressDialog*>("SaveProgress"), nullptr);
    EXPECT_TRUE(Frame().isEnabled());
  }
}

INSTANTIATE_TEST_SUITE_P(, ConsoleReplacingSave, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cancel" : "FailedWrite"; });

// ---- Stop, then paging ----

// The load held mid-way: a second connection locks the events table, so
// every statement of the load waits until Stop is pressed.
class ConsoleStop : public ConsoleWindowTest {
 protected:
  // Runs the user's step while the table is locked and presses Stop once a
  // statement of the load waits for the lock; the lock goes with the Stop.
  // True when Stop was pressed.
  bool StopWhileHeld(const std::function<void()>& step) {
    OdbcConnection gate;
    if (!gate.Open(BuildConnectionString(reporttest::AuditTestDatabase::Server(), db_->name(), false, "", "")) ||
        !gate.BeginTransaction() || !gate.Execute("LOCK TABLE tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE")) {
      ADD_FAILURE() << gate.GetErrorText();
      return false;
    }
    bool stopped = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (stopped) return;
      CTovikDlgRefreshReport* loading = LoadingWindow();
      if (loading == nullptr || WaitingForLock() == 0) return;
      QTest::mouseClick(loading->StopButton(), Qt::LeftButton);
      stopped = true;
      gate.Commit();
    });
    watch.start();
    step();
    watch.stop();
    if (gate.InTransaction()) gate.Commit();
    return stopped;
  }
  int WaitingForLock() {
    return std::atoi(db_->Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                 "pid <> pg_backend_pid() AND wait_event_type = 'Lock'")
                         .c_str());
  }
  void ExpectNoPaging() {
    EXPECT_EQ(PageText(), QString());
    for (const char* name : {"id1134", "id1135", "id1136", "id1137"}) EXPECT_FALSE(Button(name)->isEnabled()) << name;
  }
  void Refresh() { ClickToolbarAction(FrameAction("id32789")); }
};

// Stop while a page, a refreshed categorised report or a refreshed flat
// report loads: a stopped page move keeps the page on show with its pages; a
// stopped report says so in the view and leaves nothing to page through, so
// Next never shows "2/0" over an empty view; Refresh loads it again.
TEST_F(ConsoleStop, StopThenNextPageKeepsTheReport) {
  ClickReport("All Changes");
  ASSERT_EQ(WaitForPageCount(), 3);
  // View > View Report > Computers: FAS01's and FAS02's events by file server.
  ASSERT_TRUE(RunMenuItem("id32878"));
  ASSERT_EQ(ActiveView(), 3);
  auto* third = Frame().findChild<CTovikReportTab3View*>();
  ASSERT_NE(third, nullptr);
  const QString pages = PageText();
  const int total = pages.section('/', 1).toInt();
  ASSERT_TRUE(pages.startsWith("1/") && total > 1) << pages.toStdString();
  const int firstPageRows = third->Grid()->GetRowCount();
  ASSERT_GT(firstPageRows, 1000);

  // A page move stopped.
  ASSERT_TRUE(StopWhileHeld([&] { Click("id1136"); }));
  EXPECT_EQ(LoadingWindow(), nullptr);
  EXPECT_EQ(PageText(), pages);
  EXPECT_EQ(Logic().m_currentPage, 1);
  EXPECT_EQ(third->Grid()->GetRowCount(), firstPageRows);
  EXPECT_EQ(third->NoticeText(), QString());
  EXPECT_FALSE(Button("id1137")->isEnabled());
  Click("id1136");
  EXPECT_EQ(PageText(), QString("2/%1").arg(total));
  EXPECT_GT(third->Grid()->GetRowCount(), 1000);
  Click("id1134");

  struct Case {
    const char* what;
    std::function<void()> show;
    std::function<QString()> notice;
    std::function<int()> rows;
  };
  auto* second = Frame().findChild<CTovikReportTab2View*>();
  ASSERT_NE(second, nullptr);
  const Case cases[] = {
      {"categorised by computers", [] {}, [&] { return third->NoticeText(); },
       [&] { return third->Grid()->GetRowCount() - 2; }},
      {"all changes", [&] { ClickReport("All Changes"); }, [&] { return second->NoticeText(); },
       [&] { return RecordCountText().toInt(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.show();
    ASSERT_GT(WaitForPageCount(), 1);
    const QString before = PageText();
    ASSERT_TRUE(StopWhileHeld([&] { Refresh(); }));
    EXPECT_EQ(LoadingWindow(), nullptr);
    Screenshot(&Frame(), QString("stopped-refresh-%1").arg(ActiveView()));
    EXPECT_EQ(c.notice(), QString::fromUtf8(kMsgLoadStopped));
    EXPECT_LE(c.rows(), 0);
    ExpectNoPaging();
    // Next, as the user presses it: nothing to move to.
    QTest::mouseClick(Button("id1136"), Qt::LeftButton);
    EXPECT_NE(PageText(), QString("2/0"));
    EXPECT_EQ(c.notice(), QString::fromUtf8(kMsgLoadStopped));
    ExpectNoPaging();

    // Refresh, as the line says.
    Refresh();
    EXPECT_EQ(WaitForPageCount(), before.section('/', 1).toInt());
    EXPECT_EQ(c.notice(), QString());
    EXPECT_GT(c.rows(), 1000);
    Click("id1136");
    EXPECT_TRUE(PageText().startsWith("2/")) << PageText().toStdString();
    EXPECT_GT(c.rows(), 1000);
  }
}

// ---- Help ----

using ConsoleHelp = ConsoleWindowTest;

// F1 in a dialog without a topic of its own (the About box, from the Help
// menu) shows the console's page; a browser that cannot start is reported
// with the page's file.
TEST_F(ConsoleHelp, F1InADialogShowsTheConsolesPageOrSaysNoBrowserCouldStart) {
  const QString page = QString::fromStdString(platform::paths::ExecutableFolder()) + "/help/ReportConsole.html";
  ASSERT_TRUE(QFileInfo::exists(page)) << page.toStdString();
  for (const auto kind : {guitest::ScopedBrowser::kRecords, guitest::ScopedBrowser::kFails}) {
    guitest::ScopedBrowser browser(kind);
    const std::size_t boxes = answers_->shown().size();
    bool pressed = false;
    guitest::OnNextModal([&](QWidget* dialog) {
      QTest::keyClick(dialog, Qt::Key_F1);
      pressed = true;
      static_cast<QDialog*>(dialog)->reject();
    });
    ASSERT_TRUE(RunMenuItem(QStringLiteral("id%1").arg(kCmdAbout)));
    ASSERT_TRUE(pressed);
    if (kind == guitest::ScopedBrowser::kRecords) {
      ASSERT_TRUE(guitest::WaitUntil([&] { return !browser.Opened().isEmpty(); }));
      EXPECT_EQ(browser.Opened(), QStringList{QUrl::fromLocalFile(page).toString()});
      EXPECT_EQ(answers_->shown().size(), boxes);
    } else {
      ASSERT_TRUE(guitest::WaitUntil([&] { return answers_->shown().size() > boxes; }));
      EXPECT_EQ(answers_->shown().back().text, QString::fromUtf8(kNoBrowserText).arg(page));
      EXPECT_EQ(answers_->shown().back().caption, QString::fromUtf8(kReportConsoleTitle));
    }
  }
}

}  // namespace
}  // namespace consoletest
