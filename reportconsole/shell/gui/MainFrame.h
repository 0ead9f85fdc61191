#pragma once
// CMainFrame: the report console's main window. Menu bar, standard toolbar,
// status bar, the catalogue on the left and the filter bar above the result
// tabs on the right; the looks 210-218 as Qt styles and palettes. Its state
// and handlers are ReportFrameLogic's; the window binds them to widgets,
// turns the panes' and dialogs' user messages (QEvent::User + 10 … + 41)
// into the dispatcher's frame messages, and runs the start-up connection
// and record deletion on workers behind a progress window.
//
// The program creates it once: CMainFrame frame(scheduledRun); then, after
// show() in an interactive run, frame.ConfigureAtStartup(). A scheduled run
// never shows it.
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportPaneMessage.h"

class CDbSQLite;
class FrameWorker;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QSplitter;
class RecordDeletionJob;

inline constexpr int kDefaultApplicationLook = 214;
// The report log's line for a menu, toolbar or shortcut command nothing
// handles, followed by its number.
inline constexpr const char* kUnhandledCommandText = "Unhandled command ";
void LogUnhandledCommand(int command);
inline constexpr int kMinimumFrameWidth = 890;
inline constexpr int kMinimumFrameHeight = 600;

// The modeless progress window ("Please wait while configuring...",
// "Deletion is in progress. Please wait..."), with an optional Stop button.
// The console panes put their own in place through SetProgressFactory.
class FrameProgressWindow {
 public:
  virtual ~FrameProgressWindow() = default;
  virtual void SetText(const QString& text) = 0;
  // Shows the window centred; onStop (when set) runs when Stop is pressed.
  virtual void Show(std::function<void()> onStop) = 0;
  virtual void Close() = 0;
};

