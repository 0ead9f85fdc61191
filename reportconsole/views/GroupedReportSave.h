#pragma once
// The categorised "All Changes" reports (99 by date, 100 by event, 101 by
// user, 102 by file server) saved as text, CSV, HTML, RTF or PDF. A save does
// not copy a grid: it builds the report views from the filters, lists the
// groups and streams the rows of each group straight into the export
// library's writers, so memory holds one row, not a group. Nothing here
// touches a widget; messages go through the notifier (a log line when
// silent). Every save drops the report views on every path and reports what
// really happened: a file that could not be written fully is deleted.
#include <functional>
#include <string>
#include <vector>

#include "reportconsole/export/ReportExporter.h"

// The nine column headings of a categorised report (empty for another type).
std::vector<std::string> GroupedSaveHeadings(int reportType);

// One row's nine cells from the fetched data columns: ":000" of the first
// column as a blank, an empty rename path as "NULL", the event code as its
// operation and status texts (only the status for 100). `source` receives
// the data column each cell came from (the text format fits by it).
std::vector<std::string> GroupedSaveCells(int reportType, const std::vector<std::string>& row,
                                          std::vector<int>* source = nullptr);

// The title of a group: the key, for 100 the operation text of the code.
std::string GroupedSaveTitle(int reportType, const std::string& key);

class GroupedReportSaver {
 public:
  using Notifier = std::function<void(const std::string& text, ExportMessageKind kind)>;

  // database, filters and header as the frame holds them (ExportSourcesOf).
  ExportSources sources;
  // Set for scheduled runs: messages become report-log lines.
  bool silent = false;
  Notifier notifier;
  // Empty: ReadMakerAddress().
  std::string makerAddress;
  // The window's progress and Cancel; null for a save nobody watches.
  ExportProgress* progress = nullptr;

  // formatId: kExportCsv, kExportRtf, kExportHtml, kExportText or kExportPdf.
  ExportOutcome Save(int reportType, int formatId, const std::string& path);

  ExportOutcome SaveGroupedReportText(int reportType, const std::string& path);
  ExportOutcome SaveGroupedReportCsv(int reportType, const std::string& path);
  ExportOutcome SaveGroupedReportHtml(int reportType, const std::string& path);
  ExportOutcome SaveGroupedReportRtf(int reportType, const std::string& path);
  ExportOutcome SaveGroupedReportPdf(int reportType, const std::string& path);

  // The writer of one format; public for the implementation's writers.
  class Writer;

 private:
  ExportOutcome Run(int reportType, const std::string& path, Writer& writer);
  void Notify(const std::string& text, ExportMessageKind kind);
};
