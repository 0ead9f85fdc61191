// The settings console's start-up, shared by its main and by the tests that
// drive the real window: every hook and registration the program installs,
// and the frame as the program shows it.
#pragma once

#include <memory>

#include "settingsconsole/shell/ConsoleInstance.h"
#include "settingsconsole/shell/gui/MainFrame.h"

// Installs the console's hooks and registers its views, dialogs and wizards.
// Idempotent; called before the frame is built.
void InstallSettingsConsoleStartup();

// The console's main window with its instance server (raise requests, the
// database wizard's connect requests, service state changes).
struct SettingsConsoleWindow {
  CMainFrame frame;
  CConsoleInstanceServer server;
};

// Builds the frame after InstallSettingsConsoleStartup, connects the instance
// server, shows the frame and completes its start-up, as the program does.
std::unique_ptr<SettingsConsoleWindow> StartSettingsConsoleWindow();
