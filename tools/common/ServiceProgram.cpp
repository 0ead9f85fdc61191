/*
 * Gives the service programs their common main and their one way of speaking to the user.
 * RunServiceProgram creates a QApplication only if HasDisplay allows it, and ShowServiceMessage
 * later chooses between box and standard error by whether that object exists.
 */
#include "tools/common/ServiceProgram.h"

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "gui/DisplayCheck.h"
#include "platform/base/HelpSwitch.h"
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view chosen = platform != nullptr ? platform : "";
  // Without a chosen platform either variable will do; a named one needs its own, so "wayland"
  // with only DISPLAY set counts as no display.
  if (chosen.empty()) return gui::EnvironmentSet("DISPLAY") || gui::EnvironmentSet("WAYLAND_DISPLAY");
  if (chosen.starts_with("offscreen") || chosen.starts_with("minimal")) return false;
  if (chosen.starts_with("xcb")) return gui::EnvironmentSet("DISPLAY");
  if (chosen.starts_with("wayland")) return gui::EnvironmentSet("WAYLAND_DISPLAY");
  return true;  // a frame buffer or the like shows itself
}

void ShowServiceMessage(QWidget* owner, const std::string& text, MsgIcon icon) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    ShowMessageBox(owner, QString::fromStdString(text), kServicesCaption, MsgButtons::kOk, icon);
    return;
  }
  // One line: each run of line breaks becomes one blank.
  std::string line;
  // "Error: 5\r\nAccess is denied." comes out as "Error: 5 Access is denied."
  for (const char c : text) {
    const bool lineBreak = c == '\r' || c == '\n';
    if (!lineBreak) {
      line += c;
    } else if (line.empty() || line.back() != ' ') {
      line += ' ';
    }
  }
  std::cerr << line << std::endl;
}

int RunServiceProgram(int argc, char** argv, const char* usage, const std::function<bool(QWidget*)>& job) {
  if (platform::AsksForHelp({argv + (argc > 0 ? 1 : 0), argv + argc})) {
    std::cout << usage;
    return 0;
  }
  // Declared outside the condition so that the application outlives the job and its message box.
  std::unique_ptr<QApplication> app;
  if (HasDisplay()) app = std::make_unique<QApplication>(argc, argv);
  return job(nullptr) ? 0 : 1;
}
