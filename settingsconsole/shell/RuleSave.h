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

// Whether a rule other than `exceptRuleId` has the name, ignoring the case
// of A-Z (the wizard keeps the case typed, the dialog stores lower case).
// False when the rule names cannot be read.
bool IsRuleNameTaken(CSettingDBManagement& store, const std::string& name, const std::string& exceptRuleId,
                     bool& taken);

// The first policy, query or recipient the stored rule names that the store
// no longer holds, as the refusal's text; empty when all are there. The store
// would link a missing one as id 0. False when a read failed.
bool FindMissingRuleReference(CSettingDBManagement& store, const ST_RULE_INFO& rule, std::string& missing);

// OK 1299. Add: a name already stored in any case keeps the dialog open
// ("Add Rule"); the new rule is enabled. Modify: each file server keeps the
// rule's state it holds (Disable Rule writes only the per-server rows); new
// servers and the rule row take "enabled" when any server has it enabled
// (the row's state that Modify opened when no server holds the rule). Users
// mode 1 keeps its identities. A policy, query or recipient gone meanwhile
// refuses the save. The rule row, its link rows and its rows per file
// server are written in one transaction; a failure shows the store's text
// and leaves the stored rule as it was.
int SaveRule(ISaveFrame& frame, ISaveViews& views, ISettingsDialog& dialog);

}  // namespace console
