/*
 * Writes a report to a file in one of three layouts: one flat table, one table per date, host or
 * user, or nested groups chosen by headings. Once the request is accepted, each layout runs the
 * same course: create the report views, open the format, stream query rows through BlockSink into
 * WriteRows, then end the table and close. The views must exist before any row query, and Close
 * comes last because only a finished document counts as saved. A failure from the views onward
 * goes through Failed, which abandons an opened format and drops the views, while success goes
 * through Written, which drops them too. The exporter's sources and progress are shared by all
 * these steps, and progress can cancel them between rows.
 */
#include "reportconsole/export/ReportExporter.h"

#include <strings.h>

#include <cstdint>
#include <utility>

#include "auditdb/SqlDialect.h"
#include "platform/registry/Registry.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/data/ReportViews.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// The size test comes first, so a heading that merely starts with the other one does not match:
// "Path" and "Path Name" differ although their first four letters agree.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Every block a format receives carries the twelve columns, shorter query
// rows padded with empty texts, so a format may read any column of a row.
constexpr size_t kBlockColumns = 12;

// Collects the streamed rows into blocks for the format. The table is begun
// with the first row (a section or group without rows gets none); after a
// failed write the remaining rows of the query are passed over.
class BlockSink : public ReportRowSink {
 public:
  // Keeps the format by reference and the progress by pointer, and the callers' lambdas capture
  // locals by reference too, so the sink must not outlive the scope that made it.
  BlockSink(ReportFileFormat& format, std::function<bool()> beginTable, ExportProgress* progress)
      : format_(format), beginTable_(std::move(beginTable)), progress_(progress) {}

  // Cancellation is tested for each row and before the table is begun, so a cancel ahead of the
  // first row leaves no empty table. The caller's vector is padded in place, which means the query
  // code sees the longer row afterwards.
  void OnRow(std::vector<std::string>& values) override {
    if (failed_) return;
    if (progress_ != nullptr && progress_->Cancelled()) {
      failed_ = true;
      return;
    }
    if (!begun_) {
      // Set before the call, so Begun() is also true after a failed beginTable_. Callers must
      // therefore test Finish() first; its false result keeps them from calling EndTable on a
      // table that did not begin.
      begun_ = true;
      if (!beginTable_()) {
        failed_ = true;
        return;
      }
    }
    // A row of seven values grows to twelve with five empty texts; a row longer than twelve keeps
    // its extra values.
    if (values.size() < kBlockColumns) values.resize(kBlockColumns);
    block_.AppendRow(values);
    // Writing as soon as the block is full bounds the memory an export needs, however many rows
    // the query returns.
    if (block_.RowCount() >= kExportBlockRows) Flush();
  }

  // Hands the last block over; false when a write failed.
  bool Finish() {
    // Must be called after the query: the last rows usually fill less than a block, and the
    // destructor does not write them.
    if (!failed_ && block_.RowCount() > 0) Flush();
    // The flag is read again because a cancel may arrive after the last delivered row; without
    // this a result cut short would pass as complete.
    return !failed_ && (progress_ == nullptr || !progress_->Cancelled());
  }
  bool Begun() const { return begun_; }

 private:
  // Progress counts a block only after the format has accepted it, so the reported number stays at
  // rows handed over successfully.
  void Flush() {
    if (!format_.WriteRows(block_)) {
      failed_ = true;
    } else if (progress_ != nullptr) {
      progress_->Written(static_cast<long>(block_.RowCount()));
    }
    // Starts an empty block even after a failure. Without it the next Flush would write the same
    // rows again.
    block_ = ReportColumns();
  }

  ReportFileFormat& format_;
  std::function<bool()> beginTable_;
  ReportColumns block_;
  ExportProgress* progress_;
  bool begun_ = false;
  bool failed_ = false;
};

// Fetches every row of a query for the export's call, as both callers do.
class FetchAllRows {
 public:
  // The old value is kept and put back by the destructor, so scopes may nest. Hold the object in a
  // named local: a temporary would restore the flag before the query runs.
  FetchAllRows() : previous_(g_bFetchAllRows) { g_bFetchAllRows = 1; }
  ~FetchAllRows() { g_bFetchAllRows = previous_; }
  FetchAllRows(const FetchAllRows&) = delete;
  FetchAllRows& operator=(const FetchAllRows&) = delete;

