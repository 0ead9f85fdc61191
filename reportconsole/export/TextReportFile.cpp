/*
 * Writes one export as a text file, piece by piece, through a format object that MakeTextFormat
 * hands out. Open writes the product line and header, BeginTable fixes the headings and, for
 * grouped tables, the columns to leave out, WriteRows turns a block into lines, and EndTable and
 * Close finish. The layout in the stored context picks the row builder, and the report type picks
 * that row's column rules. Text stays UTF-8 until Put converts and writes it, so a failed write is
 * recorded the same way whichever step hit it. The fitting functions after the class give the
 * padded cells their width.
 */
#include "reportconsole/export/TextReportFile.h"

#include <algorithm>
#include <cerrno>

#include "platform/text/Text.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/export/ReportOutputFile.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

constexpr size_t kCellWidth = 25;
constexpr const char* kCrLf = "\r\n";

// Gives one element per character, so cutting or counting by index cannot split a surrogate pair.
// A surrogate without its partner is kept as an element of its own.
std::u32string ToCodePoints(const std::string& utf8) {
  const std::u16string units = platform::text::Utf8ToUtf16(utf8);
  std::u32string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The high half supplies the upper ten bits and the low half the lower ten: D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// The inverse of ToCodePoints: a character from U+10000 up is split into its two surrogates again
// before the conversion to UTF-8.
std::string FromCodePoints(const std::u32string& text) {
  std::u16string units;
  units.reserve(text.size());
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (c >> 10));
      units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return platform::text::Utf16ToUtf8(units);
}

// Searches on after the inserted text, so a replacement is not examined again: three blanks
// reduced with "  " to " " end as two, not one. The searched text must not be empty, or the loop
// would match at every position without end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string NullIfEmpty(const std::string& value) { return value.empty() ? "NULL" : value; }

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

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The text file of one export. Rows are built a block at a time and handed
// to the buffered file, so memory holds one block, never the report.
class TextFormat : public ReportFileFormat {
 public:
  // The context is kept first because the later calls choose layout, report type and date format
  // from it. A file that cannot be opened gets the fixed message, while later write errors get the
  // system's text.
  bool Open(const std::string& path, const ExportContext& context) override {
    context_ = context;
    if (!file_.Open(path)) {
      error_ = kMsgUnableToSave;
      return false;
    }
    std::string header;
    BuildTextReportHeader(header, context.header);
    return Put(BuildTextProductLine(context) + header);
  }

  bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                  const std::vector<std::string>& headings) override {
    headings_ = headings;
    std::string text;
    switch (context_.layout) {
      case ExportLayout::Flat:
        text = ColumnNameLine(headings) + kCrLf + kCrLf + kCrLf;
        break;
      case ExportLayout::Sections:
        text = BlankControlCharacters(title) + kCrLf + kCrLf + ColumnNameLine(headings) + kCrLf + kCrLf;
        break;
      case ExportLayout::Grouped:
        // The grouping headings are collected before GroupedColumnNameLine runs, since it compares
        // the table's headings with them. Clearing them first keeps the levels of an earlier table
        // out of this one.
        grouping_.clear();
        for (const ExportGroupLevel& level : levels) {
          grouping_.push_back(level.heading);
          text += level.heading + " : " + BlankControlCharacters(GroupLevelText(level, context_)) + kCrLf + kCrLf;
        }
        text += GroupedColumnNameLine() + kCrLf + kCrLf;
        break;
    }
    return Put(text);
  }

  bool WriteRows(const ReportColumns& block) override {
    std::string text;
    for (size_t row = 0; row < block.RowCount(); ++row) {
      switch (context_.layout) {
        case ExportLayout::Flat:
          AppendFlatRow(text, block, row);
          break;
        case ExportLayout::Sections:
          AppendSectionRow(text, block, row);
          break;
        case ExportLayout::Grouped:
          AppendGroupedRow(text, block, row);
          break;
      }
    }
    return Put(text);
  }

  bool EndTable() override {
    return Put(context_.layout == ExportLayout::Flat ? std::string(kCrLf) : std::string(kCrLf) + kCrLf);
  }

  bool Close() override {
    // Closing can still fail, so its result counts as much as that of a write.
    if (!file_.Close()) return Failed();
    return true;
  }

  void Abandon() override { file_.Remove(); }

  std::string Error() const override { return error_; }

 private:
  bool Put(const std::string& utf8) {
    if (file_.Write(platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(utf8)))) return true;
    return Failed();
  }

  bool Failed() {
    // The first failure is kept, so a later one cannot hide the cause. EIO stands in when the file
    // recorded no errno.
    if (error_.empty()) error_ = FormatSystemError(file_.LastErrno() != 0 ? file_.LastErrno() : EIO);
    return false;
  }

  static std::string ColumnNameLine(const std::vector<std::string>& headings) {
    std::string line;
    for (const std::string& heading : headings) line += FitTextHeading(heading) + " ";
    return line;
  }

  // Headings of a grouped table: the grouping columns left out, "Audit
  // Details" last for the types that show it.
  std::string GroupedColumnNameLine() {
    // Rebuilds skipped_ and visit_ for the table that begins. AppendGroupedRow depends on both, so
    // this has to run before the first row of a grouped table.
    skipped_.clear();
    std::vector<std::string> kept;
    for (size_t i = 0; i < headings_.size(); ++i) {
      if (IsGroupingColumn(headings_[i], grouping_)) {
        skipped_.push_back(static_cast<int>(i));
      } else {
        kept.push_back(headings_[i]);
      }
    }
    // The details lie past the listed headings, with one unwritten column in between, hence two
    // more. With 8 headings visit_ becomes 10, and a permission row writes columns 0 to 7, passes
    // over 8 and ends with its details from 9.
    visit_ = static_cast<int>(headings_.size());
    if (HasAuditDetails(context_.reportType)) {
      kept.push_back(kAuditDetailsHeading);
      visit_ += 2;
    }
    return ColumnNameLine(kept);
  }

  static std::string Cell(const ReportColumns& block, size_t column, size_t row) {
    // A column or row that the block lacks reads as empty, so the row builders may ask for fixed
    // indexes without checking them.
    if (column >= block.ColumnCount()) return {};
    const std::vector<std::string>& values = block.Column(column);
    return row < values.size() ? BlankControlCharacters(values[row]) : std::string();
  }

  // Writes a row of fitted cells, each followed by a blank. The report type decides which column
  // holds the event code and where an empty value is written as NULL.
  void AppendFlatRow(std::string& text, const ReportColumns& block, size_t row) const {
    const int type = context_.reportType;
    const int h = static_cast<int>(headings_.size());
    auto cell = [&](int c) { return Cell(block, c, row); };
    auto put = [&](const std::string& fitted) { text += fitted + " "; };
    switch (type) {
      case 0: case 27: case 37:
        // Column 5 turns one stored code into two fitted cells, words and status, so it takes 25 +
        // 1 + 25 + 1 = 52 characters of the line.
        for (int c = 0; c < h && c < 8; ++c) {
          if (c == 0) put(FitTextCell(RewriteTextTime(cell(c)), c));
          else if (c == 3) put(FitTextCell(NullIfEmpty(cell(c)), c));
          else if (c == 5) put(FitTextCell(EventWords(cell(c)), c) + " " + FitTextCell(EventStatus(cell(c)), c));
          else put(FitTextCell(cell(c), c));
        }
        break;
      case 25: case 26:
        // The last heading has no cell in these rows, so the loop stops one column early.
        for (int c = 0; c < h - 1; ++c) {
          if (c == 0) put(FitTextCell(RewriteTextTime(cell(c)), c));
          else if (c == 4) put(FitTextCell(NullIfEmpty(cell(c)), c));
          else if (c == 5) put(FitTextCell(EventWords(cell(c)), c) + " " + FitTextCell(EventStatus(cell(c)), c));
          else put(FitTextCell(cell(c), c));
        }
        break;
      case 11: case 15: case 19: case 24: case 28: case 29: case 30: case 31: case 38:
        for (int c = 0; c < h; ++c) {
          if (c == 0) put(FitTextCell(RewriteTextTime(cell(c)), c));
          else if (c == 3) put(FitTextCell(NullIfEmpty(cell(c)), c));
          else if (c == 4) put(FitTextCell(EventWords(cell(c)), c) + " ");
          else put(FitTextCell(cell(c), c));
        }
        break;
      case 7: case 20:
        for (int c = 0; c < h; ++c) put(FitTextCell(c == 0 ? RewriteTextTime(cell(c)) : cell(c), c));
        break;
      default:
        // A type without a flat layout adds nothing, not even a line end.
        return;
    }
    text += kCrLf;
  }

  // Builds a row of a sectioned table. Types differ in whether the time is reformatted and whether
  // cells are fitted; a type not listed adds nothing.
  void AppendSectionRow(std::string& text, const ReportColumns& block, size_t row) const {
    const int type = context_.reportType;
    const int h = static_cast<int>(headings_.size());
    auto cell = [&](int c) { return Cell(block, c, row); };
    switch (type) {
      case 4: case 8: case 12: case 16:
        for (int c = 0; c < h; ++c) text += FormatTextGroupCell(c, cell(c)) + " ";
        break;
      // 5 and 6 are laid out like their failed-read siblings: event words
      // rather than the stored code, cells fitted to the columns.
      case 5: case 6: case 9: case 10: case 13: case 14: case 17: case 18:
        // The time is first put into the context's date order, then passes through
        // FormatTextGroupCell, which still tidies its blanks and fits it.
        for (int c = 0; c < h; ++c) {
          const std::string value =
              c == 0 ? FormatDisplayTimestamp(cell(c), false, context_.dateOrder, context_.dateSeparator) : cell(c);
          text += FormatTextGroupCell(c, value) + " ";
        }
        break;
      case 22: case 23:
        for (int c = 0; c < h; ++c) {
          std::string value = cell(c);
          if (c == 0) {
            // These rows skip FormatTextGroupCell, so double blanks in the time are reduced here.
            value = FormatDisplayTimestamp(value, false, context_.dateOrder, context_.dateSeparator);
            ReplaceAll(value, "  ", " ");
          }
          text += value + " ";
        }
        break;
      case 21:
        for (int c = 0; c < h; ++c) text += cell(c) + " ";
        break;
      default:
        return;
    }
    text += kCrLf;
  }

  // Writes the visited columns unfitted, in index order. Indexes refer to the block's columns, so
  // leaving one out does not shift the meaning of those after it.
  void AppendGroupedRow(std::string& text, const ReportColumns& block, size_t row) const {
    const int type = context_.reportType;
    const bool permissionType = type == 28 || type == 29 || type == 30 || type == 31 || type == 38;
    const bool changeType = type == 0 || type == 27 || type == 37;
    auto cell = [&](int c) { return Cell(block, c, row); };
    // The row's own event words, even when its column is a grouping column
    // and so not written: the audit details are read with them.
    const std::string eventWords = permissionType ? cell(5) : changeType ? cell(6) : std::string();
    for (int c = 0; c < visit_; ++c) {
      if (c == 10) continue;
      if (permissionType && c == 8) continue;
      if (!permissionType && !changeType && c == 11) continue;
      // Keeps the row in step with the heading line, which left out the same grouping columns.
      if (ContainsColumnIndex(skipped_, c)) continue;
      std::string value;
      if (permissionType) {
        if (c == 0) value = FormatDisplayTimestamp(cell(c), false, context_.dateOrder, context_.dateSeparator);
        else if (c == 9) value = FormatSecurityChangeText(cell(c), eventWords);
        else value = cell(c);
      } else if (changeType) {
        // Only an event whose words contain "Security Change" has its details read as security
        // text; for other events the cell is empty, but its blank is still written.
        if (c == 0) value = FormatDisplayTimestamp(cell(c), false, context_.dateOrder, context_.dateSeparator);
        else if (c == 11) value = Contains(eventWords, "Security Change") ? FormatSecurityChangeText(cell(c), eventWords) : "";
        else value = cell(c);
      } else {
        value = cell(c);
      }
      text += value + " ";
    }
    text += kCrLf;
  }

  ExportContext context_;
  ReportOutputFile file_;
  std::string error_;
  std::vector<std::string> headings_;
  std::vector<std::string> grouping_;
  std::vector<int> skipped_;
  int visit_ = 0;
};

}  // namespace

