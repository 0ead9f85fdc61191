#pragma once
// The settings console's main window and hub: the navigation tree beside the
// settings handler view, the settings store and activity log, the view
// history, the views' grids and update notices, and the messages of the
// console's views (WM_USER+11, +14, +15, +17, +105, ...).
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

class QSplitter;
class CDbErrorWatcher;
class CTovikGridBase;
class CTovikLeftTreeView;
class CTovikSettingHandlerView;
class CAgentCommands;

class CMainFrame;
// Later parts that plug views, dialogs and operations into every main frame:
// each runs in the frame's constructor, before the views are built.
using FrameExtension = std::function<void(CMainFrame& frame)>;
std::vector<FrameExtension>& FrameExtensions();

class CMainFrame : public QMainWindow, public IConsoleFrame {
  Q_OBJECT

 public:
  // Opens both databases (giving a missing or empty one its tables), builds
  // the bars, the tree and every registered view, and registers itself as
  // the console's frame.
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Start-up's last step: Agent Configuration shown, the notice restored,
  // the service state passed on.
  void CompleteStartup();
  // Starts the database-error watch (not started by tests that do not ask).
  void StartDbErrorWatch();

  // WM_USER+11.
  void OnSelectView(int viewId);
  void RefreshView(int viewId);
  void OnBack();
  void OnForward();
  // WM_USER+105.
  std::intptr_t OnAuditDbConnect(std::intptr_t request);
  void FlagAgentStatus();

  // Commands 210-218: the look of every window, kept in the theme file and
  // the profile's "ApplicationLook"; a look id outside them gives the 2007
  // look with no item checked.
  void OnApplicationLook(int lookId);
  int ApplicationLook() const { return look_; }
  // Command 57664: the About box (dialog 100), modal.
  void OnAppAbout();
  // WM_USER+106, Help (-1: the index) and F1 in a dialog (the current view):
  // the page in the browser; the messages go over `over`.
  void OnHelpMessage(int viewId, QWidget* over);
  // Command 32837: WM_USER+13 with 32837 to the active view.
  void OnSaveList();
  // The view the user last worked in: the navigation tree or a settings view.
  QWidget* ActiveView() const { return activeView_; }
  // Back, Next, Refresh and Save List enabled as the history, the tree and
  // the active view allow.
  void UpdateCommandStates();
  // The frame's menu and toolbar command of that id, null for none.
  QAction* CommandAction(int commandId) const;

  console::CConsoleState& State() { return state_; }
  console::CViewCommandHub& Hub() { return *hub_; }
  // WM_USER+20: confirmed add/modify dialogs.
  console::CSaveHub& SaveHub() { return *saveHub_; }
  class CMainFrameSaveFrame& SaveFrame() { return *saveFrame_; }
  CTovikLeftTreeView* TreeView() const { return tree_; }
  CTovikSettingHandlerView* HandlerView() const { return handler_; }
  bool AuditDbConnected() const { return auditDbConnected_; }

  // IConsoleFrame
  QObject* Window() override { return this; }
  CSettingDBManagement& Store() override { return store_; }
  void ShowAgentUpdateNotice(bool show, bool serviceFailure) override;
  void SetOverviewAgentGrid(CTovikExpPlainGrid* grid) override { overviewAgentGrid_ = grid; }
  void SetOverviewRuleGrid(CTovikNonExpIconicBtnGrid* grid) override { overviewRuleGrid_ = grid; }
  int GetHostType(const QString& host) override;
  void GetAgentHostInfo(const QString& filer, QString& agentSystem, QString& user, QString& password) override;
  void RunAddFileServerWizard(int kind) override;
  void RunAddRuleWizard(const QString& preselected) override;
  bool RemoveFileServer(const QString& name) override;
  // The agent's removal before a file server goes (or the question when it
  // cannot be reached); false stops the removal.
  bool PrepareFileServerRemoval(const QString& name);
  console::DialogRegistry& Dialogs() override { return dialogs_; }
  void PassViewListName(const QString& name) override { state_.PassViewListName(name.toStdString()); }

  // Texts of the selected row of the grid a view's commands act on.
  bool SelectedRowTexts(int viewId, StringArray& texts);

  // The add-file-server and add-rule wizards come with later parts.
  std::function<void(int kind)> addFileServerWizard;
  std::function<void(const QString& preselected)> addRuleWizard;
  // The "Uninstall Agent" wizard (operation 116) on one file-server grid row.
  std::function<void(const std::vector<std::string>& row)> uninstallAgentWizard;

  // The agent commands of views 1 and 16 and the agent update.
  CAgentCommands& AgentCommands() { return *agentCommands_; }

  CTovikExpPlainGrid* OverviewAgentGrid() const { return overviewAgentGrid_; }
  CTovikNonExpIconicBtnGrid* OverviewRuleGrid() const { return overviewRuleGrid_; }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class CAgentCommands;
  class HubFrame;
  void BuildBars();
  void ApplyLookOnly(int lookId);
  void OnFocusChanged(QWidget* now);
  void ClearViewGrids();
  CTovikGridBase* GridOfView(int viewId) const;

  CSettingDBManagement store_;
  console::CActivityDBManagement activityLog_;
  console::CConsoleState state_;
  console::DialogRegistry dialogs_;
  std::unique_ptr<HubFrame> hubFrame_;
  std::unique_ptr<console::CViewCommandHub> hub_;
  std::unique_ptr<class CMainFrameChangeFrame> changeFrame_;  // removals and modifications
  std::unique_ptr<class CMainFrameSaveFrame> saveFrame_;
  std::unique_ptr<console::CSaveHub> saveHub_;
  std::unique_ptr<class CMainFrameSaveViews> saveViews_;  // the rule and advanced-settings saves
  QSplitter* splitter_ = nullptr;
  CTovikLeftTreeView* tree_ = nullptr;
  CTovikSettingHandlerView* handler_ = nullptr;
  std::vector<QPointer<QWidget>> banners_;
  QPointer<CTovikExpPlainGrid> overviewAgentGrid_;
  QPointer<CTovikNonExpIconicBtnGrid> overviewRuleGrid_;
  bool auditDbConnected_ = false;
  std::unique_ptr<CDbErrorWatcher> dbErrorWatch_;
  std::unique_ptr<class CTovikSettingsIntermediate> auditDb_;
  CAgentCommands* agentCommands_ = nullptr;  // a child object
  std::map<int, QAction*> commands_;  // the menu and toolbar commands by id
  int look_ = 0;
  QPointer<QWidget> activeView_;
};
