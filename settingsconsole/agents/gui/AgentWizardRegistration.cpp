/*
 * Connects the main frame's install, add-file-server and uninstall entry points to one modal
 * wizard sheet. Each entry point supplies an operation, a host type and possibly a server row, and
 * RunAgentInstallSheet builds the pages from them. The wizard opens only if all pages planned for
 * the operation can be made.
 */
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"

#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrame.h"

bool AgentWizardPagesAvailable(int operation, int hostType) {
  for (AgentWizardPage kind : PlanForOperation(operation, hostType).pages) {
    switch (kind) {
      // These three kinds pass without a factory; one other kind lacking its factory is enough to
      // reject the whole operation.
      case AgentWizardPage::kHostList:
      case AgentWizardPage::kLogin:
      case AgentWizardPage::kDatabase:
        break;
      default:
        if (!CProSheetAgentInstall::HasPageFactory(kind)) return false;
    }
  }
  return true;
}

void RunAgentInstallSheet(CMainFrame& frame, const std::string& title, int operation, int hostType,
                          const std::vector<std::string>& hostRow) {
  // Returns without a message, so the caller sees nothing open.
  if (!AgentWizardPagesAvailable(operation, hostType)) return;
  CProSheetAgentInstall sheet(QString::fromStdString(title), &frame.Store(), &frame);
  sheet.m_nHostType = hostType;
  if (operation == kOpAddFileServer) {
    sheet.AddFileServerPages();
    sheet.m_nOperation = operation;
  } else {
    sheet.m_nOperation = operation;
    sheet.AddOperationPages();
  }
  // Other operations ignore the row passed in, and the sheet's selection stays as it was.
  if (IsSelectedServerOperation(operation)) sheet.m_arrSelectedRow = hostRow;
  sheet.exec();
}

void RegisterAgentWizard() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  FrameExtensions().push_back([](CMainFrame& frame) {
    CMainFrame* f = &frame;
    frame.AgentCommands().agentWizard = [f](const console::AgentWizardRequest& r) {
      RunAgentInstallSheet(*f, r.title, r.operation, r.serverKind, r.hostRow);
    };
    frame.addFileServerWizard = [f](int kind) {
      RunAgentInstallSheet(*f, PlanForOperation(kOpAddFileServer, kind).caption, kOpAddFileServer, kind, {});
    };
    // The operation is fixed to the selected server, so the row is what names the target.
    frame.uninstallAgentWizard = [f](const std::vector<std::string>& row) {
      RunAgentInstallSheet(*f, "Uninstall Agent", kOpUninstallSelected, kHostTypeNotGiven, row);
    };
  });
}
