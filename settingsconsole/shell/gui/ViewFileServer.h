#pragma once
// View 21 "File Server": one file server at a time, chosen in the selection
// pane, with its agent, database and rule panes in a tasks pane.
#include "settingsconsole/shell/gui/SetViewIDView.h"

class CBGGPExButton;
class CDlgDatabaseManagement;
class CDlgFileServerManagement;
class CDlgFileServerSelection;
class CDlgRuleManagement;

class CViewFileServer : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  explicit CViewFileServer(QWidget* parent = nullptr);

  QString GetSelectedServer() const;
  // WM_USER+116: the management panes and the rule pane read again.
  void OnRefreshPanes();
  // WM_USER+117: the selection pane first, then the other panes.
  void OnRefreshAll();

  QWidget* UpdateBanner() const override;
  CDlgFileServerSelection* SelectionPane() const { return selection_; }
  CDlgFileServerManagement* AgentPane() const { return agentPane_; }
  CDlgDatabaseManagement* DatabasePane() const { return databasePane_; }
  CDlgRuleManagement* RulePane() const { return rulePane_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CBGGPExButton* header_;
  CUpdateBanner* banner_;
  CDlgFileServerSelection* selection_;
  CTaskPaneCustomized* tasks_;
  CDlgFileServerManagement* agentPane_;
  CDlgDatabaseManagement* databasePane_;
  CDlgRuleManagement* rulePane_;
};
