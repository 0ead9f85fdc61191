/*
 * Turns blocks of report columns into rows of cell text and hands them to CNucleusPdfParser in a
 * flat, sectioned or grouped layout. Open creates the writer and draws the report header,
 * BeginTable draws the headings, WriteRows adds the rows and Close finishes the file. BeginTable
 * must come before WriteRows in the grouped layout, because it fills hidden_, the columns that the
 * rows leave out. Write failures are remembered by the writer, and Check turns them into the error
 * text.
 */
#include "reportconsole/export/PdfReportFormat.h"

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// A column or row outside the block reads as empty text, so the row builders can ask for fixed
// column numbers without checking bounds.
std::string Cell(const ReportColumns& block, size_t column, size_t row) {
  if (column >= block.ColumnCount()) return std::string();
  const std::vector<std::string>& values = block.Column(column);
  return row < values.size() ? values[row] : std::string();
}

// The flat path's time: every ":000" of the database text becomes a blank.
std::string FlatTime(std::string text) {
  // "10:20:30:000PM" becomes "10:20:30 PM"; the search resumes just after the inserted blank.
  for (size_t p = text.find(":000"); p != std::string::npos; p = text.find(":000", p + 1)) text.replace(p, 4, " ");
  return text;
}

std::string NullWhenEmpty(const std::string& text) { return text.empty() ? "NULL" : text; }

// One code decodes into words and a status; this keeps the words and EventStatus the status, so a
// flat row can show them in two adjacent cells.
std::string EventWords(const std::string& code) {
  std::string status;
  std::string words;
  DecodeEventInfo(code, status, words);
  return words;
}

std::string EventStatus(const std::string& code) {
  std::string status;
  std::string words;
  DecodeEventInfo(code, status, words);
  return status;
}

int HeadingCount(int reportType) {
  std::vector<std::string> headings;
  GetReportColumnHeadings(headings, reportType);
  return static_cast<int>(headings.size());
}

}  // namespace

// A report type without a case yields no cells, which WriteRows takes as a row to skip. The cases
// differ in which column holds the event code and which one shows NULL when empty.
std::vector<std::string> BuildPdfFlatCells(int reportType, const ReportColumns& block, size_t row) {
  std::vector<std::string> cells;
  auto at = [&](int column) { return Cell(block, static_cast<size_t>(column), row); };
  const int headings = HeadingCount(reportType);
  switch (reportType) {
    case 0: case 27: case 37:
      // Eight columns give nine cells, because column 5 is split into words and status.
      for (int c = 0; c <= 7; ++c) {
        if (c == 0) cells.push_back(FlatTime(at(0)));
        else if (c == 3) cells.push_back(NullWhenEmpty(at(3)));
        else if (c == 5) {
          cells.push_back(EventWords(at(5)));
          cells.push_back(EventStatus(at(5)));
        } else cells.push_back(at(c));
      }
      break;
    case 7: case 20:
      for (int c = 0; c < headings; ++c) cells.push_back(c == 0 ? FlatTime(at(0)) : at(c));
      break;
    case 11: case 15: case 19: case 24: case 28: case 29: case 30: case 31: case 38:
      // Here the event code is in column 4 and gives one cell, without its status, so cells and
      // headings match one to one.
      for (int c = 0; c < headings; ++c) {
        if (c == 0) cells.push_back(FlatTime(at(0)));
        else if (c == 3) cells.push_back(NullWhenEmpty(at(3)));
        else if (c == 4) cells.push_back(EventWords(at(4)));
        else cells.push_back(at(c));
      }
      break;
    case 25: case 26:
      // The loop stops one column short of the headings because column 5 fills two cells: with 9
      // headings, columns 0 to 7 give 9 cells.
      for (int c = 0; c <= headings - 2; ++c) {
        if (c == 0) cells.push_back(FlatTime(at(0)));
        else if (c == 4) cells.push_back(NullWhenEmpty(at(4)));
        else if (c == 5) {
          cells.push_back(EventWords(at(5)));
          cells.push_back(EventStatus(at(5)));
        } else cells.push_back(at(c));
      }
      break;
    default:
      break;
  }
  return cells;
}

