/*
 * Builds a real console window over a real audit database for each test and drives it with the
 * mouse clicks and menu triggers a user would make. The large database is made once and kept in a
 * function's static, while the settings folder, host list, message box answers and window are made
 * anew by SetUp and dropped by TearDown in reverse order. The helpers find widgets by object name
 * in the running frame, act on them and read back label texts. Loads finish after the click that
 * starts them, so a test clicks first and then waits for the page count.
 */
#include "reportconsole/views/tests/console/ConsoleWindowFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/gui/ReportExportDispatch.h"

namespace consoletest {

namespace fs = std::filesystem;
using reporttest::AuditTestDatabase;

namespace {

// Built once for the test program: 13,000 events take a while to write.
AuditTestDatabase* SharedDatabase(std::string& error) {
  // Both outcomes are remembered: a failed build is not tried again, and each later caller gets
  // the same error text and null.
  static AuditTestDatabase* db = nullptr;
  static std::string failure;
  if (db != nullptr || !failure.empty()) {
    error = failure;
    return failure.empty() ? db : nullptr;
  }
  auto* made = new AuditTestDatabase(reporttest::Schema::Current, "vrcon");
  if (!made->ok()) {
    failure = made->error();
    error = failure;
    return nullptr;
  }
  // Newest first, a second apart, ending ten minutes ago: all inside the
  // console's default span of the last 24 hours.
  const std::string newest =
      QDateTime::currentDateTime().addSecs(-600).toString("yyyy-MM-dd HH:mm:ss").toStdString();
  struct Series {
    int count;
    const char* host;
    const char* user;
    std::string path;
    const char* code;
  };
  // The first three series give 7000 + 5000 + 400 = 12,400 events, the value of kAuditedEvents:
  // two pages of 5000 and a last one of 2400. The 600 of FS9 lie under the other prefix, so one
  // that leaks into a report can be told by its path.
  const Series series[] = {
      {7000, "FAS01", "CORP\\ann", std::string(kAuditedPrefix) + "\\ann", "RD"},
      {5000, "FAS02", "CORP\\ann", std::string(kAuditedPrefix) + "\\Ann2", "WR"},
      {400, "FAS01", "CORP\\bob", std::string(kAuditedPrefix) + "\\bob", "CR"},
      {600, "FS9", "CORP\\eve", std::string(kHiddenPrefix) + "\\eve", "DL"},
  };
  // A series that fails sets failure, which skips the later steps and leads to the one place that
  // deletes the half-filled database.
  for (const Series& s : series) {
    if (!made->AddEventSeries(s.count, newest, s.host, s.user, s.path, s.code)) {
      failure = made->error();
      break;
    }
  }
  // The server files both spellings under one name; a database of an older
  // version, without the index that keeps user names unique regardless of
  // case, holds two: FAS02's events get the second spelling.
  if (failure.empty() &&
      !(made->Execute("DROP INDEX IF EXISTS uix_varnelreportuser_name") && made->Execute("INSERT INTO tblVarnelReportUser (USER_NAME) VALUES ('CORP\\Ann')") &&
        made->Execute("UPDATE tblVarnelReportLogs SET USER_ID = (SELECT max(USER_ID) FROM tblVarnelReportUser) "
                      "WHERE HOST_ID IN (SELECT HOST_ID FROM tblVarnelReportHost WHERE HOST_NAME = 'FAS02')"))) {
    failure = made->error();
  }
  // Proves that both spellings are still separate rows: CORP\ann and CORP\Ann are equal once
  // lowered, so the count must be 2.
  if (failure.empty() &&
      made->Scalar("SELECT count(*) FROM tblVarnelreportUser WHERE lower(USER_NAME) = 'corp\\ann'") != "2") {
    failure = "the user names differing in case were merged";
  }
  if (!failure.empty()) {
    error = failure;
    delete made;
    return nullptr;
  }
  // Set only after every step succeeded, so no caller is handed a partly filled database.
  db = made;
  // Each test runs in a process of its own: the database goes with it.
  std::atexit([] {
    delete db;
    db = nullptr;
  });
  return db;
}

}  // namespace

// Binary mode keeps line ends and byte order marks as they are on disk. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadText(const std::string& path) {
  const std::string bytes = ReadFile(path);
  // The casts matter where char is signed: a byte FF would then be -1 and never equal 0xFF.
  const bool marked =
      bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
  // UTF-16LE with or without its mark: ASCII text has every second byte 0.
  if (marked || (bytes.size() >= 2 && bytes[1] == '\0')) {
    const size_t skip = marked ? 2 : 0;
    // The length is in 16-bit units: 10 bytes with a mark are (10 - 2) / 2 = 4 characters.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + skip), (bytes.size() - skip) / 2)
        .toStdString();
  }
  return bytes;
}

