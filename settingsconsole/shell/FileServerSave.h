#pragma once
// The save hub's file-server handlers: the "File Server Properties" dialog
// (OK 1357) and the step after the Advanced Settings dialog (OK 1422).
#include "settingsconsole/shell/SaveHub.h"

namespace console {

class ISaveViews;

// OK 1357. Stores the logon account of the file server's HostsList row and,
// for a NetApp filer, its ConnectionType and the account and mode keys of
// the console's copy of its AuditAgentInfo.ini. All of it changes or none of
// it does; a failure shows its reason. A filer whose section is not written
// yet gets only the store's changes. Logs "File server modified".
int SaveFileServerSettings(ISaveFrame& frame, ISettingsDialog& dialog);

// OK 1422: the right-hand view reloads the advanced settings (WM_USER+108)
// and the agent-update notice shows. The dialog stored its values itself.
int ApplyAdvancedSettings(ISaveFrame& frame, ISaveViews& views);

}  // namespace console
