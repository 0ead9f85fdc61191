// SettingsConsole: the settings console of the audit system. One console per
// session; a second start raises the running one and ends.
#include <QApplication>

#include <string>

#include "gui/MessageBoxHelper.h"
#include "platform/firewall/Firewall.h"
#include "remoteadmin/gui/DirectoryDialogs.h"
#include "settingsconsole/agents/gui/AgentsRegistration.h"
#include "settingsconsole/agents/gui/AgentViewRegistration.h"
#include "settingsconsole/agents/gui/AgentUpdateWizard.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/agents/gui/AddFileServerRegistration.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/lists/gui/ListsRegistration.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/RulesRegistration.h"
#include "settingsconsole/shell/ConsoleInstance.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/ServerService.h"
#include "settingsconsole/shell/gui/MainFrame.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("SettingsConsole");
  QApplication::setApplicationDisplayName(kConsoleTitle);

  if (!HasEnoughFreeDiskSpace()) {
    ShowMessageBox(nullptr, kNotEnoughDiskSpaceText, kNotEnoughDiskSpaceCaption, MsgButtons::kOk, MsgIcon::kError);
    return 1;
  }
  CConsoleSingleInstance instance;
  if (!instance.Claim()) return 0;

  // The central server's service is created when missing; an existing one is kept.
  std::string error;
  if (!CreateServerService(error)) {
    ShowMessageBox(nullptr, QString::fromStdString(error), QString(), MsgButtons::kOk, MsgIcon::kNone);
    if (IsServiceAccessDenied(error)) return 1;
  }

  // The agents' port is opened in the host's firewall at start-up.
  OpenFirewallPortHook() = [](const std::string& name, long port) { platform::firewall::OpenFirewallPort(name, port); };

  // The directory pickers of the lists and the agent pages.
  InstallDirectoryDialogs();
  RegisterListsAndUsers();
  RegisterPoliciesRulesAndAlerts();
  RegisterAgentConfiguration();
  RegisterAgentViewAndDialogs();
  RegisterAgentWizard();
  RegisterAgentStatusAndAddPages();
  RegisterAgentUpdateWizard();
  RegisterNetAgentPage();
  // Servers just added are offered the add-rule wizard.
  AddRuleWizardForNewServersHook() = RunAddRuleWizardForNewServers;
  CMainFrame frame;
  CConsoleInstanceServer server;
  QObject::connect(&server, &CConsoleInstanceServer::activationRequested, &frame, [&frame] {
    frame.setWindowState(frame.windowState() & ~Qt::WindowMinimized);
    frame.show();
    frame.raise();
    frame.activateWindow();
  });
  QObject::connect(&server, &CConsoleInstanceServer::auditDbConnectRequested, &frame,
                   [&frame](qulonglong request) { frame.OnAuditDbConnect(static_cast<std::intptr_t>(request)); });
  QObject::connect(&server, &CConsoleInstanceServer::serviceStateChanged, &frame,
                   [&frame](qulonglong state) { SendUserMessage(&frame, 1430, static_cast<std::intptr_t>(state), 0); });
  server.Open();
  frame.StartDbErrorWatch();
  frame.show();
  frame.CompleteStartup();
  return app.exec();
}
