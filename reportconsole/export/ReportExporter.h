#pragma once
// The report exporter: one object per export, driving one of five file
// formats over a report's rows. Rows reach a format a block (at most
// kExportBlockRows rows) at a time; no format holds a whole report. Nothing
// here touches a widget, so an export can run on a worker thread; messages go
// through the exporter's notifier (a message box in the console, a report-log
// line in a silent run).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reportconsole/data/ReportColumns.h"
#include "reportconsole/shell/ReportHeader.h"

class DBManupulation;
class CTovikFilterMain;

inline constexpr size_t kExportBlockRows = 5000;

enum ExportFormatId {
  kExportCsv = 1050,
  kExportRtf = 1051,
  kExportHtml = 1052,
  kExportText = 1053,
  kExportPdf = 1061,
};

// What an entry point reports to its caller.
struct ExportOutcome {
  bool written = false;
  std::string error;  // empty when written
};

// The facts every format renders above the rows, fixed at the start of the
// export.
struct ExportContext {
  int reportType = 0;
  ST_REPORT_HEADER header;
  std::string createdOn;     // the export's start, in display form
  std::string makerAddress;  // the maker's web address (a setting)
};

// One group of a grouped export: the grouping headings of its levels and the
// values of this group, outermost first.
struct ExportGroupLevel {
  std::string heading;
  std::string value;
};

// One report file of one format. The exporter calls, in order: Open; then per
// table BeginTable, WriteRows (zero or more blocks), EndTable; then Close.
// Any false return ends the export: the exporter calls Abandon, which removes
// the partial file, and reports Error().
class ReportFileFormat {
 public:
  virtual ~ReportFileFormat() = default;
  // Creates or truncates the file and writes what stands above the rows.
  virtual bool Open(const std::string& path, const ExportContext& context) = 0;
  // A table: `title` empty for a flat report, the day, file server or user of
  // a section, or (grouped export) `levels` non-empty with one heading line
  // per level. `headings` name the columns the rows carry, in order.
  virtual bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                          const std::vector<std::string>& headings) = 0;
  // Up to kExportBlockRows rows; column k of `block` is printed under
  // heading k.
  virtual bool WriteRows(const ReportColumns& block) = 0;
  virtual bool EndTable() = 0;
  // Writes what follows the last table and closes; false when a write or the
  // close failed (a full disk included).
  virtual bool Close() = 0;
  // Closes if open and deletes the file.
  virtual void Abandon() = 0;
  virtual std::string Error() const = 0;
};

// ---- the frame (export frame, entry points, grouped layout) ----
class CReportExporter {
 public:
  CReportExporter();
  ~CReportExporter();

  int silent = 0;  // set by scheduled runs: no message box, a log line instead

 private:
  std::vector<std::string> views_;
};

// ---- format factories: each format's own file declares its class and
// defines its factory here ----
std::unique_ptr<ReportFileFormat> MakeTextFormat();
std::unique_ptr<ReportFileFormat> MakeCsvFormat();
std::unique_ptr<ReportFileFormat> MakeHtmlFormat();
std::unique_ptr<ReportFileFormat> MakeRtfFormat();
std::unique_ptr<ReportFileFormat> MakePdfFormat();
