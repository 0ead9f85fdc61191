// The main window with its panes offscreen over the private cluster: the
// catalogue, the filter bar and the paging bar with the core's frame logic.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "auditdb/tests/PgTestCluster.h"
#include "common/IniFile.h"
#include "gui/HyperLink.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportCatalogueTable.h"
#include "reportconsole/shell/ReportHeader.h"
#include "reportconsole/shell/ReportSettingsStore.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportCatalogueView.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/shell/panes/ReportTreeCtrl.h"
#include "reportconsole/shell/panes/TGroupBox.h"

namespace {

namespace fs = std::filesystem;
using reportpanes::CTovikTreeCtrl;
using reporttest::AuditTestDatabase;

// A message as a receiver saw it. Used for the active view's messages here and for the check-box
// tree's messages to its owner.
struct Sent {
  int id;
  intptr_t wParam;
};

// Opens the real main frame with its panes over a test database, but puts recorders in place of
// the result views. A test sets up files and registry values first, calls Open, and then reads
// toView_ for what reached the active view; rows_ decides how many rows each view claims to have.
class ReportPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(db_.ok()) << db_.error();
    // The folder must exist before a test writes its custom reports or a schedule file into it.
    fs::create_directories(ReportSettingsFolder());
    // Set here and before Open, because the frame and the filter bar take the server and database
    // names from the shell.
    shell_.settings = {AuditTestDatabase::Server(), db_.name(), "0", "Nill", "Nill", "0"};
  }
  // The frame goes first on purpose. Its handlers use toView_ and rows_, which are declared after
  // frame_ and would otherwise be destroyed before it.
  void TearDown() override { frame_.reset(); }

  // To be called before Open, which fills the catalogue from this file. The order of the pairs is
  // the order in the file and later in the tree.
  void WriteCustomReports(const std::vector<std::pair<std::string, std::string>>& reports) {
    CIniFile ini(CustomReportsFilePath(), false);
    ASSERT_TRUE(ini.IsOpen());
    for (const auto& [name, type] : reports) ini.GetOrAddSection(name)->SetKeyValue("Report Type", type);
    ASSERT_TRUE(ini.Save());
  }
  // Builds the window in the order it depends on: frame, panes, recorders, row counts, and
  // configuring last, so that the texts written at startup find their boxes. It can be called
  // again after frame_.reset() for a second console.
  void Open() {
    frame_ = std::make_unique<CMainFrame>(false);
    panes_ = reportpanes::InstallReportPanes(*frame_);
    // The result views are not here: record what reaches the active view.
    for (ReportPaneMessage id : {RPM_CLEAR_VIEW, RPM_MOVE_RECORD, RPM_FIND, RPM_GENERATE, RPM_PRINT}) {
      frame_->Dispatcher().Register(RpmReceiver::ActiveView, id, [this, id](const RpmParams& p) {
        // id is captured by value because the loop variable is gone when the message arrives.
        toView_.push_back({id, p.wParam});
        // Find is answered with 7 so that the record position shown afterwards can be recognised;
        // the other messages just report success.
        return id == RPM_FIND ? intptr_t{7} : intptr_t{1};
      });
    }
    // A view without an entry in rows_ counts as empty, since operator[] adds a zero for it.
    panes_.resultTabs->SetRowCountHook([this](int view) { return rows_[view]; });
    frame_->resize(1100, 700);
    frame_->show();
    frame_->ConfigureAtStartup();
  }
  CTovikTreeCtrl* Tree() { return panes_.catalogue->Tree(); }
  // Looks through the whole tree and gives the first exact match or null. Click needs an existing
  // item, so the label must be right.
  QTreeWidgetItem* Item(const QString& label) {
    auto found = Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  // A click on the item's label.
  void Click(QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton) {
    // Brings the item into view first: its rectangle is in viewport coordinates, and a click
    // outside the viewport would miss.
    Tree()->scrollToItem(item);
    const QRect rect = Tree()->visualItemRect(item);
    // 24 pixels in from the left lands on the item itself and not on the expand button, which lies
    // to the left of the rectangle.
    QTest::mouseClick(Tree()->viewport(), button, {}, QPoint(rect.left() + 24, rect.center().y()));
  }
  template <typename T>
  T* Child(QWidget* parent, const QString& name) {
    return parent->findChild<T*>(name);
  }
  // The button must exist, as a misspelt name gives a null pointer here.
  bool PagingEnabled(const char* name) {
    return Child<QToolButton>(panes_.resultTabs, name)->isEnabled();
  }
  QString PageText() { return Child<QLabel>(panes_.resultTabs, "PageText")->text(); }

  // The order of these members counts: root, shell and database are ready before a frame can be
  // made, and outlive it.
  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase db_{reporttest::Schema::Current, "vpn"};
  std::unique_ptr<CMainFrame> frame_;
  reportpanes::ReportPanes panes_;
  std::vector<Sent> toView_;
  std::map<int, int> rows_;
};