 private:
  int32_t previous_;
};

// The flat query of a report type on the export's flat path; false when the
// type has none (the table is then written without rows).
bool HasFlatExportQuery(int reportType) {
  // Keep this list equal to the cases of RunFlatExportQuery. A type added only there would not be
  // queried by RunFlat, and one added only here would reach that switch's default, which returns
  // the success code 1 without any rows.
  switch (reportType) {
    case 7: case 11: case 15: case 19: case 20: case 24: case 25: case 26: case 27:
    case 28: case 29: case 30: case 31: case 37: case 38:
      return true;
    default:
      return false;
  }
}

// Passes on the database's result, where 1 means success; RunFlat treats any other value as an
// error.
int RunFlatExportQuery(DBManupulation& db, int reportType, ReportColumns& columns) {
  switch (reportType) {
    case 7: return db.FetchReadEvents(columns, 10);
    case 11: return db.FetchFailedReadEvents(columns);
    case 15: return db.FetchCreateEvents(columns);
    case 19: return db.FetchFailedCreateEvents(columns);
    case 20: return db.FetchModifyEvents(columns);
    case 24: return db.FetchDeleteEvents(columns);
    case 25: case 26: return db.FetchRenameMoveEvents(columns, reportType);
    case 27: case 37: return db.FetchShareEvents(columns);
    case 28: case 29: case 30: case 31: case 38: return db.FetchSecurityChangeEvents(columns, reportType);
    default: return 1;
  }
}

// The grouping heading's column of the report views; nullptr for a heading
// outside the closed list (its level has no groups). Column names never come
// from the heading texts, which the schedules' INI files carry. `lookup` is
// the same test in the form of a name table's index (the names are unique
// without case), so a group's rows are found by index, not by a scan.
struct GroupColumn {
  // Compared without regard to case by FindGroupColumn.
  const char* heading;
  // SQL text placed directly into statements, so it must stay a constant of this table. A null
  // column selects the day text made by GroupKey.
  const char* column;
  // Null means that only the exact comparison is used. A lookup holds exactly one placeholder,
  // because AddGroupCondition binds one value for it.
  const char* lookup;
};
// The two path columns are looked up by digest, which has a fixed length however long the path is.
// The lookups ignore case, so they may admit a neighbour such as "Docs" for "docs"; the exact
// comparison added after them removes it.
constexpr GroupColumn kGroupColumns[] = {
    {"When Changed", nullptr, nullptr},  // the day text, below
    {"File Server", "HOST_NAME", "lower(HOST_NAME) = lower(?)"},
    {"Who Changed", "USER_NAME", "lower(USER_NAME) = lower(?)"},
    {"File Name", "PATH_NAME", "md5(lower(PATH_NAME)) = md5(lower(?))"},
    {"Path", "PPATH_NAME", "md5(lower(PPATH_NAME)) = md5(lower(?))"},
    {"Rename Path", "RENAME_PATH", nullptr},
    {"What Changed", "EVENT_INFO", nullptr},
    {"Event Status", "CAST(EVENT_STS AS varchar(10))", nullptr},
    {"Process Name", "PROCESS_NAME", "lower(PROCESS_NAME) = lower(?)"},
    {"Where", "CLIENTHOST_NAME", "lower(CLIENTHOST_NAME) = lower(?)"},
    {"Where(IP)", "CLIENTHOST_IP", nullptr},
};

// The result points into the constant table and stays valid for the whole run.
const GroupColumn* FindGroupColumn(const std::string& heading) {
  for (const GroupColumn& c : kGroupColumns) {
    if (EqualNoCase(heading, c.heading)) return &c;
  }
  return nullptr;
}

// The same expression lists the groups and compares them in AddGroupCondition, so a listed value
// matches its own rows when it is bound again. Event Status, for example, is cast to text in both
// places.
std::string GroupKey(const GroupColumn& c) {
  return c.column != nullptr ? std::string(c.column) : sqldialect::DateText101("LOG_TIME_STAMP");
}

