/*
 * Saves a grouped report as a text, CSV, HTML, RTF or PDF file, with one titled table per group
 * key. Save picks the writer of the format and hands it to Run, which builds the report views,
 * opens the file, lists the group keys and fetches the rows key by key. A RowSink takes each
 * fetched row, turns it into nine cells and passes them to the writer. A writer must see Open
 * first, then BeginGroup, the rows and EndGroup for each group, and Close last. Once Open has been
 * tried, a failure or a cancel ends in Abandon instead of a finished file. Guard objects in Run
 * restore the global fetch flag and drop the views on the way out.
 */
#include "reportconsole/views/GroupedReportSave.h"

#include <cerrno>
#include <ctime>
#include <memory>
#include <utility>

#include "platform/text/Text.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/export/CreateHtmlPage.h"
#include "reportconsole/export/CsvReportFile.h"
#include "reportconsole/export/MakeCsvFile.h"
#include "reportconsole/export/NucleusPdfParser.h"
#include "reportconsole/export/RTFWriter.h"
#include "reportconsole/export/ReportOutputFile.h"
#include "reportconsole/export/TextReportFile.h"
#include "reportconsole/shell/ConsoleUtilities.h"

namespace {

constexpr const char* kMsgUnableToSaveFile = "Unable to save this file.";
constexpr const char* kMsgNoPath = "No file name was given.";
constexpr const char* kMsgNotCategorised = "This report is not saved by categories.";
constexpr const char* kCrLf = "\r\n";
constexpr int kCellCount = 9;

// The four types form one closed range, 99 to 102. The default branches of ListGroups and
// FetchGroup rely on this test having run first, because they take any other number as 102.
bool IsCategorised(int reportType) { return reportType >= 99 && reportType <= 102; }

// The result must fit the 128-byte buffer with its terminator, so this suits short date formats
// only. localtime_r fills the local struct, so no static buffer is shared between threads.
std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128] = {};
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

std::string Slashed(std::string value) {
  for (char& c : value) {
    if (c == '\\') c = '/';
  }
  return value;
}

// Each ":000" gives way to one blank, so "10:15:30:000" becomes "10:15:30 ". The search goes on
// one past the blank just written and so still finds later matches.
std::string WithoutZeroMilliseconds(std::string value) {
  for (size_t at = value.find(":000"); at != std::string::npos; at = value.find(":000", at + 1)) {
    value.replace(at, 4, " ");
  }
  return value;
}

// Fetches every row of a group for the save, as the export does.
class FetchAllRows {
 public:
  // The old value of the global flag is kept and put back by the destructor, so an early return
  // cannot leave the flag set and a caller that had already set it keeps its setting.
  FetchAllRows() : previous_(g_bFetchAllRows) { g_bFetchAllRows = 1; }
  ~FetchAllRows() { g_bFetchAllRows = previous_; }
  FetchAllRows(const FetchAllRows&) = delete;
  FetchAllRows& operator=(const FetchAllRows&) = delete;

 private:
  int32_t previous_;
};

// Drops the report views when the save ends, whichever way.
class ViewsDropper {
 public:
  // Only a reference is held, so the database object must outlive this guard.
  explicit ViewsDropper(DBManupulation& db) : db_(db) {}
  ~ViewsDropper() { db_.DropReportViews(); }
  ViewsDropper(const ViewsDropper&) = delete;
  ViewsDropper& operator=(const ViewsDropper&) = delete;

 private:
  DBManupulation& db_;
};

}  // namespace

