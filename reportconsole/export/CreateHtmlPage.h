#pragma once
// One HTML page of the report console: a fixed head, a header block, the
// closing fragment and tables, each call written as one fragment, so a page
// of any length holds one row in memory. The page file is plain ASCII:
// table cells become numeric references character by character, and every
// other text (title, header values, headings, column names) is escaped, so
// no value can end the page early or act as markup. Line breaks of the
// fragments are stored as CR CR LF, as the page files have always been.
#include <string>
#include <string_view>
#include <vector>

#include "reportconsole/export/ReportOutputFile.h"
#include "reportconsole/shell/ReportHeader.h"

class CCreateHtmlPage {
 public:
  CCreateHtmlPage();
  virtual ~CCreateHtmlPage();
  CCreateHtmlPage(const CCreateHtmlPage&) = delete;
  CCreateHtmlPage& operator=(const CCreateHtmlPage&) = delete;

  // Creates or empties the file. The title is the file-name part of the
  // path; createdBy and creationDate fill the creator and date lines.
  bool OpenFile(const std::string& path, const std::string& createdBy, const std::string& creationDate);

  // The fragments before the tables. They return false (with the last error
  // text set) when the write fails; callers that only write may ignore it,
  // as the file's Close reports the failure again.
  bool WriteHead();
  // The plain block with m_bPlainHeader, else the full block.
  bool WriteReportHeader();
  bool WriteTitleHeader();
  // "...</body></html>".
  bool WriteEnd();
  // WriteHead, WriteReportHeader, WriteEnd.
  bool WritePageFrame();
  // One heading paragraph above a table; the text is escaped.
  bool WriteHeading(const std::string& heading);

  // The table tag and its heading row; widths needs one entry per heading.
  bool BeginTable(const std::vector<std::string>& headings, const std::vector<std::string>& widths);
  bool WriteTableRow(const std::vector<std::string>& values);
  // One row of cells spanning 11 columns (columns == 11) or 9 (any other).
  bool WriteSpanRow(const std::vector<std::string>& values, int columns);
  // One row in cell style 2, 3, 4 or the default, every cell `width` wide.
  bool WriteStyledRow(const std::vector<std::string>& values, int style, const std::string& width);
  bool EndTable();

  // Every character as "&#<code point>;" (letters and digits too).
  static std::string EncodeHtmlText(std::string_view utf8);
  // & < > " and every character above U+007E as "&#<code point>;"; the
  // rest unchanged.
  static std::string EscapeHtmlText(std::string_view utf8);

  std::string GetLastErrorText() const { return m_lastError; }

  // Read by the header blocks; set before WriteReportHeader (unless plain),
  // WriteTitleHeader and WritePageFrame. Not owned.
  const ST_REPORT_HEADER* m_pReportHeader = nullptr;
  bool m_bPlainHeader = false;
  // Public: the caller closes the page with m_file.Close(), which reports a
  // failed final write.
  ReportOutputFile m_file;

 private:
  bool WriteFragment(const std::string& text);
  bool WriteHeaderBlock(int kind);

  std::string m_lastError;
  std::string m_createdBy;
  std::string m_creationDate;
  std::string m_title;
};
