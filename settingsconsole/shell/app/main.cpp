// SettingsConsole: the settings console of the audit system. One console per
// session; a second start raises the running one and ends.
#include <QApplication>

#include <string>

#include "gui/DisplayCheck.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/shell/ConsoleInstance.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/ServerService.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"

int main(int argc, char** argv) {
  if (!gui::RequireWindowPlatform("SettingsConsole")) return 1;
  QApplication app(argc, argv);
  QApplication::setApplicationName("SettingsConsole");
  QApplication::setApplicationDisplayName(kConsoleTitle);

  if (!HasEnoughFreeDiskSpace()) {
    ShowMessageBox(nullptr, kNotEnoughDiskSpaceText, kNotEnoughDiskSpaceCaption, MsgButtons::kOk, MsgIcon::kError);
    return 1;
  }
  CConsoleSingleInstance instance;
  if (!instance.Claim()) return 0;

  // The central server's service is created when missing; an existing one is kept.
  std::string error;
  if (!CreateServerService(error)) {
    ShowMessageBox(nullptr, QString::fromStdString(error), QString(), MsgButtons::kOk, MsgIcon::kNone);
    if (IsServiceAccessDenied(error)) return 1;
  }

  InstallSettingsConsoleStartup();
  const auto window = StartSettingsConsoleWindow();
  return app.exec();
}
