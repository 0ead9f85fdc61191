/*
 * Gives the rule and advanced-settings saves the console state and forwards their messages to the
 * Configure Database view.
 */
#include "settingsconsole/shell/gui/MainFrameSaveViews.h"

#include "gui/UserMessage.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

console::CConsoleState& CMainFrameSaveViews::State() { return frame_.State(); }

void CMainFrameSaveViews::SendToRightHandView(int message) {
  CTovikSettingHandlerView* handler = frame_.HandlerView();
  // Callers pass the full message number and SendUserMessage takes the offset from WM_USER (1024):
  // 1129 goes out as 105.
  if (handler == nullptr) return;
  // The handler view passes 105 and 108 on to this view but not 114.
  SendUserMessage(handler->View(console::kViewConfigureDatabase), message - 1024, 0, 0);
}