TEST_F(ReportPanesTest, MainWindowShowsCatalogueFilterBarAndPagingBar) {
  // Names in reverse alphabetical order, so that file order and sorted order can be told apart.
  // The types give two different kinds as well.
  WriteCustomReports({{"Zeta weekly", "28"}, {"Alpha daily", "5"}});
  Open();
  // Catalogue: the table's items, then the custom reports in file order.
  for (const ReportCatalogueEntry& entry : ReportCatalogueEntries()) {
    QTreeWidgetItem* item = Item(entry.label);
    ASSERT_NE(item, nullptr) << entry.label;
    EXPECT_EQ(CTovikTreeCtrl::ItemData(item), entry.id) << entry.label;
    // The image number is kept beside the item's data, one role further on, so it can be compared
    // without looking at the icon's pixels.
    EXPECT_EQ(item->data(0, Qt::UserRole + 1).toInt(), entry.image) << entry.label;
    EXPECT_FALSE(item->icon(0).isNull()) << entry.label;
  }
  ASSERT_EQ(Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(Tree()->topLevelItem(0)->text(0), "All Reports");
  EXPECT_TRUE(Tree()->topLevelItem(0)->font(0).bold());
  EXPECT_EQ(Tree()->topLevelItem(1)->text(0), "Software Activity Reports");
  QTreeWidgetItem* custom = panes_.catalogue->CustomReportsNode();
  ASSERT_EQ(custom->childCount(), 2);
  EXPECT_EQ(custom->child(0)->text(0), "Zeta weekly");
  // A custom report's item carries its kind and not the type from the file: type 28 becomes 2, and
  // type 5 below becomes 1.
  EXPECT_EQ(CTovikTreeCtrl::ItemData(custom->child(0)), 2);
  EXPECT_EQ(custom->child(1)->text(0), "Alpha daily");
  EXPECT_EQ(CTovikTreeCtrl::ItemData(custom->child(1)), 1);
  EXPECT_EQ(custom->child(0)->data(0, Qt::UserRole + 1).toInt(), kImageCustomReport);
  EXPECT_TRUE(custom->isExpanded());
  EXPECT_FALSE(Item("Successful Read")->isExpanded());

  // Filter bar: the connection row from the report database settings, the
  // filter texts the frame wrote.
  QWidget* bar = panes_.filterBar;
  EXPECT_EQ(Child<QLineEdit>(bar, "IDEDT_FILTER_DBSERVER")->text().toStdString(), AuditTestDatabase::Server());
  EXPECT_EQ(Child<QLineEdit>(bar, "IDEDT_FILTER_DBNAME")->text().toStdString(), db_.name());
  EXPECT_EQ(Child<QLabel>(bar, "AuthenticationText")->text(), "Windows");
  for (const char* name : {"IDEDT_FILTER_TIMESPAN", "IDEDT_FILTER_USER", "IDEDT_FILTER_HOST", "IDEDT_FILTER_PATH",
                           "IDEDT_FILTER_FILENAME", "IDEDT_FILTER_PROCESS", "IDEDT_FILTER_EVENTS"}) {
    auto* box = Child<reportpanes::CMyBrowseEdit>(bar, name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_TRUE(box->isReadOnly());
    // Compares the widget with what the frame returns for the same box id. With the check for an
    // empty text below, this shows that the frame's startup text really arrived.
    EXPECT_EQ(box->text().toStdString(), frame_->FilterBoxText(box->Id())) << name;
    EXPECT_FALSE(box->text().isEmpty()) << name;
  }
  // The frame reads and writes the pane's boxes now.
  frame_->SetFilterBoxText(kFilterBoxUsers, "CORP\\auditor");
  // Read from the widget and not through the frame, which proves that the frame's call reached the
  // pane.
  EXPECT_EQ(Child<QLineEdit>(bar, "IDEDT_FILTER_USER")->text(), "CORP\\auditor");

  // The paging bar is there; the splitter's bar does not move.
  EXPECT_EQ(panes_.resultTabs->ActiveView(), 2);
  auto* splitter = frame_->findChild<QSplitter*>("id59649");
  QSplitterHandle* handle = splitter->handle(1);
  // The disabled handle is tried with a real drag as well: a pull of 80 pixels must leave the
  // sizes exactly as they were.
  EXPECT_FALSE(handle->isEnabled());
  const QList<int> sizes = splitter->sizes();
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseMove(handle, handle->rect().center() + QPoint(0, 80));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center() + QPoint(0, 80));
  EXPECT_EQ(splitter->sizes(), sizes);
  for (const char* name : {"id32772", "id32773", "id32775", "id32776"}) EXPECT_TRUE(PagingEnabled(name)) << name;
  EXPECT_EQ(Child<QToolButton>(panes_.resultTabs, "id1136")->toolTip(), "Next Page");
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), "main_window_panes");

  // The three links send 1037 with their commands to the frame.
  std::vector<intptr_t> links;
  frame_->Dispatcher().Register(RpmReceiver::Frame, RPM_LINK_COMMAND, [&](const RpmParams& p) {
    links.push_back(p.wParam);
    return intptr_t{1};
  });
  // The number is both part of the link's object name and the command it has to send, so one list
  // serves for finding and for checking.
  for (int id : {109, 32895, 32892}) {
    auto* link = Child<CHyperLink>(bar, QString("id%1").arg(id));
    ASSERT_NE(link, nullptr) << id;
    QTest::mouseClick(link, Qt::LeftButton);
  }
  EXPECT_EQ(links, (std::vector<intptr_t>{109, 32895, 32892}));
}

