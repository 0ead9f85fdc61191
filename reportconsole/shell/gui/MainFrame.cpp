#include "reportconsole/shell/gui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "common/DbSQLite.h"
#include "gui/HelpPages.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/PaneScroller.h"
#include "gui/UserMessage.h"
#include "platform/paths/Paths.h"
#include "platform/registry/MakerAddress.h"
#include "reportconsole/data/dialogs/ArchiveDataDlg.h"
#include "reportconsole/data/dialogs/ImportDbDlg.h"
#include "reportconsole/data/dialogs/TovikDatabaseSetting.h"
#include "reportconsole/data/dialogs/TovikDlgDeleteRecords.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/gui/AboutDialog.h"
#include "reportconsole/shell/ReportFrameWorkers.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/gui/RecordDeletionJob.h"
#include "reportconsole/shell/panes/PanePictures.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Values without a case of their own give a box without an icon.
MsgIcon ToMsgIcon(FrameIcon icon) {
  switch (icon) {
    case FrameIcon::Information: return MsgIcon::kInformation;
    case FrameIcon::Error: return MsgIcon::kError;
    case FrameIcon::Question: return MsgIcon::kQuestion;
    default: return MsgIcon::kNone;
  }
}

// The stand-in progress window: a text and a Stop button.
class SimpleProgressWindow : public FrameProgressWindow {
 public:
  explicit SimpleProgressWindow(QWidget* parent) : dialog_(new QDialog(parent)) {
    dialog_->setObjectName("IDD_PROGRESS");
    dialog_->setWindowTitle(Q(kReportConsoleTitle));
    auto* layout = new QVBoxLayout(dialog_);
    label_ = new QLabel(dialog_);
    stop_ = new QPushButton("Stop", dialog_);
    stop_->setObjectName("IDBTN_STOP");
    layout->addWidget(label_);
    layout->addWidget(stop_);
    // The callback is looked up at the click, not at connect time, because Show sets it later.
    QObject::connect(stop_, &QPushButton::clicked, dialog_, [this] {
      if (onStop_) onStop_();
    });
  }
  ~SimpleProgressWindow() override { Close(); }
  void SetText(const QString& text) override { label_->setText(text); }
  void Show(std::function<void()> onStop) override {
    onStop_ = std::move(onStop);
    // Without a callback there is nothing to stop, as in the startup connection, which passes
    // null.
    stop_->setVisible(static_cast<bool>(onStop_));
    dialog_->setModal(false);
    dialog_->show();
    if (dialog_->parentWidget() != nullptr) {
      dialog_->move(dialog_->parentWidget()->geometry().center() - dialog_->rect().center());
    }
  }
  // deleteLater lets Close run from within the dialog's own Stop click. The pointer is then
  // cleared, so the destructor's second Close does nothing; SetText and Show must not follow a
  // Close.
  void Close() override {
    if (dialog_ != nullptr) {
      dialog_->hide();
      dialog_->deleteLater();
      dialog_ = nullptr;
    }
  }

 private:
  QDialog* dialog_;
  QLabel* label_ = nullptr;
  QPushButton* stop_ = nullptr;
  std::function<void()> onStop_;
};

struct BoxInfo {
  int id;
  const char* label;
  const char* objectName;
};
// One row per filter box, in the order of the form. The id is the key under which the frame's
// logic reads and writes the text.
const BoxInfo kBoxes[] = {
    {kFilterBoxTimeSpan, "Time Span:", "IDEDT_FILTER_TIMESPAN"},
    {kFilterBoxUsers, "Users:", "IDEDT_FILTER_USER"},
    {kFilterBoxFileServers, "File Servers:", "IDEDT_FILTER_HOST"},
    {kFilterBoxEvents, "Events:", "IDEDT_FILTER_EVENTS"},
    {kFilterBoxDirectories, "Directories:", "IDEDT_FILTER_PATH"},
    {kFilterBoxProcesses, "Processes:", "IDEDT_FILTER_PROCESS"},
    {kFilterBoxFileNames, "File Names:", "IDEDT_FILTER_FILENAME"},
};

}  // namespace

