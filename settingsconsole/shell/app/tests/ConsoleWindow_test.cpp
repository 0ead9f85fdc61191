// The settings console's main window as its program builds it (the start-up
// main runs), offscreen: every command a user can give reaches a handler
// that does something; Agent Properties, the notices' click, the About box,
// the looks, Save List, Back/Next and help.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gui/HelpPages.h"
#include "gui/HyperLink.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/BrowserStandIn.h"
#include "gui/testing/LookPixels.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "settingsconsole/foundation/ConsoleControls.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/TaskPanes.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/LeftTreeView.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsRecords.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Answers whatever a command opens, from the event loop of its modal run: a
// popup menu is closed (or handed to `chooser`), a modal dialog rejected.
// Each is recorded by object name and title ("id600 Agent Properties").
class Answerer : public QObject {
 public:
  Answerer() {
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(5);
  }
  std::vector<QString> seen;
  // Chooses in the next popup menu; true when it chose (the chooser is then dropped).
  std::function<bool(QMenu*)> chooser;
  // Fills the next modal dialog before it is answered; true when the fill ended it.
  std::function<bool(QWidget*)> filler;

 private:
  void Tick() {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu != nullptr && menu->isVisible()) {
      if (menu == lastMenu_) return;
      lastMenu_ = menu;
      seen.push_back("menu " + menu->objectName());
      auto choose = std::move(chooser);
      chooser = nullptr;
      if (!(choose && choose(menu))) menu->close();
      return;
    }
    lastMenu_ = nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (modal != lastModal_) {
      lastModal_ = modal;
      tries_ = 0;
      seen.push_back(modal->objectName() + " " + modal->windowTitle());
      if (auto fill = std::move(filler); fill) {
        filler = nullptr;
        if (fill(modal)) return;
      }
    }
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr) {
      modal->close();
    } else if (++tries_ < 40) {
      dialog->reject();
    } else {
      dialog->done(QDialog::Rejected);  // a dialog that refuses Cancel while it works
    }
  }

  QTimer timer_;
  QPointer<QWidget> lastModal_;
  QPointer<QMenu> lastMenu_;
  int tries_ = 0;
};

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    // The user's profile ("ApplicationLook") lives in the test's root.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(root_.path() + "/profile"));
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    // Programs and pages open outside the console: the desktop's browser and
    // the other programs are recorded, not started.
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    console::SetProgramFolderForTests(bin != nullptr ? bin : "");
    console::SetUrlOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
    console::SetProcessStarter([this](const std::string& program, const std::vector<std::string>&) {
      started_.push_back(program);
      return true;
    });
    InstallSettingsConsoleStartup();
  }
  void TearDown() override {
    answerer_.reset();
    window_.reset();
    console::SetUrlOpener({});
    console::SetProcessStarter({});
    console::SetProgramFolderForTests("");
    SetCurrentFileServer(QString());
  }

  void Start() {
    window_ = StartSettingsConsoleWindow();
    QApplication::processEvents();
    answerer_ = std::make_unique<Answerer>();
  }
  CMainFrame& Frame() { return window_->frame; }
  // The black style chosen from the View menu, then the console restarted or
  // left running as it switched.
  void StartInBlack(bool restart) {
    Start();
    Frame().CommandAction(216)->trigger();
    if (restart) {
      window_.reset();
      Start();
    }
    ASSERT_EQ(Frame().ApplicationLook(), 216);
  }
  CSettingDBManagement& Store() { return Frame().Store(); }

  // A file server in HostsList before the console starts, with its agent installed.
  static void SeedHost(const std::string& name, int hostType) {
    CSettingDBManagement store;
    console::EnsureSettingsDatabase(console::SettingsDbPath());
    ASSERT_TRUE(store.OpenDatabase(console::SettingsDbPath()));
    ASSERT_TRUE(store.AddHosts({name}, {"CORP"})) << store.GetErrorText();
    ASSERT_TRUE(store.SetInstalledStatus(name, "CORP", 1));
    ASSERT_TRUE(store.SetAuditStatus(name, "CORP", 1));
    if (hostType >= 0) { ASSERT_TRUE(store.SaveAgentHostInfo(name, hostType, "agentbox", 0, "CORP\\admin", "pw", "")); }
  }

  CTovikSetViewIDView* View(int viewId) { return Frame().HandlerView()->View(viewId); }

  // An alert query stored behind the console's back, as another console
  // would: a refresh of the query view shows it.
  static void StoreQueryElsewhere(const std::string& name) {
    CSettingDBManagement store;
    ASSERT_TRUE(store.OpenDatabase(console::SettingsDbPath()));
    ASSERT_TRUE(store.SaveQuery(name, "subject", "stored elsewhere", "value")) << store.GetErrorText();
  }
  CTovikSetViewIDView* ShownView() {
    for (const auto& [id, view] : Frame().HandlerView()->Views()) {
      if (view->isVisible() && id == Frame().State().CurrentViewId()) return view;
    }
    return nullptr;
  }

  QTreeWidgetItem* TreeItem(const QString& text) {
    const auto found =
        Frame().TreeView()->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // A click on the tree item, as the user chooses a view.
  void ClickTree(const QString& text) {
    QTreeWidget* tree = Frame().TreeView()->Tree();
    QTreeWidgetItem* item = TreeItem(text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QApplication::processEvents();
  }
  // Shows a view as the console's own links and panes do (WM_USER+15 to the frame).
  void Navigate(int viewId) {
    SendUserMessage(&Frame(), 15, viewId, 0);
    QApplication::processEvents();
  }

  void ClickRow(CTovikGridBase* grid, int row, Qt::MouseButton button = Qt::LeftButton) {
    QTreeWidgetItem* item = grid->GetRow(row);
    ASSERT_NE(item, nullptr);
    const QPoint at = grid->visualItemRect(item).center();
    if (button == Qt::LeftButton) {
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    } else {
      QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
      QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
      // The context-menu request the window system sends after a right click.
      QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
      QApplication::sendEvent(grid->viewport(), &request);
    }
    QApplication::processEvents();
  }

  // Everything a command can visibly do, counted.
  struct Effects {
    std::size_t modals = 0, boxes = 0, opened = 0, started = 0, dispatched = 0;
    int view = -1, look = 0;
    int rows = -1;  // the shown view's list
    bool operator==(const Effects&) const = default;
  };
  Effects Now() {
    Effects e;
    e.modals = answerer_->seen.size();
    e.boxes = boxes_.shown().size();
    e.opened = opened_.size();
    e.started = started_.size();
    e.dispatched = Frame().Hub().Dispatches().size();
    e.view = Frame().State().CurrentViewId();
    e.look = Frame().ApplicationLook();
    if (CTovikSetViewIDView* view = View(e.view); view != nullptr && view->ViewGrid() != nullptr)
      e.rows = view->ViewGrid()->GetRowCount();
    return e;
  }
  // Runs `act` and lets its event loops settle; false when nothing changed.
  bool Changes(const std::function<void()>& act) {
    const Effects before = Now();
    act();
    for (int i = 0; i < 5; ++i) {
      QTest::qWait(20);
    }
    return !(Now() == before);
  }
  // The hub's unhandled commands so far, one line each.
  std::string Unhandled() {
    std::ostringstream out;
    for (const console::HubDispatch& d : Frame().Hub().Dispatches()) {
      if (!d.handled) out << d.viewId << "/" << d.commandId << ": " << d.what << "\n";
    }
    return out.str();
  }

  platform::paths::TestSysRoot root_;
  ScopedMessageBoxAnswers boxes_;
  std::vector<std::string> opened_, started_;
  std::unique_ptr<SettingsConsoleWindow> window_;
  std::unique_ptr<Answerer> answerer_;
};

// Every action of the menu bar, its sub-menus and the toolbar, depth first.
void CollectActions(QMenu* menu, std::vector<QAction*>& out) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (action->menu() != nullptr) {
      CollectActions(action->menu(), out);
    } else {
      out.push_back(action);
    }
  }
}