TEST_F(ReportPanesTest, CatalogueClickClearsTheViewAndAsksForTheReport) {
  Open();
  ReportFrameLogic& logic = frame_->Logic();
  struct Case {
    const char* label;
    int type;
    const char* title;
  };
  const Case cases[] = {
      {"File and Folder Created by Date", 12, "Files and Folder Created by date"},
      {"Successful Read", 7, "Successful Read"},
      {"Owner Changes", 38, "Owner Changes"},
      {"All Changes", 0, "All Changes"},
  };
  for (const Case& c : cases) {
    // Moves away from the second view before each click, so that the check for view 2 below cannot
    // pass by chance.
    panes_.resultTabs->findChild<QStackedWidget*>("id101")->setCurrentIndex(0);
    logic.m_groupColumns = {"File Server"};
    // Leftovers of an earlier regrouping. The click must clear the group columns each time, but
    // the regroup type survives for "All Changes".
    logic.m_regroupType = 101;
    toView_.clear();
    Click(Item(c.label));
    EXPECT_EQ(logic.m_reportType, c.type) << c.label;
    // (All Changes keeps the regrouping, and the frame names it in the title.)
    EXPECT_EQ(ReportTitleKey(logic.m_reportHeader.title), c.title) << c.label;
    EXPECT_EQ(panes_.resultTabs->ActiveView(), 2) << c.label;
    ASSERT_FALSE(toView_.empty());
    // The old rows have to be cleared before the new report is asked for, hence the check on the
    // first message.
    EXPECT_EQ(toView_.front().id, RPM_CLEAR_VIEW) << c.label;
    EXPECT_TRUE(logic.m_groupColumns.empty());
    // All Changes keeps the regrouping choice; the others drop it.
    EXPECT_EQ(logic.m_regroupType, c.type == 0 ? 101 : 0) << c.label;
    EXPECT_EQ(Tree()->currentItem()->text(0), c.label);
  }
  EXPECT_EQ(logic.m_selectionKind, 2);

  // Group nodes and the expand button start nothing.
  logic.m_reportType = 7;
  // The report type was just set to 7 and the record is emptied here, so a report started by one
  // of the next clicks would show in one or the other.
  toView_.clear();
  Click(Item("All Reports"));
  Click(Item("Custom Reports"));
  QTreeWidgetItem* read = Item("Successful Read");
  const QRect rect = Tree()->visualItemRect(read);
  // Ten pixels to the left of the item's rectangle is the expand button. The node opens, but no
  // report is loaded.
  QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() - 10, rect.center().y()));
  EXPECT_TRUE(read->isExpanded());
  EXPECT_EQ(logic.m_reportType, 7);
  EXPECT_TRUE(toView_.empty());

  // A monitoring page: id 33 with the title "All Changes"; the paging is off.
  Click(Item("Activity Details"));
  // The title is the same as for the plain "All Changes" report, so the type is the only way to
  // tell the monitoring page apart.
  EXPECT_EQ(logic.m_reportType, 33);
  EXPECT_FALSE(PagingEnabled("id1136"));
  EXPECT_TRUE(PageText().isEmpty());
  // A right click on a built-in report offers no menu and keeps the selection.
  panes_.catalogue->SetMenuRunner([](QMenu&) {
    ADD_FAILURE() << "menu offered";
    return 0;
  });
  // The runner above fails the test if a menu is offered. The selection must also stay on the item
  // chosen before.
  Click(Item("File Copied"), Qt::RightButton);
  EXPECT_EQ(Tree()->currentItem()->text(0), "Activity Details");
}

