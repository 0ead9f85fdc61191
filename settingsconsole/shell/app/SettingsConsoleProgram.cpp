#include "settingsconsole/shell/app/SettingsConsoleProgram.h"

#include <cstdint>
#include <string>

#include "gui/UserMessage.h"
#include "platform/firewall/Firewall.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/gui/DirectoryDialogs.h"
#include "remoteadmin/gui/RemoteHostQuestions.h"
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
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// What the remote-administration classes ask of the console: the person's
// questions, and from the settings store the kind of a file server and the
// account kept for a filer. The store is read on the GUI thread, where the
// frame lives.
void InstallRemoteAdministrationHooks() {
  InstallRemoteHostQuestions(ConsoleLoginResource());
  SetHostTypeHandler([](const std::string& server) {
    int type = kHostTypeWindows;
    RunOnGuiThread([&] {
      if (IConsoleFrame* frame = ConsoleFrame()) type = frame->GetHostType(QString::fromStdString(server));
    });
    return type;
  });
  // A filer's own account is the one its file-server record keeps (the
  // agent wizard installs with it too).
  SetFilerAccountHandler([](const std::string& filer, std::string& user, std::string& password) {
    bool found = false;
    RunOnGuiThread([&] {
      IConsoleFrame* frame = ConsoleFrame();
      if (frame == nullptr) return;
      std::string domain, lastUpdate;
      found = frame->Store().GetHostCredentialsByName(filer, domain, user, lastUpdate, password) && !user.empty();
    });
    return found;
  });
}

// The frame's own start-up: the console profile that keeps the user's
// "ApplicationLook" (HKEY_CURRENT_USER\Software\Varnel\SettingsConsole).
void InstallConsoleFrameStartup() { UseConsoleProfile(); }

}  // namespace

void InstallSettingsConsoleStartup() {
  InstallRemoteAdministrationHooks();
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
