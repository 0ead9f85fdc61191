/*
 * Builds an HTML report through a CCreateHtmlPage, behind the ReportFileFormat interface. Open
 * writes the head and header block, BeginTable and WriteRows choose a method pair by the context's
 * layout, and Close adds the closing fragment before it closes the file. BeginTable leaves the
 * heading count and the grouping positions behind for the row methods, so it has to run before
 * them for each table. The report type decides which source columns are shown, decoded or split. A
 * failure keeps its first text for Error and returns false.
 */
#include "reportconsole/export/HtmlReportFormat.h"

#include <algorithm>

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

constexpr const char* kColumnWidth = "350";
// A minimum only: BeginFlatTable uses the larger of this and the heading count, so there is a
// width for each heading.
constexpr size_t kFlatWidths = 10;  // one per possible flat column

// Replaces each ":000" by one blank, so "09:05:00:000AM" becomes "09:05:00 AM". The ":00" of the
// seconds does not match, as a colon follows it and not a third zero.
std::string FlatTime(std::string value) {
  for (size_t p = value.find(":000"); p != std::string::npos; p = value.find(":000", p + 1)) {
    value.replace(p, 4, " ");
  }
  return value;
}

std::string NullWhenEmpty(const std::string& value) { return value.empty() ? "NULL" : value; }

// Puts the words before the status for the callers here; DecodeEventInfo itself takes them in the
// opposite order.
void Decode(const std::string& code, std::string& words, std::string& status) {
  DecodeEventInfo(code, status, words);
}

std::string EventWords(const std::string& code) {
  std::string words;
  std::string status;
  Decode(code, words, status);
  return words;
}

// Returns a reference into the block, valid as long as the block is, or one to a static empty
// string when the column or row does not exist. Missing data thus shows as an empty cell.
const std::string& Cell(const ReportColumns& block, size_t column, size_t row) {
  static const std::string kEmpty;
  if (column >= block.ColumnCount()) return kEmpty;
  const std::vector<std::string>& values = block.Column(column);
  return row < values.size() ? values[row] : kEmpty;
}

}  // namespace

HtmlReportFormat::HtmlReportFormat() = default;
HtmlReportFormat::~HtmlReportFormat() = default;

// Later failures do not replace the first text, which is closest to the cause.
bool HtmlReportFormat::Failed(const std::string& text) {
  if (error_.empty()) error_ = text;
  return false;
}

bool HtmlReportFormat::PageFailed() {
  // Prefers the page's own text and turns to the system error of its file only when the page gave
  // none.
  const std::string text = page_.GetLastErrorText();
  return Failed(text.empty() ? FormatSystemError(page_.m_file.LastErrno()) : text);
}

bool HtmlReportFormat::Open(const std::string& path, const ExportContext& context) {
  context_ = context;
  const std::string createdBy = std::string(kExportProductText) + " : " + context.makerAddress;
  const std::string creationDate = "Creation Date & Time : " + context.createdOn;
  if (!page_.OpenFile(path, createdBy, creationDate)) return PageFailed();
  // The page keeps only a pointer, so it has to point into the member copy and not into the
  // parameter, which may be gone when the call returns. It must be set before WriteReportHeader.
  page_.m_pReportHeader = &context_.header;
  page_.m_bPlainHeader = false;
  // The closing fragment follows the last table (Close): tables written
  // after "</html>" would stand outside the page's body.
  if (!page_.WriteHead() || !page_.WriteReportHeader()) return PageFailed();
  return true;
}

bool HtmlReportFormat::BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                                  const std::vector<std::string>& headings) {
  // Counts all headings, grouping columns included, because the row methods work with source
  // positions.
  headingCount_ = headings.size();
  switch (context_.layout) {
    case ExportLayout::Flat:
      return BeginFlatTable(headings);
    case ExportLayout::Sections:
      return WriteHtmlGroupTable(title, headings);
    case ExportLayout::Grouped:
      return RenderGroupedHtml(levels, headings);
  }
  return false;
}

bool HtmlReportFormat::WriteRows(const ReportColumns& block) {
  switch (context_.layout) {
    case ExportLayout::Flat:
      return WriteHtmlReportRows(block);
    case ExportLayout::Sections:
      return WriteHtmlGroupTableRows(block);
    case ExportLayout::Grouped:
      return RenderGroupedHtmlRows(block);
  }
  return false;
}