// One level's condition, the value bound: the exact comparison, after the
// index form of it; a day also as a range of the time index. An empty value
// also matches the rows where the column is NULL (the list shows both as
// empty).
void AddGroupCondition(const GroupColumn& c, const std::string& value, std::string& where, SqlParams& params) {
  // Placeholders and bound values must be appended in the same order. For File Server with the
  // value srv1 the text becomes lower(HOST_NAME) = lower(?) AND HOST_NAME = ?, and srv1 is pushed
  // twice. A further level is joined to this with AND.
  const std::string key = GroupKey(c);
  if (!where.empty()) where += " AND ";
  // The parentheses matter: AND binds tighter than OR, so without them the second half of the test
  // would escape the conditions of the outer levels.
  if (value.empty()) {
    where += "(" + key + " IS NULL OR " + key + " = ?)";
    params.push_back(SqlParam::Text(value));
    return;
  }
  if (c.lookup != nullptr) {
    where += std::string(c.lookup) + " AND ";
    params.push_back(SqlParam::Text(value));
  }
  if (c.column == nullptr) {
    // The range is half open, from the parsed day up to but not including the next one, so an
    // event at the following midnight belongs to the next day. When the text does not parse as a
    // day, only the text comparison is added.
    if (const auto day = ParseDay101(value)) {
      where += "LOG_TIME_STAMP >= ? AND LOG_TIME_STAMP < ? AND ";
      params.push_back(SqlParam::Timestamp(reportviews::ToSqlTimestamp(*day)));
      params.push_back(SqlParam::Timestamp(reportviews::ToSqlTimestamp(*day + std::chrono::days(1))));
    }
  }
  where += key + " = ?";
  // The last value belongs to the exact comparison. A day that parses therefore binds three
  // values: range start, range end and the day text.
  params.push_back(SqlParam::Text(value));
}

// Indexed by format id minus kExportCsv. The slots must agree with kFormatFactories: 0 to 3 and 11
// are filled in both, and 4 to 10 are null in both.
const char* const kFormatExtensions[12] = {"csv", "doc", "html", "txt", nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, "pdf"};
using FormatFactory = std::unique_ptr<ReportFileFormat> (*)();
const FormatFactory kFormatFactories[12] = {&MakeCsvFormat, &MakeRtfFormat, &MakeHtmlFormat, &MakeTextFormat,
                                            nullptr,        nullptr,        nullptr,         nullptr,
                                            nullptr,        nullptr,        nullptr,         &MakePdfFormat};

constexpr const char* kMsgNoPath = "No file name was given.";
constexpr const char* kMsgNoFormat = "The export format is not known.";
constexpr const char* kMsgNoExport = "This report is not exported from here.";

}  // namespace

// ---- headings and helpers ----

void GetReportColumnHeadings(std::vector<std::string>& out, int reportType) {
  // Cleared first, so a type outside the switch yields an empty list and not the headings of an
  // earlier call. The order of the names is the order of the columns in the file.
  out.clear();
  switch (reportType) {
    case 0: case 25: case 26: case 27: case 37:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path", "What Changed",
             "Event Status", "Process Name", "Where"};
      break;
    // The section reports leave out the column that their section title already shows: When
    // Changed for 4, 8, 12 and 16, File Server for 5, 9, 13 and 17, Who Changed for 6, 10, 14 and
    // 18. Types 21 to 23 follow the same pattern without What Changed.
    case 4: case 8: case 12: case 16:
      out = {"Who Changed", "File Server", "File Name", "What Changed", "Process Name", "Where"};
      break;
    case 5: case 9: case 13: case 17:
      out = {"When Changed", "Who Changed", "File Name", "What Changed", "Process Name", "Where"};
      break;
    case 6: case 10: case 14: case 18:
      out = {"When Changed", "File Server", "File Name", "What Changed", "Process Name", "Where"};
      break;
    case 7:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Process Name", "Where"};
      break;
    case 11: case 15: case 19: case 24: case 28: case 29: case 30: case 31: case 38:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "What Changed", "Process Name", "Where"};
      break;
    case 20:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Process Name", "Where"};
      break;
    case 21:
      out = {"Who Changed", "File Server", "File Name", "Process Name", "Where"};
      break;
    case 22:
      out = {"When Changed", "Who Changed", "File Name", "Process Name", "Where"};
      break;
    case 23:
      out = {"When Changed", "File Server", "File Name", "Process Name", "Where"};
      break;
    case 32:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Rename Path", "What Changed",
             "Event Status", "Process Name", "Where"};
      break;
    // Types 99 to 102 are the nine headings of type 0 less one: When Changed, What Changed, Who
    // Changed and File Server in that order. ExportReport itself refuses these four numbers.
    case 99:
      out = {"Who Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
             "Process Name", "Where"};
      break;
    case 100:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path", "Event Status",
             "Process Name", "Where"};
      break;
    case 101:
      out = {"When Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
             "Process Name", "Where"};
      break;
    case 102:
      out = {"When Changed", "Who Changed", "File Name", "Rename Path", "What Changed", "Event Status",
             "Process Name", "Where"};
      break;
    default:
      break;
  }
}

