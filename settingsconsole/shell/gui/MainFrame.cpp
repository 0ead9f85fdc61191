/*
 * Builds the console's main window with its menus, tool bar, settings tree and settings views, and
 * holds the settings store, the activity log and the audit database connection. The parts talk
 * through numbered user messages that end up in event(): 11 shows a view, 14 runs a view command
 * through the hub, 20 saves a confirmed dialog. Showing a view updates state_, sends message 12 to
 * the view handler and, where state_ asks for it, refills the view's grid from the store. Startup
 * is in two steps: the constructor opens the databases and builds everything, then CompleteStartup
 * shows the first view.
 */
#include "settingsconsole/shell/gui/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QSettings>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "gui/HelpPages.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/MinSplitterWnd.h"
#include "gui/RibbonStatusBar.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/DbErrorWatch.h"
#include "settingsconsole/shell/FileServerRemoval.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/shell/RemovalProbe.h"
#include "settingsconsole/shell/ServerService.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/gui/AboutDlg.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/ConsoleImages.h"
#include "settingsconsole/shell/gui/ConsoleMessageIcon.h"
#include "settingsconsole/shell/gui/DlgAdvanceSettings.h"
#include "settingsconsole/shell/gui/BackupSettingsView.h"
#include "settingsconsole/shell/gui/LeftTreeView.h"
#include "settingsconsole/shell/gui/MainFrameChangeFrame.h"
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"
#include "settingsconsole/shell/gui/MainFrameSaveViews.h"
#include "settingsconsole/shell/gui/RuleGridRow.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Appends builder rows to a view's grid, whichever grid family it is.
void FillGrid(CTovikGridBase* grid, const console::GridRows& rows) {
  if (grid == nullptr) return;
  // At most one add call runs per row: the rule grid is tested first, then the flat grid, then the
  // grouped one. A grid of another family gets no rows.
  auto* flat = dynamic_cast<CTovikNonExpPlainGrid*>(grid);
  auto* grouped = dynamic_cast<CTovikExpPlainGrid*>(grid);
  auto* rules = dynamic_cast<CTovikNonExpIconicBtnGrid*>(grid);
  for (const console::GridRow& row : rows.rows) {
    QStringList texts;
    for (const std::string& cell : row.cells) texts << QString::fromStdString(cell);
    QList<int> images(row.images.begin(), row.images.end());
    if (rules != nullptr) {
      AddRuleGridRow(*rules, row);
    } else if (flat != nullptr) {
      images.isEmpty() ? flat->AddRow(texts) : flat->AddRowWithImages(texts, images);
    } else if (grouped != nullptr) {
      images.isEmpty() ? grouped->AddRow(texts) : grouped->AddRowWithImages(texts, images);
    }
    // The row name goes on the last row of the grid, which is taken to be the one just added, so
    // the add calls must append at the end.
    if (!row.name.empty() && grid->GetRowCount() > 0) {
      grid->GetRow(grid->GetRowCount() - 1)->setData(0, kRowNameRole, QString::fromStdString(row.name));
    }
  }
}

}  // namespace

// The list is built on the first call, so code that runs before main can already add to it.
// Extensions must be in it before the frame is constructed, since the constructor runs them just
// once.
std::vector<FrameExtension>& FrameExtensions() {
  static std::vector<FrameExtension> extensions;
  return extensions;
}

// What the view command hub asks of the frame.
class CMainFrame::HubFrame : public console::IHubFrame {
 public:
  explicit HubFrame(CMainFrame& frame) : frame_(frame) {}
  CSettingDBManagement* Store() override { return &frame_.store_; }
  void ShowMessage(const std::string& text, const std::string& caption, console::MessageIcon icon) override {
    ShowMessageBox(&frame_, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kOk,
                   ToMsgIcon(icon));
  }
  void GoBack() override { frame_.OnBack(); }
  void GoForward() override { frame_.OnForward(); }
  // The leading :: picks the free function. Without it the call would find this method and
  // recurse.
  std::string CurrentFileServer() override { return ::CurrentFileServer().toStdString(); }
  bool SelectedRowTexts(int viewId, StringArray& texts) override { return frame_.SelectedRowTexts(viewId, texts); }
  void SendToSettingsHandler(int message, long wParam, long lParam) override {
    // The hub counts its messages from WM_USER (1024), while user messages here start at 0: 1035
    // from the hub arrives as 11.
    SendUserMessage(frame_.handler_, message - 1024, wParam, lParam);
  }
  void SendToFrame(int message, long wParam, long lParam) override {
    SendUserMessage(&frame_, message - 1024, wParam, lParam);
  }
  std::string TakeCurrentListName() override { return frame_.state_.TakeCurrentListName(); }

