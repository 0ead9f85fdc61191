/*
 * Registers a callback that opens the scheduling dialog for the frame's current report. Filter
 * texts, report type and group columns are read on each call, so the dialog reflects the frame at
 * that moment. The callback keeps its own copy of the program path but only a reference to the
 * frame, which must therefore outlive it.
 */
#include "reportconsole/export/gui/ScheduleDialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "reportconsole/export/gui/DlgSchedular.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/gui/MainFrame.h"

void InstallReportScheduleDialog(CMainFrame& frame, const std::string& programPath) {
  frame.SetDialogHook(FrameDialog::Schedule, [&frame, programPath](const FrameDialogRequest& request,
                                                                   QWidget* parent) {
    ScheduleDialogContext context;
    context.users = frame.FilterBoxText(kFilterBoxUsers);
    context.fileServers = frame.FilterBoxText(kFilterBoxFileServers);
    context.events = frame.FilterBoxText(kFilterBoxEvents);
    context.directories = frame.FilterBoxText(kFilterBoxDirectories);
    context.fileNames = frame.FilterBoxText(kFilterBoxFileNames);
    context.processes = frame.FilterBoxText(kFilterBoxProcesses);
    context.reportType = frame.Logic().m_reportType;
    if (!frame.ActiveGridGroupColumns(context.groupColumns)) context.groupColumns.clear();
    context.programPath =
        programPath.empty() ? QCoreApplication::applicationFilePath().toStdString() : programPath;
    // Needs programPath settled above. absolutePath() drops the file name and the closing slash,
    // so "/opt/app/run" becomes "/opt/app/".
    context.workingFolder = QFileInfo(QString::fromStdString(context.programPath)).absolutePath().toStdString() + "/";
    CDlgSchedular dialog(context, parent);
    dialog.SetReportName(request.reportTitle);
    // A schedule counts only together with a name; without one, hasSchedule is not even looked at.
    if (!request.scheduleName.empty()) {
      dialog.SetScheduleName(request.scheduleName);
      if (request.hasSchedule) dialog.SetSchedule(request.schedule);
    }
    return dialog.exec() == QDialog::Accepted;
  });
}
