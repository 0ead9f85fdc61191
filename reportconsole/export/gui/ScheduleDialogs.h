#pragma once
// Puts the report schedule dialog behind the main frame's schedule command.
// programPath: the program the jobs start (empty: this program).
#include <string>

class CMainFrame;

void InstallReportScheduleDialog(CMainFrame& frame, const std::string& programPath = std::string());