// Buttons of a view that a user can press: visible, enabled, not a tab.
std::vector<QAbstractButton*> PressableButtons(QWidget* view) {
  std::vector<QAbstractButton*> out;
  for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(view) && button->isVisible() && button->isEnabled() && button->window() == view->window())
      out.push_back(button);
  }
  return out;
}

}  // namespace

TEST_F(ConsoleWindowTest, CommandWalkFrameMenusToolbarAndKeysAllDoSomething) {
  SeedHost("filer1", 1);
  Start();
  ASSERT_TRUE(Frame().isVisible());
  EXPECT_NE(Frame().statusBar(), nullptr);
  EXPECT_TRUE(Frame().statusBar()->isVisible());

  std::vector<QAction*> actions;
  for (QAction* top : Frame().menuBar()->actions()) {
    if (top->menu() != nullptr) CollectActions(top->menu(), actions);
  }
  std::set<QString> names;
  for (QAction* action : actions) names.insert(action->objectName());
  for (const char* id : {"id32837", "id57665", "id32773", "id32774", "id32775", "id210", "id214", "id215", "id218",
                         "id32800", "id57670", "id32828", "id57664"})
    EXPECT_EQ(names.count(id), 1u) << id;

  // Give the right pane the focus, so that Save List has a view to act on.
  Navigate(console::kViewQueryManagement);
  if (CTovikGridBase* grid = View(console::kViewQueryManagement)->ViewGrid()) grid->setFocus();
  QApplication::processEvents();

  int elsewhere = 0;
  for (QAction* action : actions) {
    if (!action->isEnabled()) continue;  // a user cannot choose it
    if (action->objectName() == "id32775") StoreQueryElsewhere("walk " + std::to_string(++elsewhere));
    const std::string what = action->objectName().toStdString() + " " + action->text().toStdString();
    EXPECT_TRUE(Changes([&] { action->trigger(); })) << "menu item did nothing: " << what;
    ASSERT_TRUE(Frame().isVisible()) << what;  // Exit asked, and No kept the console
  }
  EXPECT_GE(boxes_.shown().size(), 1u);

  // The toolbar: each button pressed at its centre.
  QToolBar* bar = Frame().findChild<QToolBar*>("id59392");
  ASSERT_NE(bar, nullptr);
  int pressed = 0;
  for (QToolButton* button : bar->findChildren<QToolButton*>()) {
    if (!button->isVisible() || !button->isEnabled() || button->objectName() == "qt_toolbar_ext_button") continue;
    const std::string what = button->objectName().toStdString() + " " + button->text().toStdString();
    EXPECT_TRUE(Changes([&] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }))
        << "toolbar button did nothing: " << what;
    ++pressed;
  }
  EXPECT_GE(pressed, 4);

  // The accelerators.
  struct Key {
    QKeyCombination key;
    const char* what;
  };
  // The user clicks into the query list, then presses the keys.
  Navigate(console::kViewQueryManagement);
  CTovikGridBase* queries = View(console::kViewQueryManagement)->ViewGrid();
  QTest::mouseClick(queries->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(100);
  for (const Key& key : {Key{Qt::Key_F1, "F1"}, Key{Qt::Key_F5, "F5"}, Key{Qt::CTRL | Qt::Key_R, "Ctrl+R"},
                         Key{Qt::ALT | Qt::Key_F4, "Alt+F4"}}) {
    if (key.key.key() == Qt::Key_F5) StoreQueryElsewhere("walk " + std::to_string(++elsewhere));
    // The console is the active window again once the last box is gone.
    Frame().activateWindow();
    EXPECT_TRUE(guitest::WaitUntil([&] { return QApplication::activeWindow() == &Frame(); }, 3000));
    // Keys go where the focus is, as the user's do.
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &Frame();
    EXPECT_TRUE(Changes([&] { QTest::keyClick(focus, key.key.key(), key.key.keyboardModifiers()); }))
        << "key did nothing: " << key.what << " at " << focus->metaObject()->className() << " "
        << focus->objectName().toStdString();
    EXPECT_TRUE(Frame().isVisible());
  }
  EXPECT_TRUE(Unhandled().empty()) << Unhandled();
}