void GetGroupedReportColumnHeadings(std::vector<std::string>& out, int reportType) {
  // An empty list tells RunGroupedExport that there is nothing to group. Every type that
  // ExportReport sends to the grouped layout has a case here, so a type added there needs one as
  // well.
  out.clear();
  switch (reportType) {
    case 0: case 2: case 27: case 32: case 37:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Rename Path", "What Changed",
             "Event Status", "Process Name", "Where"};
      break;
    case 7: case 11: case 15: case 19: case 28: case 29: case 30: case 31: case 36: case 38:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "What Changed", "Process Name",
             "Where"};
      break;
    case 20:
      out = {"When Changed", "File Server", "Who Changed", "File Name", "Path", "Process Name", "Where"};
      break;
    default:
      break;
  }
}

// An empty grouping list gives false, so no column is then taken for a grouping column.
bool IsGroupingColumn(const std::string& heading, const std::vector<std::string>& groupingHeadings) {
  for (const std::string& g : groupingHeadings) {
    if (EqualNoCase(heading, g)) return true;
  }
  return false;
}

bool ContainsColumnIndex(const std::vector<int>& indexes, int index) {
  for (int i : indexes) {
    if (i == index) return true;
  }
  return false;
}

bool HasAuditDetails(int reportType) {
  switch (reportType) {
    case 0: case 27: case 28: case 29: case 30: case 31: case 37: case 38:
      return true;
    default:
      return false;
  }
}

// Makes the text to display and leaves level.value raw. The raw value is what the query conditions
// compare, so a formatted text must not be stored back into the level.
std::string GroupLevelText(const ExportGroupLevel& level, const ExportContext& context) {
  if (EqualNoCase(level.heading, "When Changed")) {
    return FormatDisplayTimestamp(level.value, true, context.dateOrder, context.dateSeparator);
  }
  if (EqualNoCase(level.heading, "What Changed")) {
    // DecodeEventInfo fills two texts, and only the words serve as the heading; the status is
    // dropped.
    std::string status;
    std::string words;
    DecodeEventInfo(level.value, status, words);
    return words;
  }
  // The value is text because the grouping expression casts EVENT_STS, hence the comparison with
  // the string "1" and not with a number.
  if (EqualNoCase(level.heading, "Event Status")) return level.value == "1" ? "Allowed" : "Denied";
  return level.value;
}

std::string ReadMakerAddress() { return platform::registry::ReadMakerWebAddress(); }

std::unique_ptr<ReportFileFormat> MakeExportFormat(int formatId) {
  // The range test must precede the subtraction, whose result indexes the factory table. An id
  // inside the range may still hit a null slot and gives nullptr as well.
  if (formatId < kExportCsv || formatId > kExportPdf) return nullptr;
  const FormatFactory factory = kFormatFactories[formatId - kExportCsv];
  return factory != nullptr ? factory() : nullptr;
}

// Empty means that the id has no writer, both outside the range and in a gap of the table;
// CReportExporter::MakeFormat relies on this.
std::string ExportFormatExtension(int formatId) {
  if (formatId < kExportCsv || formatId > kExportPdf) return {};
  const char* extension = kFormatExtensions[formatId - kExportCsv];
  return extension != nullptr ? extension : "";
}

int ExportFormatFromPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: in "/a.b/report" the dot is at 2 and the
  // slash at 4, so the result is 0, the value for no known format.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string extension = path.substr(dot + 1);
  // "out.PDF" matches slot 11 regardless of case and returns kExportCsv + 11. A path that ends in
  // a dot has an empty extension, which matches no slot.
  for (int index = 0; index < 12; ++index) {
    if (kFormatExtensions[index] != nullptr && EqualNoCase(extension, kFormatExtensions[index])) {
      return kExportCsv + index;
    }
  }
  return 0;
}