namespace {

// For ASCII the number of bytes equals the number of characters, which lets FitTextCell work on
// the string without converting it.
bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The fitting on characters of any width: std::string for ASCII values (the
// common case, no conversion), std::u32string for the others.
template <typename Text>
Text FitCharacters(Text text, int column) {
  using Char = typename Text::value_type;
  const size_t n = text.size();
  if (n <= kCellWidth) {
    text.append(kCellWidth - n, Char(' '));
    return text;
  }
  const Text dots(3, Char('.'));
  // Keeps the start of the path and the part from its last backslash.
  // "\Projects\2024\Budget\Quarterly.xlsx" has 36 characters and a tail of 15, so the head gets 22
  // - 15 = 7 and the result is "\Projec...\Quarterly.xlsx", exactly 25.
  if (column == 2 || column == 3 || column == 4) {
    const size_t firstSlash = text.find(Char('\\'));
    const size_t lastSlash = text.rfind(Char('\\'));
    const long f = firstSlash == Text::npos ? -1 : static_cast<long>(firstSlash);
    const long l = lastSlash == Text::npos ? -1 : static_cast<long>(lastSlash);
    // Without a backslash the tail is the whole value and f and l are -1, so the head comes to one
    // character and the last 21 follow the dots.
    const Text tail = text.substr(l < 0 ? 0 : static_cast<size_t>(l));
    const long tailLength = static_cast<long>(n) - l;  // N - L
    // Head and tail always add up to 22 characters around "...": the two
    // corner cases (a first "\" far in, a very long file name) are clamped.
    long head = tailLength + f >= 24 ? f + 2 : 22 - tailLength;
    head = std::clamp(head, 0L, 22L);
    // A tail too long for its share loses its beginning, so the end of the file name and its
    // extension remain. With "C:\" in front and a tail of 30, the head is 4 and the last 18
    // characters are kept.
    const size_t keep = std::min(static_cast<size_t>(22 - head), tail.size());
    Text out = text.substr(0, static_cast<size_t>(head)) + dots + tail.substr(tail.size() - keep);
    if (out.size() < kCellWidth) out.append(kCellWidth - out.size(), Char(' '));
    return out;
  }
  return text.substr(0, 23) + dots.substr(0, 2);
}

}  // namespace

// Works on UTF-8 bytes and replaces a whole sequence by one blank: C2 85 (U+0085) becomes a single
// blank, while C2 A0 is copied unchanged.
std::string BlankControlCharacters(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += ' ';  // C1, NEL among them
      ++i;
    } else if (c == 0xE2 && next == 0x80 && i + 2 < value.size() &&
               (static_cast<unsigned char>(value[i + 2]) == 0xA8 || static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
      out += ' ';  // U+2028, U+2029
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Blanking comes before measuring, because a two- or three-byte control sequence shrinks to one
// character.
std::string FitTextCell(const std::string& raw, int column) {
  const std::string value = BlankControlCharacters(raw);
  if (IsAscii(value)) return FitCharacters(value, column);
  return FromCodePoints(FitCharacters(ToCodePoints(value), column));
}

std::string FitTextHeading(const std::string& heading) {
  std::u32string text = ToCodePoints(heading);
  // 22 characters plus ".. " make 25 again, so longer headings stay above their columns.
  if (text.size() > kCellWidth) return FromCodePoints(text.substr(0, 22) + U".. ");
  text.append(kCellWidth - text.size(), U' ');
  return FromCodePoints(text);
}

// The order matters, as removing ":000" can itself leave a double blank. "Jan  5 2024
// 10:20:30:000PM" becomes "Jan 5 2024 10:20:30 PM".
std::string RewriteTextTime(const std::string& value) {
  std::string out = value;
  ReplaceAll(out, ":000", " ");
  ReplaceAll(out, "  ", " ");
  return out;
}

// Column positions carry the meaning here: 0 is the time, 2 may be empty and then reads NULL, and
// 3 holds an event code that is decoded to its words.
std::string FormatTextGroupCell(int column, const std::string& value) {
  switch (column) {
    case 0:
      return FitTextCell(RewriteTextTime(value), 0);
    case 2:
      return FitTextCell(NullIfEmpty(value), 2);
    case 3:
      return FitTextCell(EventWords(value), 3) + " ";
    default:
      return FitTextCell(value, column);
  }
}

std::string BuildTextProductLine(const ExportContext& context) {
  return std::string(kExportProductText) + " : " + context.makerAddress + "\r\n\nCreation Time: " + context.createdOn +
         "\r\n\r\n\r\n";
}

// Replaces whatever out held. Each field is written even when empty, so the block keeps its shape.
void BuildTextReportHeader(std::string& out, const ST_REPORT_HEADER& h) {
  // The first line end closes the current line, so lines(2) leaves one empty line and lines(6)
  // leaves five.
  auto lines = [](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += kCrLf;
    return s;
  };
  out = "Report Title: " + h.title + lines(2);
  out += "Description: " + h.description + lines(6);
  out += "Generated on: " + h.generatedOn + lines(2);
  out += "Generated by: " + h.generatedBy + lines(2);
  out += "Time span: " + h.timeSpan + lines(2);
  out += "File Server: " + h.fileServer + lines(2);
  out += "User: " + h.user + lines(2);
  out += "Directory: " + h.directory + lines(2);
  out += "File Mask: " + h.fileName + lines(2);
  out += "Process: " + h.process + lines(2);
  out += "Event: " + h.event + lines(3);
  out += std::string(kReviewedByLine) + lines(2);
  out += std::string(kReviewedDateLine) + lines(2);
  out += std::string(kSignatureLine) + lines(30);
}

// TextFormat is local to its namespace, so callers get it only through this function and own the
// returned object.
std::unique_ptr<ReportFileFormat> MakeTextFormat() { return std::make_unique<TextFormat>(); }