TEST_F(ConsoleWindowTest, CommandWalkEveryViewsButtonsTasksAndContextMenus) {
  SeedHost("filer1", 1);
  Start();
  // Views in the order the tree and the views' links reach them.
  std::vector<int> views;
  for (const auto& [id, view] : Frame().HandlerView()->Views()) views.push_back(id);
  std::ostringstream silent;
  for (int viewId : views) {
    if (viewId == 0) continue;  // the welcome view has no commands
    Navigate(viewId);
    CTovikSetViewIDView* view = View(viewId);
    ASSERT_NE(view, nullptr);
    if (!view->isVisible()) continue;  // a tab of another view: walked with it
    // Rows to act on, where the view has a grid with rows.
    if (CTovikGridBase* grid = view->ViewGrid(); grid != nullptr && grid->GetRowCount() > 0) ClickRow(grid, 0);

    for (QAbstractButton* button : PressableButtons(view)) {
      if (button->objectName().isEmpty() || !button->objectName().startsWith("id")) continue;
      // The views' header strip (1357, no caption) is drawing, not a command.
      if (button->objectName() == "id1357" && button->text().isEmpty()) continue;
      if (!Frame().isVisible() || !view->isVisible()) Navigate(viewId);
      if (!button->isVisible() || !button->isEnabled()) continue;
      const bool changed = Changes([&] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); });
      if (!changed) silent << "view " << viewId << " button " << button->objectName().toStdString() << "\n";
    }
    for (CGeneralTaskPane* pane : view->findChildren<CGeneralTaskPane*>()) {
      if (!pane->isVisible()) continue;
      for (int group = 0; group < pane->GetGroupCount(); ++group) {
        for (int task = 0;; ++task) {
          if (!Frame().isVisible() || !pane->isVisible()) Navigate(viewId);
          if (!pane->isVisible()) break;
          const QRect rect = pane->GetTaskRect(group, task);
          if (!rect.isValid()) break;
          const bool changed = Changes([&] { QTest::mouseClick(pane, Qt::LeftButton, {}, rect.center()); });
          if (!changed) silent << "view " << viewId << " task " << group << "/" << task << "\n";
        }
      }
    }
  }
  EXPECT_EQ(silent.str(), "");
  EXPECT_TRUE(Unhandled().empty()) << Unhandled();
}

