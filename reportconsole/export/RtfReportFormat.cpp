/*
 * Writes a report as an RTF document through one writer, as a flat table, as titled sections or as
 * nested groups, depending on the context's layout. Open comes first, then BeginTable, WriteRows
 * and EndTable for each table, then Close or Abandon. BeginTable leaves the heading count and, for
 * groups, the grouping column indexes that the row writers read. Paragraph, cell and row formats
 * are state kept in the writer from call to call, so each step sets again what an earlier one
 * changed. Failed writes only raise a flag through Check; Ok turns it into the error text and the
 * false result.
 */
#include "reportconsole/export/RtfReportFormat.h"

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

constexpr const char* kFontList = "Times New Roman;Arial;";
// Red, green and blue triples; the colour constants below count them from zero, so 2 is
// 192;192;192 and 3 is 255;255;255. A triple inserted earlier in the list shifts both.
constexpr const char* kColourList = "0;0;0;255;0;0;192;192;192;255;255;255";
constexpr const char* kMsgUnableToSaveRtf = "Unable to save this file.";

constexpr int kSilver = 2;
constexpr int kWhite = 3;

// Turns each backslash into a forward slash, so "A\B" becomes "A/B".
std::string Slashed(std::string value) {
  for (char& c : value) {
    if (c == '\\') c = '/';
  }
  return value;
}

// A flat report's time: the zero milliseconds before AM or PM become a blank.
std::string FlatTime(std::string value) {
  // Each ":000" is replaced wherever it stands, so "1:02:03:000PM" becomes "1:02:03 PM". The
  // search goes on just after the inserted blank.
  for (size_t p = value.find(":000"); p != std::string::npos; p = value.find(":000", p + 1)) {
    value.replace(p, 4, " ");
  }
  return value;
}

std::string NullWhenEmpty(const std::string& value) { return value.empty() ? "NULL" : value; }

// DecodeEventInfo fills the status and the words together; this keeps the words and EventStatus
// keeps the status.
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

// A column or row outside the block reads as an empty text, so a short block still gives a row its
// full number of cells. The result is a reference into the block or to a static empty string, and
// must not outlive the block.
const std::string& Cell(const ReportColumns& block, size_t column, size_t row) {
  static const std::string kEmpty;
  if (column >= block.ColumnCount()) return kEmpty;
  const std::vector<std::string>& values = block.Column(column);
  return row < values.size() ? values[row] : kEmpty;
}

// Report types whose section title gets its backslashes turned in BeginTable.
bool IsByUserType(int reportType) {
  switch (reportType) {
    case 6: case 10: case 14: case 18: case 23:
      return true;
    default:
      return false;
  }
}

// Style and colour are shared by the four sides; only the last four arguments differ from side to
// side.
void SetAllSides(ST_RTF_CELL& cell, int style, int colour, int left, int right, int top, int bottom) {
  cell.left = {1, 0, style, left, colour, 0};
  cell.right = {1, 0, style, right, colour, 0};
  cell.top = {1, 0, style, top, colour, 0};
  cell.bottom = {1, 0, style, bottom, colour, 0};
}

}  // namespace

RtfReportFormat::RtfReportFormat() = default;

// An unfinished document is closed by its file without its closing group.
RtfReportFormat::~RtfReportFormat() = default;

// The flag is never lowered here, so one failed write marks the whole document. Later writes are
// still attempted until a caller looks at the flag.
void RtfReportFormat::Check(int result) {
  if (result != kRtfOk) failed_ = true;
}

// Keeps the first text and drops later ones, since the first failure is the cause. Returns false
// so that callers can return its result directly.
bool RtfReportFormat::Failed(const std::string& text) {
  if (error_.empty()) error_ = text;
  return false;
}

// Whether every write so far reached the stream; the first failure's errno
// names the error.
bool RtfReportFormat::Ok() {
  if (!failed_) return true;
  // A failure that left no errno gets the general message instead.
  const int code = writer_.WriteErrno();
  return Failed(code != 0 ? FormatSystemError(code) : std::string(kMsgUnableToSaveRtf));
}

