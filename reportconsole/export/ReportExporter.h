#pragma once
// The report exporter: one object per export, driving one of five file
// formats over a report's rows. Rows reach a format a block (at most
// kExportBlockRows rows) at a time; no format holds a whole report. Nothing
// here touches a widget, so an export can run on a worker thread; messages go
// through the exporter's notifier (a message box in the console, a report-log
// line in a silent run).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/MakerAddress.h"
#include "reportconsole/data/ReportColumns.h"
#include "reportconsole/shell/ReportHeader.h"

class DBManupulation;
class CTovikFilterMain;
class ReportFrameLogic;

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
// Which plan the tables come from: they differ in their column arrays and in
// what a format does with each column.
enum class ExportLayout {
  Flat,      // one table, the flat query's columns (empty title, no levels)
  Sections,  // by date, file server or user: one titled table per section
  Grouped,   // the grouped export: twelve columns, one table per leaf group
};

struct ExportContext {
  int reportType = 0;
  ST_REPORT_HEADER header;
  std::string createdOn;     // the export's start, in display form
  std::string makerAddress;  // the maker's web address (a setting)
  ExportLayout layout = ExportLayout::Flat;
  // The view settings' date order and separator, for FormatDisplayTimestamp
  // (ReportTexts.h) of time cells and day titles.
  int dateOrder = 1;
  int dateSeparator = 0;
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

// A save's progress and its Cancel, shared by the save on its worker and the
// window. After every block of rows written the save reports its row count
// through onRows (on the worker); once cancelled is set the save stops at its
// next row or fetch, deletes its file and reports nothing.
struct ExportProgress {
  std::function<void(long rows)> onRows;
  std::atomic<bool> cancelled{false};
  std::atomic<long> rows{0};
  void Written(long count) {
    const long total = rows += count;
    if (onRows) onRows(total);
  }
  bool Cancelled() const { return cancelled.load(); }
};
inline constexpr const char* kMsgSaveCancelled = "The save was cancelled.";

// For one save's length the database's reads of every row stop with the
// progress's Cancel (none without a progress).
class ExportRowStop {
 public:
  ExportRowStop(DBManupulation& db, const ExportProgress* progress);
  ~ExportRowStop();
  ExportRowStop(const ExportRowStop&) = delete;
  ExportRowStop& operator=(const ExportRowStop&) = delete;

 private:
  DBManupulation& db_;
};

// ---- the frame (export frame, entry points, grouped layout) ----

inline constexpr const char* kExportProductText = "VarnelAuditor for File Server";
inline constexpr const char* kExportConsoleText = "VarnelAuditor for File Server - Report Console";
inline constexpr const char* kMsgReportSaved = "Report saved successfully.";
inline constexpr const char* kMsgUnableToSave = "Unable to save  this file.";  // two blanks, as shown
inline constexpr const char* kReviewedByLine = "Reviewed by: _________________";
inline constexpr const char* kReviewedDateLine = "Reviewed date: __________________";
inline constexpr const char* kSignatureLine = "Signature: ____________________";
inline constexpr const char* kAuditDetailsHeading = "Audit Details";

// The maker's web address, the one the About boxes show too
// (platform::registry::ReadMakerWebAddress).
inline constexpr const char* kMakerAddressValue = platform::registry::kMakerWebAddressValue;
inline constexpr const char* kDefaultMakerAddress = platform::registry::kDefaultMakerWebAddress;
std::string ReadMakerAddress();

// The column headings of the flat and the by-date/server/user tables of a
// report type (out is replaced; empty for a type without a table).
void GetReportColumnHeadings(std::vector<std::string>& out, int reportType);
// The grouped export's headings: heading k names column k of the twelve
// grouped column arrays (empty for a type the grouped query does not serve).
void GetGroupedReportColumnHeadings(std::vector<std::string>& out, int reportType);
// heading equals one of groupingHeadings, letter case ignored.
bool IsGroupingColumn(const std::string& heading, const std::vector<std::string>& groupingHeadings);
bool ContainsColumnIndex(const std::vector<int>& indexes, int index);
// Types whose grouped rows carry audit details (the security information
// column, shown as FormatSecurityChangeText): 0, 27, 28-31, 37, 38.
bool HasAuditDetails(int reportType);
// The shown value of a group level: "When Changed" the day in display form,
// "What Changed" the event words of the code, "Event Status" "Allowed" for
// "1" and "Denied" otherwise, any other heading the value itself.
std::string GroupLevelText(const ExportGroupLevel& level, const ExportContext& context);

// The "Audit Details" text of a row's security information; eventWords are
// the row's own event words ("Folder Security Change (Permissions)").
std::string FormatSecurityChangeText(const std::string& securityInfo, const std::string& eventWords);
// One access entry: account, change, rights and inheritance texts.
std::string FormatAccessEntryText(const std::string& entry, const std::string& eventWords);

// The format of an id through the 12-entry table (id - 1050); nullptr for an
// id without a writer (1054-1060, or outside 1050-1061).
std::unique_ptr<ReportFileFormat> MakeExportFormat(int formatId);
// The save dialog's extensions: "csv", "doc", "html", "txt", "pdf" (empty
// for an id without a writer); the id of a path's extension, compared
// without case, 0 for any other.
std::string ExportFormatExtension(int formatId);
int ExportFormatFromPath(const std::string& path);

// What an export borrows from the main frame for its call.
struct ExportSources {
  DBManupulation* database = nullptr;
  CTovikFilterMain* filters = nullptr;
  ST_REPORT_HEADER header;
  // The grid's grouping headings in grouping order; at most four are used.
  std::vector<std::string> groupColumns;
  int dateOrder = 1;
  int dateSeparator = 0;
};

// The main frame's data-access object, filter holder, report header,
// grouping columns and view settings.
ExportSources ExportSourcesOf(ReportFrameLogic& frame);

enum class ExportMessageKind { Information, Error };

class CReportExporter {
 public:
  CReportExporter();
  ~CReportExporter();

