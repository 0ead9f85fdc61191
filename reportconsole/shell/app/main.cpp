// ReportConsole: the report console. Started with "\s" or "\a" and a
// schedule's name it runs that schedule unattended and ends.
#include "reportconsole/shell/app/ReportConsoleProgram.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/ScheduledReportRun.h"

int main(int argc, char** argv) {
  ScheduledReportRunnerHook() = [](CMainFrame& frame, const std::string& scheduleName) {
    return RunScheduledReport(frame.Logic(), scheduleName);
  };
  return RunReportConsole(argc, argv);
}