TEST_F(ConsoleWindowTest, CommandWalkEveryViewsContextMenuItemByItem) {
  SeedHost("filer1", 1);
  Start();
  std::vector<int> views;
  for (const auto& [id, view] : Frame().HandlerView()->Views()) views.push_back(id);
  std::ostringstream silent;
  std::set<int> withMenus;
  for (int viewId : views) {
    Navigate(viewId);
    CTovikSetViewIDView* view = View(viewId);
    CTovikGridBase* grid = view == nullptr ? nullptr : view->ViewGrid();
    if (grid == nullptr || !grid->isVisible() || grid->GetRowCount() == 0) continue;
    // The menu's items as the first row offers them.
    QStringList items;
    answerer_->chooser = [&](QMenu* menu) {
      for (QAction* action : menu->actions())
        if (action->isEnabled() && !action->isSeparator() && action->menu() == nullptr) items << action->text();
      return false;
    };
    ClickRow(grid, 0);
    ClickRow(grid, 0, Qt::RightButton);
    QTest::qWait(30);
    answerer_->chooser = nullptr;
    if (items.isEmpty()) continue;
    withMenus.insert(viewId);
    for (const QString& item : items) {
      if (!Frame().isVisible() || !grid->isVisible()) Navigate(viewId);
      if (grid->GetRowCount() == 0) break;
      ClickRow(grid, 0);
      answerer_->chooser = [item](QMenu* menu) { return guitest::ChooseMenuItem(menu, item); };
      if (!Changes([&] { ClickRow(grid, 0, Qt::RightButton); }))
        silent << "view " << viewId << " menu item " << item.toStdString() << "\n";
      answerer_->chooser = nullptr;
    }
  }
  EXPECT_EQ(silent.str(), "");
  // The agent grid offers the filer's menu, the policy grid its Modify and Remove.
  EXPECT_EQ(withMenus.count(console::kViewAgentConfiguration), 1u);
  EXPECT_EQ(withMenus.count(console::kViewPolicyManagement), 1u);
  EXPECT_TRUE(Unhandled().empty()) << Unhandled();
}

TEST_F(ConsoleWindowTest, CommandWalkEveryHubEntryReachesARegisteredHandler) {
  Start();
  // The entries left out with their dialogs because no control of any
  // window sends them: the User view's Add User (359) and Search (364), the
  // e-mail tab's zero-size Import (350) and the computer recipients' Add (354).
  // Any other entry without a handler fails here.
  std::ostringstream names;
  for (const console::HubEntry& entry : Frame().Hub().UnregisteredEntries())
    names << entry.viewId << "/" << entry.commandId << " " << (entry.operation ? entry.operation : "dialog") << " "
          << entry.dialogId << "\n";
  EXPECT_EQ(names.str(), "13/240 dialog 359\n13/247 dialog 364\n51/197 dialog 350\n55/110 dialog 354\n");
  const std::set<std::pair<int, int>> notBuilt = {{13, 240}, {13, 247}, {51, 197}, {55, 110}};

  // Each entry sent as its view sends it (WM_USER+14), with nothing selected:
  // every one answers with a dialog, a box, a view or a page.
  std::ostringstream silent;
  for (const console::HubEntry& entry : console::HubTable()) {
    if (!Frame().isVisible()) break;
    if (notBuilt.count({entry.viewId, entry.commandId}) != 0) continue;
    Navigate(entry.viewId < 50 ? entry.viewId : (entry.viewId <= 53 ? 18 : 19));
    const bool changed = Changes([&] { SendUserMessage(&Frame(), 14, entry.viewId, entry.commandId); });
    if (!changed) silent << entry.viewId << "/" << entry.commandId << "\n";
  }
  EXPECT_EQ(silent.str(), "");
  EXPECT_TRUE(Unhandled().empty()) << Unhandled();
  for (const auto& [view, command] : notBuilt) SendUserMessage(&Frame(), 14, view, command);
  EXPECT_EQ(Unhandled(),
            "13/240: dialog 359 not registered\n13/247: dialog 364 not registered\n"
            "51/197: dialog 350 not registered\n55/110: dialog 354 not registered\n");
  Frame().Hub().ClearDispatches();

  // The walk's checks fail for an operation nobody registered.
  Frame().Hub().SetOperation("RemoveQuery", nullptr);
  SendUserMessage(&Frame(), 14, 17, 572);
  static std::string unhandled;
  static std::size_t unregistered = 0;
  unhandled = Unhandled();
  unregistered = Frame().Hub().UnregisteredEntries().size();
  EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(unhandled.empty()) << unhandled, "17/572: RemoveQuery not registered");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(unregistered, 4u), "unregistered");
}

TEST_F(ConsoleWindowTest, AgentPropertiesOpensForTheSelectedFilerAndAsksForOneWithout) {
  SeedHost("filer1", 1);
  Start();
  ClickTree("VarnelAuditor for File Server");
  CTovikGridBase* grid = View(console::kViewAgentConfiguration)->ViewGrid();
  ASSERT_GE(grid->GetRowCount(), 1);
  ClickRow(grid, 0);
  QString computer;
  answerer_->chooser = [](QMenu* menu) { return guitest::ChooseMenuItem(menu, "Agent Properties"); };
  answerer_->filler = [&](QWidget* dialog) {
    if (auto* edit = dialog->findChild<QLineEdit*>("id1419")) computer = edit->text();
    return false;
  };
  ClickRow(grid, 0, Qt::RightButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return answerer_->seen.size() >= 2; }, 3000));
  EXPECT_EQ(answerer_->seen[1], "id600 Agent Properties");
  EXPECT_EQ(computer, "agentbox");

  // With no row selected the command asks for one.
  grid->clearSelection();
  grid->setCurrentItem(nullptr);
  SendUserMessage(&Frame(), 14, console::kViewAgentConfiguration, 32846);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Please select file server from the list.");
  EXPECT_EQ(boxes_.shown().back().icon, MsgIcon::kInformation);
}

