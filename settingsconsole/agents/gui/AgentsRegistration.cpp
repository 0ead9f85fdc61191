/*
 * Registers the object-list wizard at once and queues two callbacks that add the dialogs once they
 * are given a main frame.
 */
#include "settingsconsole/agents/gui/AgentsRegistration.h"

#include "settingsconsole/agents/gui/AgentHostInfo.h"
#include "settingsconsole/agents/gui/AuditDialogs.h"
#include "settingsconsole/agents/gui/ObjectListWizard.h"
#include "settingsconsole/shell/gui/MainFrame.h"

void RegisterAgentConfiguration() {
  static bool registered = false;
  // A second call would queue both callbacks again, so the flag lets only the first through.
  if (registered) return;
  registered = true;
  RegisterObjectListWizard();
  FrameExtensions().push_back([](CMainFrame& frame) { RegisterAuditAlertDialog(frame); });
  FrameExtensions().push_back([](CMainFrame& frame) { RegisterAgentHostInfoDialog(frame); });
}
