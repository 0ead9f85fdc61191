#pragma once
// The console's own logs as report files: the settings console's activity
// log (report 33), the log of scheduled report runs (34) and the archive
// jobs (35), in the five export formats. Every row is read before the file
// is opened, so an activity log that does not open or a query that fails
// gives an error and no file; a failed write or close removes the file.
// Outcomes are shown through the exporter's notifier (nothing while its
// silent flag is set) and returned.
#include <string>
#include <vector>

#include "reportconsole/export/ReportExporter.h"

inline constexpr int kActivityLogReport = 33;
inline constexpr int kScheduleLogReport = 34;
inline constexpr int kArchiveDetailsReport = 35;

inline constexpr const char* kActivityLogTitle = "Activity details";
inline constexpr const char* kScheduleLogTitle = "Daily Monitoring Report";
inline constexpr const char* kArchiveDetailsTitle = "Archive details";

// What a renderer writes: the column titles (their count is the number of
// cells of every row), the query on the activity log (empty: the archive
// jobs), the log's title and the output path.
struct LogExportRequest {
  std::vector<std::string> columns;
  std::string query;
  std::string title;
  std::string path;
};

LogExportRequest ActivityLogRequest(const std::string& path);
LogExportRequest ScheduleLogRequest(const std::string& path);
LogExportRequest ArchiveDetailsRequest(const std::string& path);

// <root>/DBSetting/FSActDB.db
std::string ActivityLogDatabaseFile();

// The rows of a request, each with exactly as many cells as columns. False
// with the reason when the activity log is missing or does not open, the
// query fails, or the job store cannot be read.
bool ReadLogRows(const LogExportRequest& request, std::vector<std::vector<std::string>>& rows, std::string& error);

// The export command's calls for reports 33, 34 and 35: the renderer of the
// format id (1050 CSV, 1051 RTF, 1052 HTML, 1053 text, 1061 PDF). Any other
// id writes nothing, shows nothing and fails.
ExportOutcome ExportActivityLog(const std::string& path, CReportExporter& exporter, int formatId);
ExportOutcome ExportScheduleLog(const std::string& path, CReportExporter& exporter, int formatId);
ExportOutcome ExportArchiveDetails(const std::string& path, CReportExporter& exporter, int formatId);
// By report type (33-35); any other type fails with nothing written.
ExportOutcome ExportLogReport(int reportType, const std::string& path, CReportExporter& exporter, int formatId);

// The five renderers. The exporter gives the notifier, the silent flag, the
// maker's address and the date order of the creation time.
ExportOutcome WriteLogCsv(const LogExportRequest& request, CReportExporter& exporter);
ExportOutcome WriteLogRtf(const LogExportRequest& request, CReportExporter& exporter);
ExportOutcome WriteLogHtml(const LogExportRequest& request, CReportExporter& exporter);
ExportOutcome WriteLogText(const LogExportRequest& request, CReportExporter& exporter);
ExportOutcome WriteLogPdf(const LogExportRequest& request, CReportExporter& exporter);