// ---- the exporter ----

ExportSources ExportSourcesOf(ReportFrameLogic& frame) {
  ExportSources sources;
  // Database and filters are borrowed by pointer, so the frame must outlive every export that uses
  // these sources.
  sources.database = &frame.Database();
  sources.filters = &frame.Filters();
  frame.GetReportHeader(sources.header);
  sources.groupColumns = frame.m_groupColumns;
  sources.dateOrder = frame.m_dateOrder;
  sources.dateSeparator = frame.m_dateSeparator;
  return sources;
}

// The database gets the address of the cancel flag, not its value, so a cancel during a running
// query can be seen. The progress object must live at least as long as this guard.
ExportRowStop::ExportRowStop(DBManupulation& db, const ExportProgress* progress) : db_(db) {
  db_.SetRowStop(progress != nullptr ? &progress->cancelled : nullptr);
}
// Takes the pointer away again so that later queries on the same database do not look at a flag
// that may be gone. It sets null and does not restore an earlier stop, so these guards must not be
// nested.
ExportRowStop::~ExportRowStop() { db_.SetRowStop(nullptr); }

CReportExporter::CReportExporter() = default;
CReportExporter::~CReportExporter() = default;

std::unique_ptr<ReportFileFormat> CReportExporter::MakeFormat(int formatId) {
  // Ids without a writer stay without one whatever makes the formats.
  if (ExportFormatExtension(formatId).empty()) return nullptr;
  // A makeFormat function set on the exporter replaces the built-in factories, but only for ids
  // that passed the test above.
  return makeFormat ? makeFormat(formatId) : MakeExportFormat(formatId);
}

// A silent export writes to the log and does not call the notifier. With neither in use the text
// is dropped here, though a failure still carries it in the returned outcome.
void CReportExporter::Notify(const std::string& text, ExportMessageKind kind) {
  if (silent) {
    AppendReportLog(text);
    return;
  }
  if (notifier) notifier(text, kind);
}

// Pass null while no file has been opened. Callers build the text before the call, so it is read
// from the format or the database before Abandon and the dropping of the views. A cancelled export
// returns the cancel text without a notice, whatever error the interrupted step reported.
ExportOutcome CReportExporter::Failed(const std::string& text, ReportFileFormat* format) {
  if (format != nullptr) format->Abandon();
  if (sources.database != nullptr) sources.database->DropReportViews();
  if (progress != nullptr && progress->Cancelled()) return {false, kMsgSaveCancelled};
  Notify(text, ExportMessageKind::Error);
  return {false, text};
}

// Call only after Close has succeeded, since this is what tells the user that the report is saved.
ExportOutcome CReportExporter::Written() {
  if (sources.database != nullptr) sources.database->DropReportViews();
  Notify(kMsgReportSaved, ExportMessageKind::Information);
  return {true, {}};
}

ExportContext CReportExporter::MakeContext(int reportType, ExportLayout layout) {
  ExportContext context;
  context.reportType = reportType;
  context.header = sources.header;
  context.dateOrder = sources.dateOrder;
  context.dateSeparator = sources.dateSeparator;
  context.createdOn = FormatDisplayDate(ReportNow(), sources.dateOrder, sources.dateSeparator);
  // The registry is read only when no address was set on the exporter.
  context.makerAddress = makerAddress.empty() ? ReadMakerAddress() : makerAddress;
  context.layout = layout;
  return context;
}

namespace {

// The format's own text for a failed step, or the general one.
std::string FormatError(const ReportFileFormat& format) {
  // Use it before Failed abandons the format, while the failed step's own text is still the
  // current one.
  const std::string text = format.Error();
  return text.empty() ? std::string(kMsgUnableToSave) : text;
}

}  // namespace

