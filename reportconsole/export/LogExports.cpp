/*
 * Exports the activity log, the schedule log and the archive job list to CSV, RTF, HTML, text or
 * PDF. ExportLogReport turns a report type into a request (headings, query, title, path) and a
 * format id into a writer. Each writer reads all rows through ReadLogRows before it opens the
 * file, writes title block, headings and rows, and stops at a failure. A file that fails after
 * opening is removed or abandoned, and Outcome shows the message and builds the result.
 */
#include "reportconsole/export/LogExports.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/DbSQLite.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/export/CreateHtmlPage.h"
#include "reportconsole/export/MakeCsvFile.h"
#include "reportconsole/export/NucleusPdfParser.h"
#include "reportconsole/export/RTFWriter.h"
#include "reportconsole/export/ReportOutputFile.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kFontList = "Times New Roman;Arial;";
// Four red, green, blue triples. Counted from 0, kSilver picks 192;192;192 and kWhite picks
// 255;255;255, so a change in the order of this list has to be made in those two numbers as well.
constexpr const char* kColourList = "0;0;0;255;0;0;192;192;192;255;255;255";
constexpr int kSilver = 2;
constexpr int kWhite = 3;
constexpr const char* kMsgUnknownFormat = "The export format is not known.";

// Shows a message through the exporter unless it runs silently, and builds
// the outcome.
class Outcome {
 public:
  explicit Outcome(CReportExporter& exporter) : exporter_(exporter) {}

  ExportOutcome Failed(const std::string& text) {
    Notify(text, ExportMessageKind::Error);
    return ExportOutcome{false, text};
  }
  ExportOutcome Written() {
    Notify(kMsgReportSaved, ExportMessageKind::Information);
    return ExportOutcome{true, {}};
  }

 private:
  void Notify(const std::string& text, ExportMessageKind kind) {
    // A silent run or an exporter without a notifier shows nothing; the caller still gets the text
    // in the returned outcome.
    if (exporter_.silent == 0 && exporter_.notifier) exporter_.notifier(text, kind);
  }
  CReportExporter& exporter_;
};

std::string MakerAddress(const CReportExporter& exporter) {
  // The stored address is read only when the exporter brings none.
  return exporter.makerAddress.empty() ? ReadMakerAddress() : exporter.makerAddress;
}

std::string ProductLine(const CReportExporter& exporter) {
  return std::string(kExportProductText) + " : " + MakerAddress(exporter);
}

std::string CreationTime(const CReportExporter& exporter) {
  // Follows the date order and separator of the exporter's sources, unlike PdfCreationTime, which
  // has a fixed day-first form.
  return FormatDisplayDate(ReportNow(), exporter.sources.dateOrder, exporter.sources.dateSeparator);
}

// "%d/%m/%Y %H:%M:%S" of the report clock.
std::string PdfCreationTime() {
  using namespace std::chrono;
  const local_seconds now = ReportNow().value;
  // Rounding down to midnight splits the clock in two: the day gives the calendar date, and the
  // remainder gives the time of day. 5 March 2024, 14:07:09 becomes "05/03/2024 14:07:09", 19
  // characters, which fits the buffer.
  const local_days day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d:%02d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

ST_REPORT_HEADER TitleHeader(const std::string& title) {
  ST_REPORT_HEADER header;
  // Title and description get the same text; the other header fields keep their defaults.
  header.title = title;
  header.description = title;
  return header;
}

// The request's rows, or the failure shown as the outcome.
bool ReadRows(const LogExportRequest& request, Rows& rows, Outcome& outcome, ExportOutcome& failed) {
  std::string error;
  if (ReadLogRows(request, rows, error)) return true;
  // The message has already been shown when this returns false, so callers just return the failed
  // outcome and must not report it again.
  failed = outcome.Failed(error);
  return false;
}

std::string Utf16(const std::string& utf8) {
  return platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(utf8));
}

}  // namespace

// ---- requests and rows ----

LogExportRequest ActivityLogRequest(const std::string& path) {
  // The headings are matched to the values by position only, so their order has to follow the
  // column order that "Select *" yields. ReadLogRows cuts or pads each row to these four.
  return {{"Who", "When", "What", "Apply to"}, "Select * From ActivityLogs", kActivityLogTitle, path};
}

