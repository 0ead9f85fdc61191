/*
 * Sets up the shared server list with this console's control numbers and messages, and runs it as
 * a modal picker. One set of search constants serves every picker opened through PickReportServer.
 */
#include "reportconsole/data/dialogs/DlgTovikServersList.h"

#include "reportconsole/data/dialogs/DialogPrompter.h"

namespace {
// A function-local static is built on first use, so the constants can be set or read at any point
// of start-up.
ServerSearchConstants& PickerConstants() {
  static ServerSearchConstants constants;
  return constants;
}
}  // namespace

ServersListResource ReportServersListResource() {
  ServersListResource resource;
  resource.dialogId = 366;
  resource.listId = 1096;
  resource.animationId = 1097;
  resource.cancelCloseId = 2;
  resource.noSelectionText = QString::fromUtf8(kMsgSelectSqlServer);
  resource.noSelectionCaption = QString::fromUtf8(kConfigureDatabaseCaption);
  return resource;
}

CDlgTovikServersList::CDlgTovikServersList(QWidget* parent, const ServerSearchConstants& constants)
    : CTovikServersList(parent, ReportServersListResource(), constants) {}

void SetReportServerSearchConstants(const ServerSearchConstants& constants) { PickerConstants() = constants; }

// The result of exec() is not looked at; the answer is whatever the picker reports as selected
// once it has closed.
QString PickReportServer(QWidget* parent, const QString& current) {
  CDlgTovikServersList picker(parent, PickerConstants());
  picker.SetCurrentServer(current);
  picker.exec();
  return picker.GetSelectedServer();
}