TEST_F(ConsoleWindowTest, ClickingTheNoticeUpdatesTheAgentsInEveryView) {
  SeedHost("filer1", 0);
  ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, "Agent Update Status", "TRUE").ok());
  Start();
  for (const auto& [viewId, view] : Frame().HandlerView()->Views()) {
    QWidget* notice = view->UpdateBanner();
    if (notice == nullptr) continue;
    Navigate(viewId);
    if (!notice->isVisible()) {
      ADD_FAILURE() << "notice of view " << viewId << " not shown";
      continue;
    }
    const std::size_t before = answerer_->seen.size();
    QTest::mouseClick(notice, Qt::LeftButton, {}, notice->rect().center());
    const bool opened = guitest::WaitUntil([&] { return answerer_->seen.size() > before; }, 3000);
    EXPECT_TRUE(opened) << "view " << viewId;
    if (opened) { EXPECT_TRUE(answerer_->seen[before].contains("Update Agent")) << answerer_->seen[before].toStdString(); }
  }
}

TEST_F(ConsoleWindowTest, AboutBoxShowsTheReleaseAndTheMakersLinks) {
  Start();
  QAction* about = Frame().CommandAction(57664);
  ASSERT_NE(about, nullptr);
  QStringList texts;
  answerer_->filler = [&](QWidget* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->objectName() + "=" + label->text();
    guitest::SaveScreenshot(dialog, kShots, "about");
    return false;
  };
  about->trigger();
  ASSERT_FALSE(answerer_->seen.empty());
  EXPECT_EQ(answerer_->seen[0], "id100 About VarnelAuditor for File Server");
  for (const char* text : {"id1391=Version 15.3", "id1394=Build : 12355", "id1458=Company Website:",
                           "id1459=Support Email:", "id1460=Sales Email:"})
    EXPECT_TRUE(texts.contains(text)) << text << " in " << texts.join(", ").toStdString();
  // The maker's address is the one of the report files: the default, then the setting, as the link and as Home Page.
  EXPECT_TRUE(texts.contains("id1357=www.varnel-meltrix.com")) << texts.join(", ").toStdString();
  ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, "MakerWebAddress", "maker.test").ok());
  QString site;
  answerer_->filler = [&](QWidget* dialog) {
    auto* link = dialog->findChild<CHyperLink*>("id1357");
    if (link != nullptr) site = link->text() + " " + link->GetURL();
    QTest::mouseClick(dialog->findChild<QPushButton*>("id1462"), Qt::LeftButton);
    return false;
  };
  opened_.clear();
  about->trigger();
  EXPECT_EQ(site, "maker.test https://maker.test/");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://maker.test/"});
}

TEST_F(ConsoleWindowTest, TheLookIsChosenKeptAndRestoredAtTheNextStart) {
  Start();
  EXPECT_EQ(Frame().ApplicationLook(), 0);  // no theme file: the 2007 look, nothing checked
  EXPECT_NE(qobject_cast<CMyVisualManager2007*>(QApplication::style()), nullptr);
  guitest::SaveScreenshot(&Frame(), kShots, "frame_default_look");

  Frame().CommandAction(213)->trigger();
  EXPECT_EQ(Frame().ApplicationLook(), 213);
  EXPECT_NE(qobject_cast<CMyVisualManager2003*>(QApplication::style()), nullptr);
  for (int id = 210; id <= 218; ++id) EXPECT_EQ(Frame().CommandAction(id)->isChecked(), id == 213) << id;
  EXPECT_EQ(console::ReadThemeFile(), 213);
  EXPECT_EQ(QSettings().value("ApplicationLook").toInt(), 213);
  // Every window takes it, the views in the right pane too.
  EXPECT_EQ(View(console::kViewAgentConfiguration)->style(), QApplication::style());
  QApplication::processEvents();
  guitest::SaveScreenshot(&Frame(), kShots, "frame_office2003_look");

  // A new start reads the theme file: the same look, checked.
  window_.reset();
  Start();
  EXPECT_EQ(Frame().ApplicationLook(), 213);
  EXPECT_TRUE(Frame().CommandAction(213)->isChecked());
  EXPECT_NE(qobject_cast<CMyVisualManager2003*>(QApplication::style()), nullptr);

  Frame().CommandAction(216)->trigger();
  EXPECT_EQ(console::ReadThemeFile(), 216);
  EXPECT_NE(qobject_cast<CMyVisualManager2007*>(QApplication::style()), nullptr);
  QApplication::processEvents();
  guitest::SaveScreenshot(&Frame(), kShots, "frame_black_style_look");
}

