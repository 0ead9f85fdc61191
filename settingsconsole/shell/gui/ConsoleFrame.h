#pragma once
// What the views and panes of the settings console ask of the main frame.
// The frame registers itself; tests may register a frame of their own.
// Views send the frame their WM_USER messages (SendUserMessage to Window()).
#include <QEvent>
#include <QString>

#include <string>

#include "gui/UserMessage.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QObject;
class CSettingDBManagement;
class CTovikGridBase;
class CTovikExpPlainGrid;
class CTovikNonExpIconicBtnGrid;

class IConsoleFrame {
 public:
  virtual ~IConsoleFrame() = default;

  // The receiver of the views' messages (WM_USER+14, +110, ...).
  virtual QObject* Window() = 0;
  virtual CSettingDBManagement& Store() = 0;
  virtual void ShowAgentUpdateNotice(bool show, bool serviceFailure) = 0;
  // The grids the frame's agent and rule commands of view 1 act on.
  virtual void SetOverviewAgentGrid(CTovikExpPlainGrid* grid) = 0;
  virtual void SetOverviewRuleGrid(CTovikNonExpIconicBtnGrid* grid) = 0;
  // HostType of the file server's AgentHostsInfo row, -1 without one; 1 is a NetApp filer.
  virtual int GetHostType(const QString& host) = 0;
  // The filer's agent system with its account; empty system when there is none.
  virtual void GetAgentHostInfo(const QString& filer, QString& agentSystem, QString& user, QString& password) = 0;
  virtual void RunAddFileServerWizard(int kind) = 0;
  virtual void RunAddRuleWizard(const QString& preselected) = 0;
  // Removes the file server and everything kept for it (the removal question
  // has been answered). False when it was not removed.
  virtual bool RemoveFileServer(const QString& name) = 0;
  // The add/modify dialogs later parts register by resource id.
  virtual console::DialogRegistry& Dialogs() = 0;
  // A list view (5-10) names its selected row's list just before it sends
  // its Modify command, so the modification never parses the row's label.
  virtual void PassViewListName(const QString& name) { (void)name; }
};

// The data role of column 0 under which a grid row keeps the stored name of
// its item (console::GridRow::name).
inline constexpr int kRowNameRole = 0x0100 + 1;  // Qt::UserRole + 1
// The stored name of the grid's selected row; a selected group header gives
// its first row's. Empty without a selection or a named row.
QString SelectedRowName(const CTovikGridBase* grid);

IConsoleFrame* ConsoleFrame();
void SetConsoleFrame(IConsoleFrame* frame);

// The application title, the caption of the console's own message boxes.
inline const QString kConsoleTitle = "VarnelAuditor for File Server - Settings Console";

// The WM_USER message an event carries, null for any other event.
inline CUserMessageEvent* AsUserMessage(QEvent* event) {
  return event->type() >= QEvent::User ? dynamic_cast<CUserMessageEvent*>(event) : nullptr;
}
