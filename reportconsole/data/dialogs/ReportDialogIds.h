#pragma once
// Numbers of the report console's dialogs that other windows see: the
// messages they send, as QEvent::User + n (gui/UserMessage.h).
#include <QEvent>

// The database combo box tells its dialog that its list drops down
// (WM_USER+30, 1054), so the dialog lists the server's databases first.
inline constexpr int kReportComboDropDownMessage = 30;
inline constexpr QEvent::Type kReportComboDropDownEvent =
    static_cast<QEvent::Type>(QEvent::User + kReportComboDropDownMessage);

// The configure-database dialog hands its choice to the main window
// (WM_USER+14, 1038, wParam = the OK button 1077, lParam = the dialog); the
// main window answers 1 once it connected and saved the choice.
inline constexpr int kReportSettingsMessage = 14;
inline constexpr int kConfigureDatabaseOkId = 1077;
