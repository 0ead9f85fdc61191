#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {
IConsoleFrame* g_frame = nullptr;
}

IConsoleFrame* ConsoleFrame() { return g_frame; }
void SetConsoleFrame(IConsoleFrame* frame) { g_frame = frame; }