// The order matters: the logic must exist before menus and messages are wired to it, and the menus
// before the toolbar, which borrows their actions. The look is applied before the menus exist, so
// they set their own check marks from look_.
CMainFrame::CMainFrame(bool scheduledRun, QWidget* parent)
    : QMainWindow(parent), scheduled_(scheduledRun), look_(StoredApplicationLook()) {
  logic_ = std::make_unique<ReportFrameLogic>(*this, dispatcher_);
  logic_->SetSilentRun(scheduledRun);
  setObjectName("CMainFrame");
  setWindowTitle(Q(kReportConsoleTitle));
  if (scheduledRun) {
    // Never seen: no frame, no size.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The widget counts as shown to Qt but never appears on the screen.
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(0, 0);
  } else {
    setMinimumSize(kMinimumFrameWidth, kMinimumFrameHeight);
    OnApplicationLook(look_);
  }
  CreateMenus();
  CreateToolBar();
  new CDialogHelpKey(this, [this](QWidget* dialog) { OnHelp(dialog); });
  statusBar()->setObjectName("IDW_STATUS_BAR");
  statusBar()->showMessage("Ready");
  CreatePanes();
  RegisterFrameMessages();
  auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
  connect(print, &QShortcut::activated, this, [this] { dispatcher_.Send(RpmReceiver::ActiveView, RPM_PRINT); });
  auto* filterBar = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_E), this);
  // filterBar_ is read when the key is pressed, so the shortcut follows a pane that SetPaneWidgets
  // puts in later.
  connect(filterBar, &QShortcut::activated, this, [this] {
    if (filterBar_ != nullptr) filterBar_->setFocus();
  });

  // The local settings database; the frame goes on without it.
  settingsDb_ = std::make_unique<CDbSQLite>();
  // The logic gets a plain pointer; the frame keeps ownership of the database. If opening fails,
  // the logic is simply never given one.
  if (settingsDb_->Open(platform::paths::DbSettingFolder() + "/FSDB.db")) {
    logic_->SetSettingsDatabase(settingsDb_.get());
  }
}

// The worker uses the job held in deletion_. Members are destroyed after this body, so waiting
// here keeps the job alive until the thread is done with it.
CMainFrame::~CMainFrame() {
  if (deletionWorker_) deletionWorker_->Wait();
}

int CMainFrame::StoredApplicationLook() {
  QSettings settings;
  return settings.value("ApplicationLook", kDefaultApplicationLook).toInt();
}

// Applies and stores the look, then brings the check marks into line. The actions are connected to
// triggered, which setChecked doesn't emit, so the loop doesn't call back into this method. It
// also checks an item again that a click on the current look has just unchecked.
void CMainFrame::OnApplicationLook(int look) {
  look_ = look;
  if (CMyVisualManager* manager = CreateLookForCommand(look)) {
    // Looks 215 to 218 become styles 0 to 3, so 216 gives 1; the others pass -1.
    manager->SetPaneBackground(Qt::white);
    // The four colour styles of the 2007 look.
    ApplyLook(manager, look >= 215 && look <= 218 ? look - 215 : -1);
  }
  QSettings().setValue("ApplicationLook", look);
  for (auto& [id, action] : lookActions_) action->setChecked(id == look);
}

void CMainFrame::CreateMenus() {
  // Creates a menu command and files it in actions_ under its id, which is how the toolbar, the
  // enabling code and the toolbar menu find it later. Every such command ends in OnCommand.
  auto add = [this](QMenu* menu, int id, const char* text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString("id%1").arg(id));
    action->setIcon(reportpanes::MenuPicture(id));
    actions_[id] = action;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
  };
  menuBar()->setObjectName("IDR_MENUBAR");
  QMenu* file = menuBar()->addMenu("&File");
  add(file, kCmdCreateCustomReport, "Create Custom Reports");
  add(file, kCmdDeleteReport, "Delete Report")->setEnabled(false);
  file->addSeparator();
  add(file, kCmdPrintPreview, "Print Preview");
  add(file, kCmdPrint, "Print");
  file->addSeparator();
  add(file, 57665, "Exit");
  QMenu* view = menuBar()->addMenu("&View");
  add(view, kCmdRefresh, "Refresh");
  // The regrouping commands: the report on show grouped in the third view
  // becomes the current report.
  QMenu* grouped = view->addMenu("View Report");
  grouped->setObjectName("id372");
  add(grouped, kCmdRegroupEvents, "Events")->setStatusTip("Report categorized on events");
  add(grouped, kCmdRegroupUsers, "Users")->setStatusTip("Report categorised on users");
  add(grouped, kCmdRegroupComputers, "Computers")->setStatusTip("Report categorised on computers");
  add(grouped, kCmdRegroupDate, "Date");
  add(view, kCmdReportViewSettings, "Report View Settings");
  add(view, 126, "Customize...");
  QMenu* looks = view->addMenu("Application Look");
  const char* lookNames[] = {"Windows &2000", "Office &XP", "&Windows XP", "Office 200&3", "Visual Studio.NET 200&5",
                             "&Blue Style", "B&lack Style", "&Silver Style", "&Aqua Style"};
  // The id doubles as an index into lookNames: 210 takes the first entry and 218 the ninth, so
  // names and range must change together.
  for (int id = 210; id <= 218; ++id) {
    QAction* action = looks->addAction(lookNames[id - 210]);
    action->setObjectName(QString("id%1").arg(id));
    action->setCheckable(true);
    action->setChecked(id == look_);
    lookActions_[id] = action;
    connect(action, &QAction::triggered, this, [this, id] { OnApplicationLook(id); });
  }
  scheduleMenu_ = view->addMenu("Schedule");
  scheduleMenu_->setObjectName("IDR_SCHEDULE_MENU");
  // Filled anew each time it opens, since the schedules depend on the report on show.
  connect(scheduleMenu_, &QMenu::aboutToShow, this, [this] { FillScheduleMenu(scheduleMenu_); });
  QMenu* tools = menuBar()->addMenu("&Tools");
  add(tools, kCmdConfigureDatabase, "Configure Database");
  add(tools, kCmdDeleteRecords, "Delete Records");
  add(tools, kCmdArchiveData, "Archive Data");
  add(tools, kCmdImportData, "Import Data");
  add(tools, kCmdReportMonitor, "Report Monitor");
  add(tools, kCmdSettingsConsole, "Settings Console");
  QMenu* help = menuBar()->addMenu("&Help");
  add(help, kCmdHelp, "Help");
  add(help, kCmdSoftwareHomepage, "Software Homepage");
  add(help, kCmdAbout, "&About VarnelAuditor for File Server");
  // The regrouping commands get their state just before the submenu opens. A commandState_
  // callback decides if one is set, otherwise the logic does.
  connect(grouped, &QMenu::aboutToShow, this, [this] {
    for (int id : {kCmdRegroupEvents, kCmdRegroupUsers, kCmdRegroupComputers, kCmdRegroupDate}) {
      actions_[id]->setEnabled(commandState_ ? commandState_(id) : logic_->CategorisedReportEnabled());
    }
  });
}

