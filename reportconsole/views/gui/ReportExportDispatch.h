#pragma once
// The main frame's export command: the filter bar's Save as menu (Pdf, Word,
// Html, Csv, Text), its Add Report and Refresh report buttons (1042) and
// Ctrl+S ask for a file name and hand the current report to the writer of
// its kind: the export library for the flat, by-date/server/user and grouped
// reports, the categorised saver for 99-102, and the log exports (33-35)
// through a hook their part fills.
#include <QString>

#include <functional>
#include <string>

#include "reportconsole/export/ReportExporter.h"

class CMainFrame;
class QWidget;

// The save dialog's filters of the commands 32782-32785 and 32891, and of
// the combined dialog (5); empty for any other command.
QString ExportFileFilter(int command);
// The format a command exports; for 5 the chosen name's extension decides
// (letter case ignored), 0 for any other.
int ExportFormatOfCommand(int command, const std::string& path);

// A save-file dialog over parent (overwrite prompt, no default extension);
// empty when cancelled. Tests put their own answer in place.
using SavePathPrompt = std::function<std::string(const QString& filter, QWidget* parent)>;
SavePathPrompt& ExportSavePathPromptHook();
std::string PromptSaveFilePath(const QString& filter, QWidget* parent);

// The activity log (33), schedule log (34) and archive list (35) exports.
// Unset: these reports export nothing.
using LogExportHook = std::function<ExportOutcome(int reportType, int formatId, const std::string& path)>;
LogExportHook& ReportLogExportHook();

// Asks for the file and exports (commands as above). The report queries
// fetch every row while it runs and page again afterwards.
void ExportReport(CMainFrame& frame, int command);
// Writes the frame's current report in the format to path; messages go to
// the frame (a log line in a silent run).
ExportOutcome ExportReportToFile(CMainFrame& frame, int formatId, const std::string& path);

// Handles 1042 for the frame and binds Ctrl+S.
void InstallReportExportDispatch(CMainFrame& frame);
