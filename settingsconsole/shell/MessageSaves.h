#pragma once
// The save hub's handlers of what the central server needs to send alerts:
// the e-mail server account, the SMS account and the alert recipients.
// Changes the central server reads rewrite the alert-change marker.
#include "settingsconsole/shell/SaveHub.h"

namespace console {

inline constexpr const char* kAccountExists = "An account with this name already exists.";

int SaveEmailServerAccount(ISaveFrame& frame, ISettingsDialog& dialog);    // 1293
int SaveSmsAccount(ISaveFrame& frame, ISettingsDialog& dialog);            // 1294
int SaveEmailRecipient(ISaveFrame& frame, ISettingsDialog& dialog);        // 1295
int SaveNetworkHostRecipient(ISaveFrame& frame, ISettingsDialog& dialog);  // 1296
int SaveNetworkUserRecipient(ISaveFrame& frame, ISettingsDialog& dialog);  // 1297
int SaveSmsRecipient(ISaveFrame& frame, ISettingsDialog& dialog);          // 1298

}  // namespace console
