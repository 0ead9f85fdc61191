#pragma once
// The agent configuration's view and dialogs in the console's registries,
// replacing any stand-ins; the program calls it before it builds its frame.
#include "settingsconsole/shell/ConsoleRegistry.h"

void RegisterAgentViews();
void RegisterAgentDialogs(console::DialogRegistry& dialogs);
void RegisterAgentViewAndDialogs();
