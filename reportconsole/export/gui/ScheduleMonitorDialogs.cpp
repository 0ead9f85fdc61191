/*
 * Connects the frame's monitoring and deletion commands to modal dialogs built afresh for each
 * call, and supplies a log export callback. That callback sets up a new exporter per run and
 * routes its messages to the frame's thread.
 */
#include "reportconsole/export/gui/ScheduleMonitorDialogs.h"

#include <QMetaObject>
#include <QThread>

#include "reportconsole/export/LogExports.h"
#include "reportconsole/export/gui/DeleteScheduleDlg.h"
#include "reportconsole/export/gui/RepMonDlg.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/gui/MainFrame.h"

void InstallScheduleMonitorDialogs(CMainFrame& frame) {
  frame.SetDialogHook(FrameDialog::ReportMonitor, [](const FrameDialogRequest&, QWidget* parent) {
    CRepMonDlg dialog(parent);
    return dialog.exec() == QDialog::Accepted;
  });
  frame.SetDialogHook(FrameDialog::DeleteSchedule, [](const FrameDialogRequest& request, QWidget* parent) {
    CDeleteScheduleDlg dialog(request.reportTitle, parent);
    return dialog.exec() == QDialog::Accepted;
  });
}

std::function<ExportOutcome(int, int, const std::string&)> MakeLogExportHook(CMainFrame& frame) {
  return [&frame](int reportType, int formatId, const std::string& path) {
    CReportExporter exporter;
    // Read at each export, so a changed date format applies from the next one.
    exporter.sources.dateOrder = frame.Logic().m_dateOrder;
    exporter.sources.dateSeparator = frame.Logic().m_dateSeparator;
    // The export runs on the frame's worker; its boxes belong to the frame's
    // thread, which keeps taking events meanwhile.
    exporter.notifier = [&frame](const std::string& text, ExportMessageKind kind) {
      // Capturing text by reference works because both paths below finish show before the notifier
      // returns.
      auto show = [&frame, &text, kind] {
        frame.ShowMessage(text, kExportConsoleText,
                          kind == ExportMessageKind::Error ? FrameIcon::Error : FrameIcon::Information);
      };
      // A blocking queued call to the caller's own thread would deadlock, so that case calls show
      // directly.
      if (QThread::currentThread() == frame.thread()) {
        show();
      } else {
        QMetaObject::invokeMethod(&frame, show, Qt::BlockingQueuedConnection);
      }
    };
    return ExportLogReport(reportType, path, exporter, formatId);
  };
}