// What a widget's text is drawn on: the nearest widget that fills its own
// background, else the window.
QColor BackgroundBehind(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->autoFillBackground() || w->isWindow()) return w->palette().color(w->backgroundRole());
  }
  return QApplication::palette().color(QPalette::Window);
}

// The black style, started in or switched to from the View menu: the
// tree's expand arrow on its root and the About box's links stand out from
// what they are drawn on.
TEST_F(ConsoleWindowTest, BlackStyleShowsTreeArrowsAndAboutLinks) {
  const struct {
    const char* how;
    bool restart;
  } starts[] = {{"live_switch", false}, {"restart", true}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.how);
    StartInBlack(start.restart);
    if (HasFatalFailure()) return;
    QApplication::processEvents();
    guitest::SaveScreenshot(&Frame(), kShots, QStringLiteral("frame_black_style_%1").arg(start.how));

    QTreeWidget* tree = Frame().TreeView()->Tree();
    QTreeWidgetItem* root = TreeItem("VarnelAuditor for File Server");
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->childCount(), 0);
    const QRect row = tree->visualItemRect(root);
    const QRect branch(0, row.top(), std::max(row.left(), tree->indentation()), row.height());
    const QImage shown = tree->viewport()->grab().toImage();
    EXPECT_GE(guitest::PixelsStandingOut(shown, branch, tree->palette().color(QPalette::Base), 3.0), 6);

    int links = 0;
    answerer_->filler = [&](QWidget* dialog) {
      const QImage box = dialog->grab().toImage();
      for (CHyperLink* link : dialog->findChildren<CHyperLink*>()) {
        ++links;
        const QColor background = guitest::MostCommonColour(box, link->geometry());
        EXPECT_GE(ContrastRatio(link->CurrentColour(), background), 4.5) << link->text().toStdString();
        EXPECT_GT(guitest::PixelsStandingOut(box, link->geometry(), background, 4.5), 0) << link->text().toStdString();
      }
      guitest::SaveScreenshot(dialog, kShots, QStringLiteral("about_black_style_%1").arg(start.how));
      return false;
    };
    Frame().CommandAction(57664)->trigger();
    EXPECT_EQ(links, 3);
    window_.reset();
  }
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The black style, started in or switched to from the View menu: on every
// view the tree opens, each text the window draws (menu bar, toolbar, tree,
// the view's own texts and controls) reads 4.5:1 on what is behind it and
// each control's edge stands out 3:1. Back in a light look, the views' texts
// are black again.
TEST_F(ConsoleWindowTest, BlackStyleKeepsEveryViewLegible) {
  SeedHost("filer1", 0);
  const struct {
    const char* how;
    bool restart;
  } starts[] = {{"live_switch", false}, {"restart", true}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.how);
    StartInBlack(start.restart);
    if (HasFatalFailure()) return;
    QStringList views;
    for (QTreeWidgetItemIterator it(Frame().TreeView()->Tree()); *it != nullptr; ++it) views << (*it)->text(0);
    ASSERT_GE(views.size(), 8);
    for (const QString& view : views) {
      SCOPED_TRACE(view.toStdString());
      ClickTree(view);
      QApplication::processEvents();
      EXPECT_EQ(Lines(guitest::TextsBelow(&Frame(), 4.5)), "");
      EXPECT_EQ(Lines(guitest::OutlinesBelow(&Frame(), 3.0)), "");
      guitest::SaveScreenshot(&Frame(), kShots, QStringLiteral("black_style_%1_%2").arg(start.how, view));
    }

    // A light look again: what the views write themselves is black.
    Frame().CommandAction(215)->trigger();
    for (const char* view : {"Audit Policies", "Alert Queries", "User Group", "Backup & Restore"}) {
      SCOPED_TRACE(view);
      ClickTree(view);
      CTovikSetViewIDView* shown = ShownView();
      ASSERT_NE(shown, nullptr);
      int own = 0;
      for (const guitest::DrawnText& text : guitest::TextsDrawn(shown)) {
        if (shown->childAt(text.box.center()) != nullptr || text.box.isEmpty()) continue;
        if (text.colour == shown->palette().color(QPalette::Link)) continue;  // the grid captions' own blue
        ++own;
        EXPECT_EQ(text.colour, QColor(Qt::black)) << text.text.toStdString();
      }
      EXPECT_GT(own, 0);
    }
    window_.reset();
  }
}