std::vector<std::string> BuildPdfSectionCells(int reportType, const ReportColumns& block, size_t row,
                                              const ExportContext& context) {
  // The flags pick the conversions for a report type: timestamp in column 0, NULL for an empty
  // column 2, event words in column 3. Type 21 sets none and prints its values as they are.
  bool displayTime = false;
  bool nullPath = false;
  bool eventWords = false;
  switch (reportType) {
    case 4: case 8: case 12: case 16:
      nullPath = eventWords = true;
      break;
    case 5: case 6: case 9: case 10: case 13: case 14: case 17: case 18:
      displayTime = nullPath = eventWords = true;
      break;
    case 21:
      break;
    case 22: case 23:
      displayTime = true;
      break;
    default:
      // No cells for other report types; WriteRows then draws nothing for the row.
      return {};
  }
  std::vector<std::string> cells;
  const int headings = HeadingCount(reportType);
  for (int c = 0; c < headings; ++c) {
    std::string value = Cell(block, static_cast<size_t>(c), row);
    if (c == 0 && displayTime) value = FormatDisplayTimestamp(value, false, context.dateOrder, context.dateSeparator);
    else if (c == 2 && nullPath) value = NullWhenEmpty(value);
    else if (c == 3 && eventWords) value = EventWords(value);
    cells.push_back(std::move(value));
  }
  return cells;
}

// Splits the full heading list in two: grouping headings go to hidden as positions, the others to
// visible as text. With headings A, B, C and a grouping by B, visible is A, C and hidden is {1}.
// BuildPdfGroupedRow compares its column numbers with those positions.
void PdfGroupedHeadings(int reportType, const std::vector<ExportGroupLevel>& levels,
                        std::vector<std::string>& visible, std::vector<int>& hidden) {
  visible.clear();
  hidden.clear();
  std::vector<std::string> grouping;
  for (const ExportGroupLevel& level : levels) grouping.push_back(level.heading);
  std::vector<std::string> headings;
  GetGroupedReportColumnHeadings(headings, reportType);
  for (size_t i = 0; i < headings.size(); ++i) {
    if (IsGroupingColumn(headings[i], grouping)) hidden.push_back(static_cast<int>(i));
    else visible.push_back(headings[i]);
  }
}

PdfGroupedRow BuildPdfGroupedRow(int reportType, const ReportColumns& block, size_t row,
                                 const std::vector<int>& hidden, const ExportContext& context) {
  PdfGroupedRow out;
  std::vector<std::string> headings;
  GetGroupedReportColumnHeadings(headings, reportType);
  const int count = static_cast<int>(headings.size());
  auto shown = [&](int column) {
    std::string value = Cell(block, static_cast<size_t>(column), row);
    if (column == 0) value = FormatDisplayTimestamp(value, false, context.dateOrder, context.dateSeparator);
    out.cells.push_back(std::move(value));
  };
  switch (reportType) {
    case 28: case 29: case 30: case 31: case 38: {
      // The row's own event words make the details, also when the table
      // leaves its What Changed column out for a grouping by it.
      const std::string words = Cell(block, 5, row);
      // The bound is two past the last heading to make up for columns 8 and 9, which are skipped:
      // with 10 headings, columns 0 to 11 are visited and 10 remain before the hidden ones go.
      // Column 9 is used for the details instead.
      for (int c = 0; c <= count + 1; ++c) {
        if (c == 8 || c == 9 || ContainsColumnIndex(hidden, c)) continue;
        shown(c);
      }
      out.hasAuditDetails = true;
      out.auditDetails = "Audit Details: " + FormatSecurityChangeText(Cell(block, 9, row), words);
      break;
    }
    case 0: case 27: case 37: {
      // Read straight from the block, so the test below works even when column 6 is hidden by the
      // grouping.
      const std::string words = Cell(block, 6, row);
      for (int c = 0; c <= count + 1; ++c) {
        if (c == 10 || c == 11 || ContainsColumnIndex(hidden, c)) continue;
        shown(c);
      }
      // In these reports only security changes get a details line, built from column 11; other
      // events leave hasAuditDetails unset.
      if (words.find("Security Change") != std::string::npos) {
        out.hasAuditDetails = true;
        out.auditDetails = "Audit Details: " + FormatSecurityChangeText(Cell(block, 11, row), words);
      }
      break;
    }
    default:
      // These types carry no details line, so the loop ends at the heading count.
      for (int c = 0; c < count; ++c) {
        if (c == 10 || c == 11 || ContainsColumnIndex(hidden, c)) continue;
        shown(c);
      }
      break;
  }
  return out;
}

// ---- the format ----

PdfReportFormat::PdfReportFormat() = default;
PdfReportFormat::~PdfReportFormat() = default;

// False before Open has created a writer. The first error text is kept, so later failures that
// follow from it do not replace it.
bool PdfReportFormat::Check() {
  if (!writer_) return false;
  if (writer_->Failed()) {
    if (error_.empty()) error_ = FormatSystemError(writer_->LastErrno());
    return false;
  }
  return true;
}

