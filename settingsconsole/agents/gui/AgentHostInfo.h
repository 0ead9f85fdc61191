#pragma once
// "Agent Properties": moves a NetApp filer's agent to another agent system,
// or records another account for the same one. The edits are read here on
// the user-interface thread; CAgentSystemMove runs on a worker behind the
// progress dialog, and its messages come back to this thread.
#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>

#include "settingsconsole/agents/AgentSystemMove.h"

class QLabel;
class QLineEdit;
class CRefreshDlg;

class CAgentHostInfo : public QDialog {
  Q_OBJECT

 public:
  // console: the main frame's and settings store's operations
  // (MoveConsoleFor); its update notice is called on this dialog's thread.
  CAgentHostInfo(QWidget* parent, AgentMoveConsole console, AgentMoveTimings timings = {});
  ~CAgentHostInfo() override;

  // Copies the initial values into the old ones and the edits.
  void OnInitDialog();
  void OnClickedOk();

  QString m_initialAgentSystem;
  QString m_initialUser;
  QString m_initialPassword;
  QString m_filerName;

 private:
  AgentMoveUi MakeUi();
  // Runs `call` on this dialog's thread and waits for it.
  void OnUiThread(const std::function<void()>& call);
  QWidget* MessageOwner();

  QLineEdit* computer_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* wait_ = nullptr;
  AgentMoveConsole console_;
  AgentMoveTimings timings_;
  QString oldAgentSystem_, oldUser_, oldPassword_;
  CRefreshDlg* progress_ = nullptr;
  bool moved_ = false;
  bool failed_ = false;
};

class CMainFrame;
// Registers the dialog as the main frame's dialog 600.
void RegisterAgentHostInfoDialog(CMainFrame& frame);
