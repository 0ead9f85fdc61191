// Every command of the report console's real window reaches a handler that
// does something the user can see: each menu item (submenus and the
// Schedule menu included), each toolbar button and its menu, each button of
// the paging bar and of the filter boxes, the filter bar's links, each
// keyboard shortcut and the catalogue's context menu. A command counts as
// handled when a window, menu or message box shows, a file is asked for, a
// page is opened, or the frame's visible state changes; a command nothing
// handles is logged by the console and fails the walk.
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <set>

#include "gui/testing/BrowserStandIn.h"
#include "gui/testing/NextModal.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"
#include "reportconsole/views/gui/ReportExportDispatch.h"
#include "reportconsole/views/tests/console/ConsoleWindowFixture.h"

namespace consoletest {

// Pages the console opens (help, the maker's site): recorded, no browser.
class UrlSink : public QObject {
  Q_OBJECT

 public:
  QStringList opened;

 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

namespace {

// Top-level windows and menus as they show.
class ShowRecorder : public QObject {
 public:
  ShowRecorder() { qApp->installEventFilter(this); }
  ~ShowRecorder() override { qApp->removeEventFilter(this); }
  QStringList shown;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(object);
      if (widget->isWindow()) {
        shown << QString::fromLatin1(widget->metaObject()->className()) + ":" + widget->objectName();
      }
    }
    return false;
  }
};

// Closes each modal window and popup menu once it shows: the walk goes on.
class Closer {
 public:
  Closer() {
    timer_.setInterval(30);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        if (closePopups) popup->close();
      } else if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
          dialog->reject();
        } else {
          modal->close();
        }
      }
    });
    timer_.start();
  }
  // Off while a test chooses from a menu itself.
  bool closePopups = true;

 private:
  QTimer timer_;
};

struct FrameState {
  int reportType, regroupType, page, custom, view, look, pageCount, toolbarActions;
  QString pageText, recordText, title, findText, currentCells;
  QWidget* focus;
  bool visible;
  bool operator==(const FrameState&) const = default;
};

class ConsoleCommandWalk : public ConsoleWindowTest {
 protected:
  void BeforeWindow() override { SaveWeeklyReport(); }

  FrameState State() {
    FrameState s{};
    s.reportType = Logic().m_reportType;
    s.regroupType = Logic().m_regroupType;
    s.page = Logic().m_currentPage;
    s.custom = Logic().m_customReportLoaded;
    s.view = ActiveView();
    s.look = Frame().CurrentLook();
    s.pageCount = g_nPageCount;
    s.toolbarActions = 0;
    if (auto* bar = Frame().findChild<QToolBar*>("IDR_MAINFRAME")) s.toolbarActions = bar->actions().size();
    s.pageText = PageText();
    if (auto* box = Frame().findChild<QLineEdit*>("id32774")) s.recordText = box->text();
    s.title = QString::fromStdString(Logic().m_reportHeader.title);
    s.focus = QApplication::focusWidget();
    // The current cell of each result grid (find and the record moves).
    for (auto* view : Frame().findChildren<QAbstractItemView*>()) {
      const QModelIndex index = view->currentIndex();
      s.currentCells += QString("%1,%2;").arg(index.row()).arg(index.column());
    }
    s.visible = Frame().isVisible();
    return s;
  }

  // Runs one command and says whether anything could be seen of it.
  void Walk(const QString& name, const std::function<void()>& run) {
    walked_ << name;
    const FrameState before = State();
    const int shown = recorder_->shown.size();
    const size_t boxes = answers_->shown().size();
    const int prompts = prompts_;
    const int pages = urls_.opened.size() + browser_.Opened().size();
    run();
    QTest::qWait(60);
    const auto seen = [&] {
      return State() != before || recorder_->shown.size() != shown || answers_->shown().size() != boxes ||
             prompts_ != prompts || urls_.opened.size() + browser_.Opened().size() != pages;
    };
    // A help page reaches the browser, a process of its own, a little later.
    const bool effect = seen() || guitest::WaitUntil(seen, 2000);
    if (!effect) silent_ << name;
  }

  void WalkMenu(QMenu* menu, const QString& path) {
    emit menu->aboutToShow();
    // A dynamic menu refills (and deletes) its items: each is read afresh.
    for (int i = 0; i < menu->actions().size(); ++i) {
      QAction* action = menu->actions().at(i);
      if (action->isSeparator()) continue;
      const QString name = path + " > " + action->text().remove('&');
      if (action->menu() != nullptr) {
        WalkMenu(action->menu(), name);
        continue;
      }
      if (!action->isEnabled()) {
        disabled_ << name;
        continue;
      }
      Walk(name, [action] { action->trigger(); });
      // A dynamic menu is refilled for the next item.
      emit menu->aboutToShow();
    }
  }