// The buttons are the menu's own actions, so text, icon and enabled state stay the same in both
// places. CreateMenus must have run, or the lookups would yield null actions.
void CMainFrame::CreateToolBar() {
  QToolBar* bar = addToolBar("Standard");
  toolBar_ = bar;
  bar->setObjectName("IDR_MAINFRAME");
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(16, 16));
  bar->addAction(actions_[kCmdSettingsConsole]);
  bar->addSeparator();
  bar->addAction(actions_[kCmdRefresh]);
  bar->addSeparator();
  bar->addAction(actions_[kCmdDeleteRecords]);
  bar->addSeparator();
  bar->addAction(actions_[kCmdHelp]);
}

// Sets up nested splitters: the catalogue at index 0 beside the report splitter, which holds the
// filter bar at 0 and the result tabs at 1. SetPaneWidgets replaces panes by these indexes, so the
// order of creation must stay.
void CMainFrame::CreatePanes() {
  mainSplitter_ = new QSplitter(Qt::Horizontal, this);
  mainSplitter_->setObjectName("id59648");
  auto* catalogue = new QWidget(mainSplitter_);
  catalogue->setObjectName("CTovikReportLeftTreeView");
  catalogue->setMinimumWidth(200);
  reportSplitter_ = new QSplitter(Qt::Vertical, mainSplitter_);
  reportSplitter_->setObjectName("id59649");
  reportSplitter_->setHandleWidth(4);
  // Until the filter bar pane exists, plain boxes hold the filter texts.
  filterBar_ = new QWidget(reportSplitter_);
  filterBar_->setObjectName("CTovikReportTopFilterView");
  auto* form = new QFormLayout(filterBar_);
  for (const BoxInfo& box : kBoxes) {
    auto* edit = new QLineEdit(filterBar_);
    edit->setObjectName(box.objectName);
    edit->setReadOnly(true);
    form->addRow(box.label, edit);
    filterBoxes_[box.id] = edit;
  }
  auto* tabs = new QWidget(reportSplitter_);
  tabs->setObjectName("CTovikReportHandlerTabView");
  tabs->setMinimumWidth(625);
  mainSplitter_->setSizes({250, 300});
  reportSplitter_->setSizes({190, 260});
  setCentralWidget(mainSplitter_);
}