bool RtfReportFormat::Open(const std::string& path, const ExportContext& context) {
  // Stored before anything else because later calls take the layout, report type and date format
  // from this copy.
  context_ = context;
  const int opened = writer_.Open(kFontList, path, kColourList);
  if (opened == kRtfOpenFailed) return Failed(kMsgUnableToSaveRtf);
  // A document whose header or page setup was cut short is no document.
  if (opened != kRtfOk) return Failed(kMsgUnableToSaveRtf);
  Check(writer_.WriteReportHeader(context.header, context.createdOn, context.makerAddress));
  // A flat table sets all its formats itself in BeginFlatTable, so only the other two layouts need
  // these.
  if (context.layout != ExportLayout::Flat) SetGroupTableFormats();
  return Ok();
}

void RtfReportFormat::SetGroupTableFormats() {
  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  p.alignment = 3;  // justified; every group writer sets left alignment before writing
  p.tabStop = 1;
  p.tabKind = 2;
  p.tabLeader = 1;
  p.tabPosition = 250;
  p.inTable = false;
  p.character.bold = true;
  p.character.italic = false;
  p.character.size = 28;
  // Starts from a default row so that only the four paddings below differ from it.
  writer_.row = ST_RTF_ROW{};
  writer_.row.paddingBottom = 5;
  writer_.row.paddingLeft = 5;
  writer_.row.paddingRight = 2;
  writer_.row.paddingTop = 5;
  ST_RTF_CELL& c = writer_.cell;
  c.verticalAlignment = 1;
  c.textDirection = 3;
  c.shading = {1, 0, 0, 0, kSilver};
  SetAllSides(c, 0, kWhite, 5, 30, 5, 5);
}

bool RtfReportFormat::BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                                 const std::vector<std::string>& headings) {
  // The row writers derive their column range from this count, so it is set before the layout is
  // chosen and WriteRows must come after BeginTable.
  headingCount_ = headings.size();
  switch (context_.layout) {
    case ExportLayout::Flat:
      return BeginFlatTable(headings);
    case ExportLayout::Sections:
      return WriteRtfGroupSection(IsByUserType(context_.reportType) ? Slashed(title) : title, headings);
    case ExportLayout::Grouped:
      return WriteRtfGroupedReport(levels, headings);
  }
  return false;
}

bool RtfReportFormat::WriteRows(const ReportColumns& block) {
  switch (context_.layout) {
    case ExportLayout::Flat:
      return WriteRtfReportRows(block);
    case ExportLayout::Sections:
      return WriteRtfGroupSectionRows(block);
    case ExportLayout::Grouped:
      return WriteRtfGroupedRows(block);
  }
  return false;
}

bool RtfReportFormat::EndTable() {
  // The row writers leave this set; without the reset the next group's title paragraphs would be
  // written as table text.
  writer_.paragraph.inTable = false;
  return Ok();
}

bool RtfReportFormat::Close() {
  if (!writer_.IsOpen()) return Failed(kMsgUnableToSaveRtf);
  // The close puts the file in place: only a complete one gets there.
  if (!Ok()) return false;
  const int closed = writer_.Close();
  // The close result is itself used as the system error code for the message.
  if (closed != kRtfOk) return Failed(FormatSystemError(closed));
  return true;
}

void RtfReportFormat::Abandon() { writer_.Remove(); }

// rightEdge is the cell's right border measured from the start of the row, not a width: cells 1200
// wide are passed as 1200, 2400, 3600. Callers must keep it growing within a row.
void RtfReportFormat::WriteCell(int rightEdge, const std::string& text) {
  Check(writer_.DefineCell(rightEdge));
  Check(writer_.WriteParagraph(text, false));
  Check(writer_.EndCell());
}

// ---- flat report ----

