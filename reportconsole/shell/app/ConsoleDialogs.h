#pragma once
// Puts the console's own dialogs (Add Report, Rename Report, Report View
// Settings) behind the main frame's dialog hooks.
class CMainFrame;

void InstallConsoleDialogs(CMainFrame& frame);