class CMainFrame : public QMainWindow, public ReportFrameWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(bool scheduledRun = false, QWidget* parent = nullptr);
  ~CMainFrame() override;

  ReportFrameLogic& Logic() { return *logic_; }
  ReportPaneDispatcher& Dispatcher() { return dispatcher_; }

  // Filters, view settings and the report database connection. Interactive:
  // the connection runs on a worker behind the progress window while events
  // keep flowing; returns when it is done. Scheduled: at once, no window.
  void ConfigureAtStartup();
  bool Configuring() const { return configuring_; }

  // The panes put themselves in place (any may be null: a placeholder
  // stays).
  void SetPaneWidgets(QWidget* catalogue, QWidget* filterBar, QWidget* resultTabs);

  // Dialogs of other parts: a hook runs the dialog modal over parent and
  // says whether it ended with OK. Unset hooks: the built-in dialogs
  // (configure database, delete records, archive, import), else nothing.
  using DialogHook = std::function<bool(const FrameDialogRequest& request, QWidget* parent)>;
  void SetDialogHook(FrameDialog dialog, DialogHook hook);
  using RenameHook = std::function<bool(const std::string& currentName, const std::vector<std::string>& names,
                                        std::string& newName, std::string& newDescription, QWidget* parent)>;
  void SetRenameHook(RenameHook hook) { renameHook_ = std::move(hook); }
  using ProgressFactory = std::function<std::unique_ptr<FrameProgressWindow>(QWidget* parent)>;
  void SetProgressFactory(ProgressFactory factory) { progressFactory_ = std::move(factory); }
  // The filter bar pane's boxes, once it is in place (until then the
  // frame's placeholder boxes hold the texts).
  void SetFilterBoxHooks(std::function<std::string(int box)> get,
                         std::function<void(int box, const std::string& text)> set) {
    getBox_ = std::move(get);
    setBox_ = std::move(set);
  }
  // Whether a pane command offered in the frame's menus is enabled now (the
  // filter bar's rules).
  void SetCommandStateHook(std::function<bool(int command)> hook) { commandState_ = std::move(hook); }
  // Active grid's grouping columns (the second result view fills it).
  void SetGroupColumnsHook(std::function<bool(std::vector<std::string>&)> hook) { groupColumns_ = std::move(hook); }

  // The desktop alert of a scheduled run's progress (1058): the panes put
  // theirs in place; without one the status bar shows the texts.
  // The loading window shown while a report loads; without one a plain label.
  void SetLoadingWindowHook(std::function<void(bool show)> hook) { loadingHook_ = std::move(hook); }
  void SetAlertHook(std::function<void(const QString& text, const QString& title)> hook) {
    alertHook_ = std::move(hook);
  }
  // The "Schedule" menu of the current report: Create Schedule, Delete
  // Schedule and one item per schedule (commands 501 on; 500-550 open).
  void FillScheduleMenu(QMenu* menu);
  QMenu* ScheduleMenu() const { return scheduleMenu_; }

  // Runs work on a worker while the window keeps taking events (disabled,
  // with the wait cursor); returns when it is done.
  void RunOnWorker(const std::function<void()>& work);
  void RunBusy(const std::function<void()>& work) override { RunOnWorker(work); }

  // Looks 210-218; stored as the user's "ApplicationLook".
  void OnApplicationLook(int look);
  static int StoredApplicationLook();
  int CurrentLook() const { return look_; }

  // The deletion running now, if any (its Stop is the progress window's).
  RecordDeletionJob* RunningDeletion() const { return deletion_.get(); }

  // ---- ReportFrameWindow ----
  std::string FilterBoxText(int box) const override;
  void SetFilterBoxText(int box, const std::string& text) override;
  void SetFilterBarHeight(int pixels) override;
  bool ActiveGridGroupColumns(std::vector<std::string>& out) override;
  void ShowLoadingWindow(bool show) override;
  void ShowMessage(const std::string& text, const std::string& caption, FrameIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  bool RunDialog(const FrameDialogRequest& request) override;
  bool RunRenameDialog(const std::string& currentName, const std::vector<std::string>& names, std::string& newName,
                       std::string& newDescription) override;
  void SetDeleteReportEnabled(bool enabled) override;

 signals:
  // The deletion ended and the delete dialog got its controls back.
  void deletionEnded();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  void CreatePanes();
  void RegisterFrameMessages();
  intptr_t OnDialogConfirmMessage(int controlId, intptr_t lParam);
  intptr_t StartRecordDeletion(QWidget* deleteDialog);
  void OnCommand(int command);
  // Help (32798) and F1 in a dialog without a topic of its own: the
  // console's page, the messages over `over`.
  void OnHelp(QWidget* over);
  void OnScheduleCommand(int command, const QString& name);
  void ShowToolbarMenu();
  std::unique_ptr<FrameProgressWindow> MakeProgress(QWidget* parent);

  ReportPaneDispatcher dispatcher_;
  std::unique_ptr<ReportFrameLogic> logic_;
  std::unique_ptr<CDbSQLite> settingsDb_;
  bool scheduled_ = false;
  bool configuring_ = false;
  int look_ = kDefaultApplicationLook;

  QSplitter* mainSplitter_ = nullptr;
  QSplitter* reportSplitter_ = nullptr;
  QWidget* filterBar_ = nullptr;
  std::map<int, QLineEdit*> filterBoxes_;  // the placeholder filter bar's boxes
  std::map<int, std::string> boxTexts_;
  std::map<int, QAction*> actions_;
  std::map<int, QAction*> lookActions_;
  QLabel* loading_ = nullptr;

  std::map<FrameDialog, DialogHook> dialogHooks_;
  RenameHook renameHook_;
  ProgressFactory progressFactory_;
  std::function<bool(std::vector<std::string>&)> groupColumns_;
  std::function<bool(int)> commandState_;
  std::function<void(const QString&, const QString&)> alertHook_;
  std::function<void(bool)> loadingHook_;
  std::function<std::string(int)> getBox_;
  std::function<void(int, const std::string&)> setBox_;
  QMenu* scheduleMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;

  std::unique_ptr<FrameWorker> deletionWorker_;
  std::unique_ptr<RecordDeletionJob> deletion_;
  std::unique_ptr<FrameProgressWindow> progress_;
};
