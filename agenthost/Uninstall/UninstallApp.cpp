/*
 * Checks for a display before Qt starts, then fills and runs the dialog; the services object is
 * declared first because the dialog's removal keeps a reference to it.
 */
#include "agenthost/Uninstall/UninstallApp.h"

#include <QApplication>

#include "agenthost/Uninstall/UninstallDlg.h"
#include "gui/DisplayCheck.h"
#include "platform/paths/Paths.h"

int CUninstallApp::Run(int argc, char** argv) {
  if (!gui::RequireWindowPlatform("Uninstall")) return 1;
  QApplication app(argc, argv);
  std::unique_ptr<HostServices> services = MakeHostServices();
  CUninstallDlg dialog(platform::paths::ExecutableFolder(), *services);
  if (!dialog.OnInitDialog()) return 0;
  dialog.exec();
  return 0;
}
