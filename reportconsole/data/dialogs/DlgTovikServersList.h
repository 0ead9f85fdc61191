#pragma once
// The report console's SQL Server picker (dialog 366, "SQL Server List"):
// the shared server list under the report console's numbers; OK without a
// selected server says "Please select SQL server." (caption "Configure
// Database") and keeps the picker open.
#include "dbwizard_widgets/TovikServersList.h"

ServersListResource ReportServersListResource();

class CDlgTovikServersList : public CTovikServersList {
  Q_OBJECT

 public:
  explicit CDlgTovikServersList(QWidget* parent = nullptr, const ServerSearchConstants& constants = {});
};

// What every "..." button of the report console does: opens the picker with
// the current server preselected; the chosen server, empty after Cancel.
QString PickReportServer(QWidget* parent, const QString& current);
// Tests aim the pickers' search at a lister of their own.
void SetReportServerSearchConstants(const ServerSearchConstants& constants);
