#pragma once
// Plugs the agent wizard (CProSheetAgentInstall) into the settings console's
// main frame: the agent commands, the add-file-server commands and the
// uninstall before a file server is removed.
#include <string>
#include <vector>

#include "settingsconsole/agents/gui/AgentInstallSheet.h"

class CMainFrame;

// Whether the pages an operation needs from other parts are provided; the
// wizard is not offered with a placeholder in their place.
bool AgentWizardPagesAvailable(int operation, int hostType);

// Builds the sheet as the main frame's calling protocol does and runs it
// modally. hostRow: the agent-view row for 115-118.
void RunAgentInstallSheet(CMainFrame& frame, const std::string& title, int operation, int hostType,
                          const std::vector<std::string>& hostRow);

void RegisterAgentWizard();