// Nine headings per type, leaving out what the group title already shows: type 100 has no "What
// Changed", 101 no "Who Changed", 102 no "File Server". The order must match the cells made by
// GroupedSaveCells, since the two are paired by position alone.
std::vector<std::string> GroupedSaveHeadings(int reportType) {
  switch (reportType) {
    case 99:
      return {"Who Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 100:
      return {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 101:
      return {"When Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 102:
      return {"When Changed", "Who Changed", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    default:
      return {};
  }
}

// Makes the nine cells of a fetched row and, if asked, notes in source the data column each cell
// came from. For types other than 100, eight columns give nine cells because column 4 holds an
// event code that is split into its words and its status; source is then 0,1,2,3,4,4,5,6,7. For
// type 100 the words are already the group title, so column 5 yields the status alone and nine
// columns give nine cells.
std::vector<std::string> GroupedSaveCells(int reportType, const std::vector<std::string>& row,
                                          std::vector<int>* source) {
  std::vector<std::string> cells;
  std::vector<int> from;
  auto add = [&](int column, std::string text) {
    cells.push_back(std::move(text));
    from.push_back(column);
  };
  // These counts keep both cases at nine cells: 9 columns one to one, or 8 columns with one of
  // them split in two.
  const size_t columns = reportType == 100 ? 9 : 8;
  for (size_t c = 0; c < columns; ++c) {
    // A row shorter than expected is filled up with empty values, so the cell count stays at nine
    // and the columns stay under their headings.
    const std::string value = c < row.size() ? row[c] : std::string();
    const int column = static_cast<int>(c);
    if (c == 0) {
      add(column, WithoutZeroMilliseconds(value));
    } else if (reportType == 100 && c == 4) {
      // An empty rename path is written as the word NULL; other empty columns stay empty.
      add(column, value.empty() ? "NULL" : value);
    } else if (reportType == 100 && c == 5) {
      std::string status, words;
      DecodeEventInfo(value, status, words);
      add(column, status);
    } else if (reportType != 100 && c == 3) {
      add(column, value.empty() ? "NULL" : value);
    } else if (reportType != 100 && c == 4) {
      std::string status, words;
      DecodeEventInfo(value, status, words);
      // The words go before the status because the headings put "What Changed" ahead of "Event
      // Status".
      add(column, words);
      add(column, status);
    } else {
      add(column, value);
    }
  }
  // The list is moved out as a whole, so what a reused vector held from the previous row is
  // replaced, not added to.
  if (source != nullptr) *source = std::move(from);
  return cells;
}

// For type 100 the key is an event code, and the title shows its words instead. The other types
// show the key as it was listed.
std::string GroupedSaveTitle(int reportType, const std::string& key) {
  if (reportType != 100) return key;
  std::string status, words;
  DecodeEventInfo(key, status, words);
  return words;
}

// ---- the writers of the five formats ----

class GroupedReportSaver::Writer {
 public:
  virtual ~Writer() = default;
  // Creates or empties the file and writes what stands above the groups.
  virtual bool Open(const std::string& path, const ExportContext& context) = 0;
  // Called once per group, also for a group that turns out to have no rows, so a writer cannot
  // count on a Row call following it.
  virtual bool BeginGroup(const std::string& title, const std::vector<std::string>& headings) = 0;
  // The nine cells of a row and the data column of each.
  virtual bool Row(const std::vector<std::string>& cells, const std::vector<int>& source) = 0;
  virtual bool EndGroup() = 0;
  // False means the file was not completed; Run then calls Abandon, so that must still work after
  // a failed Close.
  virtual bool Close() = 0;
  // Closes when open and deletes the file.
  virtual void Abandon() = 0;
  // The text of the first failure. Later ones do not replace it, because they are often just a
  // result of the first.
  virtual std::string Error() const = 0;
};

namespace {

using Writer = GroupedReportSaver::Writer;

// UTF-16LE without a byte-order mark, 25-character columns. The file is
// emptied first: a report chosen to overwrite a file never lands after it.
class TextWriter : public Writer {
 public:
  bool Open(const std::string& path, const ExportContext& context) override {
    if (!file_.Open(path)) return Fail(kMsgUnableToSaveFile);
    std::string header;
    BuildTextReportHeader(header, context.header);
    return Put(BuildTextProductLine(context) + header);
  }
  bool BeginGroup(const std::string& title, const std::vector<std::string>& headings) override {
    std::string text = BlankControlCharacters(title) + kCrLf + kCrLf;
    for (const std::string& heading : headings) text += FitTextHeading(heading) + " ";
    return Put(text + kCrLf + kCrLf);
  }
  bool Row(const std::vector<std::string>& cells, const std::vector<int>& source) override {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      // The time's hour padding and the blank of ":000" become one blank.
      const std::string value = source[i] == 0 ? RewriteTextTime(cells[i]) : cells[i];
      // The fitting is given the data column and not the cell position. For types other than 100
      // the words and the status therefore both pass 4.
      line += FitTextCell(value, source[i]) + " ";
    }
    return Put(line + kCrLf);
  }
  bool EndGroup() override { return Put(std::string(kCrLf) + kCrLf); }
  bool Close() override { return file_.Close() || Fail(SystemError()); }
  void Abandon() override { file_.Remove(); }
  std::string Error() const override { return error_; }

 private:
  // Text is built as UTF-8 and turned into UTF-16LE only here, so writes that go past this method
  // would mix two encodings in the file.
  bool Put(const std::string& utf8) {
    return file_.Write(platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(utf8))) || Fail(SystemError());
  }
  // A failed write may leave no error number; EIO then stands in, so the message does not describe
  // error 0, which means success.
  std::string SystemError() const { return FormatSystemError(file_.LastErrno() != 0 ? file_.LastErrno() : EIO); }
  // Returns false in every case, so callers can write "step || Fail(...)" and return the result
  // directly.
  bool Fail(const std::string& text) {
    if (error_.empty()) error_ = text;
    return false;
  }

  ReportOutputFile file_;
  std::string error_;
};

// Tab-separated UTF-16 after FF FE, every cell through the CSV writer's one
// rule for values.
class CsvWriter : public Writer {
 public:
  bool Open(const std::string& path, const ExportContext& context) override {
    if (!csv_.OpenFile(path)) {
      error_ = csv_.GetLastErrorText();
      return false;
    }
    std::string header;
    BuildCsvReportHeader(header, context.header);
    const std::string productLine = std::string(kExportProductText) + " : " + context.makerAddress;
    return (csv_.WriteHeader(productLine, LocalTime("%d/%m/%Y %H:%M:%S")) && csv_.WriteLine(header)) || Fail();
  }
  bool BeginGroup(const std::string& title, const std::vector<std::string>& headings) override {
    // Title, spacing and headings are chained with &&, so the first failed write stops the rest
    // and its error is the one Fail reads.
    return (csv_.WriteLine(CleanCsvValue(title)) && csv_.WriteLine("\n") && WriteTabSeparatedLine(headings, csv_)) ||
           Fail();
  }
  bool Row(const std::vector<std::string>& cells, const std::vector<int>&) override {
    return WriteTabSeparatedRow(cells, csv_, static_cast<int>(cells.size())) || Fail();
  }
  // Nothing is written after the rows; the table of the next group follows directly.
  bool EndGroup() override { return true; }
  bool Close() override {
    const unsigned long closed = csv_.CloseFile();
    // Here 4096 is the one result taken as success, and 0 is not. Any other value is formatted as
    // a system error number.
    if (closed == 4096) return true;
    if (error_.empty()) error_ = FormatSystemError(static_cast<int>(closed));
    return false;
  }
  void Abandon() override { csv_.RemoveFile(); }
  std::string Error() const override { return error_; }

 private:
  // Prefers the system error number and falls back to the CSV writer's own text when that number
  // is 0.
  bool Fail() {
    if (error_.empty()) {
      const int code = csv_.GetLastSystemError();
      error_ = code != 0 ? FormatSystemError(code) : csv_.GetLastErrorText();
    }
    return false;
  }

  CMakeCsvFile csv_;
  std::string error_;
};

// One page; every value escaped by the page writer, the closing fragment
// after the last group so that every table stands inside the body.
class HtmlWriter : public Writer {
 public:
  bool Open(const std::string& path, const ExportContext& context) override {
    // The page keeps a pointer to the header, so it is copied into a member that lasts through all
    // later calls instead of pointing into the caller's context.
    header_ = context.header;
    const std::string productLine = std::string(kExportProductText) + " : " + context.makerAddress;
    if (!page_.OpenFile(path, productLine, "Creation Date & Time : " + LocalTime("%c"))) return Fail();
    page_.m_pReportHeader = &header_;
    page_.m_bPlainHeader = false;
    return (page_.WriteHead() && page_.WriteReportHeader()) || Fail();
  }
  bool BeginGroup(const std::string& title, const std::vector<std::string>& headings) override {
    // One width per heading, the same for all, so the two lists given to BeginTable have equal
    // length.
    const std::vector<std::string> widths(headings.size(), "350");
    return (page_.WriteHeading(title) && page_.BeginTable(headings, widths)) || Fail();
  }
  bool Row(const std::vector<std::string>& cells, const std::vector<int>&) override {
    return page_.WriteTableRow(cells) || Fail();
  }
  bool EndGroup() override { return page_.EndTable() || Fail(); }
  bool Close() override {
    // The closing fragment has to go out while the file is still open. If it fails, the file is
    // not closed here and is left to Abandon.
    if (!page_.WriteEnd()) return Fail();
    return page_.m_file.Close() || Fail();
  }
  void Abandon() override { page_.m_file.Remove(); }
  std::string Error() const override { return error_; }

 private:
  // Looks for a text in three steps: the file's error number, the page writer's own text, then a
  // general message, so that a failure is not reported with an empty text.
  bool Fail() {
    if (error_.empty()) {
      const int code = page_.m_file.LastErrno();
      error_ = code != 0 ? FormatSystemError(code) : page_.GetLastErrorText();
      if (error_.empty()) error_ = kMsgUnableToSaveFile;
    }
    return false;
  }

  CCreateHtmlPage page_;
  ST_REPORT_HEADER header_;
  std::string error_;
};

// RTF under the chosen name. Every text is escaped by the export's RTF text
// rules (backslashes, braces and every non-ASCII character as \uN), so no
// value is cut and none acts as RTF; backslashes of values show as "/".
class RtfWriter : public Writer {
 public:
  bool Open(const std::string& path, const ExportContext& context) override {
    // Kept for BeginGroup, which gets no context but treats the titles of type 101 differently.
    reportType_ = context.reportType;
    const int opened = writer_.Open("Times New Roman;Arial;", path, "0;0;0;255;0;0;192;192;192;255;255;255");
    if (opened != kRtfOk) {
      error_ = kMsgUnableToSaveFile;
      return false;
    }
    // The RTF calls return codes that Check gathers. Each method runs through its steps and asks
    // Ok once at the end, not after each call.
    Check(writer_.WriteReportHeader(context.header, LocalTime("%d/%m/%Y %H:%M:%S"), context.makerAddress));
    SetTableFormats();
    return Ok();
  }
  bool BeginGroup(const std::string& title, const std::vector<std::string>& headings) override {
    // This refers to the writer's current format, not to a copy. What is set here applies to the
    // paragraphs written next and stays until changed, so each method sets again what an earlier
    // one may have altered.
    ST_RTF_PARAGRAPH& p = writer_.paragraph;
    // The title must stand outside a table; a previous group's rows left this flag set unless
    // EndGroup cleared it.
    p.inTable = false;
    p.alignment = 0;
    p.character.size = 28;
    Check(writer_.WriteParagraph("", true));
    // Keys of type 101 are user names, and a backslash in them is shown as a slash, as in the
    // cells. Titles of the other types keep their backslashes.
    Check(writer_.WriteParagraph(MakeRtfPlainText(reportType_ == 101 ? Slashed(title) : title), true));
    Check(writer_.WriteParagraph("", true));

    p.tabPosition = 400;
    p.character.italic = false;
    p.character.size = 20;
    // Headings are bold on silver; Row turns both off again for each cell.
    p.character.bold = true;
    writer_.cell.left.width = 5;
    writer_.cell.shading.background = kSilver;
    writer_.row.alignment = 0;
    Check(writer_.BeginTableRow());
    // Cells are numbered from 1 because Cell multiplies the number to get the position.
    for (size_t i = 0; i < headings.size(); ++i) Cell(static_cast<int>(i + 1), MakeRtfPlainText(headings[i]));
    Check(writer_.EndTableRow());
    return Ok();
  }
  bool Row(const std::vector<std::string>& cells, const std::vector<int>&) override {
    ST_RTF_PARAGRAPH& p = writer_.paragraph;
    p.alignment = 0;
    p.character.size = 20;
    Check(writer_.BeginTableRow());
    for (size_t i = 0; i < cells.size(); ++i) {
      p.character.bold = false;
      writer_.cell.left.width = 5;
      writer_.cell.shading.background = kWhite;
      p.inTable = true;
      // Backslashes are turned into slashes before the text goes through the RTF rules. The other
      // way round, the escapes those rules add would be turned into slashes too.
      Cell(static_cast<int>(i + 1), MakeRtfText(Slashed(cells[i])));
    }
    Check(writer_.EndTableRow());
    return Ok();
  }
  bool EndGroup() override {
    // Ends the table state, so that text written after the rows does not count as part of the
    // table.
    writer_.paragraph.inTable = false;
    return Ok();
  }
  bool Close() override {
    // The close puts the file in place: only a complete one gets there.
    if (!Ok()) return false;
    const int closed = writer_.Close();
    if (closed != kRtfOk) {
      if (error_.empty()) error_ = FormatSystemError(closed);
      return false;
    }
    return true;
  }
  void Abandon() override { writer_.Remove(); }
  std::string Error() const override { return error_; }

 private:
  // Positions, counted from 0, in the colour list given to Open, which is read in threes: 0;0;0 is
  // 0, 255;0;0 is 1, 192;192;192 is 2 and 255;255;255 is 3. A change to that list must keep these
  // two in step.
  static constexpr int kSilver = 2;
  static constexpr int kWhite = 3;

  // Sets the formats that hold for the whole file, once, after the report header is written.
  // BeginGroup and Row change just the parts that differ between title, headings and cells.
  void SetTableFormats() {
    ST_RTF_PARAGRAPH& p = writer_.paragraph;
    p.alignment = 3;
    p.tabStop = 1;
    p.tabKind = 2;
    p.tabLeader = 1;
    p.tabPosition = 250;
    p.inTable = false;
    p.character.bold = true;
    p.character.italic = false;
    p.character.size = 28;
    writer_.row = ST_RTF_ROW{};
    writer_.row.paddingLeft = 5;
    writer_.row.paddingTop = 5;
    writer_.row.paddingBottom = 5;
    writer_.row.paddingRight = 2;
    ST_RTF_CELL& c = writer_.cell;
    c.verticalAlignment = 1;
    c.textDirection = 3;  // \cltxlrtbv
    c.shading = {1, 0, 0, 0, kSilver};
    c.left = {1, 0, 0, 5, kWhite, 0};
    c.right = {1, 0, 0, 30, kWhite, 0};
    c.top = {1, 0, 0, 5, kWhite, 0};
    c.bottom = {1, 0, 0, 5, kWhite, 0};
  }
  void Cell(int n, const std::string& text) {
    // The position grows by 1250 a cell: 1250 for the first, 2500 for the second, 11250 for the
    // ninth. Heading and data rows both come through here, so their columns line up.
    Check(writer_.DefineCell(1250 * n));
    Check(writer_.WriteParagraph(text, false));
    Check(writer_.EndCell());
  }
  // The failure sticks: later successful calls do not clear it, so one failed step is enough to
  // make Close refuse the file.
  void Check(int result) {
    if (result != kRtfOk) failed_ = true;
  }
  bool Ok() {
    if (!failed_) return true;
    if (error_.empty()) {
      const int code = writer_.WriteErrno();
      error_ = code != 0 ? FormatSystemError(code) : std::string(kMsgUnableToSaveFile);
    }
    return false;
  }

  CRTFWriter writer_;
  int reportType_ = 0;
  bool failed_ = false;
  std::string error_;
};

// The PDF drawing calls used here have their results checked through Failed after each step, not
// through return values. Open, BeginGroup, Row and EndGroup thus all end in Ok, which turns the
// state of the parser into a result and an error text.
class PdfWriter : public Writer {
 public:
  bool Open(const std::string& path, const ExportContext& context) override {
    // Set before the file is opened, so the address is in place for whatever the parser writes
    // from then on.
    pdf_.makerAddress = context.makerAddress;
    if (!pdf_.OpenFile(path)) {
      error_ = FormatSystemError(pdf_.LastErrno());
      return false;
    }
    pdf_.WritePdfReportHeader(context.header, LocalTime("%d/%m/%Y %H:%M:%S"));
    return Ok();
  }
  bool BeginGroup(const std::string& title, const std::vector<std::string>& headings) override {
    // PDF coordinates grow upwards, so taking 17 away moves down and leaves a gap above the title.
    pdf_.currentY -= 17;
    pdf_.WritePdfHeading(title);
    pdf_.WritePdfTableHeader(headings, 0, 0, 0);
    return Ok();
  }
  bool Row(const std::vector<std::string>& cells, const std::vector<int>&) override {
    pdf_.WritePdfTableRows(cells, 1);
    return Ok();
  }
  bool EndGroup() override { return Ok(); }
  bool Close() override {
    if (pdf_.CloseDocument()) return true;
    if (error_.empty()) error_ = FormatSystemError(pdf_.LastErrno() != 0 ? pdf_.LastErrno() : EIO);
    return false;
  }
  void Abandon() override { pdf_.Abandon(); }
  std::string Error() const override { return error_; }

 private:
  bool Ok() {
    if (!pdf_.Failed()) return true;
    if (error_.empty()) error_ = FormatSystemError(pdf_.LastErrno() != 0 ? pdf_.LastErrno() : EIO);
    return false;
  }

  CNucleusPdfParser pdf_;
  std::string error_;
};

// Turns each fetched row into its cells and hands them to the writer; after
// a failed write the remaining rows of the query are passed over.
class RowSink : public ReportRowSink {
 public:
  // The writer is held by reference and must outlive the sink. progress may be null, and the save
  // then runs without reports or cancelling.
  RowSink(int reportType, Writer& writer, ExportProgress* progress)
      : reportType_(reportType), writer_(writer), progress_(progress) {}
  // Reports the rows left over from the last block. With a block of 100, a group of 250 rows would
  // report 100, 100 and then 50 here. As Run makes one sink per group, the count is complete after
  // each group.
  ~RowSink() override {
    if (progress_ != nullptr && unreported_ > 0) progress_->Written(unreported_);
  }
  void OnRow(std::vector<std::string>& values) override {
    if (failed_) return;
    // A cancel is handled like a failed write, which stops further rows. Run tells the two apart
    // by asking progress again.
    if (progress_ != nullptr && progress_->Cancelled()) {
      failed_ = true;
      return;
    }
    const std::vector<std::string> cells = GroupedSaveCells(reportType_, values, &source_);
    if (!writer_.Row(cells, source_)) {
      // A row that failed is not counted; the increment stands in the other branch and runs after
      // a successful write only.
      failed_ = true;
    } else if (progress_ != nullptr && ++unreported_ == static_cast<long>(kExportBlockRows)) {
      // The window hears of the rows a block at a time, as from the exporter.
      progress_->Written(unreported_);
      unreported_ = 0;
    }
  }
  bool Failed() const { return failed_; }

 private:
  int reportType_;
  Writer& writer_;
  ExportProgress* progress_;
  std::vector<int> source_;
  long unreported_ = 0;
  bool failed_ = false;
};

// Lists the keys that become the groups, and so the tables, of the file. Run takes 1 as success.
// The default branch serves type 102.
int ListGroups(DBManupulation& db, int reportType, std::vector<std::string>& keys) {
  switch (reportType) {
    case 99: return db.ListDates(keys);
    case 100: return db.ListEventCodes(keys);
    case 101: return db.ListUsers(keys);
    default: return db.ListHosts(keys);
  }
}

// The cases must match those of ListGroups: a key listed as a date has to be fetched as a date.
// The rows reach the writer through the sink given to rows by Run.
int FetchGroup(DBManupulation& db, int reportType, const std::string& key, ReportColumns& rows) {
  switch (reportType) {
    case 99: return db.FetchEventsForDate(&rows, key);
    case 100: return db.FetchEventsForCode(&rows, key);
    case 101: return db.FetchEventsForUser(&rows, key);
    default: return db.FetchEventsForHost(key, &rows);
  }
}

}  // namespace

// In silent mode the text goes to the log and the notifier is not called, whatever the kind.
// Otherwise it goes to the notifier, and is dropped if none is set.
void GroupedReportSaver::Notify(const std::string& text, ExportMessageKind kind) {
  if (silent) {
    AppendReportLog(text);
    return;
  }
  if (notifier) notifier(text, kind);
}

// Carries out a save for any format; what differs between formats is left to the writer. The type
// and the sources are checked before the guards exist, so a refused call changes neither the fetch
// flag nor the views.
ExportOutcome GroupedReportSaver::Run(int reportType, const std::string& path, Writer& writer) {
  if (!IsCategorised(reportType)) return {false, kMsgNotCategorised};
  if (sources.database == nullptr || sources.filters == nullptr) return {false, kMsgNotCategorised};
  DBManupulation& db = *sources.database;
  const FetchAllRows fetchAll;
  const ExportRowStop rowStop(db, progress);
  const bool viewsBuilt = sources.filters->CreateReportViews(&db) == 1;
  // Made before the result is tested, so views from a build that failed halfway are dropped too.
  // Being the last guard made, it runs first on return, while the fetch flag is still set.
  const ViewsDropper dropViews(db);
  if (!viewsBuilt) {
    // The text is copied now because the guard makes another database call on the way out, after
    // the result has been built.
    std::string error = db.GetLastErrorText();
    if (error.empty()) error = kMsgUnableToSaveFile;
    Notify(error, ExportMessageKind::Error);
    return {false, error};
  }
  if (path.empty()) return {false, kMsgNoPath};

  ExportContext context;
  context.reportType = reportType;
  context.header = sources.header;
  // An address set by the caller wins; the stored one is read only when none was given.
  context.makerAddress = makerAddress.empty() ? ReadMakerAddress() : makerAddress;
  context.createdOn = LocalTime("%d/%m/%Y %H:%M:%S");
  context.layout = ExportLayout::Sections;

  // The shared way out once the writer is in use. The error comes in by value, so its text is read
  // from the writer or the database before Abandon runs.
  auto failed = [&](std::string error) -> ExportOutcome {
    writer.Abandon();
    // A cancelled save leaves no file and no message.
    if (progress != nullptr && progress->Cancelled()) return ExportOutcome{false, kMsgSaveCancelled};
    if (error.empty()) error = kMsgUnableToSaveFile;
    Notify(error, ExportMessageKind::Error);
    return {false, error};
  };
  if (!writer.Open(path, context)) return failed(writer.Error());

  std::vector<std::string> keys;
  if (ListGroups(db, reportType, keys) != 1) return failed(db.GetLastErrorText());
  const std::vector<std::string> headings = GroupedSaveHeadings(reportType);
  for (const std::string& key : keys) {
    // A group without rows still shows its title and headings.
    if (!writer.BeginGroup(GroupedSaveTitle(reportType, key), headings)) return failed(writer.Error());
    // The sink is made anew for each key, so its failure flag and row count belong to one group.
    RowSink sink(reportType, writer, progress);
    ReportColumns rows(&sink);
    // The fetch result is tested before the sink, so when both failed the database error is the
    // one reported.
    if (FetchGroup(db, reportType, key, rows) != 1) return failed(db.GetLastErrorText());
    // OnRow returns nothing, so a failed row write becomes known only here, once the query is
    // over.
    if (sink.Failed() || !writer.EndGroup()) return failed(writer.Error());
  }
  // Catches a cancel that came after the last row, or with no rows at all, before Close can
  // complete the file.
  if (progress != nullptr && progress->Cancelled()) return failed(kMsgSaveCancelled);
  if (!writer.Close()) return failed(writer.Error());
  Notify(kMsgReportSaved, ExportMessageKind::Information);
  return {true, {}};
}

// The format number only chooses the writer. An unknown one is refused before the database or a
// file is touched.
ExportOutcome GroupedReportSaver::Save(int reportType, int formatId, const std::string& path) {
  switch (formatId) {
    case kExportText: return SaveGroupedReportText(reportType, path);
    case kExportCsv: return SaveGroupedReportCsv(reportType, path);
    case kExportHtml: return SaveGroupedReportHtml(reportType, path);
    case kExportRtf: return SaveGroupedReportRtf(reportType, path);
    case kExportPdf: return SaveGroupedReportPdf(reportType, path);
    default: return {false, "The export format is not known."};
  }
}

ExportOutcome GroupedReportSaver::SaveGroupedReportText(int reportType, const std::string& path) {
  // A new writer per save starts with no error text and no open file, so nothing carries over from
  // an earlier save.
  TextWriter writer;
  return Run(reportType, path, writer);
}

ExportOutcome GroupedReportSaver::SaveGroupedReportCsv(int reportType, const std::string& path) {
  CsvWriter writer;
  return Run(reportType, path, writer);
}

ExportOutcome GroupedReportSaver::SaveGroupedReportHtml(int reportType, const std::string& path) {
  HtmlWriter writer;
  return Run(reportType, path, writer);
}

ExportOutcome GroupedReportSaver::SaveGroupedReportRtf(int reportType, const std::string& path) {
  RtfWriter writer;
  return Run(reportType, path, writer);
}

ExportOutcome GroupedReportSaver::SaveGroupedReportPdf(int reportType, const std::string& path) {
  // The writer exists only for the save's length: it needs the font system.
  auto writer = std::make_unique<PdfWriter>();
  return Run(reportType, path, *writer);
}