bool RtfReportFormat::BeginFlatTable(const std::vector<std::string>& headings) {
  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  p.alignment = 0;
  p.tabStop = 1;
  p.tabKind = 2;
  p.tabLeader = 1;
  p.tabPosition = 720;
  p.inTable = false;
  p.character.bold = false;
  p.character.italic = false;
  p.character.size = 18;
  writer_.row = ST_RTF_ROW{0, 0, 5, 5, 5, 5, 0};
  ST_RTF_CELL& c = writer_.cell;
  c.verticalAlignment = 0;
  c.textDirection = 3;
  c.shading = {1, 0, 0, 0, kSilver};
  SetAllSides(c, 0, kWhite, 5, 30, 5, 5);

  // The heading cells stay outside the table paragraph ("\plain").
  Check(writer_.BeginTableRow());
  for (size_t i = 0; i < headings.size(); ++i) {
    WriteCell(1200 * static_cast<int>(i + 1), MakeRtfPlainText(headings[i]));
  }
  Check(writer_.EndTableRow());
  return Ok();
}

// Groups the report types by how their columns map to cells. The event column holds a code that is
// written as words, and in two of the groups as a second cell with the status.
bool RtfReportFormat::WriteRtfReportRows(const ReportColumns& block) {
  const int type = context_.reportType;
  const int h = static_cast<int>(headingCount_);
  enum class Group { ShareChanges, Plain, Single, RenameMove, None };
  Group group = Group::None;
  switch (type) {
    case 0: case 27: case 37: group = Group::ShareChanges; break;
    case 7: case 20: group = Group::Plain; break;
    case 11: case 15: case 19: case 24: case 28: case 29: case 30: case 31: case 38: group = Group::Single; break;
    case 25: case 26: group = Group::RenameMove; break;
    default: break;
  }
  // Types without a flat layout write no rows, and that is not an error.
  if (group == Group::None) return Ok();
  // In the RenameMove group column 5 yields two cells, so one column fewer fills the headings:
  // with 8 headings, columns 0 to 6 give 8 cells. ShareChanges needs no such cut because its
  // skipped column 8 makes up for the doubled column 5.
  const int last = group == Group::RenameMove ? h - 2 : h - 1;

  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  for (size_t r = 0; r < block.RowCount(); ++r) {
    Check(writer_.BeginTableRow());
    int edge = 0;
    // Advances the edge by cells written and not by column index, so a skipped column leaves no
    // gap and a doubled one does not overlap its neighbour.
    auto cell = [&](const std::string& text, int leftWidth) {
      p.alignment = 0;
      p.inTable = true;
      writer_.cell.left.width = leftWidth;
      writer_.cell.shading.background = kWhite;
      edge += 1200;
      WriteCell(edge, text);
    };
    for (int c = 0; c <= last; ++c) {
      if (group == Group::ShareChanges && c == 8) continue;
      const std::string value = Slashed(Cell(block, static_cast<size_t>(c), r));
      if (c == 0) {
        cell(MakeRtfText(FlatTime(value)), 5);
      } else if (c == 3 && group != Group::Plain) {
        cell(MakeRtfText(NullWhenEmpty(value)), 5);
      } else if (c == 4 && group == Group::RenameMove) {
        cell(MakeRtfText(NullWhenEmpty(value)), 5);
      } else if (c == 4 && group == Group::Single) {
        cell(MakeRtfPlainText(EventWords(value)), 5);
      } else if (c == 5 && (group == Group::ShareChanges || group == Group::RenameMove)) {
        cell(MakeRtfPlainText(EventWords(value)), 5);
        cell(MakeRtfPlainText(EventStatus(value)), group == Group::ShareChanges ? 2 : 5);
      } else {
        cell(MakeRtfText(value), 5);
      }
    }
    Check(writer_.EndTableRow());
    // Stops at the first row with a failed write, as the document can no longer be completed.
    if (failed_) return Ok();
  }
  return Ok();
}

// ---- reports by day, file server or user ----

