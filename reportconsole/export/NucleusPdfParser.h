#pragma once
// The report console's PDF writer: PDF 1.4 pages of 612 x 792 points painted
// through QPdfWriter, with the drawing primitives, the running header and
// footer of every page, text measurement with line splitting, and the page
// layout of the reports (header block, headings, banded column names, ruled
// rows). Positions are in points; y runs up from the bottom edge as the
// layout counts it, except for DrawLine and FillRect, which take theirs from
// the top edge.
//
// Widths are in measurement units: points of Helvetica 8 (drawn as
// Liberation Sans) times 760/452, so a full table row is 760 units wide and a
// label's value line 640. Characters Liberation Sans lacks are drawn and
// measured in the face that has them (PdfFontSet.h); right-to-left letters
// are laid out from right to left.
//
// Use: construct; OpenFile; a header operation (it starts the first page);
// draw; CloseDocument. A writer serves one document.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "reportconsole/shell/ReportHeader.h"

class PdfFontSet;
class QPainter;
class QPdfWriter;

class CNucleusPdfParser {
 public:
  CNucleusPdfParser();
  virtual ~CNucleusPdfParser();
  CNucleusPdfParser(const CNucleusPdfParser&) = delete;
  CNucleusPdfParser& operator=(const CNucleusPdfParser&) = delete;

  // Read and set by the layout and its callers.
  std::string reportName;
  std::string creationTime;
  std::string makerAddress;  // shown in every page's product line
  int pageCount = 0;
  int currentY = 0;       // baseline of the next line, from the bottom edge
  int bottomMargin = 0;   // also the left and right edge of tables

  // Creates or truncates the file. False with LastErrno() set when it cannot
  // be created, or ENOTSUP when this process has no font system.
  bool OpenFile(const std::string& path);
  // Ends the open page and finishes the file; false when a write or the
  // close failed (LastErrno() says why).
  bool CloseDocument();
  // Closes without finishing and deletes the file (a regular file only).
  void Abandon();
  // True once a write to the file has failed.
  bool Failed() const;
  int LastErrno() const;

  void NewPage();
  void EndPage();

  // "/F%d" of the font's place among the fourteen standard names (exact
  // case); any other name gives Helvetica's "/F2".
  static std::string GetFontResource(const std::string& fontName);
  void SetFont(const std::string& resource, int size);
  void SetFillColor(int red, int green, int blue);
  void DrawText(const std::string& text, int x, bool raise);
  void DrawLine(int x1, int y1, int x2, int y2);
  void FillRect(int left, int top, int right, int bottom, int red, int green, int blue);

  int MeasureText(const std::string& text);
  // Kept for the layout's calls: every face measures as Helvetica.
  void SetMeasureFont(const std::string& face);
  int CountRowLines(const std::vector<std::string>& cells);
  std::string GetTextLine(const std::string& text, int line, int width);
  // width -1: 760 divided by the number of cells.
  void SplitRowLine(int width, const std::vector<std::string>& cells, int line, std::vector<std::string>& out);

  // ---- page layout of the reports ----
  void WritePdfReportHeader(const ST_REPORT_HEADER& header, const std::string& creation);
  // The log exports' short header: title and one description line.
  void WritePdfTitleHeader(const std::string& title, const std::string& description, const std::string& creation);
  void WritePdfLabelValueBlock(const std::vector<std::string>& values, const std::vector<std::string>& labels);
  void WritePdfHeading(const std::string& text);
  void WritePdfGroupHeading(const std::string& heading, const std::string& value);
  void WritePdfHeadingLines(const std::vector<std::string>& cells);
  void WritePdfTableHeader(const std::vector<std::string>& names, int continued = 0, int lastPart = 0,
                           int middlePart = 0);
  void WritePdfTableRows(const std::vector<std::string>& cells, int rowEnd = 1);

  static constexpr int kPageWidth = 612;
  static constexpr int kPageHeight = 792;

 private:
  class OutputDevice;
  struct Pending;

  // Ends the page and starts the next when the current y is below the
  // margin; true when it did.
  bool BreakPageIfNeeded();
  void FlushLines();
  void ReleaseHeap();
  void StartTitlePage(const std::string& title, const std::string& creation);
  // The pieces of a text on each line of the given width; every line holds
  // at least one character.
  std::vector<std::u32string> SplitLines(const std::u32string& text, int width);
  double Units(std::u32string_view text);
  int LinesNeeded(const std::u32string& text, int width);

  std::unique_ptr<PdfFontSet> fonts_;
  std::unique_ptr<OutputDevice> device_;
  std::unique_ptr<QPdfWriter> pdf_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<Pending> pending_;
  std::string path_;
  int openErrno_ = 0;
  bool pageOpen_ = false;
  bool holdsHeap_ = false;
  int pagesStarted_ = 0;
  bool bold_ = false;
  int fontSize_ = 8;
  unsigned fill_ = 0;  // 0xRRGGBB of text and filled shapes
  // Per font file: the character first drawn with each glyph, in the order
  // of first use, for the text maps (PdfTextMap.h).
  std::map<int, std::vector<char32_t>> drawn_;
  std::unordered_set<std::uint64_t> seen_;
};