TEST_F(ReportPanesTest, CustomReportMenuShowsAndDeletes) {
  WriteCustomReports({{"Weekly", "28"}, {"Monthly", "0"}});
  Open();
  ReportFrameLogic& logic = frame_->Logic();
  std::vector<QString> offered;
  int choice = 0;
  // Takes the place of the popup menu, which would wait for the user. It notes the entries on
  // offer and returns choice as the chosen command; choice is held by reference, so each step sets
  // it beforehand.
  panes_.catalogue->SetMenuRunner([&](QMenu& menu) {
    offered.clear();
    for (QAction* action : menu.actions()) offered.push_back(action->text());
    return choice;
  });

  // A left click loads the custom report by its name.
  Click(Item("Monthly"));
  // Custom reports have selection kind 0, where a built-in report leaves 2.
  EXPECT_EQ(logic.m_selectionKind, 0);
  EXPECT_EQ(logic.m_customReportLoaded, 1);
  EXPECT_EQ(logic.m_reportHeader.title, "Monthly");

  choice = kCmdShowCustom;
  // A regrouping left from before, which Show must drop: it loads the report as it was saved.
  logic.m_regroupType = 100;
  Click(Item("Weekly"), Qt::RightButton);
  EXPECT_EQ(offered, (std::vector<QString>{"Show", "Delete", "Rename"}));
  EXPECT_EQ(logic.m_regroupType, 0);
  EXPECT_EQ(logic.m_customReportLoaded, 1);
  EXPECT_EQ(logic.m_reportHeader.title, "Weekly");
  EXPECT_EQ(panes_.resultTabs->ActiveView(), 2);

  // (Rename runs the console's own dialog: the console window's test.)
  choice = kCmdDeleteCustom;
  {
    // Answers the question asked before deleting with Yes. The block ends the scope, so the later
    // steps run without it.
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    Click(Item("Monthly"), Qt::RightButton);
  }
  EXPECT_EQ(Item("Monthly"), nullptr);
  std::vector<std::pair<std::string, int>> stored;
  // Read back from the file, because the item could vanish from the tree while the report stayed
  // stored.
  ReadCustomReportTypes(stored);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, "Weekly");

  // A rebuild with a regrouped title selects the report before the suffix;
  // rebuilt items carry the other image.
  panes_.catalogue->OnRebuild("weekly <User Based Report>");
  // The text before the suffix is matched without regard to case, so "weekly" finds "Weekly". The
  // item is looked up anew, since the rebuild made new items.
  EXPECT_EQ(Tree()->currentItem(), Item("Weekly"));
  EXPECT_EQ(Item("Weekly")->data(0, Qt::UserRole + 1).toInt(), kImageCustomReportRebuilt);
}

TEST_F(ReportPanesTest, FindBoxKeepsTenTextsNewestFirst) {
  ASSERT_TRUE(WriteReportRegistryValue("Find Value0", "old"));
  Open();
  QComboBox* box = panes_.filterBar->FindBox();
  // The box is filled from the registry when the console opens, which is why "old" was written
  // before Open.
  ASSERT_EQ(box->count(), 1);
  // With no rows the find box is disabled. Five rows in view 2, the active one, and a fresh look
  // at the states make it usable.
  rows_[2] = 5;
  panes_.filterBar->UpdateCommandStates();
  ASSERT_TRUE(box->isEnabled());
  for (int i = 1; i <= 10; ++i) {
    box->setEditText(QString("find%1").arg(i));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  }
  ASSERT_EQ(box->count(), 10);
  EXPECT_EQ(box->itemText(0), "find10");
  // "old" and the ten new texts make eleven, so "old" has dropped out and find1 is the last.
  EXPECT_EQ(box->itemText(9), "find1");
  EXPECT_EQ(ReadReportRegistryValue("Find Value0"), "find10");
  EXPECT_EQ(ReadReportRegistryValue("Find Value9"), "find1");
  // Each find asked the active view and wrote the position it answered.
  EXPECT_EQ(toView_.back().id, RPM_FIND);
  EXPECT_EQ(panes_.resultTabs->RecordPositionText(), "7");
  // Known in another case: the list stays as it is.
  box->setEditText("FIND4");
  // Uses the toolbar's action in place of the Return key. Both ways feed the same history, and
  // "FIND4" counts as the find4 already in it.
  panes_.filterBar->Action(32779)->trigger();
  EXPECT_EQ(box->itemText(0), "find10");
  EXPECT_EQ(box->count(), 10);

  // The next console starts with the same ten.
  frame_.reset();
  // A second console over the same root, so whatever it shows must have come from the registry.
  Open();
  QComboBox* again = panes_.filterBar->FindBox();
  ASSERT_EQ(again->count(), 10);
  EXPECT_EQ(again->itemText(0), "find10");
  EXPECT_EQ(again->itemText(9), "find1");
}