LogExportRequest ScheduleLogRequest(const std::string& path) {
  return {{"Report Name", "Schedule Name", "Time"}, "Select * From ScheduleLogs", kScheduleLogTitle, path};
}

LogExportRequest ArchiveDetailsRequest(const std::string& path) {
  // The empty query below is a signal: it makes ReadLogRows take the rows from the archive job
  // lists and not from the log database. The order of the seven headings has to follow the order
  // of those lists.
  return {{"Archive name", "Source server", "Source database", "Archive server", "Archive database", "Last run",
           "Next run"},
          "",
          kArchiveDetailsTitle,
          path};
}

std::string ActivityLogDatabaseFile() {
  return platform::paths::Join(platform::paths::DbSettingFolder(), "FSActDB.db");
}

bool ReadLogRows(const LogExportRequest& request, Rows& rows, std::string& error) {
  // Rows from an earlier call are dropped first, so after a failure the caller holds an empty
  // list.
  rows.clear();
  const size_t n = request.columns.size();
  if (request.query.empty()) {
    // One list per column. The first sets the number of rows, and a shorter list gives empty
    // cells. With three names but only two last runs, the third row has an empty "Last run".
    std::vector<std::string> lists[7];
    if (!ListArchiveJobs(lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[6])) {
      error = "The scheduled jobs could not be read.";
      return false;
    }
    for (size_t i = 0; i < lists[0].size(); ++i) {
      std::vector<std::string> row(n);
      for (size_t c = 0; c < n && c < 7; ++c) row[c] = i < lists[c].size() ? lists[c][i] : std::string();
      rows.push_back(std::move(row));
    }
    return true;
  }
  // Opening a missing file would create an empty database: a log that is
  // not there is reported, not exported as empty.
  const std::string path = ActivityLogDatabaseFile();
  // With an error code the check does not throw on a file system error; such an error ends as "not
  // a regular file" below.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "Unable to open the activity log database " + path + ".";
    return false;
  }
  CDbSQLite db;
  if (!db.Open(path)) {
    error = "Unable to open the activity log database " + path + ": " + db.GetLastError();
    return false;
  }
  // Read into a local list first, so rows that arrived before an error do not reach the caller.
  Rows result;
  if (!db.ExecuteWithRows(request.query, result)) {
    error = "Unable to read the activity log: " + db.GetLastError();
    return false;
  }
  for (std::vector<std::string>& r : result) {
    // Gives every row exactly as many cells as there are headings. The RTF writer indexes the
    // cells by heading number and relies on this.
    r.resize(n);
    rows.push_back(std::move(r));
  }
  return true;
}

// ---- dispatch ----

ExportOutcome ExportLogReport(int reportType, const std::string& path, CReportExporter& exporter, int formatId) {
  // The type is checked first, then the format. An unknown value of either comes back as a failed
  // outcome before any data is read or any file is opened, and without a message through the
  // notifier.
  LogExportRequest request;
  switch (reportType) {
    case kActivityLogReport: request = ActivityLogRequest(path); break;
    case kScheduleLogReport: request = ScheduleLogRequest(path); break;
    case kArchiveDetailsReport: request = ArchiveDetailsRequest(path); break;
    default: return ExportOutcome{false, "This report is not a log."};
  }
  switch (formatId) {
    case kExportCsv: return WriteLogCsv(request, exporter);
    case kExportRtf: return WriteLogRtf(request, exporter);
    case kExportHtml: return WriteLogHtml(request, exporter);
    case kExportText: return WriteLogText(request, exporter);
    case kExportPdf: return WriteLogPdf(request, exporter);
    default: return ExportOutcome{false, kMsgUnknownFormat};
  }
}

ExportOutcome ExportActivityLog(const std::string& path, CReportExporter& exporter, int formatId) {
  return ExportLogReport(kActivityLogReport, path, exporter, formatId);
}

ExportOutcome ExportScheduleLog(const std::string& path, CReportExporter& exporter, int formatId) {
  return ExportLogReport(kScheduleLogReport, path, exporter, formatId);
}