void CMainFrame::SetPaneWidgets(QWidget* catalogue, QWidget* filterBar, QWidget* resultTabs) {
  if (catalogue != nullptr) delete mainSplitter_->replaceWidget(0, catalogue);
  // The right-hand panes scroll when the frame is narrower than their controls.
  if (filterBar != nullptr) {
    delete reportSplitter_->replaceWidget(0, MakePaneScroller(filterBar));
    filterBar_ = filterBar;
    // The line edits were children of the pane just deleted, so their pointers must go as well;
    // the texts remain in boxTexts_.
    filterBoxes_.clear();
  }
  if (resultTabs != nullptr) delete reportSplitter_->replaceWidget(1, MakePaneScroller(resultTabs));
  if (scheduled_) return;
  // Opens wide enough for every pane's controls, as far as the screen allows.
  const int right = std::max(filterBar_ != nullptr ? filterBar_->minimumSizeHint().width() : 0,
                             resultTabs != nullptr ? resultTabs->minimumSizeHint().width() : 0);
  const int left = 250;  // the catalogue's ideal width
  // With a right-hand minimum of 625 and a handle of 5, the frame wants 250 + 5 + 625 + 4 = 884
  // pixels.
  QSize wanted(std::max(width(), left + mainSplitter_->handleWidth() + right + 4), height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    wanted = wanted.boundedTo(screen->availableGeometry().size());
  }
  // expandedTo means the frame can grow here but not shrink. At a wanted width of 884 the panes
  // then share it as 250 and 634.
  resize(size().expandedTo(wanted));
  mainSplitter_->setSizes({left, std::max(300, wanted.width() - left)});
}

void CMainFrame::SetDialogHook(FrameDialog dialog, DialogHook hook) { dialogHooks_[dialog] = std::move(hook); }

void CMainFrame::RegisterFrameMessages() {
  using R = RpmReceiver;
  dispatcher_.Register(R::Frame, RPM_RELAY_SHOW_RESULT_TAB, [this](const RpmParams& p) {
    dispatcher_.Send(R::ResultTabPane, RPM_SHOW_RESULT_TAB, p.wParam);
    return intptr_t{1};
  });
  dispatcher_.Register(R::Frame, RPM_OPEN_FILTER,
                       [this](const RpmParams& p) { return logic_->OnOpenFilterDialog(static_cast<int>(p.wParam)); });
  dispatcher_.Register(R::Frame, RPM_LINK_COMMAND,
                       [this](const RpmParams& p) { return logic_->OnLinkCommand(static_cast<int>(p.wParam)); });
  // Confirmations with a data record go straight to the logic. For deleting records and
  // configuring the database the pointer is the dialog itself, so these take the path that casts
  // by control id; so does a message without a pointer.
  dispatcher_.Register(R::Frame, RPM_DIALOG_CONFIRM, [this](const RpmParams& p) {
    if (p.dialog != nullptr && p.wParam != kConfirmDeleteRecords && p.wParam != kConfirmConfigureDatabase) {
      return logic_->OnDialogConfirm(static_cast<int>(p.wParam),
                                     static_cast<const ReportDialogConfirmation*>(p.dialog));
    }
    return OnDialogConfirmMessage(static_cast<int>(p.wParam), reinterpret_cast<intptr_t>(p.dialog));
  });
  dispatcher_.Register(R::Frame, RPM_CUSTOM_REPORT_COMMAND, [this](const RpmParams& p) {
    return logic_->OnCustomReportCommand(static_cast<int>(p.wParam), p.text);
  });
  // text is the message and text2 the title. Without an alert window both go to the status bar for
  // ten seconds.
  dispatcher_.Register(R::Frame, RPM_ALERT_POPUP, [this](const RpmParams& p) {
    if (alertHook_) {
      alertHook_(Q(p.text), Q(p.text2));
    } else {
      statusBar()->showMessage(Q(p.text2) + ": " + Q(p.text), 10000);
    }
    return intptr_t{0};
  });
  // Harmless when no progress window is open, and still answers 1.
  dispatcher_.Register(R::Frame, RPM_CLOSE_PROGRESS, [this](const RpmParams&) {
    if (progress_) progress_->Close();
    progress_.reset();
    return intptr_t{1};
  });
}

// Accepts messages that dialogs post or send as user events and feeds them to the same handlers as
// the dispatcher. The offset from QEvent::User is added to 1024, so User + 14 is message 1038;
// offsets 10 to 41 cover 1034 to 1065. The handler's answer is stored in the event for the sender.
bool CMainFrame::event(QEvent* event) {
  const int n = static_cast<int>(event->type()) - QEvent::User;
  if (n >= 10 && n <= 41) {
    auto* message = static_cast<CUserMessageEvent*>(event);
    const int id = 1024 + n;
    if (!IsReportPaneMessage(id)) return QMainWindow::event(event);
    // Handled here directly because lParam carries a pointer whose type depends on the control id,
    // which OnDialogConfirmMessage sorts out.
    if (id == RPM_DIALOG_CONFIRM) {
      message->setResult(OnDialogConfirmMessage(static_cast<int>(message->wParam()), message->lParam()));
      return true;
    }
    RpmParams params;
    params.wParam = message->wParam();
    params.lParam = message->lParam();
    message->setResult(dispatcher_.Send(RpmReceiver::Frame, static_cast<ReportPaneMessage>(id), params));
    return true;
  }
  return QMainWindow::event(event);
}