TEST_F(ReportPanesTest, ToolbarStatesFollowTheActiveView) {
  Open();
  reportpanes::CTovikReportTopFilterView* bar = panes_.filterBar;
  auto enabled = [&](int command) { return bar->Action(command)->isEnabled(); };
  struct Case {
    int view;
    int rows;
    bool exportOn, findOn, captionOn, regroupOn;
  };
  const Case cases[] = {
      {1, 0, false, false, false, false}, {1, 2, true, true, true, true},
      {2, 2, true, true, true, false},    {2, 3, true, true, true, true},
      {3, 1, false, true, false, false},  {3, 2, true, true, false, false},
  };
  for (const Case& c : cases) {
    // The tab is switched first, because the states are worked out from the active view's number
    // and row count.
    frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, c.view);
    // Replaces the whole map, so the other views count as empty and cannot lend their rows to the
    // active one.
    rows_ = {{c.view, c.rows}};
    bar->UpdateCommandStates();
    for (int command : {32891, 32782, 32783, 32784, 32785}) {
      EXPECT_EQ(enabled(command), c.exportOn) << c.view << "/" << c.rows;
    }
    EXPECT_EQ(enabled(32779), c.findOn) << c.view << "/" << c.rows;
    EXPECT_EQ(bar->FindBox()->isEnabled(), c.findOn) << c.view << "/" << c.rows;
    EXPECT_EQ(enabled(32774), c.captionOn) << c.view << "/" << c.rows;
    EXPECT_TRUE(enabled(32851));
    EXPECT_TRUE(enabled(32780));
  }
  // Monitoring pages take no custom report and no schedule.
  frame_->Logic().LoadReport(33, "All Changes");
  // The states are not asked for until this call, so it has to follow each change of report or row
  // count.
  bar->UpdateCommandStates();
  EXPECT_FALSE(enabled(32788));
  EXPECT_FALSE(enabled(32874));
  EXPECT_FALSE(Child<QLineEdit>(bar, "IDEDT_FILTER_DBSERVER")->isVisible());
  frame_->Logic().LoadReport(7, "Successful Read");
  bar->UpdateCommandStates();
  EXPECT_TRUE(enabled(32788));
  EXPECT_TRUE(enabled(32874));
  EXPECT_TRUE(Child<QLineEdit>(bar, "IDEDT_FILTER_DBSERVER")->isVisible());
  EXPECT_EQ(bar->Action(32874)->toolTip(), "Create Schedule");
  {
    // A schedule is recognised by a file named after the report's title. Its presence alone turns
    // the action's tip from creating into editing once the states are updated.
    CIniFile file(ReportSettingsFolder() + "/Successful Read.ini", false);
    file.GetOrAddSection("Successful Read")->SetKeyValue("Report", "Successful Read");
    ASSERT_TRUE(file.Save());
  }
  bar->UpdateCommandStates();
  EXPECT_EQ(bar->Action(32874)->toolTip(), "Edit Schedule");

  // A filter box's button asks the frame for its dialog, except on a
  // monitoring page.
  std::vector<std::pair<intptr_t, intptr_t>> opened;
  // Records the request instead of opening a dialog, which would block the test.
  frame_->Dispatcher().Register(RpmReceiver::Frame, RPM_OPEN_FILTER, [&](const RpmParams& p) {
    opened.emplace_back(p.wParam, p.lParam);
    return intptr_t{1};
  });
  frame_->Logic().m_regroupType = 101;
  frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 3);
  // The second value is the regrouping, passed on in the third view: 101 here. From the first view
  // the same setting is sent as 0.
  Child<reportpanes::CMyBrowseEdit>(bar, "IDEDT_FILTER_USER")->BrowseButton()->click();
  frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 1);
  Child<reportpanes::CMyBrowseEdit>(bar, "IDEDT_FILTER_EVENTS")->BrowseButton()->click();
  frame_->Logic().m_reportType = 34;
  Child<reportpanes::CMyBrowseEdit>(bar, "IDEDT_FILTER_PATH")->BrowseButton()->click();
  // Two entries for three clicks: the last one, on monitoring page 34, sent nothing.
  EXPECT_EQ(opened, (std::vector<std::pair<intptr_t, intptr_t>>{{105, 101}, {114, 0}}));
}