  // The main frame's shown message box; silent runs log instead.
  using Notifier = std::function<void(const std::string& text, ExportMessageKind kind)>;

  int silent = 0;  // set by scheduled runs: no message box, a log line instead
  ExportSources sources;
  Notifier notifier;
  // Empty: ReadMakerAddress() at the start of each export.
  std::string makerAddress;
  // The format of an id; empty: MakeExportFormat. Tests put their own.
  std::function<std::unique_ptr<ReportFileFormat>(int formatId)> makeFormat;
  // The window's progress and Cancel; null for a save nobody watches.
  ExportProgress* progress = nullptr;

  // The main frame's export command: the entry point of the report type.
  // scheduledRun routes 29, 30, 31 and 38 to the flat path as the scheduled
  // runs do. A type without an export writes nothing and fails.
  ExportOutcome ExportReport(int reportType, int formatId, const std::string& path, bool scheduledRun = false);

  ExportOutcome ExportFlatReport(int reportType, int formatId, const std::string& path);
  // formatIndex: the format id - 1050.
  ExportOutcome ExportByDate(int reportType, const std::string& path, int formatIndex);
  ExportOutcome ExportByHost(int reportType, const std::string& path, int formatIndex);
  ExportOutcome ExportByUser(int reportType, const std::string& path, int formatIndex);
  ExportOutcome ExportGroupedReport(int reportType, int formatId, const std::string& path);

  // The flat writers of the five formats.
  ExportOutcome ExportCsv(int reportType, const std::string& path);
  ExportOutcome ExportRtf(int reportType, const std::string& path);
  ExportOutcome ExportHtml(int reportType, const std::string& path);
  ExportOutcome ExportText(int reportType, const std::string& path);
  ExportOutcome ExportPdf(int reportType, const std::string& path);

 private:
  enum class SectionKind { Date, Host, User };
  ExportOutcome ExportSections(SectionKind kind, int reportType, const std::string& path, int formatIndex);
  ExportOutcome RunFlat(std::unique_ptr<ReportFileFormat> format, int reportType, const std::string& path);
  bool RunGroupedExport(ReportFileFormat& format, int reportType, std::string& error);
  ExportContext MakeContext(int reportType, ExportLayout layout);
  // A cancelled save fails quietly.
  ExportOutcome Failed(const std::string& text, ReportFileFormat* format);
  ExportOutcome Written();
  void Notify(const std::string& text, ExportMessageKind kind);
  std::unique_ptr<ReportFileFormat> MakeFormat(int formatId);
};

// ---- format factories: each format's own file declares its class and
// defines its factory here ----
std::unique_ptr<ReportFileFormat> MakeTextFormat();
std::unique_ptr<ReportFileFormat> MakeCsvFormat();
std::unique_ptr<ReportFileFormat> MakeHtmlFormat();
std::unique_ptr<ReportFileFormat> MakeRtfFormat();
std::unique_ptr<ReportFileFormat> MakePdfFormat();
