#pragma once
// The report console's start-up: disk space, one interactive instance per
// user, the console shell, the main frame and its start-up connection, then
// either the interactive event loop or the scheduled job. Returns the exit
// code; a scheduled run ends by the normal shutdown with the job's code.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/gui/MainFrame.h"

int RunReportConsole(int argc, char** argv);

// The remote-administration questions of an interactive console (login
// dialog, message boxes, SSH host keys for the remote path picker); a
// scheduled run installs none and stays unattended. RunReportConsole calls
// it once the application exists.
void InstallReportConsoleRemoteHooks(bool scheduled);

// The console shell and the main frame with every pane, dialog and hook the
// program installs; shared by the program and the tests of its window.
struct ReportConsoleWindow {
  explicit ReportConsoleWindow(const ReportCommandLine& commandLine);
  ReportConsoleShell shell;
  CMainFrame frame;
};
std::unique_ptr<ReportConsoleWindow> BuildReportConsoleWindow(const ReportCommandLine& commandLine);

// The interactive start: the frame shown, then its start-up connection.
void ShowReportConsoleWindow(ReportConsoleWindow& window);

// The number a running console answers the instance query with (the query's
// own number), one value per mutex text.
uint32_t ReportInstanceMessage();

// The scheduled report run ("\s", from reading the schedule's report keys
// on), set before RunReportConsole by the part that makes the reports. It
// runs on the GUI thread with the frame configured, hidden and silent; true
// when the job was done. Unset: a report schedule is logged as not run.
using ScheduledReportRunner = std::function<bool(CMainFrame& frame, const std::string& scheduleName)>;
ScheduledReportRunner& ScheduledReportRunnerHook();
