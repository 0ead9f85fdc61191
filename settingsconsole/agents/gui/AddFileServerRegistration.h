#pragma once
// Plugs the status page and the two add-file-server pages into the agent
// wizard sheet, lets the main frame take each run's results (WM_USER+107),
// and after a finished add-file-server run offers the add-rule wizard for
// the new servers.
#include <functional>
#include <string>
#include <vector>

class CMainFrame;

// The add-rule wizard for newly added file servers (it asks first whether a
// rule applies to them). Set where the rule editors are linked; unset,
// nothing is offered.
using AddRuleForNewServers = std::function<void(CMainFrame& frame, const std::vector<std::string>& servers)>;
AddRuleForNewServers& AddRuleWizardForNewServersHook();

void RegisterAgentStatusAndAddPages();