ExportOutcome ExportArchiveDetails(const std::string& path, CReportExporter& exporter, int formatId) {
  return ExportLogReport(kArchiveDetailsReport, path, exporter, formatId);
}

// ---- CSV ----

ExportOutcome WriteLogCsv(const LogExportRequest& request, CReportExporter& exporter) {
  Outcome outcome(exporter);
  Rows rows;
  ExportOutcome failed;
  // The rows are all in memory before the file is opened, here and in the other writers, so a
  // failed read leaves whatever is at the path untouched.
  if (!ReadRows(request, rows, outcome, failed)) return failed;

  CMakeCsvFile csv;
  if (!csv.OpenFile(request.path)) return outcome.Failed(csv.GetLastErrorText());
  // The title serves as the description too, as a log has no separate one.
  std::string block = "\n\nReport Title: " + request.title + "\n\nDescription: " + request.title + "\r\n\n\n\n";
  block += std::string(kReviewedByLine) + "\n\n" + kReviewedDateLine + "\n\n" + kSignatureLine + "\n\n";
  block += std::string(24, '\n');
  // The && chain stops at the first failed write, and ok then also keeps the row loop from
  // starting.
  bool ok = csv.WriteHeader(ProductLine(exporter), CreationTime(exporter)) && csv.WriteLine(block) &&
            WriteTabSeparatedLine(request.columns, csv);
  const int n = static_cast<int>(request.columns.size());
  for (size_t r = 0; ok && r < rows.size(); ++r) ok = WriteTabSeparatedRow(rows[r], csv, n);
  // Closed only when complete: the close puts the file in place.
  if (!ok || csv.CloseFile() != 4096) {
    // Taken before the file is removed, so that the message is about the failed write and not
    // about the removal.
    const int code = csv.GetLastSystemError();
    csv.RemoveFile();
    return outcome.Failed(code != 0 ? FormatSystemError(code) : csv.GetLastErrorText());
  }
  return outcome.Written();
}

// ---- RTF ----