TEST_F(ReportPanesTest, ToolbarCommandsReachFrameAndViews) {
  Open();
  reportpanes::CTovikReportTopFilterView* bar = panes_.filterBar;
  ReportFrameLogic& logic = frame_->Logic();
  std::vector<intptr_t> toFrame;
  frame_->Dispatcher().Register(RpmReceiver::Frame, RPM_REPORT_COMMAND, [&](const RpmParams& p) {
    toFrame.push_back(p.wParam);
    return intptr_t{1};
  });
  // These commands are passed to the frame with their numbers unchanged, in the order given.
  // Printing, below, goes to the active view instead.
  for (int command : {32891, 32785, 32851, 32788}) bar->OnCommand(command);
  EXPECT_EQ(toFrame, (std::vector<intptr_t>{32891, 32785, 32851, 32788}));
  toView_.clear();
  bar->OnCommand(32780);
  ASSERT_EQ(toView_.size(), 1u);
  EXPECT_EQ(toView_[0].id, RPM_PRINT);
  // 1056 drops the export menu down without waiting for a choice.
  frame_->Dispatcher().Send(RpmReceiver::FilterBar, RPM_OPEN_EXPORT_MENU);
  auto* exportMenu = bar->findChild<QMenu*>("id317");
  ASSERT_NE(exportMenu, nullptr);
  // The message returns before the menu is up, so the test waits for it while events are
  // processed.
  EXPECT_TRUE(guitest::WaitUntil([&] { return exportMenu->isVisible(); }, 5000));
  // Closed by hand, since an open popup would take the input of the following steps.
  exportMenu->hide();

  // Regrouping shows the third view and loads the title with its suffix.
  logic.LoadReport(7, "Successful Read <Date Based Report>");
  // The title loaded above already ends in a suffix. Regrouping must replace it, so that the plain
  // title remains when the suffix is cut off.
  bar->OnCommand(32877);
  EXPECT_EQ(panes_.resultTabs->ActiveView(), 3);
  EXPECT_EQ(logic.m_regroupType, 101);
  EXPECT_EQ(ReportTitleKey(logic.m_reportHeader.title), "Successful Read");

  // Delete Schedule says so when the dialog deleted one, and nothing when
  // it was cancelled.
  bool deleted = true;
  // Stands in for the dialog. It reads deleted at the time of the call, so changing the variable
  // later makes the same hook act as a cancelled dialog.
  frame_->SetDialogHook(FrameDialog::DeleteSchedule, [&](const FrameDialogRequest&, QWidget*) { return deleted; });
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kOk});
    bar->OnCommand(32889);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Schedule successfully deleted.");
    EXPECT_EQ(answers.shown()[0].caption, frame_->windowTitle());
  }
  deleted = false;
  {
    ScopedMessageBoxAnswers answers;
    bar->OnCommand(32889);
    // An empty list proves that cancelling stays silent.
    EXPECT_TRUE(answers.shown().empty());
  }
}