ExportOutcome CReportExporter::ExportReport(int reportType, int formatId, const std::string& path,
                                            bool scheduledRun) {
  // The type alone picks the layout, except for 29, 30, 31 and 38, where a scheduled run gets the
  // flat table and any other run the grouped one.
  switch (reportType) {
    case 4: case 8: case 12: case 16: case 21:
      // The section functions take an index and not an id: kExportCsv + 2 goes in as 2, and
      // ExportSections adds kExportCsv again.
      return ExportByDate(reportType, path, formatId - kExportCsv);
    case 5: case 9: case 13: case 17: case 22:
      return ExportByHost(reportType, path, formatId - kExportCsv);
    case 6: case 10: case 14: case 18: case 23:
      return ExportByUser(reportType, path, formatId - kExportCsv);
    case 24: case 25: case 26:
      return ExportFlatReport(reportType, formatId, path);
    case 29: case 30: case 31: case 38:
      return scheduledRun ? ExportFlatReport(reportType, formatId, path)
                          : ExportGroupedReport(reportType, formatId, path);
    case 0: case 2: case 7: case 11: case 15: case 19: case 20: case 27: case 28: case 32: case 36: case 37:
      return ExportGroupedReport(reportType, formatId, path);
    default:
      return {false, kMsgNoExport};
  }
}

ExportOutcome CReportExporter::ExportFlatReport(int reportType, int formatId, const std::string& path) {
  return RunFlat(MakeFormat(formatId), reportType, path);
}

// This function and the four after it name their writer directly, so a makeFormat function set on
// the exporter has no effect on them.
ExportOutcome CReportExporter::ExportCsv(int reportType, const std::string& path) {
  return RunFlat(MakeCsvFormat(), reportType, path);
}
ExportOutcome CReportExporter::ExportRtf(int reportType, const std::string& path) {
  return RunFlat(MakeRtfFormat(), reportType, path);
}
ExportOutcome CReportExporter::ExportHtml(int reportType, const std::string& path) {
  return RunFlat(MakeHtmlFormat(), reportType, path);
}
ExportOutcome CReportExporter::ExportText(int reportType, const std::string& path) {
  return RunFlat(MakeTextFormat(), reportType, path);
}
ExportOutcome CReportExporter::ExportPdf(int reportType, const std::string& path) {
  return RunFlat(MakePdfFormat(), reportType, path);
}

ExportOutcome CReportExporter::RunFlat(std::unique_ptr<ReportFileFormat> format, int reportType,
                                       const std::string& path) {
  // An empty path or a format without a writer writes nothing and shows
  // nothing.
  if (path.empty()) return {false, kMsgNoPath};
  if (!format) return {false, kMsgNoFormat};
  // The early returns bypass Failed because there is no view to drop and no file to abandon yet;
  // they also show no notice.
  if (sources.database == nullptr || sources.filters == nullptr) return {false, kMsgNoExport};
  DBManupulation& db = *sources.database;
  // Both guards last until the function returns, so the fetch-all setting and the row stop cover
  // every query below.
  const FetchAllRows fetchAll;
  const ExportRowStop rowStop(db, progress);
  if (sources.filters->CreateReportViews(&db) != 1) return Failed(db.GetLastErrorText(), nullptr);

  const ExportContext context = MakeContext(reportType, ExportLayout::Flat);
  // The format is passed on even when Open itself failed, so Abandon must cope with a document
  // that was not fully begun.
  if (!format->Open(path, context)) return Failed(FormatError(*format), format.get());
  std::vector<std::string> headings;
  GetReportColumnHeadings(headings, reportType);
  // Begun before the query, unlike in the other layouts, so a report without rows still shows its
  // headings.
  if (!format->BeginTable({}, {}, headings)) return Failed(FormatError(*format), format.get());

  // The table is begun already: the sink only collects blocks.
  BlockSink sink(*format, [] { return true; }, progress);
  // Rows that the query adds to this object go to the sink's OnRow and are not gathered here.
  ReportColumns rows(&sink);
  if (HasFlatExportQuery(reportType) && RunFlatExportQuery(db, reportType, rows) != 1) {
    // Read before Failed drops the views, because that is further work on the same database.
    const std::string error = db.GetLastErrorText();
    return Failed(error.empty() ? std::string(kMsgUnableToSave) : error, format.get());
  }
  // The order is fixed: the last block, the end of the table, then the close. The chain stops at
  // the first failure, so no later step runs on a broken document.
  if (!sink.Finish() || !format->EndTable() || !format->Close()) return Failed(FormatError(*format), format.get());
  return Written();
}