ExportOutcome WriteLogRtf(const LogExportRequest& request, CReportExporter& exporter) {
  Outcome outcome(exporter);
  Rows rows;
  ExportOutcome failed;
  if (!ReadRows(request, rows, outcome, failed)) return failed;

  CRTFWriter rtf;
  // The font and colour tables are handed over on opening; the colour numbers used for the cells
  // below refer to this list.
  const int opened = rtf.Open(kFontList, request.path, kColourList);
  if (opened != kRtfOk) {
    // The writer is cleaned up even when opening fails. The error number is read first, so Remove
    // cannot change it.
    const int code = rtf.WriteErrno();
    rtf.Remove();
    return outcome.Failed(code != 0 ? FormatSystemError(code) : std::string(kMsgUnableToSave));
  }
  bool ok = true;
  // Gathers results so that the long run of calls below needs no test after each one. A failure
  // does not stop the title block or heading row, but it keeps the data rows from being written
  // and the file from being closed as complete.
  auto check = [&ok](int result) {
    if (result != kRtfOk) ok = false;
  };
  // A reference to the writer's own paragraph settings: changes made through p act on the
  // paragraphs written afterwards. They are set once here, and later code changes only what
  // differs.
  ST_RTF_PARAGRAPH& p = rtf.paragraph;
  p.tabStop = 1;
  p.tabPosition = 7200;
  p.tabKind = 2;
  p.tabLeader = 1;
  p.character.italic = true;

  auto line = [&](const std::string& text) { check(rtf.WriteParagraph(MakeRtfPlainText(text), true)); };
  auto empty = [&](int count) {
    for (int i = 0; i < count; ++i) check(rtf.WriteParagraph("", true));
  };
  line(ProductLine(exporter));
  empty(1);
  line("Creation Time: " + CreationTime(exporter));
  empty(3);
  line("Report Title: ");
  check(rtf.WriteParagraph(MakeRtfPlainText(request.title), false));
  empty(1);
  line("Description: ");
  check(rtf.WriteParagraph(MakeRtfPlainText(request.title), false));
  empty(2);
  line(kReviewedByLine);
  empty(2);
  line(kReviewedDateLine);
  empty(2);
  line(kSignatureLine);
  empty(4);

  // Starts from default row settings, so only the values named below differ from them.
  rtf.row = ST_RTF_ROW{};
  rtf.row.alignment = 1;
  rtf.row.paddingTop = 120;
  rtf.row.paddingBottom = 120;
  rtf.row.paddingLeft = 120;
  rtf.row.paddingRight = 0;
  // Like p, this refers to settings inside the writer. The heading cells use them as set here, and
  // the data cells change only the left border width and the background.
  ST_RTF_CELL& c = rtf.cell;
  c.verticalAlignment = 0;
  c.textDirection = 0;
  c.shading = {1, 0, 0, 0, kSilver};
  c.top = {1, 0, 0, 5, 0, 0};
  c.left = {1, 0, 0, 5, 0, 0};
  c.bottom = {1, 0, 0, 5, 0, 0};
  c.right = {1, 0, 0, 30, 0, 0};

  check(rtf.BeginTableRow());
  for (size_t i = 0; i < request.columns.size(); ++i) {
    // The position grows by 1000 for each column: four columns get 1000, 2000, 3000 and 4000. The
    // data rows use the same formula, which keeps their cells under the headings.
    check(rtf.DefineCell(1000 * static_cast<int>(i + 1)));
    p.inTable = true;
    p.alignment = 3;
    p.character.bold = true;
    check(rtf.WriteParagraph(MakeRtfPlainText(request.columns[i]), true));
    check(rtf.EndCell());
  }
  check(rtf.EndTableRow());
  // Bold was switched on for the headings and would otherwise carry over into the data rows.
  p.character.bold = false;

  for (size_t r = 0; ok && r < rows.size(); ++r) {
    check(rtf.BeginTableRow());
    // Runs over the headings, not over the row; ReadLogRows has sized each row to match, so the
    // cell index stays in range.
    for (size_t i = 0; i < request.columns.size(); ++i) {
      c.left.width = 5;
      c.shading.background = kWhite;
      check(rtf.DefineCell(1000 * static_cast<int>(i + 1)));
      p.inTable = true;
      // Every unit escaped, whatever its length: braces, backslashes and
      // any script arrive as logged.
      check(rtf.WriteParagraph(MakeRtfText(rows[r][i]), false));
      check(rtf.EndCell());
    }
    check(rtf.EndTableRow());
  }
  // Close is tried only for a file without errors. After an earlier failure closed stays kRtfOk,
  // which leads the code below to the writer's own error number.
  const int closed = ok ? rtf.Close() : kRtfOk;
  if (!ok || closed != kRtfOk) {
    const int code = closed != kRtfOk ? closed : rtf.WriteErrno();
    rtf.Remove();
    return outcome.Failed(code != 0 ? FormatSystemError(code) : std::string(kMsgUnableToSave));
  }
  return outcome.Written();
}

// ---- HTML ----

ExportOutcome WriteLogHtml(const LogExportRequest& request, CReportExporter& exporter) {
  Outcome outcome(exporter);
  Rows rows;
  ExportOutcome failed;
  if (!ReadRows(request, rows, outcome, failed)) return failed;

  // The page holds only a pointer to this header, so it has to live until the title block is
  // written.
  const ST_REPORT_HEADER header = TitleHeader(request.title);
  CCreateHtmlPage page;
  if (!page.OpenFile(request.path, ProductLine(exporter), "Creation Date & Time : " + CreationTime(exporter))) {
    // The system's text comes first, and the page's own text is used when there is no error
    // number.
    const int code = page.m_file.LastErrno();
    return outcome.Failed(code != 0 ? FormatSystemError(code) : page.GetLastErrorText());
  }
  page.m_pReportHeader = &header;
  // One width per heading, as BeginTable requires.
  const std::vector<std::string> widths(request.columns.size(), "220");
  // The closing fragment follows the table, so the rows stand inside the
  // page's body.
  bool ok = page.WriteHead() && page.WriteTitleHeader() && page.BeginTable(request.columns, widths);
  // Stops at the first row that fails; the table and page endings are then skipped too.
  for (size_t r = 0; ok && r < rows.size(); ++r) ok = page.WriteTableRow(rows[r]);
  ok = ok && page.EndTable() && page.WriteEnd();
  // Saved before Remove. When only the closing fails, this is still empty and the text comes from
  // the file's error number, or from the general message if that is 0.
  std::string error = ok ? std::string() : page.GetLastErrorText();
  if (!ok || !page.m_file.Close()) {
    const int code = page.m_file.LastErrno();
    page.m_file.Remove();
    if (code != 0) error = FormatSystemError(code);
    return outcome.Failed(error.empty() ? std::string(kMsgUnableToSave) : error);
  }
  return outcome.Written();
}

