/*
 * Registers the functions that open the Add Report, view settings and rename dialogs when the main
 * frame asks for them. Each dialog is created on the stack for one request and runs modally, and
 * its hook returns true only when the user accepts.
 */
#include "reportconsole/shell/app/ConsoleDialogs.h"

#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/gui/ReportNameDialogs.h"
#include "reportconsole/shell/gui/ReportViewSettingsDialog.h"

void InstallConsoleDialogs(CMainFrame& frame) {
  // The hooks keep this pointer, so the dispatcher must live as long as they can be called.
  ReportPaneDispatcher* dispatcher = &frame.Dispatcher();
  frame.SetDialogHook(FrameDialog::AddReport, [dispatcher](const FrameDialogRequest&, QWidget* parent) {
    CTovikDlgReportSave dialog(dispatcher, parent);
    return dialog.exec() == QDialog::Accepted;
  });
  frame.SetDialogHook(FrameDialog::ViewSettings, [dispatcher](const FrameDialogRequest& request, QWidget* parent) {
    const ReportViewSettings settings{request.userType, request.userName, request.dateOrder, request.dateSeparator};
    CTovikDlgSettings dialog(dispatcher, settings, parent);
    return dialog.exec() == QDialog::Accepted;
  });
  frame.SetRenameHook([](const std::string& currentName, const std::vector<std::string>& names, std::string& newName,
                         std::string& newDescription, QWidget* parent) {
    CTovikReportRename dialog(parent);
    dialog.SetReport(currentName, names);
    // On cancel both output texts stay untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    newName = dialog.NewName();
    newDescription = dialog.NewDescription();
    return true;
  });
}