// Matches do not overlap: "aa" is counted twice in "aaaa". The needle must not be empty, since the
// search would then never move on.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

void ConsoleWindowTest::SetUp() {
  VARNEL_REQUIRE_PG();
  guitest::App();
  UseProgramsFolder();
  std::string error;
  AuditTestDatabase* db = TestDatabase(error);
  ASSERT_NE(db, nullptr) << error;
  db_ = db;
  // COALESCE turns an empty table into 0, so an empty string here can only mean that the query
  // failed.
  eventsMark_ = db->Scalar("SELECT COALESCE(max(num), 0) FROM tblVarnelReportLogs");
  ASSERT_FALSE(eventsMark_.empty()) << db->Admin().GetErrorText();
  root_ = std::make_unique<platform::paths::TestSysRoot>();
  ASSERT_TRUE(WriteReportDbChoice({AuditTestDatabase::Server(), db->name(), "", "", 0, 0}, error)) << error;
  fs::create_directories(platform::paths::DbSettingFolder());
  settings_ = std::make_unique<CDbSQLite>();
  ASSERT_TRUE(settings_->Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
  ASSERT_TRUE(settings_->ExecuteDirect("CREATE TABLE HostsList (Host_Name TEXT, Doamain_Name TEXT)"));
  SetHostsList(true);
  // The settings database and host list exist by now and the window does not, so what a test
  // stores here is there when the console starts.
  BeforeWindow();
  answers_ = std::make_unique<ScopedMessageBoxAnswers>();
  window_ = BuildReportConsoleWindow(ReportCommandLine(std::vector<std::string>{"ReportConsole"}));
  Frame().resize(1280, 860);
  StartReportConsoleWindow(*window_);
  ASSERT_TRUE(guitest::WaitUntil([&] { return Frame().isVisible(); }));
  ASSERT_TRUE(Logic().Database().IsConnected());
}

AuditTestDatabase* ConsoleWindowTest::TestDatabase(std::string& error) { return SharedDatabase(error); }

// Also runs after a skipped or failed SetUp, when some members are still null. The save path hook
// goes first because tests set lambdas in it that refer to their own locals.
void ConsoleWindowTest::TearDown() {
  ExportSavePathPromptHook() = nullptr;
  window_.reset();
  answers_.reset();
  settings_.reset();
  root_.reset();
  // With a mark of 13000, event 13001 is deleted and 13000 stays. Only events are removed: users
  // and paths a test added remain in the shared database.
  if (db_ != nullptr && !eventsMark_.empty()) {
    EXPECT_TRUE(db_->Execute("DELETE FROM tblVarnelReportLogs WHERE num > CAST(? AS bigint)",
                             {SqlParam::Text(eventsMark_)}))
        << db_->Admin().GetErrorText();
  }
}

// Replaces the whole list, so it can be called again while the window is open; false leaves no
// server listed at all.
void ConsoleWindowTest::SetHostsList(bool listed) {
  ASSERT_TRUE(settings_->ExecuteDirect("DELETE FROM HostsList"));
  if (listed) {
    ASSERT_TRUE(settings_->ExecuteDirect("INSERT INTO HostsList VALUES ('FAS01', 'CORP'), ('FAS02', 'CORP')"));
  }
}

void ConsoleWindowTest::SaveWeeklyReport() {
  CustomReportRecord record;
  record.reportType = 0;
  record.description = "Last day's changes";
  std::string error;
  ASSERT_TRUE(SaveCustomReport("Weekly", record, error)) << error;
}

QTreeWidget* ConsoleWindowTest::Catalogue() {
  QWidget* pane = Frame().findChild<QWidget*>("CTovikReportLeftTreeView");
  return pane != nullptr ? pane->findChild<QTreeWidget*>() : nullptr;
}

QTreeWidgetItem* ConsoleWindowTest::CatalogueItem(const QString& text) {
  QTreeWidget* tree = Catalogue();
  if (tree == nullptr) return nullptr;
  const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

QPoint ConsoleWindowTest::ItemPoint(QTreeWidgetItem* item) {
  // Scrolling comes first: the rectangle is in viewport coordinates, and a click on an item
  // outside the visible part would miss it.
  QTreeWidget* tree = Catalogue();
  tree->scrollToItem(item);
  const QRect rect = tree->visualItemRect(item);
  // On the item's text: the tree takes clicks beside it for nothing.
  return QPoint(rect.left() + tree->iconSize().width() + 12, rect.center().y());
}

void ConsoleWindowTest::ClickReport(const QString& text) {
  QTreeWidgetItem* item = CatalogueItem(text);
  ASSERT_NE(item, nullptr) << text.toStdString();
  QTest::mouseClick(Catalogue()->viewport(), Qt::LeftButton, {}, ItemPoint(item));
}

QToolButton* ConsoleWindowTest::Button(const char* objectName) {
  return Frame().findChild<QToolButton*>(QString::fromLatin1(objectName));
}

void ConsoleWindowTest::Click(const char* objectName) {
  QToolButton* button = Button(objectName);
  ASSERT_NE(button, nullptr) << objectName;
  // Qt drops a click on a disabled button silently, so the test fails here instead of going on as
  // if it had been pressed.
  ASSERT_TRUE(button->isEnabled()) << objectName;
  QTest::mouseClick(button, Qt::LeftButton);
}

void ConsoleWindowTest::ClickToolbarAction(QAction* action) {
  ASSERT_NE(action, nullptr);
  for (QToolBar* bar : Frame().findChildren<QToolBar*>()) {
    // Null for a toolbar that does not hold the action, so the first one that does takes the
    // click.
    if (QWidget* button = bar->widgetForAction(action)) {
      ASSERT_TRUE(button->isEnabled()) << action->objectName().toStdString();
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
      return;
    }
  }
  FAIL() << "no toolbar shows " << action->objectName().toStdString();
}

QString ConsoleWindowTest::PageText() {
  auto* label = Frame().findChild<QLabel*>("PageText");
  // "?" tells a missing label from an empty one, which is what an activity page shows.
  return label != nullptr ? label->text() : QString("?");
}

QString ConsoleWindowTest::RecordCountText() {
  auto* label = Frame().findChild<QLabel*>("RecordCountText");
  return label != nullptr ? label->text() : QString("?");
}

int ConsoleWindowTest::ActiveView() {
  auto* tabs = Frame().findChild<reportpanes::CTovikReportHandlerTabView*>();
  return tabs != nullptr ? tabs->ActiveView() : 0;
}

int ConsoleWindowTest::WaitForPageCount() {
  int pages = 0;
  guitest::WaitUntil([&] {
    // "1/3" gives 3. "2/3" is passed over, and "1/1" keeps waiting until the time is up and then
    // returns 1; 0 means that no text of this form was seen.
    const QStringList parts = PageText().split('/');
    if (parts.size() != 2 || parts[0] != "1") return false;
    pages = parts[1].toInt();
    return pages > 1;
  }, 120000);  // a loaded machine counts 12,400 events slowly
  return pages;
}

QAction* ConsoleWindowTest::FrameAction(const QString& objectName) {
  for (QAction* action : Frame().findChildren<QAction*>(objectName)) return action;
  return nullptr;
}

bool ConsoleWindowTest::RunMenuItem(const QString& objectName) {
  // The menus from the bar down to the item, each about to show.
  std::function<bool(QMenu*)> walk = [&](QMenu* menu) -> bool {
    // Emitted before the actions are read, since a handler may refill the menu or change which
    // items are enabled.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (action->objectName() == objectName) {
        if (!action->isEnabled()) return false;
        // The handler runs inside this call, including any modal dialog it opens, so a test must
        // arrange its answer to the dialog beforehand.
        action->trigger();
        return true;
      }
      if (action->menu() != nullptr && walk(action->menu())) return true;
    }
    return false;
  };
  for (QAction* top : Frame().menuBar()->actions()) {
    if (top->menu() != nullptr && walk(top->menu())) return true;
  }
  // False covers both an item that was not found and one that is disabled.
  return false;
}

void ConsoleWindowTest::Screenshot(QWidget* widget, const QString& name) {
  guitest::SaveScreenshot(widget, QStringLiteral(VARNEL_SCREENSHOT_DIR), name);
}

}  // namespace consoletest
