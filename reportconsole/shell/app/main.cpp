// ReportConsole: the report console. Started with "\s" or "\a" and a
// schedule's name it runs that schedule unattended and ends.
#include "reportconsole/shell/app/ReportConsoleProgram.h"

int main(int argc, char** argv) { return RunReportConsole(argc, argv); }