// The control id alone tells what lParam points to: the delete dialog, the database dialog or a
// confirmation record. A sender must therefore pair the two correctly, as the casts check nothing.
intptr_t CMainFrame::OnDialogConfirmMessage(int controlId, intptr_t lParam) {
  switch (controlId) {
    case kConfirmDeleteRecords: return StartRecordDeletion(reinterpret_cast<QWidget*>(lParam));
    case kConfirmConfigureDatabase: {
      auto* dialog = reinterpret_cast<CTovikDatabaseSetting*>(lParam);
      if (dialog == nullptr) return 0;
      const int result = HandleConfigureDatabaseOk(dialog, logic_->Database());
      // The filter bar is told to reconnect only after the new settings were accepted, that is, on
      // a result of 1.
      if (result == 1) dispatcher_.Send(RpmReceiver::FilterBar, RPM_REFRESH_CONNECTION);
      return result;
    }
    case kConfirmViewerNext:
    case kConfirmViewerPrevious:
      // The event viewer's moves belong to the result views.
      return 1;
    default:
      return logic_->OnDialogConfirm(controlId, reinterpret_cast<const ReportDialogConfirmation*>(lParam));
  }
}

// The caller owns the window either way. Its parent is the widget it should sit over, for instance
// the delete dialog.
std::unique_ptr<FrameProgressWindow> CMainFrame::MakeProgress(QWidget* parent) {
  if (progressFactory_) return progressFactory_(parent);
  return std::make_unique<SimpleProgressWindow>(parent);
}

// Starts the deletion and returns at once: 1 when it has begun, 0 for a wrong dialog, missing
// settings or a deletion already under way. The outcome arrives later in the finished handler,
// which closes the progress window, shows an error if there is one and informs the dialog.
intptr_t CMainFrame::StartRecordDeletion(QWidget* deleteDialog) {
  auto* dialog = qobject_cast<CTovikDlgDeleteRecords*>(deleteDialog);
  if (dialog == nullptr || deletion_) return 0;
  std::vector<std::string> settings;
  if (!logic_->ReadDeletionSettings(settings)) return 0;
  deletion_ = std::make_unique<RecordDeletionJob>(settings, dialog->Choice());
  progress_ = MakeProgress(dialog);
  progress_->SetText(kDeletionInProgress);
  // The plain pointer stays valid for Stop and the worker because deletion_ keeps the job until
  // the finished handler takes it over.
  RecordDeletionJob* job = deletion_.get();
  progress_->Show([job] { job->RequestStop(); });
  if (!deletionWorker_) deletionWorker_ = std::make_unique<FrameWorker>();
  // The dialog may be gone by the time the worker ends; the guarded pointer then turns null and
  // the dialog is not called.
  QPointer<CTovikDlgDeleteRecords> guarded(dialog);
  // The worker is reused, so the handler of the previous run has to go first. Otherwise both would
  // run, and the second would find deletion_ already emptied.
  disconnect(deletionWorker_.get(), nullptr, this, nullptr);
  connect(deletionWorker_.get(), &FrameWorker::finished, this, [this, guarded] {
    // Taking the job out first marks the deletion as over, so the frame can be closed or a new
    // deletion started; the job itself lives until the handler returns.
    std::unique_ptr<RecordDeletionJob> done = std::move(deletion_);
    dispatcher_.Send(RpmReceiver::Frame, RPM_CLOSE_PROGRESS, done->Stopped() ? 1 : 0);
    if (!done->ErrorToShow().empty()) {
      ShowMessageBox(guarded.data(), Q(done->ErrorToShow()), kDeleteRecordsFailedCaption, MsgButtons::kOk,
                     MsgIcon::kError);
    }
    if (guarded) guarded->DeletionEnded(done->CloseDialog());
    emit deletionEnded();
  }, Qt::QueuedConnection);
  deletionWorker_->Start([job] { job->Run(); });
  return 1;
}

