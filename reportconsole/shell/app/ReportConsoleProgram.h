#pragma once
// The report console's start-up: disk space, one interactive instance per
// user, the console shell, the main frame and its start-up connection, then
// either the interactive event loop or the scheduled job. Returns the exit
// code; a scheduled run ends by the normal shutdown with the job's code.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ipc/qt/QtEndpoint.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/gui/MainFrame.h"

int RunReportConsole(int argc, char** argv);

// The remote-administration questions of an interactive console (login
// dialog, message boxes, SSH host keys for the remote path picker); a
// scheduled run installs none and stays unattended. BuildReportConsoleWindow
// calls it.
void InstallReportConsoleRemoteHooks(bool scheduled);

// The console as the program builds it: the shell the data access asks, the
// main frame with every pane, view, dialog and hook installed, and (in an
// interactive run) the endpoint a second start raises it through. Needs a
// QApplication.
struct ReportConsoleWindow {
  explicit ReportConsoleWindow(const ReportCommandLine& commandLine);
  ReportConsoleShell shell;
  CMainFrame frame;
  platform::ipc::QtEndpoint endpoint;
};
std::unique_ptr<ReportConsoleWindow> BuildReportConsoleWindow(const ReportCommandLine& commandLine);
// An interactive start: opens the endpoint, shows the frame and connects to
// the report database; returns once the start-up connection is done.
void StartReportConsoleWindow(ReportConsoleWindow& window);

// The number a running console answers the instance query with (the query's
// own number), one value per mutex text.
uint32_t ReportInstanceMessage();

// The scheduled report run ("\s", from reading the schedule's report keys
// on), set before RunReportConsole by the part that makes the reports. It
// runs on the GUI thread with the frame configured, hidden and silent; true
// when the job was done. Unset: a report schedule is logged as not run.
using ScheduledReportRunner = std::function<bool(CMainFrame& frame, const std::string& scheduleName)>;
ScheduledReportRunner& ScheduledReportRunnerHook();