bool PdfReportFormat::Open(const std::string& path, const ExportContext& context) {
  // Kept as a copy because the later calls read the layout, report type and date format from it.
  context_ = context;
  error_.clear();
  writer_ = std::make_unique<CNucleusPdfParser>();
  // Set before the header is written, since that starts the first page and the address belongs to
  // every page's product line.
  writer_->makerAddress = context.makerAddress;
  if (!writer_->OpenFile(path)) {
    error_ = FormatSystemError(writer_->LastErrno());
    return false;
  }
  // This has to precede any table, as the header operation is what starts the first page.
  writer_->WritePdfReportHeader(context.header, context.createdOn);
  return Check();
}

void PdfReportFormat::WritePdfGroupSection(const std::string& title) {
  std::vector<std::string> headings;
  GetReportColumnHeadings(headings, context_.reportType);
  // The y counts up from the bottom edge, so subtracting moves 17 points down the page before the
  // section title.
  writer_->currentY -= 17;
  writer_->WritePdfHeading(title);
  writer_->WritePdfTableHeader(headings);
}

void PdfReportFormat::WritePdfGroupedReport(const std::vector<ExportGroupLevel>& levels) {
  for (const ExportGroupLevel& level : levels)
    writer_->WritePdfGroupHeading(level.heading + " : ", GroupLevelText(level, context_));
  std::vector<std::string> visible;
  // hidden_ stays set for the WriteRows calls that follow; the table header and the rows must
  // leave out the same columns to line up.
  PdfGroupedHeadings(context_.reportType, levels, visible, hidden_);
  writer_->WritePdfTableHeader(visible);
}

// The column names come from the report type: the PDF layout shows its own
// set (a grouped table without the grouping columns, no "Audit Details"
// column), and the cell rules count on exactly those.
bool PdfReportFormat::BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                                 const std::vector<std::string>&) {
  if (!Check()) return false;
  // The title is used by the sectioned layout only, and the levels by the grouped one only.
  switch (context_.layout) {
    case ExportLayout::Flat: {
      std::vector<std::string> headings;
      GetReportColumnHeadings(headings, context_.reportType);
      writer_->WritePdfTableHeader(headings);
      break;
    }
    case ExportLayout::Sections:
      WritePdfGroupSection(title);
      break;
    case ExportLayout::Grouped:
      WritePdfGroupedReport(levels);
      break;
  }
  return Check();
}

bool PdfReportFormat::WriteRows(const ReportColumns& block) {
  if (!Check()) return false;
  const size_t rows = block.RowCount();
  for (size_t r = 0; r < rows; ++r) {
    switch (context_.layout) {
      case ExportLayout::Flat: {
        const std::vector<std::string> cells = BuildPdfFlatCells(context_.reportType, block, r);
        if (!cells.empty()) writer_->WritePdfTableRows(cells, 1);
        break;
      }
      case ExportLayout::Sections: {
        const std::vector<std::string> cells = BuildPdfSectionCells(context_.reportType, block, r, context_);
        if (!cells.empty()) writer_->WritePdfTableRows(cells, 1);
        break;
      }
      case ExportLayout::Grouped: {
        const PdfGroupedRow row = BuildPdfGroupedRow(context_.reportType, block, r, hidden_, context_);
        writer_->WritePdfTableRows(row.cells, 1);
        // The details follow as a row of their own with a single cell, directly below the row they
        // belong to.
        if (row.hasAuditDetails) writer_->WritePdfTableRows({row.auditDetails}, 1);
        break;
      }
    }
    // A failed write ends the export here rather than at the close.
    if ((r & 255) == 255 && !Check()) return false;
  }
  return Check();
}

// Rows are handed to the writer as they arrive, so there is nothing left to draw here and only the
// failure state is reported.
bool PdfReportFormat::EndTable() { return Check(); }

bool PdfReportFormat::Close() {
  if (!writer_) return false;
  // Called without Check first, so the writer gets to close the file even after a failed write; an
  // error text already recorded is kept.
  if (!writer_->CloseDocument()) {
    if (error_.empty()) error_ = FormatSystemError(writer_->LastErrno());
    return false;
  }
  return true;
}

void PdfReportFormat::Abandon() {
  // Does nothing when Open was never called.
  if (writer_) writer_->Abandon();
}

std::string PdfReportFormat::Error() const { return error_; }

std::unique_ptr<ReportFileFormat> MakePdfFormat() { return std::make_unique<PdfReportFormat>(); }