// Has to follow the last row of each table, before another heading or the page's end is written.
bool HtmlReportFormat::EndTable() { return page_.EndTable() || PageFailed(); }

bool HtmlReportFormat::Close() {
  // Catches a Close without a successful Open, which would otherwise try to write the closing
  // fragment to no file.
  if (!page_.m_file.IsOpen()) return Failed("Unable to open file");
  if (!page_.WriteEnd()) return PageFailed();
  // The final write can still fail here, so the file counts as complete only once this succeeds.
  if (!page_.m_file.Close()) return Failed(FormatSystemError(page_.m_file.LastErrno()));
  return true;
}

void HtmlReportFormat::Abandon() { page_.m_file.Remove(); }

// ---- flat report ----

bool HtmlReportFormat::BeginFlatTable(const std::vector<std::string>& headings) {
  const std::vector<std::string> widths(std::max(kFlatWidths, headings.size()), kColumnWidth);
  return page_.BeginTable(headings, widths) || PageFailed();
}

bool HtmlReportFormat::WriteHtmlReportRows(const ReportColumns& block) {
  const int type = context_.reportType;
  const int n = static_cast<int>(headingCount_);
  enum class Group { ShareChanges, Plain, Single, RenameMove, None };
  Group group = Group::None;
  switch (type) {
    case 0: case 27: case 37: group = Group::ShareChanges; break;
    case 7: case 20: group = Group::Plain; break;
    case 11: case 15: case 19: case 24: case 28: case 29: case 30: case 31: case 38: group = Group::Single; break;
    case 25: case 26: group = Group::RenameMove; break;
    default: break;
  }
  // A type without a flat form writes no rows and still counts as success.
  if (group == Group::None) return true;
  // For the RenameMove group the last source column is left out, since column 5 fills two cells:
  // with 8 headings, last is 6 and seven columns give 8 cells.
  const int last = group == Group::RenameMove ? n - 2 : n - 1;

  std::vector<std::string> cells;
  for (size_t r = 0; r < block.RowCount(); ++r) {
    cells.clear();
    for (int c = 0; c <= last; ++c) {
      // With nine headings, last is 8 and this drops column 8; the eight columns left give nine
      // cells, as column 5 is split.
      if (group == Group::ShareChanges && (c == 8 || c == 9)) continue;
      const std::string& value = Cell(block, static_cast<size_t>(c), r);
      if (c == 0) {
        cells.push_back(FlatTime(value));
      } else if (c == 3 && (group == Group::ShareChanges || group == Group::Single)) {
        cells.push_back(NullWhenEmpty(value));
      } else if (c == 4 && group == Group::RenameMove) {
        cells.push_back(NullWhenEmpty(value));
      } else if (c == 4 && group == Group::Single) {
        cells.push_back(EventWords(value));
      } else if (c == 5 && (group == Group::ShareChanges || group == Group::RenameMove)) {
        // The stored code becomes two cells, words first, which shifts the cells after it one
        // place to the right.
        std::string words;
        std::string status;
        Decode(value, words, status);
        cells.push_back(words);
        cells.push_back(status);
      } else {
        cells.push_back(value);
      }
    }
    if (!page_.WriteTableRow(cells)) return PageFailed();
  }
  return true;
}

// ---- reports by user, file server or day ----

bool HtmlReportFormat::WriteHtmlGroupTable(const std::string& label, const std::vector<std::string>& headings) {
  // BeginTable needs one width per heading, so the list is sized from the headings.
  const std::vector<std::string> widths(headings.size(), kColumnWidth);
  if (!page_.WriteHeading(label)) return PageFailed();
  return page_.BeginTable(headings, widths) || PageFailed();
}

