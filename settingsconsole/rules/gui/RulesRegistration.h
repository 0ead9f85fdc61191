#pragma once
// The views and dialogs of policies, rules and alerts in the console's
// registries, replacing any stand-ins. The main frame builds its views from
// the program-wide view registry when it is constructed, and owns the dialog
// registry: views go in before the frame exists, dialogs after.
#include "settingsconsole/shell/ConsoleRegistry.h"

void RegisterRulesViews();
void RegisterRulesDialogs(console::DialogRegistry& dialogs);

// Both of the above for every main frame built afterwards; the program calls
// it before it builds its frame.
void RegisterPoliciesRulesAndAlerts();