bool RtfReportFormat::WriteRtfGroupSection(const std::string& groupValue, const std::vector<std::string>& headings) {
  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  // The title size is set again for each section because the heading and row writers leave the
  // size at 20.
  p.character.size = 28;
  p.alignment = 0;
  Check(writer_.WriteParagraph("", true));
  Check(writer_.WriteParagraph(MakeRtfPlainText(groupValue), true));
  Check(writer_.WriteParagraph("", true));

  p.alignment = 0;
  p.tabPosition = 400;
  p.character.italic = false;
  p.character.size = 20;
  p.character.bold = true;
  writer_.cell.left.width = 5;
  // The rows of the section before left the background white and the text not bold, so the
  // headings restore both.
  writer_.cell.shading.background = kSilver;
  writer_.row.alignment = 0;
  Check(writer_.BeginTableRow());
  for (size_t i = 0; i < headings.size(); ++i) {
    WriteCell(1250 * static_cast<int>(i + 1), MakeRtfPlainText(headings[i]));
  }
  Check(writer_.EndTableRow());
  return Ok();
}

// Cells are made by report type and column: types outside the four sets below get their values
// unchanged. One cell is written per heading, at steps of 1250 that match the heading row.
bool RtfReportFormat::WriteRtfGroupSectionRows(const ReportColumns& block) {
  const int type = context_.reportType;
  const bool byDay = type == 4 || type == 8 || type == 12 || type == 16;
  const bool byHostOrUser = type == 5 || type == 9 || type == 13 || type == 17 || type == 6 || type == 10 ||
                            type == 14 || type == 18;
  const bool modifyByDay = type == 21;
  const bool modifyByHostOrUser = type == 22 || type == 23;
  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  for (size_t r = 0; r < block.RowCount(); ++r) {
    p.alignment = 0;
    p.character.size = 20;
    Check(writer_.BeginTableRow());
    for (size_t c = 0; c < headingCount_; ++c) {
      std::string value = Cell(block, c, r);
      if (byHostOrUser || modifyByDay || modifyByHostOrUser) value = Slashed(value);
      // Here the first column is a timestamp shown in the context's date order and separator; the
      // by-day types only get its backslashes turned.
      if ((byHostOrUser || modifyByHostOrUser) && c == 0) {
        value = FormatDisplayTimestamp(value, false, context_.dateOrder, context_.dateSeparator);
      }
      if (byDay && c == 0) value = Slashed(value);
      // An empty third column is shown as "NULL", and the fourth is an event code shown as words.
      // The modify types 21 to 23 keep both columns without these changes.
      if ((byDay || byHostOrUser) && c == 2) value = NullWhenEmpty(value);
      if ((byDay || byHostOrUser) && c == 3) value = EventWords(value);
      p.character.bold = false;
      writer_.cell.left.width = 5;
      writer_.cell.shading.background = kWhite;
      p.inTable = true;
      WriteCell(1250 * static_cast<int>(c + 1), MakeRtfText(value));
    }
    Check(writer_.EndTableRow());
    if (failed_) return Ok();
  }
  return Ok();
}

// ---- one group of the grouped export ----

bool RtfReportFormat::WriteRtfGroupedReport(const std::vector<ExportGroupLevel>& levels,
                                            const std::vector<std::string>& headings) {
  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  p.character.size = 28;
  p.alignment = 0;
  std::vector<std::string> grouping;
  // Writes one title line per level, such as "heading : value", and collects the level headings
  // that the split below takes out of the table.
  for (const ExportGroupLevel& level : levels) {
    grouping.push_back(level.heading);
    const std::string line = level.heading + " : " + GroupLevelText(level, context_);
    Check(writer_.WriteParagraph(MakeRtfPlainText(Slashed(line)), true));
    Check(writer_.WriteParagraph("", true));
  }

  std::vector<std::string> shown;
  // Rebuilt for each group. The indexes count all headings, and WriteRtfGroupedRows compares them
  // with block columns, so the block's columns must stand in heading order. With headings A, B, C
  // grouped by B, the index kept is 1, and A and C get the edges 1000 and 2000.
  groupingIndexes_.clear();
  for (size_t k = 0; k < headings.size(); ++k) {
    if (IsGroupingColumn(headings[k], grouping)) {
      groupingIndexes_.push_back(static_cast<int>(k));
    } else {
      shown.push_back(headings[k]);
    }
  }

  p.tabPosition = 300;
  p.character.size = 20;
  p.character.bold = true;
  p.alignment = 0;
  p.character.italic = false;
  SetAllSides(writer_.cell, 0, 0, 5, 5, 5, 5);
  writer_.cell.shading.background = kSilver;
  writer_.row.alignment = 0;
  Check(writer_.BeginTableRow());
  for (size_t k = 0; k < shown.size(); ++k) {
    WriteCell(1000 * static_cast<int>(k + 1), MakeRtfPlainText(shown[k]));
  }
  Check(writer_.EndTableRow());
  return Ok();
}

