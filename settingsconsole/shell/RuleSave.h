#pragma once
// The save hub's handlers for a rule (OK 1299), a file server's properties
// (1357) and the advanced settings (1422). Besides ISaveFrame they need the
// frame's state (the active view and the rule that Modify opened) and its
// right-hand view, which ISaveViews gives.
#include <string>

#include "settingsconsole/shell/SaveHub.h"

namespace console {

class CConsoleState;

class ISaveViews {
 public:
  virtual ~ISaveViews() = default;
  virtual CConsoleState& State() = 0;
  // WM_USER+n (wParam 0, lParam 0) to the view of the frame's right-hand
  // pane: 105 and 114 refill the Configure Database view, 108 reloads the
  // advanced settings it shows.
  virtual void SendToRightHandView(int message) = 0;
};

// Registers SaveRule, SaveFileServerSettings and ApplyAdvancedSettings under
// their OK ids.
void RegisterRuleAndServerSaves(CSaveHub& hub, ISaveViews& views);

// The rule as it is stored, from what the rule dialog gives: the name lower
// case, the policy name only for assignment type 2, a channel's "through"
// flag set exactly when it has recipients, and no query, channel or
// recipient when the alert flag is clear. Rule_Status is `ruleStatus`.
ST_RULE_INFO StoredRule(const ST_RULE_INFO& fromDialog, int ruleStatus);

// OK 1299. Add: a name already stored keeps the dialog open ("Add Rule");
// the new rule is enabled. Modify: the rule that the frame's Modify opened
// keeps the state its row showed. The rule row, its link rows and its rows
// per file server are written in one transaction; a failure shows the
// store's text and leaves the stored rule as it was.
int SaveRule(ISaveFrame& frame, ISaveViews& views, ISettingsDialog& dialog);

}  // namespace console