 private:
  CMainFrame& frame_;
};

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName("CMainFrame");
  setWindowTitle(kConsoleTitle);
  setMinimumSize(885, 640);
  SetConsoleFrame(this);
  // The hook captures this frame, so the destructor has to clear it before the frame is gone.
  Hooks().showAgentUpdateNotice = [this](bool show, bool serviceFailure) {
    ShowAgentUpdateNotice(show, serviceFailure);
  };
  auditDb_ = std::make_unique<CTovikSettingsIntermediate>();

  // The databases: a missing or table-less file gets its tables, so that the
  // console's statements find them.
  auto notify = [this](const std::string& message) {
    ShowMessageBox(this, QString::fromStdString(message), QString(), MsgButtons::kOk, MsgIcon::kNone);
  };
  // The notifier is in place before the database is opened, so that a message raised by the open
  // itself can reach the user.
  store_.SetNotifier(notify);
  console::EnsureSettingsDatabase(console::SettingsDbPath());
  store_.OpenDatabase(console::SettingsDbPath());
  activityLog_.OpenDatabase(console::ActivityDbPath(), notify);

  // The hub works through hubFrame_ and dialogs_, so the adapter is made first. The change frame,
  // agent commands and advanced settings then register their operations with the finished hub.
  hubFrame_ = std::make_unique<HubFrame>(*this);
  hub_ = std::make_unique<console::CViewCommandHub>(*hubFrame_, dialogs_);
  changeFrame_ = std::make_unique<CMainFrameChangeFrame>(*this);
  changeFrame_->RegisterOperations(*hub_);
  RegisterBackupPages(dialogs_);
  saveFrame_ = std::make_unique<CMainFrameSaveFrame>(*this);
  saveHub_ = std::make_unique<console::CSaveHub>(*saveFrame_);
  saveViews_ = std::make_unique<CMainFrameSaveViews>(*this);
  console::RegisterRuleAndServerSaves(*saveHub_, *saveViews_);
  hub_->SetDbWizardStarter([this] {
    const console::StartOutcome outcome = console::StartDbConfigWizard(::CurrentFileServer().toStdString());
    // An empty message means there is nothing to tell the user.
    if (!outcome.message.empty()) {
      ShowMessageBox(this, QString::fromStdString(outcome.message), QString::fromStdString(outcome.caption),
                     MsgButtons::kOk, MsgIcon::kInformation);
    }
  });

  agentCommands_ = new CAgentCommands(*this);
  agentCommands_->RegisterOperations(*hub_);
  RegisterAdvancedSettings(dialogs_, *hub_, this);
  // Extensions find the store, the dialogs and both hubs ready, but run before the bars, the tree
  // and the view handler are built, so they must not reach for those.
  for (const FrameExtension& extend : FrameExtensions()) extend(*this);

  // The look the theme file names, before any window of the frame is drawn.
  ApplyLookOnly(console::ReadThemeFile());
  // Comes after the look is applied, because the look menu checks the entry that equals look_.
  // During that earlier call no action exists yet, and CommandAction returns null for each look
  // id.
  BuildBars();
  auto* status = new CMyRibbonStatusBar(this);
  status->setObjectName("id59393");
  setStatusBar(status);
  status->showMessage("Ready");
  RegisterShellViews();
  auto* splitter = new CMinSplitterWnd(this);
  splitter_ = splitter;
  tree_ = new CTovikLeftTreeView(splitter);
  handler_ = new CTovikSettingHandlerView(splitter);
  splitter->addWidget(tree_);
  splitter->addWidget(handler_);
  splitter->SetColumnInfo(0, 225, 210);
  splitter->SetColumnInfo(1, 200, 600);
  setCentralWidget(splitter);
  // Collects the notice banners of the views once, for ShowAgentUpdateNotice to show and hide
  // together. Views without a banner return null and are left out.
  for (const auto& [id, view] : handler_->Views()) {
    if (QWidget* banner = view->UpdateBanner()) banners_.emplace_back(banner);
  }
  // The navigation tree is the active view until the user works in another.
  activeView_ = tree_;
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
  connect(tree_->Tree(), &QTreeWidget::currentItemChanged, this, [this] { UpdateCommandStates(); });
  // Called by hand once, since the tree made its first selection in its own constructor, before
  // the connection above existed.
  UpdateCommandStates();
  // F1 in a dialog without a topic of its own: the help of the view it was opened from.
  new CDialogHelpKey(this, [this](QWidget* dialog) { OnHelpMessage(state_.CurrentViewId(), dialog); });
  resize(1100, 760);
}

CMainFrame::~CMainFrame() {
  // The children go after this body: their focus and selection changes must
  // no longer reach the frame's members.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  if (tree_ != nullptr) disconnect(tree_->Tree(), nullptr, this, nullptr);
  // The watch stops while the members its notices lead to are still alive.
  if (dbErrorWatch_) dbErrorWatch_->Stop();
  Hooks().showAgentUpdateNotice = nullptr;
  // Clears the registration only when it still names this frame, so that another frame registered
  // since then keeps its place.
  if (ConsoleFrame() == this) SetConsoleFrame(nullptr);
}