bool RtfReportFormat::WriteRtfGroupedRows(const ReportColumns& block) {
  const int type = context_.reportType;
  const int h = static_cast<int>(headingCount_);
  const bool allChanges = type == 0 || type == 27 || type == 37;
  const bool permissions = type == 28 || type == 29 || type == 30 || type == 31 || type == 38;
  // These types carry two columns beyond the headings, the last of which can be the audit detail.
  // With 10 headings an all-changes row runs to column 11, with 8 a permissions row runs to column
  // 9.
  const int last = allChanges || permissions ? h + 1 : h - 1;
  ST_RTF_PARAGRAPH& p = writer_.paragraph;
  for (size_t r = 0; r < block.RowCount(); ++r) {
    p.alignment = 0;
    p.character.size = 20;
    Check(writer_.BeginTableRow());
    int edge = 0;
    for (int c = 0; c <= last; ++c) {
      // The detail gets a table row of its own: the current row is ended, a new one with a single
      // wide cell is begun, and the EndTableRow after the loop closes that one. The detail must
      // stay the last column written, because a later cell would land in the detail row.
      const bool detailColumn = (allChanges && c == 11) || (permissions && c == 9);
      if (detailColumn) {
        // The row's own event words, also when their column is a grouping
        // column and not shown.
        const std::string& words = Cell(block, allChanges ? 6 : 5, r);
        // All-changes rows get a detail row only for security changes; permission rows get one
        // each time.
        if (allChanges && words.find("Security Change") == std::string::npos) continue;
        Check(writer_.EndTableRow());
        Check(writer_.BeginTableRow());
        p.character.bold = false;
        writer_.cell.left.width = 5;
        writer_.cell.shading.background = kWhite;
        p.inTable = true;
        Check(writer_.DefineCell(11000));
        Check(writer_.WriteParagraph(
            MakeRtfText("Audit Details: " + FormatSecurityChangeText(Cell(block, static_cast<size_t>(c), r), words)),
            false));
        p.inTable = false;
        Check(writer_.EndCell());
        continue;
      }
      if (allChanges && c == 10) continue;
      if (permissions && (c == 8 || c == 11)) continue;
      // The value already stands in the group's title lines, and its heading was left out as well.
      if (ContainsColumnIndex(groupingIndexes_, c)) continue;
      std::string value = Cell(block, static_cast<size_t>(c), r);
      if (c == 0) value = FormatDisplayTimestamp(value, false, context_.dateOrder, context_.dateSeparator);
      p.character.bold = false;
      writer_.cell.left.width = 5;
      writer_.cell.shading.background = kWhite;
      p.inTable = true;
      // Moves on only for cells actually written, which keeps them under the headings, whose edges
      // count shown columns only.
      edge += 1000;
      WriteCell(edge, MakeRtfText(value));
    }
    Check(writer_.EndTableRow());
    if (failed_) return Ok();
  }
  return Ok();
}

// The caller owns the new format and must call Open on it before writing tables.
std::unique_ptr<ReportFileFormat> MakeRtfFormat() { return std::make_unique<RtfReportFormat>(); }