// Prepares, connects and finishes, in that order. A scheduled run connects on the calling thread
// without a window; otherwise a worker connects while a local loop keeps the progress window
// painting.
void CMainFrame::ConfigureAtStartup() {
  logic_->PrepareStartup();
  if (scheduled_) {
    std::string error;
    const auto outcome = logic_->ConnectReportDatabase(error);
    logic_->FinishStartup(outcome, error);
    return;
  }
  configuring_ = true;
  auto progress = MakeProgress(this);
  progress->SetText(kMsgConfiguring);
  progress->Show(nullptr);
  FrameWorker worker;
  ReportFrameLogic::ConnectOutcome outcome = ReportFrameLogic::ConnectOutcome::NoSettings;
  std::string error;
  QEventLoop loop;
  bool finished = false;
  // Queued delivery puts the slot into this thread's event queue, so a worker that ends before
  // exec begins still ends the loop.
  connect(
      &worker, &FrameWorker::finished, &loop,
      [&] {
        finished = true;
        loop.quit();
      },
      Qt::QueuedConnection);
  ReportFrameLogic* logic = logic_.get();
  // Events keep flowing while the worker connects; no command reaches the
  // frame's connection meanwhile.
  setEnabled(false);
  worker.Start([logic, &outcome, &error] { outcome = logic->ConnectReportDatabase(error); });
  loop.exec();
  // The loop also ends when the application quits: then nothing more.
  const bool quitting = !finished;
  // outcome and error are locals that the worker writes by reference, so it must have ended before
  // they are read or go out of scope, also when the application quits.
  worker.Wait();
  setEnabled(true);
  progress->Close();
  configuring_ = false;
  if (quitting) return;
  logic_->FinishStartup(outcome, error);
}

std::string CMainFrame::FilterBoxText(int box) const {
  if (getBox_) return getBox_(box);
  auto edit = filterBoxes_.find(box);
  if (edit != filterBoxes_.end()) return edit->second->text().toStdString();
  auto text = boxTexts_.find(box);
  return text == boxTexts_.end() ? std::string() : text->second;
}

void CMainFrame::SetFilterBoxText(int box, const std::string& text) {
  if (setBox_) {
    setBox_(box, text);
    return;
  }
  boxTexts_[box] = text;
  auto edit = filterBoxes_.find(box);
  if (edit != filterBoxes_.end()) edit->second->setText(Q(text));
}

// Sets the height of the filter pane and gives the rest to the result tabs. Below 190 pixels the
// pane is fixed at that height, but not lower than its tallest toolbar; from 190 up the value is
// only a minimum.
void CMainFrame::SetFilterBarHeight(int pixels) {
  if (filterBar_ != nullptr) {
    // The strip of a monitoring page holds the toolbars alone: its scroll
    // area may be that low too, or the filter boxes laid out below the
    // toolbars would show through.
    auto* area = qobject_cast<QScrollArea*>(filterBar_->parentWidget() != nullptr
                                                ? filterBar_->parentWidget()->parentWidget()
                                                : nullptr);
    int strip = 0;
    for (const QToolBar* bar : filterBar_->findChildren<QToolBar*>()) strip = std::max(strip, bar->sizeHint().height());
    const bool low = pixels < 190;
    // A request for 30 pixels with a toolbar of 36 becomes 36.
    if (low) pixels = std::max(pixels, strip);
    filterBar_->setMinimumHeight(pixels);
    filterBar_->setMaximumHeight(low ? pixels : QWIDGETSIZE_MAX);
    if (area != nullptr) {
      area->setMinimumHeight(low ? pixels : 0);
      area->setMaximumHeight(low ? pixels : QWIDGETSIZE_MAX);
    }
  }
  if (reportSplitter_ != nullptr) {
    QList<int> sizes = reportSplitter_->sizes();
    if (sizes.size() == 2) {
      const int total = sizes[0] + sizes[1];
      // The sum stays the same: with 190 and 260 before and 36 wanted, the panes get 36 and 414. A
      // request above the total leaves the tabs 0.
      reportSplitter_->setSizes({pixels, std::max(0, total - pixels)});
    }
  }
}

// Without a callback the answer is false and out is left as it was.
bool CMainFrame::ActiveGridGroupColumns(std::vector<std::string>& out) {
  return groupColumns_ ? groupColumns_(out) : false;
}

// A hook replaces the built-in label entirely, including the disabling. The label is made once and
// then reused, and only the central widget is disabled with it, so the menus stay usable.
void CMainFrame::ShowLoadingWindow(bool show) {
  if (scheduled_) return;
  if (loadingHook_) {
    loadingHook_(show);
    return;
  }
  if (show) {
    if (loading_ == nullptr) {
      loading_ = new QLabel(Q(kMsgLoadingReport), this, Qt::Tool | Qt::FramelessWindowHint);
      loading_->setObjectName("IDD_REFRESH_REPORT");
      loading_->setMargin(12);
    }
    loading_->show();
    centralWidget()->setEnabled(false);
  } else {
    if (loading_ != nullptr) loading_->hide();
    centralWidget()->setEnabled(true);
  }
}

