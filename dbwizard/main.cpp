// DbConfigWizard: creates, switches, resizes, shrinks and drops the audit
// database and records it for the file server the settings console names.
#include <QApplication>

#include "dbwizard/TovikDatabaseConfigurationApp.h"
#include "gui/DisplayCheck.h"

int main(int argc, char** argv) {
  if (!gui::RequireWindowPlatform("DbConfigWizard")) return 1;
  QApplication app(argc, argv);
  CTovikDatabaseConfigurationApp wizard;
  if (!wizard.InitInstance()) return 0;
  return wizard.Run();
}
