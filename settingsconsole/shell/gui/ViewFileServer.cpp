/*
 * Combines a file server selector with a task pane holding the agent, database and rule management
 * panes. A refresh signal from the selector or message 116 updates the panes, while message 117
 * reloads the server list first. The view handles the clicks and menu of its own update banner,
 * and leaves other events to the base view.
 */
#include "settingsconsole/shell/gui/ViewFileServer.h"

#include <QScrollArea>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/FileServerPanes.h"
#include "settingsconsole/shell/gui/RuleManagementPane.h"

CViewFileServer::CViewFileServer(QWidget* parent) : CTovikSetViewIDView(21, parent) {
  setObjectName("CViewFileServer");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  banner_ = MakeUpdateBanner(this);
  selection_ = new CDlgFileServerSelection(this);
  tasks_ = new CTaskPaneCustomized("Tasks Pane", this);
  tasks_->setObjectName("id115");
  // The three panes start as children of the task pane and are then placed in a group each, so
  // tasks_ has to exist before them.
  agentPane_ = new CDlgFileServerManagement(tasks_);
  databasePane_ = new CDlgDatabaseManagement(tasks_);
  rulePane_ = new CDlgRuleManagement(tasks_);
  tasks_->AddWindow(tasks_->AddGroup("Agent Management"), agentPane_, 215);
  tasks_->AddWindow(tasks_->AddGroup("Database Management"), databasePane_, 175);
  tasks_->AddWindow(tasks_->AddGroup("Rule Management"), rulePane_, 130);
  connect(selection_, &CDlgFileServerSelection::refreshPanes, this, [this] { OnRefreshPanes(); });
}

// The selector holds the current choice; no copy is kept here that could go out of step.
QString CViewFileServer::GetSelectedServer() const { return selection_->GetCurrentFileServer(); }

QWidget* CViewFileServer::UpdateBanner() const { return banner_; }

void CViewFileServer::OnRefreshPanes() {
  agentPane_->Refresh();
  databasePane_->Refresh();
  // The frame receives the rule grid before the combo is filled, so anything it does to the grid
  // during that call comes first. Without a frame this step is skipped and the combo is still
  // filled.
  if (IConsoleFrame* frame = ConsoleFrame()) frame->SetOverviewRuleGrid(rulePane_->Grid());
  rulePane_->FillRuleCombo();
}

void CViewFileServer::OnRefreshAll() {
  // The list is loaded before the panes refresh, so they do not work from the selector's previous
  // contents.
  selection_->LoadFileServers();
  OnRefreshPanes();
}

bool CViewFileServer::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event)) {
    switch (message->message()) {
      case 113:
        ShowAgentUpdateBannerMenu(this);
        message->setResult(1);
        return true;
      case 116:
        OnRefreshPanes();
        message->setResult(1);
        return true;
      case 117:
        OnRefreshAll();
        message->setResult(1);
        return true;
      // Answered with 1 without any work, so it does not go on to the base class.
      case 114:
        message->setResult(1);
        return true;
      case 13:
        // Message 13 from any other control leaves the switch and goes to the base class
        // unanswered.
        if (message->wParam() != CImageStatic::kNoticeId) break;
        // The notice's click: the agent update, as the Agent Configuration view asks it.
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, 1, 0);
        message->setResult(1);
        return true;
      default:
        break;
    }
  }
  return CTovikSetViewIDView::event(event);
}

void CViewFileServer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width();
  // Starts 2 pixels left of the view and is 4 wider, so both side edges fall outside: at a width
  // of 300 it spans -2 to 302.
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(0, 19, cx, 20);
  selection_->setGeometry(0, 25, cx, 65);
  // Takes the height left below the selector, which ends at 25 + 65 = 90; a view 500 high leaves
  // 410.
  tasks_->setGeometry(0, 90, cx, height() - 90);
}