bool HtmlReportFormat::WriteHtmlGroupTableRows(const ReportColumns& block) {
  const int type = context_.reportType;
  const bool byDay = type == 4 || type == 8 || type == 12 || type == 16;
  const bool byHostOrUser = type == 5 || type == 6 || type == 9 || type == 10 || type == 13 || type == 14 ||
                            type == 17 || type == 18;
  const bool modifyByHostOrUser = type == 22 || type == 23;
  // Types without a section form add no rows and report no error.
  if (!byDay && !byHostOrUser && !modifyByHostOrUser && type != 21) return true;

  std::vector<std::string> cells;
  for (size_t r = 0; r < block.RowCount(); ++r) {
    cells.clear();
    for (size_t c = 0; c < headingCount_; ++c) {
      // A copy, because the steps below may replace the text while the block is const.
      std::string value = Cell(block, c, r);
      if (c == 0 && (byHostOrUser || modifyByHostOrUser)) {
        // Only the types by host or user reformat column 0; the by-day types and type 21 show it
        // as stored.
        value = FormatDisplayTimestamp(value, false, context_.dateOrder, context_.dateSeparator);
      }
      if (c == 2 && (byDay || byHostOrUser)) value = NullWhenEmpty(value);
      if (c == 3 && (byDay || byHostOrUser)) value = EventWords(value);
      cells.push_back(std::move(value));
    }
    if (!page_.WriteTableRow(cells)) return PageFailed();
  }
  return true;
}

// ---- one group of the grouped export ----

bool HtmlReportFormat::RenderGroupedHtml(const std::vector<ExportGroupLevel>& levels,
                                         const std::vector<std::string>& headings) {
  std::vector<std::string> grouping;
  for (const ExportGroupLevel& level : levels) {
    grouping.push_back(level.heading);
    if (!page_.WriteHeading(level.heading + " : " + GroupLevelText(level, context_))) return PageFailed();
  }
  std::vector<std::string> shown;
  std::vector<std::string> widths;
  // The positions belong to one table. Left from the previous group, they would hide the wrong
  // columns in this one.
  groupingIndexes_.clear();
  for (size_t k = 0; k < headings.size(); ++k) {
    if (IsGroupingColumn(headings[k], grouping)) {
      groupingIndexes_.push_back(static_cast<int>(k));
    } else {
      // A heading and its width are added together, so both lists stay the same length after the
      // grouping columns are left out.
      shown.push_back(headings[k]);
      widths.push_back(kColumnWidth);
    }
  }
  return page_.BeginTable(shown, widths) || PageFailed();
}

bool HtmlReportFormat::RenderGroupedHtmlRows(const ReportColumns& block) {
  const int type = context_.reportType;
  const int n = static_cast<int>(headingCount_);
  const bool allChanges = type == 0 || type == 27 || type == 37;
  const bool permissions = type == 28 || type == 29 || type == 30 || type == 31 || type == 38;
  // These types carry two source columns past the headings. For a permission type with 8 headings,
  // last is 9; columns 8 and 9 are not shown as cells, but column 9 is read again for the details
  // row.
  const int last = allChanges || permissions ? n + 1 : n - 1;
  const int ipColumn = allChanges ? 10 : 8;
  const int securityColumn = allChanges ? 11 : 9;
  const int changeColumn = allChanges ? 6 : 5;

  std::vector<std::string> cells;
  for (size_t r = 0; r < block.RowCount(); ++r) {
    cells.clear();
    for (int c = 0; c <= last; ++c) {
      if ((allChanges || permissions) && (c == ipColumn || c == securityColumn)) continue;
      // Takes out the columns whose values already stand in the headings above the table.
      if (ContainsColumnIndex(groupingIndexes_, c)) continue;
      const std::string& value = Cell(block, static_cast<size_t>(c), r);
      cells.push_back(c == 0 ? FormatDisplayTimestamp(value, false, context_.dateOrder, context_.dateSeparator)
                             : value);
    }
    if (!page_.WriteTableRow(cells)) return PageFailed();
    if (!allChanges && !permissions) continue;
    // The row's own change text, shown or not.
    const std::string& change = Cell(block, static_cast<size_t>(changeColumn), r);
    // For the allChanges types only a security change gets a details row; the permission types get
    // one under every row.
    if (allChanges && change.find("Security Change") == std::string::npos) continue;
    const std::string details =
        "Audit Details:  " + FormatSecurityChangeText(Cell(block, static_cast<size_t>(securityColumn), r), change);
    // securityColumn serves as the span too: 11 selects the 11-column row, and 9 the 9-column one.
    if (!page_.WriteSpanRow({details}, securityColumn)) return PageFailed();
  }
  return true;
}

std::unique_ptr<ReportFileFormat> MakeHtmlFormat() { return std::make_unique<HtmlReportFormat>(); }
