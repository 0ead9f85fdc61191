#pragma once
// Small inputs for the RTF and HTML report formats and a reading of what
// they wrote: the paragraphs and table rows of an RTF file (its escapes
// decoded) and the rows of an HTML page (its references decoded).
#include <string>
#include <vector>

#include "reportconsole/export/ReportExporter.h"

namespace htmlrtf_test {

// A header whose values hold what must never act as markup or RTF.
ExportContext MakeTestContext(int reportType, ExportLayout layout);

// Rows padded to the twelve columns the frame hands over.
ReportColumns MakeBlock(const std::vector<std::vector<std::string>>& rows);

struct TestTable {
  std::string title;
  std::vector<ExportGroupLevel> levels;
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
};

// Open, each table (BeginTable, one WriteRows, EndTable), Close; false with
// the format's error at the first failed call.
bool WriteTestReport(ReportFileFormat& format, const std::string& path, const ExportContext& context,
                     const std::vector<TestTable>& tables, std::string& error);

struct RtfCell {
  int rightEdge = 0;
  int leftBorderWidth = 0;
  bool inTable = false;
  std::string text;
};
struct RtfDocument {
  std::vector<std::string> paragraphs;        // outside tables, in order
  std::vector<std::vector<RtfCell>> rows;     // every table row, in order
};
RtfDocument ReadRtfDocument(const std::string& bytes);
// "\u<n>  " escapes and "\\", "\{", "\}" back to UTF-8.
std::string DecodeRtfText(const std::string& text);

struct HtmlRow {
  bool heading = false;  // the heading row of a table
  int colspan = 0;       // cells of an "Audit Details" row
  std::vector<std::string> cells;
};
struct HtmlDocument {
  std::vector<std::string> headings;  // heading paragraphs above tables
  std::vector<HtmlRow> rows;
};
HtmlDocument ReadHtmlDocument(const std::string& bytes);
std::string DecodeHtmlText(const std::string& text);

}  // namespace htmlrtf_test