void CMainFrame::BuildBars() {
  // Makes a menu action and files it in commands_ under its command id, which is how CommandAction
  // finds it later. The object name follows the id, as in id32775 for Refresh. A negative image
  // index means the command has no icon.
  auto command = [this](QMenu* menu, int id, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString("id%1").arg(id));
    if (const int image = MenuImageOfCommand(id); image >= 0) action->setIcon(ConsoleIcon(image));
    commands_[id] = action;
    return action;
  };
  QMenu* file = menuBar()->addMenu("&File");
  QAction* saveList = command(file, 32837, "Save List");
  saveList->setStatusTip("Save the list of the view as a CSV file or an HTML page");
  file->addSeparator();
  QAction* exit = command(file, 57665, "E&xit");
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  QMenu* view = menuBar()->addMenu("&View");
  QAction* back = command(view, 32773, "Back");
  QAction* next = command(view, 32774, "Next");
  QAction* refresh = command(view, 32775, "Refresh");
  refresh->setShortcut(Qt::Key_F5);
  view->addSeparator();
  QMenu* looks = view->addMenu("Application Look");
  looks->setObjectName("idApplicationLook");
  auto* lookGroup = new QActionGroup(this);
  const char* lookNames[] = {"Windows &2000", "Office &XP", "&Windows XP", "Office 200&3", "Visual Studio.NET 200&5",
                             "&Blue Style", "B&lack Style", "&Silver Style", "&Aqua Style"};
  QMenu* office2007 = nullptr;
  // Ids 210 to 214 go into the look menu itself and 215 to 218 into the submenu, which is made on
  // reaching 215, before its first use. The name is found by id - 210, so 215 takes entry 5, the
  // blue style. A new look needs its name, this range and the range in ApplyLookOnly changed
  // together.
  for (int id = 210; id <= 218; ++id) {
    if (id == 215) office2007 = looks->addMenu("Office 200&7");
    QAction* action = command(id < 215 ? looks : office2007, id, lookNames[id - 210]);
    action->setCheckable(true);
    action->setChecked(id == look_);
    lookGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { OnApplicationLook(id); });
  }
  QMenu* tools = menuBar()->addMenu("&Tools");
  QAction* report = command(tools, 32800, "Report Console");
  report->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  QMenu* help = menuBar()->addMenu("&Help");
  QAction* helpTopics = command(help, 57670, "Help");
  helpTopics->setShortcut(Qt::Key_F1);
  QAction* home = command(help, 32828, "Software Homepage");
  help->addSeparator();
  QAction* about = command(help, 57664, "&About VarnelAuditor for File Server...");
  // The states are worked out again each time one of these menus opens, so they are right even
  // after a change that did not call UpdateCommandStates.
  for (QMenu* menu : {file, view}) connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
  for (QAction* action : {saveList, exit, back, next, refresh, report, helpTopics}) {
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);  // the keys work while the menu is closed
  }

  QToolBar* bar = addToolBar("Standard");
  bar->setObjectName("id59392");
  bar->setMovable(false);
  bar->setIconSize(QSize(16, 16));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The bar shares the menu's action objects, so enabling or disabling a command once covers the
  // menu, the button and the shortcut.
  bar->addAction(back);
  bar->addAction(next);
  auto* addServer = new QToolButton(bar);
  addServer->setObjectName("id32834");
  addServer->setText("&Add File Server");
  addServer->setIcon(ConsoleIcon(MenuImageOfCommand(32834)));
  addServer->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* addMenu = new QMenu(addServer);
  QAction* windows = command(addMenu, 32854, "Windows File Server");
  QAction* filer = command(addMenu, 32856, "NetApp Filer");
  addServer->setMenu(addMenu);
  addServer->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(addServer);
  bar->addAction(report);
  bar->addAction(helpTopics);

  connect(back, &QAction::triggered, this, [this] { OnBack(); });
  connect(next, &QAction::triggered, this, [this] { OnForward(); });
  // Refresh goes by the item selected in the tree, which can differ from the current view in
  // state_ when a sub-view is open.
  connect(refresh, &QAction::triggered, this, [this] {
    const int viewId = tree_->SelectedViewId();
    // Tested again here, because the key can fire while the action's enabled state is out of date.
    if (!console::RefreshEnabled(viewId)) return;
    // Message 17 carries the current view as lParam and puts that sub-view into state_ before the
    // grid is filled. SendUserMessage returns only after it is handled, so the order holds.
    if (console::RefreshSendsSubViewChange(viewId, state_.CurrentViewId())) {
      SendUserMessage(this, 17, viewId, state_.CurrentViewId());
    }
    RefreshView(viewId);
  });
  connect(report, &QAction::triggered, this, [this] {
    const console::StartOutcome outcome = console::StartReportConsole();
    if (!outcome.message.empty()) {
      ShowMessageBox(this, QString::fromStdString(outcome.message), windowTitle(), MsgButtons::kOk,
                     MsgIcon::kInformation);
    }
  });
  // The menu's Help passes -1 in place of a view id, whereas F1 in a dialog passes the view the
  // dialog was opened from.
  connect(helpTopics, &QAction::triggered, this, [this] { OnHelpMessage(-1, this); });
  connect(home, &QAction::triggered, this, [] { console::OpenProductHomePage(); });
  connect(about, &QAction::triggered, this, [this] { OnAppAbout(); });
  connect(saveList, &QAction::triggered, this, [this] { OnSaveList(); });
  connect(windows, &QAction::triggered, this, [this] { RunAddFileServerWizard(0); });
  connect(filer, &QAction::triggered, this, [this] { RunAddFileServerWizard(1); });
}

