/*
 * Reads the filer's audit database connection back from the connection file and stores its server
 * and database as the report console's choice. The filer's entry must exist by then, so main runs
 * this only after ConfigureDemoSettings has succeeded.
 */
#include "demo/DemoReportConsole.h"

#include "auditdb/AuditDbInfoFile.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"

bool ConfigureDemoReportConsole(const DemoOptions& options, std::string& error, std::FILE* out) {
  AuditDbConnection connection;
  AuditDbInfoFile info(options.filer);
  if (!info.ReadConnection(connection)) {
    error = "AuditDbInfoFile: " + info.GetErrorText();
    return false;
  }
  // The operating-system account over the cluster's socket, as the wizard chose.
  ReportDbChoice choice;
  choice.server = connection.server;
  choice.database = connection.database;
  if (!WriteReportDbChoice(choice, error)) {
    error = "DBSettingInfo.ini: " + error;
    return false;
  }
  std::fprintf(out, "  report console database settings %s\n", ReportDbSettingsFilePath().c_str());
  return true;
}
