/*
 * Writes a report as a tab-separated text file through CMakeCsvFile, behind the ReportFileFormat
 * interface. Open stores the context and writes the title and header block. BeginTable then sets
 * the headings, skipped columns and column count that WriteRows depends on, so it has to run
 * before the rows of each table. The context's layout picks the row builder, and the report type
 * decides how single columns are treated. A failed step keeps the first error text and returns
 * false; Close finishes the file and Abandon removes it.
 */
#include "reportconsole/export/CsvReportFile.h"

#include <cerrno>

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/export/MakeCsvFile.h"
#include "reportconsole/export/ReportExporter.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

std::string NullIfEmpty(const std::string& value) { return value.empty() ? "NULL" : value; }

// Takes zero milliseconds out of a time text: "10:15:30:000PM" becomes "10:15:30 PM". The four
// characters shrink to one blank and the search resumes right after it. Other milliseconds, such
// as ":250", stay as they are.
std::string CutTime(std::string value) {
  for (size_t at = value.find(":000"); at != std::string::npos; at = value.find(":000", at + 1)) {
    value.replace(at, 4, " ");
  }
  return value;
}

// DecodeEventInfo fills the status before the words; this wrapper takes them the other way round.
// Both are strings, so swapped arguments would compile unnoticed.
void Decode(const std::string& code, std::string& words, std::string& status) {
  DecodeEventInfo(code, status, words);
}

std::string EventWords(const std::string& code) {
  std::string words;
  std::string status;
  Decode(code, words, status);
  return words;
}

class CsvFormat : public ReportFileFormat {
 public:
  bool Open(const std::string& path, const ExportContext& context) override {
    // Kept as a copy because the later calls get no context of their own.
    context_ = context;
    if (!csv_.OpenFile(path)) return Fail(csv_.GetLastErrorText());
    std::string header;
    BuildCsvReportHeader(header, context.header);
    if (!csv_.WriteHeader(std::string(kExportProductText) + " : " + context.makerAddress, context.createdOn) ||
        !csv_.WriteLine(header)) {
      return WriteFailed();
    }
    return true;
  }

  bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                  const std::vector<std::string>& headings) override {
    // FlatValues takes its column count from this list.
    headings_ = headings;
    bool ok = true;
    switch (context_.layout) {
      case ExportLayout::Flat:
        ok = WriteTabSeparatedLine(headings, csv_);
        break;
      case ExportLayout::Sections:
        ok = csv_.WriteLine(CleanCsvValue(title)) && csv_.WriteLine("\n") && WriteTabSeparatedLine(headings, csv_);
        break;
      case ExportLayout::Grouped: {
        // Each leaf group starts a table of its own, so the names and positions left by the
        // previous group have to go first.
        grouping_.clear();
        for (const ExportGroupLevel& level : levels) {
          grouping_.push_back(level.heading);
          // After a failed write the remaining level lines are not attempted, but the loop still
          // collects every grouping name.
          ok = ok && csv_.WriteLine(CleanCsvValue(level.heading + " : " + GroupLevelText(level, context_)));
        }
        skipped_.clear();
        std::vector<std::string> kept;
        for (size_t i = 0; i < headings.size(); ++i) {
          if (IsGroupingColumn(headings[i], grouping_)) {
            skipped_.push_back(static_cast<int>(i));
          } else {
            kept.push_back(headings[i]);
          }
        }
        // Counts source columns to visit, not cells to write. Audit details add two source columns
        // but only one heading: with 8 headings of a permission type visit_ is 10, and of the
        // extra columns 8 and 9, GroupedValues passes over 8 and writes 9 as the details.
        visit_ = static_cast<int>(headings.size());
        if (HasAuditDetails(context_.reportType)) {
          kept.push_back(kAuditDetailsHeading);
          visit_ += 2;
        }
        ok = ok && WriteTabSeparatedLine(kept, csv_);
        break;
      }
    }
    return ok || WriteFailed();
  }

  bool WriteRows(const ReportColumns& block) override {
    std::vector<std::string> values;
    for (size_t row = 0; row < block.RowCount(); ++row) {
      values.clear();
      switch (context_.layout) {
        case ExportLayout::Flat:
          FlatValues(values, block, row);
          break;
        case ExportLayout::Sections:
          SectionValues(values, block, row);
          break;
        case ExportLayout::Grouped:
          GroupedValues(values, block, row);
          break;
      }
      // The flat and section builders leave the row empty for a report type they have no case for;
      // such rows are passed over without an error.
      if (values.empty()) continue;
      if (!WriteTabSeparatedRow(values, csv_, static_cast<int>(values.size()))) return WriteFailed();
    }
    return true;
  }

  // A table has no closing mark here; the next BeginTable simply goes on in the same file.
  bool EndTable() override { return true; }

  bool Close() override {
    // CloseFile signals success with 4096; every other result counts as a failure.
    if (csv_.CloseFile() != 4096) return WriteFailed();
    return true;
  }

  void Abandon() override { csv_.RemoveFile(); }

  std::string Error() const override { return error_; }

 private:
  // Keeps the first text, since later failures often only follow from the first one.
  bool Fail(const std::string& text) {
    if (error_.empty()) error_ = text;
    return false;
  }

  // A failed write or close: the system's own words (a full disk shows as
  // such), the writer's text when the system gave none.
  bool WriteFailed() {
    const int code = csv_.GetLastSystemError();
    return Fail(code != 0 ? FormatSystemError(code) : csv_.GetLastErrorText());
  }

  // A column the block lacks, or a column shorter than the row number, reads as empty. The empty
  // string is static so that the returned reference stays valid after the call.
  static const std::string& Cell(const ReportColumns& block, size_t column, size_t row) {
    static const std::string kEmpty;
    if (column >= block.ColumnCount()) return kEmpty;
    const std::vector<std::string>& values = block.Column(column);
    return row < values.size() ? values[row] : kEmpty;
  }

  std::string DisplayTime(const std::string& value) const {
    return FormatDisplayTimestamp(value, false, context_.dateOrder, context_.dateSeparator);
  }

  void FlatValues(std::vector<std::string>& out, const ReportColumns& block, size_t row) const {
    const int n = static_cast<int>(headings_.size());
    auto cell = [&](int c) -> const std::string& { return Cell(block, c, row); };
    // One stored event code fills two neighbouring cells, the words and then the status, so a row
    // gets one cell more than the source columns it reads.
    auto operationAndStatus = [&](int c) {
      std::string words;
      std::string status;
      Decode(cell(c), words, status);
      out.push_back(words);
      out.push_back(status);
    };
    switch (context_.reportType) {
      case 0: case 27: case 37:
        // The range is fixed whatever the number of headings: source columns 0 to 7 give nine
        // cells, because column 5 is split in two.
        for (int c = 0; c <= 7; ++c) {
          if (c == 0) out.push_back(CutTime(cell(c)));
          else if (c == 3) out.push_back(NullIfEmpty(cell(c)));
          else if (c == 5) operationAndStatus(c);
          else out.push_back(cell(c));
        }
        break;
      case 7: case 20:
        for (int c = 0; c < n; ++c) out.push_back(c == 0 ? CutTime(cell(c)) : cell(c));
        break;
      case 11: case 15: case 19: case 24: case 28: case 29: case 30: case 31: case 38:
        for (int c = 0; c < n; ++c) {
          if (c == 0) out.push_back(CutTime(cell(c)));
          else if (c == 3) out.push_back(NullIfEmpty(cell(c)));
          else if (c == 4) out.push_back(EventWords(cell(c)));
          else out.push_back(cell(c));
        }
        break;
      case 25: case 26:
        // Stops one column short because column 5 yields two cells. With 8 headings, source
        // columns 0 to 6 give 8 cells.
        for (int c = 0; c <= n - 2; ++c) {
          if (c == 0) out.push_back(CutTime(cell(c)));
          else if (c == 4) out.push_back(NullIfEmpty(cell(c)));
          else if (c == 5) operationAndStatus(c);
          else out.push_back(cell(c));
        }
        break;
      default:
        break;
    }
  }

  void SectionValues(std::vector<std::string>& out, const ReportColumns& block, size_t row) const {
    auto cell = [&](int c) -> const std::string& { return Cell(block, c, row); };
    switch (context_.reportType) {
      case 4: case 8: case 12: case 16:
      case 5: case 9: case 13: case 17:
      case 6: case 10: case 14: case 18: {
        // The by-date types write column 0 as it is stored; the other types in this case put it
        // through the display format.
        const bool byDate = context_.reportType == 4 || context_.reportType == 8 || context_.reportType == 12 ||
                            context_.reportType == 16;
        for (int c = 0; c <= 5; ++c) {
          if (c == 0 && !byDate) out.push_back(DisplayTime(cell(c)));
          else if (c == 2) out.push_back(NullIfEmpty(cell(c)));
          else if (c == 3) out.push_back(EventWords(cell(c)));
          else out.push_back(cell(c));
        }
        break;
      }
      case 21:
        for (int c = 0; c <= 4; ++c) out.push_back(cell(c));
        break;
      case 22: case 23:
        for (int c = 0; c <= 4; ++c) out.push_back(c == 0 ? DisplayTime(cell(c)) : cell(c));
        break;
      default:
        break;
    }
  }

  void GroupedValues(std::vector<std::string>& out, const ReportColumns& block, size_t row) const {
    const int type = context_.reportType;
    const bool permissionType = type == 28 || type == 29 || type == 30 || type == 31 || type == 38;
    const bool changeType = type == 0 || type == 27 || type == 37;
    auto cell = [&](int c) -> const std::string& { return Cell(block, c, row); };
    // The row's own event words, also when they are a grouping column and
    // not written themselves.
    const std::string eventWords = permissionType ? cell(5) : changeType ? cell(6) : std::string();
    // Here c is a position in the full source row, before grouping columns are taken out; skipped_
    // holds positions of the same kind. Column 10 is left out for every type.
    for (int c = 0; c < visit_; ++c) {
      if (c == 10 || ContainsColumnIndex(skipped_, c)) continue;
      if (permissionType) {
        if (c == 8) continue;
        if (c == 0) out.push_back(DisplayTime(cell(c)));
        else if (c == 9) out.push_back(FormatSecurityChangeText(cell(c), eventWords));
        else out.push_back(cell(c));
      } else if (changeType) {
        // For events other than a security change, column 11 still gets an empty cell, so the row
        // keeps as many cells as there are headings.
        if (c == 0) out.push_back(DisplayTime(cell(c)));
        else if (c == 11)
          out.push_back(eventWords.find("Security Change") != std::string::npos
                            ? FormatSecurityChangeText(cell(c), eventWords)
                            : std::string());
        else out.push_back(cell(c));
      } else {
        // Types outside both groups have no details cell, so column 11 is dropped as well.
        if (c == 11) continue;
        out.push_back(c == 0 ? DisplayTime(cell(c)) : cell(c));
      }
    }
  }

  ExportContext context_;
  CMakeCsvFile csv_;
  std::string error_;
  std::vector<std::string> headings_;
  std::vector<std::string> grouping_;
  // Positions in the full heading list, set by BeginTable for the grouped layout and read for each
  // row of that table.
  std::vector<int> skipped_;
  int visit_ = 0;
};

}  // namespace

void BuildCsvReportHeader(std::string& out, const ST_REPORT_HEADER& h) {
  std::string span = h.timeSpan;
  // Only the time span loses its commas; the other header values go in unchanged.
  std::erase(span, ',');
  out = "\n\n";
  out += "Report Title: " + h.title + "\n\n";
  out += "Description: " + h.description + "\r\n\n";
  out += "Generated on: " + h.generatedOn + "\n\n";
  out += "Generated by: " + h.generatedBy + "\n\n";
  out += "Time span: " + span + "\n\n";
  out += "File Server: " + h.fileServer + "\n\n";
  out += "User: " + h.user + "\n\n";
  out += "Directory: " + h.directory + "\n\n";
  out += "File Mask: " + h.fileName + "\n\n";
  out += "Process: " + h.process + "\n\n";
  out += "Event: " + h.event + "\n" + "\n\n";
  out += std::string(kReviewedByLine) + "\n\n";
  out += std::string(kReviewedDateLine) + "\n\n";
  out += std::string(kSignatureLine) + "\n\n";
  out += std::string(24, '\n');
}

std::unique_ptr<ReportFileFormat> MakeCsvFormat() { return std::make_unique<CsvFormat>(); }