// ---- text ----

ExportOutcome WriteLogText(const LogExportRequest& request, CReportExporter& exporter) {
  Outcome outcome(exporter);
  Rows rows;
  ExportOutcome failed;
  if (!ReadRows(request, rows, outcome, failed)) return failed;

  // A new file each time (never the log after an older file's content),
  // UTF-16LE after its byte-order mark.
  ReportOutputFile file;
  if (!file.Open(request.path)) return outcome.Failed(kMsgUnableToSave);
  // The whole title block is put together as UTF-8 and converted in one go below.
  std::string text = ProductLine(exporter) + "\r\n\nCreation Time: " + CreationTime(exporter) + "\r\n\r\n\r\n";
  text += "Report Title: " + request.title + "\r\n\r\nDescription: " + request.title + "\r\n\r\n\r\n\r\n\r\n\r\n";
  text += std::string(kReviewedByLine) + "\r\n\r\n" + kReviewedDateLine + "\r\n\r\n" + kSignatureLine;
  for (int i = 0; i < 6; ++i) text += "\r\n\r\n\r\n";
  // Columns are set apart by five blanks and not padded to a common width, so values need not line
  // up under their headings.
  for (const std::string& column : request.columns) text += column + "     ";
  text += "\r\n\r\n";
  // The two bytes of the byte-order mark go out raw; everything after them passes through Utf16.
  // Sending the mark through the conversion as well would spoil it.
  bool ok = file.Write("\xFF\xFE") && file.Write(Utf16(text));
  for (size_t r = 0; ok && r < rows.size(); ++r) {
    std::string line;
    for (const std::string& value : rows[r]) line += value + "     ";
    line += "\r\n";
    ok = file.Write(Utf16(line));
  }
  // Close runs only if all writes succeeded. A failed close is treated like a failed write, and
  // the file is removed.
  if (!ok || !file.Close()) {
    const int code = file.LastErrno();
    file.Remove();
    return outcome.Failed(code != 0 ? FormatSystemError(code) : std::string(kMsgUnableToSave));
  }
  return outcome.Written();
}

// ---- PDF ----

ExportOutcome WriteLogPdf(const LogExportRequest& request, CReportExporter& exporter) {
  Outcome outcome(exporter);
  // An empty path is refused before the rows are read, and without a message through the notifier.
  if (request.path.empty()) return ExportOutcome{false, "No file name was given."};
  Rows rows;
  ExportOutcome failed;
  if (!ReadRows(request, rows, outcome, failed)) return failed;

  CNucleusPdfParser pdf;
  // Set before the file is opened and the title header is written.
  pdf.makerAddress = MakerAddress(exporter);
  if (!pdf.OpenFile(request.path)) return outcome.Failed(FormatSystemError(pdf.LastErrno()));
  // The results of these calls are not looked at one by one; the writer remembers a failure, and
  // Failed is asked before each row and again before the document is closed.
  pdf.WritePdfTitleHeader(request.title, request.title, PdfCreationTime());
  pdf.WritePdfTableHeader(request.columns, 0, 0, 0);
  for (size_t r = 0; r < rows.size() && !pdf.Failed(); ++r) pdf.WritePdfTableRows(rows[r], 1);
  if (pdf.Failed() || !pdf.CloseDocument()) {
    const int code = pdf.LastErrno();
    pdf.Abandon();
    // When the writer has no error number, EIO stands in, so the message describes an input/output
    // error and not the text for code 0, which means success.
    return outcome.Failed(FormatSystemError(code != 0 ? code : EIO));
  }
  return outcome.Written();
}
