#pragma once
// The wizard's word to the settings console: its window message 1129
// (WM_USER+105) with wParam, sent to the endpoint captioned as the console's
// main window when one serves. The result is not used; a console that does
// not answer in time is passed over.
#include <string>

inline constexpr const char* kSettingsConsoleCaption = "VarnelAuditor for File Server - Settings Console";
inline constexpr unsigned kConsoleNoticeMessage = 0x400 + 105;

void NotifySettingsConsole(int wParam);