  void SetUp() override {
    ConsoleWindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    recorder_ = std::make_unique<ShowRecorder>();
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &urls_, "open");
    // Save as asks for a file; the walk answers with none.
    ExportSavePathPromptHook() = [this](const QString&, QWidget*) {
      ++prompts_;
      return std::string();
    };
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    recorder_.reset();
    ConsoleWindowTest::TearDown();
  }

  std::unique_ptr<ShowRecorder> recorder_;
  UrlSink urls_;
  guitest::ScopedBrowser browser_{guitest::ScopedBrowser::kRecords};
  int prompts_ = 0;
  QStringList walked_, silent_, disabled_;
};

TEST_F(ConsoleCommandWalk, EveryCommandReachesAHandlerThatShows) {
  Closer closer;
  ClickReport("All Changes");
  ASSERT_EQ(WaitForPageCount(), 3);
  auto* filterBar = Frame().findChild<reportpanes::CTovikReportTopFilterView*>();
  ASSERT_NE(filterBar, nullptr);

  // The catalogue's context menu of a custom report: Show, Delete, Rename.
  closer.closePopups = false;
  for (const char* item : {"Delete", "Rename", "Show"}) {
    Walk(QString("catalogue context menu > ") + item, [&] {
      guitest::OnNextMenu([item](QMenu* menu) { guitest::ChooseMenuItem(menu, item); });
      QTreeWidgetItem* weekly = CatalogueItem("Weekly");
      ASSERT_NE(weekly, nullptr);
      QTest::mousePress(Catalogue()->viewport(), Qt::RightButton, {}, ItemPoint(weekly));
    });
  }
  EXPECT_EQ(Logic().m_customReportLoaded, 1);
  closer.closePopups = true;

  // The menu bar, every item of every menu.
  for (QAction* top : Frame().menuBar()->actions()) {
    if (top->menu() != nullptr) WalkMenu(top->menu(), top->text().remove('&'));
  }
  // Back to a report of three pages with rows in the second view.
  ClickReport("All Changes");
  WaitForPageCount();

  // Every toolbar's buttons; a button with a menu also has each item walked.
  // A text of rows further down than the current one.
  filterBar->FindBox()->setEditText("\\399");
  for (QToolBar* bar : Frame().findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      QWidget* button = bar->widgetForAction(action);
      if (button == nullptr || !button->isVisible()) continue;
      const QString name = bar->objectName() + " > " + action->text();
      // The "Find" caption is a label of the find box.
      if (action->objectName() == "id32774") continue;
      if (!button->isEnabled()) {
        disabled_ << name;
        continue;
      }
      if (qobject_cast<QToolButton*>(button) != nullptr) {
        Walk(name, [button] { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2)); });
      } else {
        Walk(name, [button] {
          QTest::keyClick(button->focusProxy() != nullptr ? button->focusProxy() : button, Qt::Key_Return);
        });
      }
      if (action->menu() != nullptr) WalkMenu(action->menu(), name);
    }
  }

  // The paging bar: pages forth and back, then the record moves.
  for (const char* button : {"id1136", "id1135", "id1137", "id1134", "id32776", "id32773", "id32772", "id32775"}) {
    QToolButton* b = Button(button);
    ASSERT_NE(b, nullptr) << button;
    if (!b->isEnabled()) {
      disabled_ << QString("paging bar > ") + b->toolTip();
      continue;
    }
    Walk(QString("paging bar > ") + b->toolTip(), [b] { QTest::mouseClick(b, Qt::LeftButton); });
  }

  // The filter boxes' "..." buttons and the filter bar's links.
  for (auto* edit : filterBar->findChildren<reportpanes::CMyBrowseEdit*>()) {
    QToolButton* browse = edit->BrowseButton();
    Walk("filter box " + edit->objectName() + " > ...", [browse] { QTest::mouseClick(browse, Qt::LeftButton); });
  }
  for (QLabel* link : filterBar->findChildren<QLabel*>()) {
    if (QString(link->metaObject()->className()).contains("HyperLink") && link->isVisible()) {
      Walk("link " + link->text(), [link] { QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2)); });
    }
  }

  // The keyboard shortcuts.
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  for (QShortcut* shortcut : Frame().findChildren<QShortcut*>()) {
    const QKeySequence keys = shortcut->key();
    Walk("shortcut " + keys.toString(), [this, keys] {
      Frame().activateWindow();
      QTest::keySequence(&Frame(), keys);
    });
  }

  EXPECT_GT(walked_.size(), 40) << walked_.join("\n").toStdString();
  EXPECT_TRUE(silent_.isEmpty()) << "commands without a visible effect:\n" << silent_.join("\n").toStdString();
  // Only the commands the window's state disables stay out of the walk.
  EXPECT_TRUE(disabled_.isEmpty()) << "disabled:\n" << disabled_.join("\n").toStdString();
  const std::string log = ReadFile(ReportLogFilePath());
  EXPECT_EQ(log.find(kUnhandledCommandText), std::string::npos) << log;
  // The pages the menu opens are the console's own.
  EXPECT_TRUE(urls_.opened.contains("https://www.varnel-meltrix.com/products/file-server-auditor/"))
      << urls_.opened.join(", ").toStdString();
}

}  // namespace
}  // namespace consoletest

#include "CommandWalk_test.moc"
