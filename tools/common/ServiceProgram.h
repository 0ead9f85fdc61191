#pragma once
// What StartServices and StopServices share besides the notification: the
// service they control, their one message, and their main. They open no
// window of their own: the message is a box of the message-box helper where
// a display is, else one line on standard error, so an unattended run never
// waits for a person.
#include <functional>
#include <string>

#include "gui/MessageBoxHelper.h"

class QWidget;

inline constexpr const char* kAuditServiceName = "AuditServer";
inline constexpr const char* kServicesCaption = "Varnel Zyr services";

// Whether Qt would show a window to a person here: QT_QPA_PLATFORM, else
// DISPLAY or WAYLAND_DISPLAY. The offscreen and minimal platforms show none.
bool HasDisplay();

// The message with the caption kServicesCaption and an OK button; without a
// QApplication, the text on one line of standard error.
void ShowServiceMessage(QWidget* owner, const std::string& text, MsgIcon icon);

// The programs' main: --help prints `usage`; else a QApplication when there
// is a display, then `job` (owner of its box: none). Exit code 0 when it
// succeeded, else 1. Other arguments are ignored: the programs read none.
int RunServiceProgram(int argc, char** argv, const char* usage, const std::function<bool(QWidget*)>& job);