TEST_F(ReportPanesTest, PagingBarFollowsTheFramePages) {
  Open();
  ReportFrameLogic& logic = frame_->Logic();
  ReportPaneDispatcher& dispatcher = frame_->Dispatcher();
  struct Case {
    const char* name;
    int pages;
    bool first, pre, next, last;
    const char* text;
  };
  const Case cases[] = {
      {"no rows", 0, false, false, false, false, ""},
      {"one page", 1, false, false, false, false, "1/1"},
      {"three pages", 3, false, false, true, true, "1/3"},
  };
  for (const Case& c : cases) {
    logic.m_currentPage = 1;
    // A global that the frame's paging reads. The test sets it back to 0 at its end so that later
    // tests do not start with three pages.
    g_nPageCount = c.pages;
    dispatcher.Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING);
    // The object names do not follow the order on screen: 1134 is First, 1135 Last, 1136 Next and
    // 1137 Previous.
    EXPECT_EQ(PagingEnabled("id1134"), c.first) << c.name;
    EXPECT_EQ(PagingEnabled("id1137"), c.pre) << c.name;
    EXPECT_EQ(PagingEnabled("id1136"), c.next) << c.name;
    EXPECT_EQ(PagingEnabled("id1135"), c.last) << c.name;
    EXPECT_EQ(PageText(), c.text) << c.name;
  }
  // The buttons move the frame's page; the view is asked for it.
  auto click = [&](const char* name) { Child<QToolButton>(panes_.resultTabs, name)->click(); };
  toView_.clear();
  // Goes on from the last case of the loop, page 1 of 3. The click moves the frame's page first
  // and then asks the view to generate it.
  click("id1136");
  EXPECT_EQ(logic.m_currentPage, 2);
  EXPECT_EQ(PageText(), "2/3");
  for (const char* name : {"id1134", "id1135", "id1136", "id1137"}) EXPECT_TRUE(PagingEnabled(name)) << name;
  ASSERT_FALSE(toView_.empty());
  EXPECT_EQ(toView_.back().id, RPM_GENERATE);
  click("id1135");
  EXPECT_EQ(PageText(), "3/3");
  EXPECT_TRUE(PagingEnabled("id1134"));
  EXPECT_TRUE(PagingEnabled("id1137"));
  // On the last page the forward buttons are off, although the refresh alone would leave them on.
  EXPECT_FALSE(PagingEnabled("id1136"));
  EXPECT_FALSE(PagingEnabled("id1135"));
  click("id1134");
  EXPECT_EQ(PageText(), "1/3");
  EXPECT_FALSE(PagingEnabled("id1134"));
  EXPECT_TRUE(PagingEnabled("id1136"));

  // The record buttons move the active view's record.
  toView_.clear();
  // Clicked in the order that should give the steps 0, 1, 2 and 3, so the index of a message is
  // also its expected value.
  for (const char* name : {"id32772", "id32775", "id32773", "id32776"}) click(name);
  ASSERT_EQ(toView_.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(toView_[i].id, RPM_MOVE_RECORD);
    EXPECT_EQ(toView_[i].wParam, i);
  }
  // The record count shows only for the second view's rows.
  rows_ = {{1, 9}, {2, 12}, {3, 9}};
  // The three views have different counts, so 12 can have come from the second view alone.
  dispatcher.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
  dispatcher.Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING);
  EXPECT_EQ(Child<QLabel>(panes_.resultTabs, "RecordCountText")->text(), "12");
  // The count stands beside its label's text, not over it, also where the
  // system's bold font is larger.
  for (int points : {8, 12}) {
    QLabel* label = Child<QLabel>(panes_.resultTabs, "RecordCountLabel");
    QLabel* count = Child<QLabel>(panes_.resultTabs, "RecordCountText");
    ASSERT_NE(label, nullptr);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    const QSize size = panes_.resultTabs->size();
    // One pixel wider and back again. The size ends up unchanged, but the resize makes the pane
    // place the count anew for the larger font.
    panes_.resultTabs->resize(size + QSize(1, 0));
    panes_.resultTabs->resize(size);
    // Measures the text with the label's font and not the label's rectangle, because text can be
    // wider than the label that holds it.
    EXPECT_GE(count->x(), label->x() + label->fontMetrics().horizontalAdvance(label->text()))
        << points << " pt: " << label->geometry().right() << " " << count->x();
  }
  dispatcher.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 0);
  // Tab 0 is no view, so the request is ignored and the second view stays active.
  EXPECT_EQ(panes_.resultTabs->ActiveView(), 2);
  dispatcher.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 3);
  dispatcher.Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING);
  EXPECT_EQ(Child<QLabel>(panes_.resultTabs, "RecordCountText")->text(), "");
  // A monitoring page switches the page buttons off and empties the text.
  dispatcher.Send(RpmReceiver::ResultTabPane, RPM_DISABLE_PAGING);
  for (const char* name : {"id1134", "id1135", "id1136", "id1137"}) EXPECT_FALSE(PagingEnabled(name)) << name;
  EXPECT_TRUE(PageText().isEmpty());
  g_nPageCount = 0;
}

}  // namespace

namespace {

// The check-box tree: a click on a check box propagates before the click
// toggles the box itself.
class ReportTreeCtrlTest : public ::testing::Test {
 protected:
  // Builds root with children a and b, and a with children a1 and a2, all of them unchecked. The
  // owner's callback is set last, so sent_ holds what the clicks cause.
  void SetUp() override {
    guitest::App();
    tree_ = std::make_unique<reportpanes::CTovikTreeCtrl>();
    tree_->resize(300, 300);
    root_ = Add(nullptr, "root");
    a_ = Add(root_, "a");
    a1_ = Add(a_, "a1");
    a2_ = Add(a_, "a2");
    b_ = Add(root_, "b");
    // Items under a closed node have no visible rectangle, so the whole tree must be open before a
    // box can be clicked.
    tree_->expandAll();
    tree_->show();
    tree_->SetOwnerMessages([this](int message, intptr_t wParam) {
      sent_.push_back({message, wParam});
      return intptr_t{1};
    });
  }
  // Hangs the item under parent, or at the top when parent is null. The tree then owns it, which
  // is why the fixture keeps plain pointers.
  QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // The data is the first letter of the text, so a, a1 and a2 all carry 'a'.
    reportpanes::CTovikTreeCtrl::SetItemData(item, static_cast<int>(text[0]));
    if (parent == nullptr) {
      tree_->addTopLevelItem(item);
    } else {
      parent->addChild(item);
    }
    return item;
  }
  void ClickBox(QTreeWidgetItem* item) {
    const QRect rect = tree_->visualItemRect(item);
    const QPoint point(rect.left() + 6, rect.center().y());
    // Makes sure that the point really lies on the check box. A style with other margins would
    // otherwise turn the click into one on the label. The assertion leaves this helper, not the
    // test.
    ASSERT_EQ(tree_->HitTest(point, nullptr), reportpanes::CTovikTreeCtrl::Hit::kCheckBox);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, point);
  }
  // One digit per item in the order root, a, a1, a2, b. Any state other than checked reads as 0.
  std::string States() {
    std::string out;
    for (QTreeWidgetItem* item : {root_, a_, a1_, a2_, b_}) out += item->checkState(0) == Qt::Checked ? '1' : '0';
    return out;
  }

  std::unique_ptr<reportpanes::CTovikTreeCtrl> tree_;
  QTreeWidgetItem *root_, *a_, *a1_, *a2_, *b_;
  std::vector<Sent> sent_;
};