ExportOutcome CReportExporter::ExportByDate(int reportType, const std::string& path, int formatIndex) {
  return ExportSections(SectionKind::Date, reportType, path, formatIndex);
}
ExportOutcome CReportExporter::ExportByHost(int reportType, const std::string& path, int formatIndex) {
  return ExportSections(SectionKind::Host, reportType, path, formatIndex);
}
ExportOutcome CReportExporter::ExportByUser(int reportType, const std::string& path, int formatIndex) {
  return ExportSections(SectionKind::User, reportType, path, formatIndex);
}

ExportOutcome CReportExporter::ExportSections(SectionKind kind, int reportType, const std::string& path,
                                              int formatIndex) {
  if (path.empty()) return {false, kMsgNoPath};
  std::unique_ptr<ReportFileFormat> format = MakeFormat(formatIndex + kExportCsv);
  if (!format) return {false, kMsgNoFormat};
  if (sources.database == nullptr || sources.filters == nullptr) return {false, kMsgNoExport};
  DBManupulation& db = *sources.database;
  const FetchAllRows fetchAll;
  const ExportRowStop rowStop(db, progress);
  if (sources.filters->CreateReportViews(&db) != 1) return Failed(db.GetLastErrorText(), nullptr);

  const ExportContext context = MakeContext(reportType, ExportLayout::Sections);
  if (!format->Open(path, context)) return Failed(FormatError(*format), format.get());

  // A type of another family runs no section query: header blocks only.
  const ReportTypeInfo* info = FindReportType(reportType);
  // ExportReport always passes a matching pair, but ExportByDate, ExportByHost and ExportByUser
  // take any type, so the type's own family is compared with the requested one.
  const ReportGroupKind wanted = kind == SectionKind::Date   ? ReportGroupKind::Date
                                 : kind == SectionKind::Host ? ReportGroupKind::Host
                                                             : ReportGroupKind::User;
  if (info != nullptr && info->groupKind == wanted) {
    std::vector<std::string> groups;
    if (db.ListReportGroups(reportType, groups) != 1) return Failed(db.GetLastErrorText(), format.get());
    std::vector<std::string> headings;
    GetReportColumnHeadings(headings, reportType);
    for (const std::string& group : groups) {
      // Only the title is formatted for the reader; the query below gets the raw group value.
      const std::string title =
          kind == SectionKind::Date ? FormatDisplayTimestamp(group, true, sources.dateOrder, sources.dateSeparator)
                                    : group;
      // A new sink for each group delays BeginTable until the group's first row, so a group
      // without rows leaves no title behind.
      BlockSink sink(*format, [&] { return format->BeginTable(title, {}, headings); }, progress);
      ReportColumns rows(&sink);
      if (db.RunGroupReport(reportType, &rows, group, 8) != 1) return Failed(db.GetLastErrorText(), format.get());
      // Finish must come before Begun: it writes the last block, and its failure keeps EndTable
      // from being called.
      if (!sink.Finish() || (sink.Begun() && !format->EndTable())) return Failed(FormatError(*format), format.get());
    }
  }
  // With no groups there is no sink to notice a cancel, so the flag is tested once more before the
  // file is completed.
  if (progress != nullptr && progress->Cancelled()) return Failed(kMsgSaveCancelled, format.get());
  if (!format->Close()) return Failed(FormatError(*format), format.get());
  return Written();
}

ExportOutcome CReportExporter::ExportGroupedReport(int reportType, int formatId, const std::string& path) {
  if (path.empty()) return {false, kMsgNoPath};
  std::unique_ptr<ReportFileFormat> format = MakeFormat(formatId);
  if (!format) return {false, kMsgNoFormat};
  if (sources.database == nullptr || sources.filters == nullptr) return {false, kMsgNoExport};
  DBManupulation& db = *sources.database;
  const FetchAllRows fetchAll;
  const ExportRowStop rowStop(db, progress);
  // The views first: a file is only begun once its rows can be read.
  if (sources.filters->CreateReportViews(&db) != 1) return Failed(db.GetLastErrorText(), nullptr);

  const ExportContext context = MakeContext(reportType, ExportLayout::Grouped);
  if (!format->Open(path, context)) return Failed(FormatError(*format), format.get());
  std::string error;
  // The error text is set whenever the result is false. After a cancel Failed replaces it with the
  // cancel text.
  if (!RunGroupedExport(*format, reportType, error)) return Failed(error, format.get());
  // The walk over the groups does not test the flag itself; a cancel that no sink saw is caught
  // here, before Close completes the file.
  if (progress != nullptr && progress->Cancelled()) return Failed(kMsgSaveCancelled, format.get());
  if (!format->Close()) return Failed(FormatError(*format), format.get());
  return Written();
}