void CMainFrame::OnHelp(QWidget* over) {
  const std::string page = FindHelpPage(GetProgramFolder(), "ReportConsole.html", "");
  if (page.empty()) {
    ShowMessageBox(over, Q(kMsgRequiredFileNotFound), Q(kReportConsoleTitle), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  ShowHelpPage(over, Q(page), Q(kReportConsoleTitle));
}

void CMainFrame::ShowMessage(const std::string& text, const std::string& caption, FrameIcon icon) {
  ShowMessageBox(this, Q(text), Q(caption), MsgButtons::kOk, ToMsgIcon(icon));
}

bool CMainFrame::AskYesNo(const std::string& text, const std::string& caption) {
  return ShowMessageBox(this, Q(text), Q(caption), MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
}

// A hook set for the dialog wins and its answer is final; an empty hook falls through to the
// built-in dialog. True means the user accepted. Kinds without a built-in dialog return false, as
// if cancelled.
bool CMainFrame::RunDialog(const FrameDialogRequest& request) {
  auto hook = dialogHooks_.find(request.dialog);
  if (hook != dialogHooks_.end() && hook->second) return hook->second(request, this);
  switch (request.dialog) {
    case FrameDialog::ConfigureDatabase: {
      // The frame is the parent: its OK reaches the frame as 1038 (1077).
      CTovikDatabaseSetting dialog(this);
      if (!request.settings.empty()) dialog.LoadSettings(request.settings);
      return dialog.exec() == QDialog::Accepted;
    }
    case FrameDialog::DeleteRecords: {
      CTovikDlgDeleteRecords dialog(this);
      // The name lists have to be set before exec, which blocks until the dialog is closed.
      dialog.m_fileServerNames = request.fileServers;
      dialog.m_userNames = request.users;
      return dialog.exec() == QDialog::Accepted;
    }
    case FrameDialog::ArchiveData: {
      CArchiveDataDlg dialog(this);
      return dialog.exec() == QDialog::Accepted;
    }
    case FrameDialog::ImportData: {
      CImportDbDlg dialog(this);
      return dialog.exec() == QDialog::Accepted;
    }
    default: return false;
  }
}

bool CMainFrame::RunRenameDialog(const std::string& currentName, const std::vector<std::string>& names,
                                 std::string& newName, std::string& newDescription) {
  return renameHook_ ? renameHook_(currentName, names, newName, newDescription, this) : false;
}

// The logic may call this at any time, even before the menus exist, hence the lookup with find,
// which adds no null entry.
void CMainFrame::SetDeleteReportEnabled(bool enabled) {
  if (auto it = actions_.find(kCmdDeleteReport); it != actions_.end()) it->second->setEnabled(enabled);
}

// The single entry point for menu and toolbar commands. Most go on to the logic; printing goes to
// whichever view is active, and an id without a case ends up in the log.
void CMainFrame::OnCommand(int command) {
  switch (command) {
    case kCmdConfigureDatabase: logic_->OnLinkCommand(kCmdConfigureDatabase); break;
    case kCmdRefresh: logic_->OnRefreshReport(); break;
    case kCmdByEvents:
    case kCmdByUsers:
    case kCmdByComputers:
    case kCmdByDate:
      logic_->OnGroupedReportCommand(command, actions_[command]->text().remove('&').toStdString());
      break;
    case kCmdRegroupEvents:
    case kCmdRegroupUsers:
    case kCmdRegroupComputers:
    case kCmdRegroupDate: logic_->OnRegroupCommand(command); break;
    case kCmdCreateCustomReport: logic_->OnCreateCustomReport(); break;
    case kCmdDeleteReport: logic_->OnDeleteReport(); break;
    case kCmdReportViewSettings: logic_->OnReportViewSettings(); break;
    case kCmdDeleteRecords: {
      // The connection check and the name lists run on a worker.
      ReportFrameLogic::DeleteRecordsPrep prep;
      // RunOnWorker returns only after the work is done, so the reference to the local prep is
      // valid throughout. The dialog part follows on this thread, since widgets may not be used on
      // a worker.
      RunOnWorker([this, &prep] { prep = logic_->PrepareDeleteRecords(); });
      logic_->FinishDeleteRecords(prep);
      break;
    }
    case 126: ShowToolbarMenu(); break;
    case kCmdArchiveData: logic_->OnArchiveData(); break;
    case kCmdImportData: logic_->OnImportData(); break;
    case kCmdReportMonitor: logic_->OnReportMonitor(); break;
    case kCmdPrintPreview: dispatcher_.Send(RpmReceiver::ActiveView, RPM_PRINT_PREVIEW); break;
    case kCmdPrint: dispatcher_.Send(RpmReceiver::ActiveView, RPM_PRINT); break;
    case kCmdSettingsConsole: {
      const QString path = Q(GetProgramFolder()) + "/SettingsConsole";
      if (!QFileInfo(path).isExecutable()) {
        ShowMessage(kMsgRequiredFileNotFound, kReportConsoleTitle, FrameIcon::Information);
      } else {
        // Started detached, so the settings console goes on running when this console is closed.
        QProcess::startDetached(path, {});
      }
      break;
    }
    case kCmdHelp:
      OnHelp(this);
      break;
    case kCmdAbout: {
      CAboutDlg about(this);
      about.exec();
      break;
    }
    case kCmdSoftwareHomepage:
      // The result is not checked: without a browser nothing opens.
      QDesktopServices::openUrl(QUrl(QString::fromStdString(platform::registry::MakerWebUrl(kMakerProductPage))));
      break;
    case 57665: close(); break;
    default: LogUnhandledCommand(command); break;
  }
}

void LogUnhandledCommand(int command) {
  // A command without a handler is a fault of the console, not of the user.
  WriteReportLog(std::string(kUnhandledCommandText) + std::to_string(command));
}

// A running deletion keeps the frame open without asking the logic; otherwise the logic may
// refuse. The Exit command comes through here too, as it calls close.
void CMainFrame::closeEvent(QCloseEvent* event) {
  if (deletion_ || !logic_->OnClose(false)) {
    event->ignore();
    return;
  }
  event->accept();
}

// Runs the work on a thread and returns when it has ended, with this thread's events still handled
// in between. The work must not touch widgets.
void CMainFrame::RunOnWorker(const std::function<void()>& work) {
  FrameWorker worker;
  QEventLoop loop;
  connect(&worker, &FrameWorker::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // The window paints and moves, but no command reaches the frame's
  // connection while the worker uses it.
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  worker.Start(work);
  loop.exec();
  // The loop can also end because the application quits, so this wait makes sure the work no
  // longer uses the caller's locals.
  worker.Wait();
  QApplication::restoreOverrideCursor();
  setEnabled(true);
}

// Rebuilds the menu from nothing; clear also deletes the old actions, which belong to the menu.
// Create and delete are offered in any case, the schedules only when a report title is known.
void CMainFrame::FillScheduleMenu(QMenu* menu) {
  menu->clear();
  QAction* create = menu->addAction(reportpanes::MenuPicture(32874), "Create Schedule");
  create->setObjectName("id32874");
  connect(create, &QAction::triggered, this, [this] { logic_->OpenScheduleDialog(""); });
  QAction* remove = menu->addAction(reportpanes::MenuPicture(32889), "Delete Schedule");
  remove->setObjectName("id32889");
  connect(remove, &QAction::triggered, this, [this] { logic_->DeleteReportSchedules(false); });
  if (logic_->ScheduleReportTitle().empty()) return;
  const std::vector<std::string> names = logic_->ScheduleMenuItems();
  if (names.empty()) return;
  menu->addSeparator();
  // Schedules are numbered from 501 in list order, so the third becomes "id503".
  int command = 501;
  for (const std::string& name : names) {
    QAction* item = menu->addAction(Q(name));
    item->setObjectName(QString("id%1").arg(command));
    const QString text = Q(name);
    connect(item, &QAction::triggered, this, [this, command, text] { OnScheduleCommand(command, text); });
    ++command;
  }
}

// The menu numbers from 501, so the first 50 schedules open and the 51st, with 551, does nothing.
void CMainFrame::OnScheduleCommand(int command, const QString& name) {
  // Items past 550 have no command the frame handles.
  if (command < 500 || command > 550) return;
  logic_->m_scheduleName = name.toStdString();
  logic_->OpenScheduleDialog(logic_->m_scheduleName);
}

// Offers a check mark for each button, taken from what the toolbar holds at this moment. The
// choice lasts as long as the frame and isn't stored.
void CMainFrame::ShowToolbarMenu() {
  // Which of the standard toolbar's buttons show; the menu commands stay.
  QMenu menu(this);
  menu.setObjectName("id126");
  for (int id : {kCmdSettingsConsole, kCmdRefresh, kCmdDeleteRecords, kCmdHelp}) {
    QAction* action = actions_[id];
    QAction* item = menu.addAction(action->text());
    item->setCheckable(true);
    item->setChecked(toolBar_->actions().contains(action));
    connect(item, &QAction::toggled, this, [this, action](bool on) {
      if (on) {
        // addAction appends, so a button that is switched on again moves to the right end of the
        // toolbar.
        toolBar_->addAction(action);
      } else {
        toolBar_->removeAction(action);
      }
    });
  }
  // exec blocks until the menu closes, so the menu can live on the stack while its items are
  // connected.
  menu.exec(QCursor::pos());
}
