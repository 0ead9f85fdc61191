#pragma once
// Puts the schedule monitor and the delete schedule dialog behind the main
// frame's commands, and gives the export command the log exports of reports
// 33-35 (its hook: report type, format id, path).
#include <functional>
#include <string>

#include "reportconsole/export/ReportExporter.h"

class CMainFrame;

void InstallScheduleMonitorDialogs(CMainFrame& frame);

// The log exports for the frame's export command; their messages are shown
// over the frame on its thread.
std::function<ExportOutcome(int reportType, int formatId, const std::string& path)> MakeLogExportHook(
    CMainFrame& frame);