TEST_F(ReportTreeCtrlTest, CheckPropagatesDownAndUp) {
  struct Step {
    QTreeWidgetItem** item;
    const char* after;  // root, a, a1, a2, b
  };
  // The steps build on each other. After the sixth everything is checked; clicking a then clears
  // a, a1 and a2, while b keeps the root at 1, and clicking the root clears the rest.
  const Step steps[] = {
      {&a1_, "11100"},   // a leaf checks its ancestors
      {&a2_, "11110"},
      {&a1_, "11010"},   // a sibling still checked: parents stay
      {&a2_, "00000"},   // the last one unchecks the parents
      {&a_, "11110"},    // a node checks its subtree
      {&b_, "11111"},
      {&a_, "10001"},    // b keeps the root checked
      {&root_, "00000"},
  };
  for (const Step& step : steps) {
    ClickBox(*step.item);
    EXPECT_EQ(States(), step.after) << (*step.item)->text(0).toStdString();
  }
  // One message per click, however many boxes changed with it.
  ASSERT_EQ(sent_.size(), std::size(steps));
  EXPECT_EQ(sent_.front().id, RPM_CATALOGUE_CLICK);
  // The first click was on a1, whose data is the 'a' of its first letter.
  EXPECT_EQ(sent_.front().wParam, 'a');
  // A right click on empty space does nothing at all.
  sent_.clear();
  QTreeWidgetItem* current = tree_->currentItem();
  // The point is in the lower right of the 300 by 300 tree, below its five rows.
  QTest::mouseClick(tree_->viewport(), Qt::RightButton, {}, QPoint(250, 280));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(tree_->currentItem(), current);
}

}  // namespace

namespace {

TEST(CTGroupBoxTest, CaptionPlaceAndResumedTopLine) {
  struct Case {
    Qt::Alignment alignment;
    int x, x2;
  };
  const QRect rect(0, 0, 300, 100);
  // For a caption 60 wide in a box of 300: 10 from the left edge gives 10 to 70, the middle is
  // (300 - 60) / 2 = 120 to 180, and 10 from the right edge gives 230 to 290.
  const Case cases[] = {
      {Qt::AlignLeft, 10, 70},
      {Qt::AlignHCenter, 120, 180},
      {Qt::AlignRight, 230, 290},
  };
  for (const Case& c : cases) {
    const reportpanes::GroupBoxCaption place = reportpanes::CTGroupBox::CaptionPlace(rect, 60, 13, c.alignment);
    EXPECT_EQ(place.x, c.x) << c.alignment;
    EXPECT_EQ(place.x2, c.x2) << c.alignment;
    // Half of the caption height 13, rounded down, so the line runs through the middle of the
    // text.
    EXPECT_EQ(place.top, 6);
    // The line starts again 15 pixels before the caption ends: at 55 for the left case, 165 for
    // the middle and 275 for the right.
    EXPECT_EQ(place.ResumeX(), c.x2 - 15);
  }
  // Painted: blue caption pixels, the top line under the caption's last 15.
  guitest::App();
  reportpanes::CTGroupBox box("Filters");
  box.resize(300, 100);
  const QImage image = box.grab().toImage();
  // Asks the box for its own place, as the caption's width depends on the font in use.
  const reportpanes::GroupBoxCaption place = box.CaptionPlace();
  bool blue = false;
  for (int x = place.x; x < place.x2 && !blue; ++x) {
    // One pixel of pure blue is enough, and both loops stop there. The search covers twice the
    // line's height, which is about the height of the text.
    for (int y = 0; y < place.top * 2 && !blue; ++y) blue = image.pixelColor(x, y) == QColor(0, 0, 255);
  }
  EXPECT_TRUE(blue);
  // The centre of the box has neither line nor caption, so its colour serves as the background to
  // compare with.
  const QColor background = image.pixelColor(150, 50);
  // Two pixels beyond the resume point, still under the caption's end, the line must be there. The
  // check below looks for it at the left edge, before a caption could begin.
  EXPECT_NE(image.pixelColor(place.ResumeX() + 2, place.top), background);
  EXPECT_NE(image.pixelColor(5, place.top), background);
}

}  // namespace
