#pragma once
// The main frame's agent commands: the actions of the Agent Configuration
// view (16) and of the file-server pane (view 1), the "Refresh Agent"
// refresh of all file servers behind its "Refreshing..." dialog, the agent
// grid's refill, and the agent update request and its end (WM_USER+110,
// WM_USER+111). The agent wizards belong to the agent configuration; the
// frame runs them through the hooks below.
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

#include "settingsconsole/shell/AgentActions.h"

class CMainFrame;
class CTovikExpPlainGrid;

class CAgentCommands : public QObject, public console::IAgentActionsFrame {
  Q_OBJECT

 public:
  explicit CAgentCommands(CMainFrame& frame);
  ~CAgentCommands() override;

  // Registers the operations of views 1 and 16 with the frame's hub.
  void RegisterOperations(console::CViewCommandHub& hub);

  // CProSheetAgentInstall with its title, operation, server kind and hosts,
  // run modally. Unset: nothing runs.
  std::function<void(const console::AgentWizardRequest& request)> agentWizard;
  // The "Update Agent" wizard (CPropSheetAgentUpdate), run modally; its
  // pages send WM_USER+111 to the frame. Unset: nothing runs.
  std::function<void()> updateWizard;
  // The same wizard told the request's origin (lParam) and, for origins 1
  // and 2, the row of the grid it came from; used instead when set.
  std::function<void(long origin, const StringArray& selectedRow)> updateWizardFor;
  // The state probe; unset: the deployment engine.
  console::AgentProber prober;
  // The progress window of the refresh (CRefreshDlg), made modeless over
  // `owner`; its Stop calls `stop`. Unset: a plain window.
  std::function<QDialog*(QWidget* owner, std::function<void()> stop)> refreshDialogFactory;

  void RefreshFileServerStatus(int viewId);
  void RefreshAllFileServers();
  void RefreshAgentGrid();
  // WM_USER+110 and WM_USER+111; both answer 1.
  std::intptr_t OnUpdateAgent(std::intptr_t wParam, std::intptr_t lParam);
  std::intptr_t OnAgentUpdateDone(std::intptr_t wParam, std::intptr_t lParam);

  // The "Refreshing..." dialog while the refresh of all file servers runs.
  QDialog* RefreshDialog() const { return refreshDialog_; }

  // IAgentActionsFrame
  void ShowMessage(const std::string& text, const std::string& caption, console::MessageIcon icon) override;
  void RunAgentWizard(const console::AgentWizardRequest& request) override;

 signals:
  // The refresh of all file servers started (the dialog is shown).
  void refreshStarted();

 private:
  console::CAgentActions Actions();
  // The grid a command acts on and its row: view 16's selected row, else
  // the first row of the file-server pane's grid.
  CTovikExpPlainGrid* GridFor(int viewId) const;
  bool RowToActOn(int viewId, StringArray& row) const;
  void ShowFileServerProperties(int viewId);
  void ShowAgentPortSettings();
  // Command 32846 of the filer's agent menu: dialog 600 for the selected row.
  void ShowAgentProperties();

  CMainFrame& frame_;
  QPointer<QDialog> refreshDialog_;
};