// Needs an open format and a database, both checked by ExportGroupedReport. It returns true when
// there is nothing to write, which leaves a document without tables.
bool CReportExporter::RunGroupedExport(ReportFileFormat& format, int reportType, std::string& error) {
  DBManupulation& db = *sources.database;
  // The grid's grouping, at most four levels.
  std::vector<std::string> grouping = sources.groupColumns;
  // Further levels are dropped from the end, so six headings group by the first four and the rows
  // of the last two stay together in one table.
  if (grouping.size() > 4) grouping.resize(4);
  std::vector<std::string> headings;
  GetGroupedReportColumnHeadings(headings, reportType);
  // A type the grouped query does not serve has no groups at all.
  if (headings.empty()) return true;

  // Every level is a condition on the session's own filtered view with its
  // value bound: nothing is created in the database, so two consoles never
  // meet, and no value can change what a statement does.
  std::vector<ExportGroupLevel> levels;
  // This text and params form a pair: the number of placeholders must equal the number of bound
  // values at every query.
  std::string where;
  SqlParams params;

  auto writeLeaf = [&]() -> bool {
    // The levels are captured by reference and read when the first row arrives; at that moment
    // they hold the path from the outermost group down to this table.
    BlockSink sink(format, [&] { return format.BeginTable({}, levels, headings); }, progress);
    ReportColumns rows(&sink);
    if (db.QueryGroupRows(rows, reportType, "VarnelView8", where, params) != 1) {
      error = db.GetLastErrorText();
      return false;
    }
    if (!sink.Finish() || (sink.Begun() && !format.EndTable())) {
      error = FormatError(format);
      return false;
    }
    return true;
  };

  // Depth first: every group under the first value of a level, then those
  // under the next.
  std::function<bool(size_t)> walk = [&](size_t level) -> bool {
    // Past the last level the rows themselves are written. With no grouping this is true at level
    // 0, and the report becomes a single table with no conditions.
    if (level == grouping.size()) return writeLeaf();
    const GroupColumn* column = FindGroupColumn(grouping[level]);
    if (column == nullptr) return true;  // no groups below an unknown heading
    const std::string key = GroupKey(*column);
    // Only values that occur under the current outer groups are listed. Below File Server srv1,
    // the users come from the view filtered by that server, with the same two bound values. Days
    // are sorted by the date in the inner select and turned to text outside it, so the order does
    // not depend on how the text is written.
    const std::string filter = where.empty() ? std::string() : " WHERE " + where;
    // Days newest first, as the by-date reports list them; names in order.
    const std::string sql =
        column->column == nullptr
            ? "SELECT " + sqldialect::DateText101("d") + " FROM (SELECT date_trunc('day', LOG_TIME_STAMP) AS d FROM " +
                  "VarnelView8" + filter + " GROUP BY 1) days ORDER BY d DESC"
            : "SELECT " + key + " FROM VarnelView8" + filter + " GROUP BY " + key + " ORDER BY " + key;
    std::vector<std::string> values;
    // The whole list is read before the loop, so the deeper queries on the same database start
    // after this one has ended.
    if (db.QueryFirstColumn(values, sql, params) != 1) {
      error = db.GetLastErrorText();
      return false;
    }
    // AddGroupCondition appends in place, so the state of the outer levels is kept here for the
    // next value to start from.
    const std::string outerWhere = where;
    const SqlParams outerParams = params;
    for (const std::string& value : values) {
      levels.push_back({grouping[level], value});
      // Level and condition are added together before descending, so the headings of a table
      // describe the rows its query returns.
      AddGroupCondition(*column, value, where, params);
      const bool ok = walk(level + 1);
      levels.pop_back();
      where = outerWhere;
      // Text and values go back together. If the condition for srv1 stayed, the pass for srv2
      // would ask for both servers at once and find nothing; if only the text went back, there
      // would be more values than placeholders.
      params = outerParams;
      // Tested after the state is restored, so levels, text and values are balanced on the failure
      // path too.
      if (!ok) return false;
    }
    return true;
  };
  return walk(0);
}