QAction* CMainFrame::CommandAction(int commandId) const {
  const auto it = commands_.find(commandId);
  return it == commands_.end() ? nullptr : it->second;
}

// Applies a look without storing the choice, which is why the constructor can use it for the look
// it has just read. OnApplicationLook adds the storing.
void CMainFrame::ApplyLookOnly(int lookId) {
  look_ = lookId;
  // Ids 216, 217 and 218 become styles 1, 2 and 3. Any other id, 215 included, passes -1 for no
  // separate style.
  if (CMyVisualManager* manager = CreateLookForCommand(lookId)) {
    // The black, silver and aqua styles of the 2007 look; blue is its own palette.
    ApplyLook(manager, lookId >= 216 && lookId <= 218 ? lookId - 215 : -1);
  }
  for (int id = 210; id <= 218; ++id) {
    if (QAction* action = CommandAction(id)) action->setChecked(id == lookId);
  }
}

void CMainFrame::OnApplicationLook(int lookId) {
  CWaitCursor wait;
  ApplyLookOnly(lookId);
  // The theme file is what the next start reads the look from. The same id also goes into the
  // application's settings.
  console::WriteThemeFile(lookId);
  QSettings().setValue("ApplicationLook", lookId);
}

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  about.exec();
}

// The help lookup calls inBrowser with the page to show. A false result becomes the message about
// a missing file, placed over the window that asked so that it does not appear behind an open
// dialog.
void CMainFrame::OnHelpMessage(int viewId, QWidget* over) {
  const auto inBrowser = [over](const std::string& page) {
    ShowHelpPage(over, QString::fromStdString(page), kConsoleTitle);
  };
  if (!console::OpenHelp(viewId, inBrowser)) {
    ShowMessageBox(over, console::kRequiredFileNotFound, kConsoleTitle, MsgButtons::kOk, MsgIcon::kInformation);
  }
}

void CMainFrame::OnFocusChanged(QWidget* now) {
  // As a click activates the view it lands in: the tree, or the innermost
  // settings view that holds the focus.
  for (QWidget* w = now; w != nullptr && w != this; w = w->parentWidget()) {
    if (w == tree_ || qobject_cast<CTovikSetViewIDView*>(w) != nullptr) {
      if (activeView_ != w) {
        activeView_ = w;
        UpdateCommandStates();
      }
      return;
    }
  }
}

// Can run at any stage of construction: an action that does not exist yet is skipped, and Refresh
// counts as enabled until there is a tree to ask.
void CMainFrame::UpdateCommandStates() {
  if (QAction* back = CommandAction(32773)) back->setEnabled(state_.History().CanGoBack());
  if (QAction* next = CommandAction(32774)) next->setEnabled(state_.History().CanGoForward());
  if (QAction* refresh = CommandAction(32775)) refresh->setEnabled(tree_ == nullptr || console::RefreshEnabled(tree_->SelectedViewId()));
  if (QAction* saveList = CommandAction(32837)) {
    bool enabled = true;
    if (activeView_ == tree_) {
      enabled = false;
    } else if (auto* view = qobject_cast<CTovikSetViewIDView*>(activeView_.data())) {
      // A view without a list (the welcome view, User Management, File
      // Server) has nothing to save: the command is off there too.
      const bool hasList = view->ViewGrid() != nullptr || view->ViewId() == console::kViewMessageServiceSettings;
      // Agent Configuration and Configure Database stay off even when they have a grid. The
      // message service view counts as having a list although it need not offer a ViewGrid.
      enabled = hasList && view->ViewId() != console::kViewAgentConfiguration &&
                view->ViewId() != console::kViewConfigureDatabase;
    }
    saveList->setEnabled(enabled);
  }
}