// Every look, chosen from the View menu's looks: each label of the file
// servers' view reads against what it is drawn on, and disabled text differs
// from enabled text (a disabled menu item must not look enabled).
TEST_F(ConsoleWindowTest, EveryLookKeepsLabelsAndDisabledItemsReadable) {
  SeedHost("filer1", 0);
  Start();
  ClickTree("File Servers");
  for (int look = 210; look <= 218; ++look) {
    SCOPED_TRACE(look);
    QAction* action = Frame().CommandAction(look);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QApplication::processEvents();
    const QPalette app = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      EXPECT_NE(app.color(QPalette::Disabled, role), app.color(QPalette::Active, role)) << role;
    }
    EXPECT_GE(ContrastRatio(app.color(QPalette::Disabled, QPalette::WindowText), app.color(QPalette::Window)), 1.8);
    int checked = 0;
    for (QLabel* label : Frame().findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().trimmed().isEmpty() || !label->pixmap().isNull()) continue;
      const QColor text = label->palette().color(QPalette::Active, label->foregroundRole());
      EXPECT_GE(ContrastRatio(text, BackgroundBehind(label)), 3.0)
          << label->text().toStdString() << " " << text.name().toStdString() << " on "
          << BackgroundBehind(label).name().toStdString();
      ++checked;
    }
    EXPECT_GT(checked, 0);
    guitest::SaveScreenshot(&Frame(), kShots, QStringLiteral("frame_look_%1_file_servers").arg(look));
  }
}

TEST_F(ConsoleWindowTest, SaveListWritesTheActiveViewsGridAsCsv) {
  SeedHost("filer1", -1);
  Start();
  QAction* saveList = Frame().CommandAction(32837);
  ASSERT_NE(saveList, nullptr);
  // The tree is the active view at start, then Agent Configuration: no list to save.
  EXPECT_FALSE(saveList->isEnabled());
  ClickRow(View(console::kViewAgentConfiguration)->ViewGrid(), 0);
  EXPECT_FALSE(saveList->isEnabled());

  ClickTree("Audit Policies");
  CTovikGridBase* grid = View(console::kViewPolicyManagement)->ViewGrid();
  ASSERT_NE(grid, nullptr);
  ASSERT_GE(grid->GetRowCount(), 1);
  EXPECT_FALSE(saveList->isEnabled());  // the tree was clicked last
  ClickRow(grid, 0);
  EXPECT_TRUE(saveList->isEnabled());

  const std::string path = root_.path() + "/policies.csv";
  answerer_->filler = [&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return false;
    dialog->selectNameFilter("Csv Files (*.csv)");
    dialog->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();
    return true;
  };
  saveList->trigger();
  ASSERT_FALSE(answerer_->seen.empty());
  EXPECT_TRUE(answerer_->seen[0].startsWith("SaveAsDialog"));
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream text;
  text << in.rdbuf();
  // The grid's rows, the built-in policies among them.
  const std::string csv = text.str();
  EXPECT_NE(csv.find("\nAudit Shares Only,"), std::string::npos) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), grid->GetRowCount() + 1) << csv;
}

TEST_F(ConsoleWindowTest, BackNextAndRefreshFollowTheHistoryAndTheTree) {
  SeedHost("filer1", -1);
  Start();
  QAction* back = Frame().CommandAction(32773);
  QAction* next = Frame().CommandAction(32774);
  QAction* refresh = Frame().CommandAction(32775);
  // Back and Next as the user gives them: the buttons of the Standard toolbar.
  auto* bar = Frame().findChild<QToolBar*>("id59392");
  ASSERT_NE(bar, nullptr);
  const auto press = [bar](QAction* action) {
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  };
  // The view shown and the tree item selected move together.
  const auto shows = [this](int viewId, const QString& item) {
    EXPECT_EQ(Frame().State().CurrentViewId(), viewId);
    QTreeWidgetItem* selected = Frame().TreeView()->Tree()->currentItem();
    ASSERT_NE(selected, nullptr) << "view " << viewId;
    EXPECT_EQ(selected->text(0), item) << "view " << viewId;
  };
  // Start-up showed Agent Configuration after the Settings view.
  EXPECT_TRUE(back->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  ClickTree("File Servers");
  ClickTree("Audit Policies");
  ClickTree("Audit Rules");
  EXPECT_TRUE(back->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(refresh->isEnabled());
  press(back);
  shows(console::kViewPolicyManagement, "Audit Policies");
  EXPECT_TRUE(next->isEnabled());
  press(back);
  shows(console::kViewFileServer, "File Servers");
  press(back);
  shows(console::kViewAgentConfiguration, "VarnelAuditor for File Server");
  press(back);
  EXPECT_FALSE(back->isEnabled());  // the first entry
  EXPECT_TRUE(next->isEnabled());
  press(next);
  press(next);
  shows(console::kViewFileServer, "File Servers");
  press(next);
  press(next);
  shows(console::kViewRuleManagement, "Audit Rules");
  EXPECT_FALSE(next->isEnabled());
  // Refresh is off while the tree's root is chosen (the Settings view).
  Frame().TreeView()->Tree()->setCurrentItem(TreeItem("VarnelAuditor for File Server"));
  EXPECT_EQ(refresh->isEnabled(), console::RefreshEnabled(console::kViewAgentConfiguration));
}

TEST_F(ConsoleWindowTest, HelpOpensInstalledPagesForTheConsoleAndItsViews) {
  Start();
  QTest::keyClick(&Frame(), Qt::Key_F1);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(opened_[0])) << opened_[0];
  EXPECT_EQ(std::filesystem::path(opened_[0]).filename(), "index.html");
  EXPECT_TRUE(boxes_.shown().empty());
  // A view's own Help: its page.
  for (int viewId : {console::kViewAgentConfiguration, console::kViewPolicyManagement, 17, 20}) {
    opened_.clear();
    SendUserMessage(&Frame(), 106, viewId, 0);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened_[0]).filename(), std::to_string(viewId) + ".html");
    EXPECT_TRUE(std::filesystem::is_regular_file(opened_[0]));
  }
}

