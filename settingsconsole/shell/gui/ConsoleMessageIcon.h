#pragma once
// The command hub's message icons as the message-box helper's, for every
// place that shows a box the hub's logic asked for.
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/shell/ViewCommandHub.h"

inline MsgIcon ToMsgIcon(console::MessageIcon icon) {
  switch (icon) {
    case console::MessageIcon::Information: return MsgIcon::kInformation;
    case console::MessageIcon::Question: return MsgIcon::kQuestion;
    case console::MessageIcon::Error: return MsgIcon::kError;
    case console::MessageIcon::Warning: return MsgIcon::kWarning;
  }
  return MsgIcon::kNone;
}
