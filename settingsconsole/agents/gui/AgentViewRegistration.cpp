/*
 * Puts the agent management view, three agent dialogs and the service configuration dialog where
 * the console looks them up. RegisterAgentViewAndDialogs sets the service dialog's hook at once
 * and leaves the rest to a frame extension, because the dialog registry belongs to a main frame.
 * What is registered are factories, so no widget is created until one is called.
 */
#include "settingsconsole/agents/gui/AgentViewRegistration.h"

#include "settingsconsole/agents/gui/AgentDialogs.h"
#include "settingsconsole/agents/gui/AgentManagementView.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/shell/AgentActions.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Looked up when a dialog is created, not when it is registered. Without a frame the dialog simply
// has no parent.
QWidget* DialogOwner() {
  IConsoleFrame* frame = ConsoleFrame();
  return frame == nullptr ? nullptr : qobject_cast<QWidget*>(frame->Window());
}

}  // namespace

void RegisterAgentViews() {
  ViewRegistry().Register(CTovikAgentManagementView::kViewId,
                          [](QWidget* parent) { return new CTovikAgentManagementView(parent); });
}

void RegisterAgentDialogs(console::DialogRegistry& dialogs) {
  dialogs.Register(console::kAgentPortDialog, [] { return std::make_unique<CTovikDlgAgentPortSetting>(DialogOwner()); });
  dialogs.Register(console::dialog::kServiceLogOn, [] { return std::make_unique<CSvcLogOnDlg>(DialogOwner()); });
  dialogs.Register(console::dialog::kHostProperties,
                   [] { return std::make_unique<CTovikDlgAgentMgtHostProperty>(DialogOwner()); });
}

void RegisterAgentViewAndDialogs() {
  static bool registered = false;
  // Keeps repeated calls from adding the frame extension twice.
  if (registered) return;
  registered = true;
  Hooks().runServiceConfigDialog = [](QWidget* parent) {
    CServiceConfgDlg dialog(parent);
    dialog.exec();
  };
  FrameExtensions().push_back([](CMainFrame& frame) {
    RegisterAgentViews();
    RegisterAgentDialogs(frame.Dialogs());
  });
}
