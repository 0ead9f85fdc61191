/*
 * Connects the status page and the two add-server pages to the wizard sheet and ties the results
 * of a run back to the main frame. An event filter on the frame answers the page's message by
 * refreshing the agent grid. The frame's add command is wrapped so that a finished run that added
 * servers goes on to the rule hook.
 */
#include "settingsconsole/agents/gui/AddFileServerRegistration.h"

#include <QObject>

#include "gui/UserMessage.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrame.h"

namespace {

// The frame's side of WM_USER+107: take the page's results and rewrite the
// agent grid.
class CInstallStatusFilter : public QObject {
 public:
  explicit CInstallStatusFilter(CMainFrame& frame) : QObject(&frame), frame_(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    CUserMessageEvent* message = watched == &frame_ ? AsUserMessage(event) : nullptr;
    if (message == nullptr || message->message() != CTovikPageAgentInstallStatus::kInstallStatusMessage) {
      return false;
    }
    // The message carries the page's address, so the page must stay alive until the event has been
    // handled. Its lists are copied out here, and a run without hosts leaves the grid alone.
    auto* page = reinterpret_cast<CTovikPageAgentInstallStatus*>(message->lParam());
    std::vector<std::string> hosts, domains, installed, audit, times, copy;
    CopyInstallResultLists(page, hosts, domains, installed, audit, times, copy);
    if (!hosts.empty()) frame_.AgentCommands().RefreshAgentGrid();
    message->setResult(1);
    return true;
  }

 private:
  CMainFrame& frame_;
};

}  // namespace

AddRuleForNewServers& AddRuleWizardForNewServersHook() {
  static AddRuleForNewServers hook;
  return hook;
}

void RegisterAgentStatusAndAddPages() {
  // A second pass would push the frame extension again, and the add command would then be wrapped
  // twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The wizard's own frame hooks come first: the add command is wrapped below.
  RegisterAgentWizard();
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kStatus, [](CProSheetAgentInstall& sheet) {
    return static_cast<CAgentWizardPage*>(new CTovikPageAgentInstallStatus(sheet));
  });
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kAddFiler, [](CProSheetAgentInstall& sheet) {
    return static_cast<CAgentWizardPage*>(new CAddFileServerPage(sheet));
  });
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kAddWindowsServer, [](CProSheetAgentInstall& sheet) {
    return static_cast<CAgentWizardPage*>(new CAddWinFileServerPage(sheet));
  });
  FrameExtensions().push_back([](CMainFrame& frame) {
    frame.installEventFilter(new CInstallStatusFilter(frame));
    CMainFrame* f = &frame;
    // The old command is copied before it is replaced. Calling through the frame instead would
    // make the new command call itself.
    auto previous = frame.addFileServerWizard;
    frame.addFileServerWizard = [f, previous](int kind) {
      // Both are reset first, or the servers of an earlier run would be offered again when this
      // one is cancelled.
      NewlyAddedFileServers().clear();
      FinishedLastAddRun() = false;
      if (previous) previous(kind);
      const std::vector<std::string> added = NewlyAddedFileServers();
      if (!added.empty() && FinishedLastAddRun() && AddRuleWizardForNewServersHook()) {
        AddRuleWizardForNewServersHook()(*f, added);
      }
    };
  });
}
