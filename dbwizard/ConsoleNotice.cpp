/*
 * Looks up the console's endpoint afresh on each call and sends nothing when none is found.
 */
#include "dbwizard/ConsoleNotice.h"

#include "platform/ipc/Sender.h"

void NotifySettingsConsole(int wParam) {
  const auto console = platform::ipc::FindEndpoint(kSettingsConsoleCaption);
  if (!console) return;
  platform::ipc::SendIpcMessage(*console, kConsoleNoticeMessage, static_cast<uint64_t>(wParam), 0);
}