TEST_F(ConsoleWindowTest, F1InADialogShowsTheViewsPageOrSaysNoBrowserCouldStart) {
  Start();
  // The console's own browser start, not the recording opener.
  console::SetUrlOpener({});
  const std::string page = console::HelpPageForView(console::kViewAgentConfiguration);
  ASSERT_EQ(std::filesystem::path(page).filename(), "16.html");
  const QString noBrowser = QString::fromUtf8(kNoBrowserText).arg(QString::fromStdString(page));
  for (const auto kind : {guitest::ScopedBrowser::kRecords, guitest::ScopedBrowser::kFails}) {
    guitest::ScopedBrowser browser(kind);
    const std::size_t boxes = boxes_.shown().size();
    // F1 in the About box, opened from the Help menu over the Agent Configuration view.
    answerer_->filler = [](QWidget* dialog) {
      QTest::keyClick(dialog, Qt::Key_F1);
      return false;
    };
    Frame().CommandAction(57664)->trigger();
    if (kind == guitest::ScopedBrowser::kRecords) {
      ASSERT_TRUE(guitest::WaitUntil([&] { return !browser.Opened().isEmpty(); }));
      EXPECT_EQ(browser.Opened(), QStringList{QUrl::fromLocalFile(QString::fromStdString(page)).toString()});
      QTest::qWait(100);
      EXPECT_EQ(boxes_.shown().size(), boxes);
    } else {
      ASSERT_TRUE(guitest::WaitUntil([&] { return boxes_.shown().size() > boxes; }));
      EXPECT_EQ(boxes_.shown().back().text, noBrowser);
      EXPECT_EQ(boxes_.shown().back().caption, kConsoleTitle);
    }
  }
}

// F1 in the add-rule wizard, opened with the Audit Rules view's Add New Rule
// button, asks for the wizard's page once: with no browser that can start,
// one box says so.
TEST_F(ConsoleWindowTest, F1InTheAddRuleWizardSaysOnceThatNoBrowserCouldStart) {
  Start();
  console::SetUrlOpener({});
  guitest::ScopedBrowser browser(guitest::ScopedBrowser::kFails);
  Navigate(console::kViewRuleManagement);
  QPushButton* add = Frame().findChild<QPushButton*>("id1491");
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(add->isVisible());
  const std::size_t boxes = boxes_.shown().size();
  bool pressed = false;
  answerer_->filler = [&](QWidget* dialog) {
    if (!dialog->inherits("CAddWizardSheet")) return false;
    QTest::keyClick(dialog, Qt::Key_F1);
    pressed = true;
    return false;
  };
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(guitest::WaitUntil([&] { return boxes_.shown().size() > boxes; }));
  // Every start of the browser has ended by the time its box shows; a second
  // request would have started a second one with the first.
  ASSERT_TRUE(
      guitest::WaitUntil([&] { return boxes_.shown().size() - boxes >= std::size_t(browser.Opened().size()); }));
  QTest::qWait(200);
  EXPECT_EQ(browser.Opened().size(), 1);
  ASSERT_EQ(boxes_.shown().size() - boxes, 1u);
  EXPECT_TRUE(boxes_.shown().back().text.startsWith("No web browser could be started to show the help page "))
      << boxes_.shown().back().text.toStdString();
  EXPECT_EQ(boxes_.shown().back().caption, kConsoleTitle);
}

TEST_F(ConsoleWindowTest, MessageServiceTabsAndRecipientViewsShowTheirButtonsAndTexts) {
  SeedHost("filer1", -1);
  Start();
  ClickTree("Message Settings");
  EXPECT_EQ(Frame().State().CurrentViewId(), 54);
  guitest::SaveScreenshot(&Frame(), kShots, "recipients_email");

  Navigate(console::kViewMessageServiceSettings);
  QWidget* emailTab = View(console::kViewMessageServiceSettings)->findChild<QWidget*>("CTovikAccountTabView51");
  ASSERT_NE(emailTab, nullptr);
  for (const char* id : {"id198", "id304", "id249"}) {
    auto* button = emailTab->findChild<QAbstractButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(button->isVisible()) << id;
  }
  guitest::SaveScreenshot(&Frame(), kShots, "message_service_email");
  // Help on the tab opens the tab's page.
  auto* help = emailTab->findChild<QAbstractButton*>("id249");
  QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(std::filesystem::path(opened_[0]).filename(), "51.html");
}