void CMainFrame::OnSaveList() {
  // The states are refreshed first so that the enabled test below judges the view that is active
  // now.
  UpdateCommandStates();
  QAction* saveList = CommandAction(32837);
  if (activeView_ == nullptr || (saveList != nullptr && !saveList->isEnabled())) return;
  // The view does the saving itself: it gets message 13 with the command id, and the frame does
  // not touch the list.
  SendUserMessage(activeView_, 13, 32837, 0);
}

// Runs apart from the constructor, once the tree and the handler exist to receive the messages it
// sends.
void CMainFrame::CompleteStartup() {
  SendUserMessage(this, 11, console::kViewAgentConfiguration, 0);
  ::OpenFirewallPort(kFirewallRuleName, kFirewallDefaultPort);
  const QString status = QString::fromStdString(console::ReadProductRegistryValue("Agent Update Status"));
  // Brings back the notice as the last run left it. The call does not trust the stored value
  // alone: it checks the configured servers and agents again and writes the result back.
  ShowAgentUpdateNotice(status.compare("TRUE", Qt::CaseInsensitive) == 0, false);
  if (!IsServerServiceRunning()) SendUserMessage(handler_, 1430, console::msg::kServiceStopped, 0);
}

void CMainFrame::StartDbErrorWatch() {
  // A second call does nothing, so there is one watcher and one connection for the life of the
  // frame.
  if (dbErrorWatch_) return;
  dbErrorWatch_ = std::make_unique<CDbErrorWatcher>(this);
  // The queued connection runs the notice from the frame's event loop, whichever thread the
  // watcher signals from.
  connect(dbErrorWatch_.get(), &CDbErrorWatcher::agentUpdateNoticeRequested, this,
          [this](bool show, bool serviceFailure) { ShowAgentUpdateNotice(show, serviceFailure); },
          Qt::QueuedConnection);
  dbErrorWatch_->Start();
}

// Handles message 11. state_ takes the new view first and says what has to follow, then the
// handler shows the view, and only then does the follow-up run, so that it works on the view
// already in front.
void CMainFrame::OnSelectView(int viewId) {
  CWaitCursor wait;
  const console::SelectViewFollowUp followUp = state_.SelectView(viewId);
  UpdateCommandStates();
  SendUserMessage(handler_, 12, viewId, 0);
  switch (followUp) {
    case console::SelectViewFollowUp::None:
      return;
    case console::SelectViewFollowUp::ReconnectDatabase:
      SendUserMessage(handler_, 105, 0, 0);
      SendUserMessage(handler_, 114, 0, 0);
      return;
    case console::SelectViewFollowUp::RefreshPanes:
      SendUserMessage(handler_, 117, 0, 0);
      return;
    case console::SelectViewFollowUp::ClearAndRefresh:
      // Empties the grids of all list views but refills just the one being shown. The others are
      // filled when they are shown in turn.
      ClearViewGrids();
      RefreshView(viewId);
      if (console::RefreshesRulePanes(viewId)) SendUserMessage(handler_, 118, 0, 0);
      return;
  }
}

// Returns null when the handler, the view or its grid is missing, so callers have to test the
// result.
CTovikGridBase* CMainFrame::GridOfView(int viewId) const {
  CTovikSetViewIDView* view = handler_ == nullptr ? nullptr : handler_->View(viewId);
  return view == nullptr ? nullptr : view->ViewGrid();
}

void CMainFrame::ClearViewGrids() {
  // Covers view ids 3 to 20. Ids without a view or a grid are passed over.
  for (int id = 3; id <= 20; ++id) {
    if (CTovikGridBase* grid = GridOfView(id)) grid->RemoveAll();
  }
}

