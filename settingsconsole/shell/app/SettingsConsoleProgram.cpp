#include "settingsconsole/shell/app/SettingsConsoleProgram.h"

#include <cstdint>
#include <string>

#include "gui/UserMessage.h"
#include "platform/firewall/Firewall.h"
#include "remoteadmin/gui/DirectoryDialogs.h"
#include "settingsconsole/agents/gui/AddFileServerRegistration.h"
#include "settingsconsole/agents/gui/AgentUpdateWizard.h"
#include "settingsconsole/agents/gui/AgentViewRegistration.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/agents/gui/AgentsRegistration.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/lists/gui/ListsRegistration.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/RulesRegistration.h"
#include "settingsconsole/shell/ConsoleStartup.h"

namespace {

// The frame's own start-up: the console profile that keeps the user's
// "ApplicationLook" (HKEY_CURRENT_USER\Software\Varnel\SettingsConsole).
void InstallConsoleFrameStartup() { UseConsoleProfile(); }

}  // namespace

void InstallSettingsConsoleStartup() {
  InstallConsoleFrameStartup();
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
}

std::unique_ptr<SettingsConsoleWindow> StartSettingsConsoleWindow() {
  auto window = std::make_unique<SettingsConsoleWindow>();
  CMainFrame& frame = window->frame;
  QObject::connect(&window->server, &CConsoleInstanceServer::activationRequested, &frame, [&frame] {
    frame.setWindowState(frame.windowState() & ~Qt::WindowMinimized);
    frame.show();
    frame.raise();
    frame.activateWindow();
  });
  QObject::connect(&window->server, &CConsoleInstanceServer::auditDbConnectRequested, &frame,
                   [&frame](qulonglong request) { frame.OnAuditDbConnect(static_cast<std::intptr_t>(request)); });
  QObject::connect(&window->server, &CConsoleInstanceServer::serviceStateChanged, &frame,
                   [&frame](qulonglong state) { SendUserMessage(&frame, 1430, static_cast<std::intptr_t>(state), 0); });
  window->server.Open();
  frame.StartDbErrorWatch();
  frame.show();
  frame.CompleteStartup();
  return window;
}