// The route for the view id says which builder supplies the rows and whether the current view id
// changes afterwards. Rows are read in full before the grid is touched.
void CMainFrame::RefreshView(int viewId) {
  const console::RefreshRoute route = console::RouteForRefresh(viewId);
  CTovikGridBase* grid = GridOfView(viewId);
  using console::ViewRefill;
  console::GridRows rows;
  // Without a grid the switch still runs, so side effects such as FlagAgentStatus happen and just
  // the filling is left out.
  bool fill = grid != nullptr;
  switch (route.refill) {
    case ViewRefill::AuditLists: rows = console::BuildAuditListRows(store_); break;
    case ViewRefill::MonitoringTimes: rows = console::BuildMonitoringTimeRows(store_); break;
    case ViewRefill::FileNameLists: rows = console::BuildMemberListRows(store_, console::MemberListKind::FileName); break;
    case ViewRefill::FileTypeLists: rows = console::BuildMemberListRows(store_, console::MemberListKind::FileType); break;
    case ViewRefill::ProcessLists: rows = console::BuildMemberListRows(store_, console::MemberListKind::Process); break;
    case ViewRefill::DriveLists: rows = console::BuildMemberListRows(store_, console::MemberListKind::Drive); break;
    case ViewRefill::DirectoryLists:
      rows = console::BuildMemberListRows(store_, console::MemberListKind::Directory);
      break;
    case ViewRefill::EventLists: rows = console::BuildMemberListRows(store_, console::MemberListKind::Event); break;
    case ViewRefill::Policies: rows = console::BuildPolicyRows(store_); break;
    case ViewRefill::Users: rows = console::BuildUserRows(store_); break;
    case ViewRefill::UserGroups: rows = console::BuildUserGroupRows(store_); break;
    case ViewRefill::Rules: rows = console::BuildRuleRows(store_); break;
    case ViewRefill::AgentGrid:
      // The status flag is written before the rows are built, so the order of these two lines
      // matters to anything that reads the flag in between.
      FlagAgentStatus();
      rows = console::BuildAgentRows(store_);
      break;
    case ViewRefill::Queries: rows = console::BuildQueryRows(store_); break;
    case ViewRefill::EmailRecipients: rows = console::BuildEmailRecipientRows(store_); break;
    case ViewRefill::Backups: rows = console::BuildBackupRows(store_); break;
    case ViewRefill::MessageService:
    case ViewRefill::None:
      fill = false;
      break;
  }
  if (fill) {
    // Emptied before the error test, so a failed read leaves an empty list and not the old rows
    // that might pass for current ones. A failure not marked for display goes on to FillGrid with
    // whatever rows were read.
    grid->RemoveAll();
    if (rows.readFailed && rows.showError) {
      ShowMessageBox(this, QString::fromStdString(rows.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
    } else {
      FillGrid(grid, rows);
      // The object-list grid selects its first row; its view then shows that list's members.
      if (route.refill == ViewRefill::AuditLists && grid->GetRowCount() > 0) grid->SetCurSel(grid->GetRow(0));
    }
  }
  // Set last, so a route that names a view id overrides the one the caller set before the refill.
  if (route.currentViewAfter) state_.SetCurrentViewId(*route.currentViewAfter);
  update();
}

// Sends message 12 straight to the handler and does not go through OnSelectView, so that stepping
// back does not call state_.SelectView as a fresh choice would. Message 16 then moves the tree to
// match, which shows no view by itself.
void CMainFrame::OnBack() {
  const int viewId = state_.Back();
  UpdateCommandStates();
  if (viewId < 0) return;
  SendUserMessage(handler_, 12, viewId, 0);
  state_.SetCurrentViewId(viewId);
  SendUserMessage(tree_, 16, viewId, 0);
  RefreshView(viewId);
}

void CMainFrame::OnForward() {
  const int viewId = state_.Forward();
  UpdateCommandStates();
  // A negative id means there is no later view. The command states have been updated by then in
  // either case.
  if (viewId < 0) return;
  SendUserMessage(handler_, 12, viewId, 0);
  state_.SetCurrentViewId(viewId);
  SendUserMessage(tree_, 16, viewId, 0);
}

// Request 1 just hides the notice and request 3 just marks the audit database as not connected.
// Any other value drops the connection and connects again with the data stored for the current
// file server. The result is 0 only when that connect fails.
std::intptr_t CMainFrame::OnAuditDbConnect(std::intptr_t request) {
  if (request == 1) {
    ShowAgentUpdateNotice(false, false);
    return 1;
  }
  if (request == 3) {
    auditDbConnected_ = false;
    return 1;
  }
  auditDb_->Disconnect();
  AuditDbConnection connection;
  const std::string server = ::CurrentFileServer().toStdString();
  // With no readable data, or with the server or database name empty, no connection is tried and
  // no error is shown. The panes are still refreshed and the result is 1.
  if (AuditDbInfoFile(server).ReadConnection(connection) && !connection.server.empty() &&
      !connection.database.empty()) {
    CWaitCursor wait;
    // The authentication mode is stored as text, and text that does not start with a number counts
    // as 0.
    if (!auditDb_->ConnectAuditDatabase(connection.server, connection.database,
                                        std::atoi(connection.authentication.c_str()), connection.user,
                                        connection.password)) {
      ShowMessageBox(this, QString::fromStdString(auditDb_->GetLastErrorText()), kConsoleTitle, MsgButtons::kOk,
                     MsgIcon::kError);
      auditDbConnected_ = false;
      // Leaves before message 117, so the management panes are not refreshed after a failed
      // connect.
      return 0;
    }
    auditDbConnected_ = true;
    console::MigrateAuditDbInfoSection(server);
    ShowAgentUpdateNotice(false, false);
    WriteAlertChangeMarker();
  }
  SendUserMessage(handler_, 117, 0, 0);
  return 1;
}

void CMainFrame::FlagAgentStatus() {
  StringArray hosts, domains;
  // The flag is written only when the store can be read and lists at least one host with an agent
  // installed.
  if (!store_.GetInstalledHosts(hosts, domains) || hosts.empty()) return;
  std::string error;
  if (!console::WriteProductRegistryValue(4, "AgentStatus", "1", error)) {
    ShowMessageBox(this, QString::fromStdString(error), "Update Agent", MsgButtons::kOk, MsgIcon::kError);
  }
}

void CMainFrame::ShowAgentUpdateNotice(bool show, bool serviceFailure) {
  // The call is posted to the frame's thread with both flags copied, so the caller does not wait
  // and must not expect the banners to have changed on return.
  if (QThread::currentThread() != thread()) {
    // Windows change on their own thread only.
    QMetaObject::invokeMethod(this, [this, show, serviceFailure] { ShowAgentUpdateNotice(show, serviceFailure); },
                              Qt::QueuedConnection);
    return;
  }
  bool visible = false;
  if (show) {
    StringArray names, domains;
    // When the names cannot be read or there are none, the banners and the stored status both stay
    // as they are.
    if (!store_.GetHostNamesAndDomains(names, domains) || names.empty()) return;
    bool realServer = false;
    // The default group is an entry in the host list but not a server. A list holding just
    // "Default File Server Group" gives false, and adding one named FS1 makes it true.
    for (const std::string& name : names) realServer = realServer || name != "Default File Server Group";
    StringArray installed, installedDomains;
    // Showing needs both a real server and an installed agent, since without an agent there is
    // nothing to update.
    visible = realServer && store_.GetInstalledHosts(installed, installedDomains) && !installed.empty();
  }
  const QString text = serviceFailure ? CImageStatic::kServiceText : CImageStatic::kAgentUpdateText;
  for (const QPointer<QWidget>& banner : banners_) {
    // The pointers turn null when a view deletes its banner, so a banner that is gone is skipped.
    if (banner == nullptr) continue;
    if (auto* label = qobject_cast<QLabel*>(banner.data())) label->setText(text);
    banner->setVisible(visible);
    // Above the view's other controls: the notice is read, not hidden behind the pane placed next to it.
    if (visible) banner->raise();
  }
  // A service failure uses the same banners but is not stored, so the status CompleteStartup reads
  // next time still speaks of agent updates alone. What is stored is whether the notice was shown,
  // not whether it was asked for.
  if (!serviceFailure) {
    std::string error;
    if (!console::WriteProductRegistryValue(1, "Agent Update Status", visible ? "TRUE" : "FALSE", error)) {
      ShowMessageBox(this, QString::fromStdString(error), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
    }
  }
}

// The result stays -1 when the store supplies no type for the host.
int CMainFrame::GetHostType(const QString& host) {
  int type = -1;
  store_.GetHostType(host.toStdString(), type);
  return type;
}

// Hands out three of the values the store returns and drops the host type, the connection type and
// the last one. All three outputs are overwritten, with empty text where the store set nothing.
void CMainFrame::GetAgentHostInfo(const QString& filer, QString& agentSystem, QString& user, QString& password) {
  int hostType = 0, connectionType = 0;
  std::string agent, account, secret, extra;
  store_.GetAgentHostInfo(filer.toStdString(), hostType, agent, connectionType, account, secret, extra);
  agentSystem = QString::fromStdString(agent);
  user = QString::fromStdString(account);
  password = QString::fromStdString(secret);
}

void CMainFrame::RunAddFileServerWizard(int kind) {
  // The wizard is plugged in from outside. Until it is set, the command does nothing.
  if (addFileServerWizard) addFileServerWizard(kind);
}

void CMainFrame::RunAddRuleWizard(const QString& preselected) {
  if (!addRuleWizard) return;
  // The flag covers just the time of the call, so the wizard has to run to its end before it
  // returns.
  state_.SetWizardRunning(true);
  addRuleWizard(preselected);
  state_.SetWizardRunning(false);
}

// Deletes the server from the store only after the preparation agreed. False can mean that the
// user declined or that the removal failed, and only the failure shows a message here.
bool CMainFrame::RemoveFileServer(const QString& name) {
  CWaitCursor wait;
  if (!PrepareFileServerRemoval(name)) return false;
  const console::FileServerRemoval removal = console::RemoveFileServer(store_, name.toStdString());
  if (!removal.ok) {
    ShowMessageBox(this, QString::fromStdString(removal.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
  }
  return removal.ok;
}

bool CMainFrame::PrepareFileServerRemoval(const QString& name) {
  CWaitCursor wait;
  // An agent that answers is uninstalled first; an unreachable server goes
  // only when the user says so.
  RemovalPrompts prompts;
  prompts.runUninstallWizard = [this](const std::vector<std::string>& row) {
    if (uninstallAgentWizard) uninstallAgentWizard(row);
    // Sent once the uninstall step is over, whether the wizard finished or was cancelled, and even
    // when no wizard is set.
    SendUserMessage(handler_, 115, 0, 0);
  };
  prompts.askYesNo = [this](const std::string& text) {
    return ShowMessageBox(this, QString::fromStdString(text), kConsoleTitle, MsgButtons::kYesNo,
                          MsgIcon::kQuestion) == MsgAnswer::kYes;
  };
  int removeAnyway = 0;
  // Refuses only when the preparation returns 1 and removeAnyway is still 0. A result of 1 with
  // removeAnyway at 1 means go on, and so does any result other than 1. The leading :: picks the
  // free function over this method.
  return !(::PrepareFileServerRemoval(store_, name.toStdString(), removeAnyway, prompts) == 1 && removeAnyway == 0);
}

bool CMainFrame::SelectedRowTexts(int viewId, StringArray& texts) {
  CTovikGridBase* grid = nullptr;
  // These two views show their agents in the overview grid, which GridOfView would not find under
  // their ids.
  if (viewId == console::kViewConfigureDatabase || viewId == console::kViewFileServer) {
    grid = overviewAgentGrid_;
  } else {
    grid = GridOfView(viewId);
  }
  CGridRow* row = grid == nullptr ? nullptr : grid->GetCurSel();
  // A group row is a heading without a record of its own, so it counts as no selection. The texts
  // are cleared only after this test, so a false result leaves the caller's array as it was.
  if (row == nullptr || row->IsGroup()) return false;
  texts.clear();
  for (int c = 0; c < grid->GetColumnCount(); ++c) texts.push_back(row->text(c).toStdString());
  return true;
}

// Receives the user messages sent to the frame. The result starts at 1, and cases that have an
// answer of their own replace it. SendUserMessage hands it back to the sender, so a case must
// finish its work before it returns.
bool CMainFrame::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return QMainWindow::event(event);
  const auto w = message->wParam();
  std::intptr_t result = 1;
  switch (message->message()) {
    case 11:
      OnSelectView(static_cast<int>(w));
      break;
    case 14:
      result = hub_->OnViewCommand(static_cast<int>(w), static_cast<int>(message->lParam()));
      break;
    case 15:
      // The value 126 is no view here but a request to start the audit service. Any other value is
      // a view to show and to select in the tree.
      if (w == 126) {
        CWaitCursor wait;
        const auto warn = [this](const std::string& text, const std::string& caption) {
          ShowMessageBox(this, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kOk,
                         MsgIcon::kWarning);
        };
        if (StartServiceWithWarning("AuditServer", warn)) {
          ShowMessageBox(this, "Service started successfully.", kConsoleTitle, MsgButtons::kOk, MsgIcon::kNone);
          SendUserMessage(handler_, 1430, console::msg::kServiceStarted, 0);
        }
      } else {
        SendUserMessage(this, 11, w, 0);
        // Set again after message 11, because the refill that message can set off may have put
        // another view id into state_.
        state_.SetCurrentViewId(static_cast<int>(w));
        SendUserMessage(tree_, 16, w, 0);
      }
      break;
    case 17: {
      const int subView = static_cast<int>(message->lParam());
      // The recipient grids (sub-views 55, 56) come with the recipient view.
      state_.ApplySubView(subView);
      break;
    }
    case 105:
      result = OnAuditDbConnect(w);
      break;
    case 106: {
      // A wizard or sheet asks for its topic while it is open: the messages go over it.
      QWidget* modal = QApplication::activeModalWidget();
      OnHelpMessage(static_cast<int>(w), modal != nullptr ? modal : this);
      break;
    }
    case 1430:
      SendUserMessage(handler_, 1430, w, 0);
      break;
    case 110:
      result = agentCommands_->OnUpdateAgent(w, message->lParam());
      break;
    case 111:
      result = agentCommands_->OnAgentUpdateDone(w, message->lParam());
      break;
    case 20:  // a confirmed dialog: lParam is its ISettingsDialog
      // The lParam carries a bare pointer, so the dialog must stay alive until this call returns.
      // Its sender keeps ownership.
      result = saveHub_->OnSaveSettings(static_cast<int>(w),
                                        reinterpret_cast<console::ISettingsDialog*>(message->lParam()));
      break;
    // Accepted with result 1 and no action, so it does not fall through to the base class.
    case 150:
      break;
    default:
      return QMainWindow::event(event);
  }
  message->setResult(result);
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Only an explicit No keeps the window open.
  if (ShowMessageBox(this, console::kExitQuestion, windowTitle(), MsgButtons::kYesNo, MsgIcon::kQuestion) ==
      MsgAnswer::kNo) {
    event->ignore();
    return;
  }
  // Stopped once the exit is certain, so a refused exit leaves the watch running. The destructor
  // stops it again for a frame that goes without a close event.
  if (dbErrorWatch_) dbErrorWatch_->Stop();
  event->accept();
}
