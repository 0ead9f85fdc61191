#include "reportconsole/export/NucleusPdfParser.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "reportconsole/export/tests/pdf/PdfReaders.h"

namespace {

using pdftest::PdfWord;

#define REQUIRE_READERS()                                                     \
  do {                                                                        \
    std::string reason;                                                       \
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})                \
      if (!pdftest::HaveProgram(tool, reason)) GTEST_SKIP() << reason;        \
  } while (0)

const char* const kCyrillic = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";  // Отчёт
const char* const kFolderEmoji = "\xF0\x9F\x93\x81";                         // U+1F4C1
const char* const kReplacement = "\xEF\xBF\xBD";                             // U+FFFD

ST_REPORT_HEADER SampleHeader() {
  ST_REPORT_HEADER h;
  h.title = "Files and Folder Deleted";
  h.description = "Weekly audit";
  h.generatedOn = "AUDITHOST";
  h.generatedBy = "CORP\\auditor";
  h.timeSpan = "The last 7 days";
  h.user = "All Users";
  h.fileServer = "All File Servers";
  h.event = "All Events";
  h.directory = "All Directories";
  h.process = "All Processes";
  h.fileName = "All Files";
  return h;
}

// Splitting a text into lines never loses or reorders a character, every
// line holds at least one, and only a line of one character may be wider
// than asked.
TEST(PdfLineSplitting, PiecesRebuildTheTextWithinTheWidth) {
  CNucleusPdfParser pdf;
  const std::string texts[] = {
      "abc",
      "C:\\Share\\Proj {A}\\(old)\\plan (v2).txt and a good deal more text after it",
      std::string("C:\\Data\\") + kCyrillic + " " + kCyrillic + " " + kCyrillic + ".docx",
      std::string("notes ") + kFolderEmoji + " 2025.txt",
      "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
  };
  for (const std::string& text : texts) {
    for (int width : {1, 12, 50, 84, 108, 640, 760}) {
      SCOPED_TRACE(text + " at " + std::to_string(width));
      std::string rebuilt;
      int k = 0;
      for (;; ++k) {
        const std::string piece = pdf.GetTextLine(text, k, width);
        if (piece.empty()) break;
        if (pdf.MeasureText(piece) > width) {
          // Only one character may overflow.
          EXPECT_EQ(piece.size(), static_cast<size_t>(1) + (static_cast<unsigned char>(piece[0]) >= 0x80 ? 1 : 0) +
                                      (static_cast<unsigned char>(piece[0]) >= 0xE0 ? 1 : 0) +
                                      (static_cast<unsigned char>(piece[0]) >= 0xF0 ? 1 : 0));
        }
        rebuilt += piece;
        ASSERT_LT(k, 1000);
      }
      EXPECT_EQ(rebuilt, text);
      EXPECT_GE(k, 1);
      // A row of this one cell asks for at least as many lines as it fills.
      if (width == 760) {
        EXPECT_GE(pdf.CountRowLines({text}), k);
      }
    }
  }
}

// A row's line count covers every piece of every cell, and in rows of six
// or more cells every non-empty cell shows on the first line.
TEST(PdfLineSplitting, RowsOfManyCellsKeepEveryPiece) {
  CNucleusPdfParser pdf;
  const std::vector<std::string> row = {"03/14/2025 10:30:15 AM", "FILER01", "CORP\\o'brien",
                                        "C:\\Share\\Proj {A}\\(old)\\plan (v2).txt", "", "File Delete",
                                        "explorer.exe", "WS-0042",
                                        // 19 x 12.7 units: 242 is under three 84-unit lines, yet only six
                                        // fit on one, so the split needs four.
                                        std::string(19, 'W')};
  for (size_t cells = 6; cells <= row.size(); ++cells) {
    const std::vector<std::string> cellsOfRow(row.begin(), row.begin() + static_cast<long>(cells));
    const int lines = pdf.CountRowLines(cellsOfRow);
    std::vector<std::string> rebuilt(cells);
    for (int k = 0; k < lines; ++k) {
      std::vector<std::string> pieces;
      pdf.SplitRowLine(-1, cellsOfRow, k, pieces);
      ASSERT_EQ(pieces.size(), cells);
      for (size_t i = 0; i < cells; ++i) {
        if (k == 0 && !cellsOfRow[i].empty()) {
          EXPECT_FALSE(pieces[i].empty()) << cells << " cells, cell " << i;
        }
        rebuilt[i] += pieces[i];
      }
    }
    EXPECT_EQ(rebuilt, cellsOfRow) << cells << " cells";
  }
}

// The measurement unit is a point of Helvetica 8 times 760/452: ten digits
// (556/1000 em each) measure 74.8, ten capital W (944/1000 em) 127.
TEST(PdfMeasurement, UnitsArePointsOfHelveticaEightTimes760Over452) {
  CNucleusPdfParser pdf;
  EXPECT_NEAR(pdf.MeasureText("0000000000"), 75, 1);
  EXPECT_NEAR(pdf.MeasureText("WWWWWWWWWW"), 127, 1);
  EXPECT_EQ(pdf.MeasureText(""), 0);
  // A full table row is 760 units over 452 points.
  const std::string digits(101, '0');  // 101 x 4.448 pt = 449 pt
  EXPECT_EQ(pdf.CountRowLines({digits}), 1);
  EXPECT_EQ(pdf.CountRowLines({digits + "0000"}), 2);
}

TEST(PdfFontResource, StandardNamesAndHelveticaForAnyOther) {
  const std::map<std::string, std::string> cases = {
      {"Times-Roman", "/F1"},     {"Helvetica", "/F2"},          {"Helvetica-Bold", "/F6"},
      {"ZapfDingbats", "/F8"},    {"Courier-BoldOblique", "/F14"}, {"helvetica-bold", "/F2"},
      {"Arial", "/F2"},           {"", "/F2"}};
  for (const auto& [name, resource] : cases) EXPECT_EQ(CNucleusPdfParser::GetFontResource(name), resource) << name;
}

// A document that breaks over several pages: every row reaches a reader,
// every page carries the running header and footer, every font is embedded
// with its text map, and the file passes qpdf's check.
class PdfDocumentTest : public ::testing::Test {
 protected:
  void WriteDocument(int rows) {
    CNucleusPdfParser pdf;
    pdf.makerAddress = "www.example.test";
    ASSERT_TRUE(pdf.OpenFile(path_));
    pdf.WritePdfReportHeader(SampleHeader(), "3/14/2025  10:30:15");
    pdf.WritePdfTableHeader({"When Changed", "File Server", "Who Changed", "File Name", "What Changed",
                             "Process Name", "Where"});
    for (int r = 0; r < rows; ++r) {
      char id[16];
      std::snprintf(id, sizeof id, "row%04d", r);
      std::string name = id;
      if (r == 3) name += std::string(" ") + kCyrillic;
      if (r == 4) name += std::string(" (v2)\\x{y}");
      if (r == 5) name += std::string(" ") + kFolderEmoji + "z";
      if (r == 6) name += "\ttab";
      if (r == 7) name += " C:\\Share\\Proj {A}\\(old)\\plan (v2).txt";
      pdf.WritePdfTableRows({"10:30:15 AM", "FILER01", "CORP\\o'brien", name, "File Delete",
                             "explorer.exe", "WS-0042"});
    }
    ASSERT_TRUE(pdf.CloseDocument()) << pdf.LastErrno();
  }
  pdftest::ScratchFolder folder_;
  std::string path_ = folder_.File("doc.pdf");
};

TEST_F(PdfDocumentTest, EveryRowEveryPageEmbeddedFontsAndAValidFile) {
  REQUIRE_READERS();
  const int rows = 150;
  WriteDocument(rows);

  std::ifstream in(path_, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "%PDF-1.4");
  std::string report;
  EXPECT_TRUE(pdftest::QpdfCheck(path_, report)) << report;

  const auto fonts = pdftest::PdfFonts(path_);
  ASSERT_FALSE(fonts.empty());
  for (const auto& font : fonts) {
    EXPECT_TRUE(font.embedded) << font.name;
    EXPECT_TRUE(font.unicode) << font.name;
    EXPECT_TRUE(font.name.find("LiberationSans") != std::string::npos ||
                font.name.find("DejaVuSans") != std::string::npos || font.name.find("Symbola") != std::string::npos)
        << font.name;
  }

  const int pages = pdftest::PageCount(path_);
  // 42 rows fill a page of 632 points; the first page holds the header too.
  EXPECT_GE(pages, 4);
  const std::string text = pdftest::PdfText(path_);
  for (int r = 0; r < rows; ++r) {
    char id[16];
    std::snprintf(id, sizeof id, "row%04d", r);
    EXPECT_NE(text.find(id), std::string::npos) << id;
  }
  EXPECT_NE(text.find(kCyrillic), std::string::npos);
  // A character beyond 16 bits reads back as itself.
  EXPECT_NE(text.find(std::string("row0005 ") + kFolderEmoji + "z"), std::string::npos);
  EXPECT_EQ(text.find("\t"), std::string::npos);
  const std::string squeezed = pdftest::Squeeze(text);
  EXPECT_NE(squeezed.find("row0004(v2)\\x{y}"), std::string::npos);
  EXPECT_NE(squeezed.find("CORP\\o'brien"), std::string::npos);

  // The running header and footer, once per page.
  const auto words = pdftest::PdfWords(path_);
  std::map<int, int> footers, products, reportLines;
  for (size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i].text == "Page" && words[i + 1].text == "-" && words[i + 2].text == std::to_string(words[i].page)) {
      ++footers[words[i].page];
      EXPECT_NEAR(words[i].xMin, 300, 0.5);
    }
    if (words[i].text == "VarnelAuditor" && words[i].xMin < 81) ++products[words[i].page];
    if (words[i].text == "Report" && words[i + 1].text == ":" && words[i + 2].text == "Files") ++reportLines[words[i].page];
  }
  for (int page = 1; page <= pages; ++page) {
    EXPECT_EQ(footers[page], 1) << "page " << page;
    EXPECT_EQ(products[page], 1) << "page " << page;
    EXPECT_EQ(reportLines[page], 1) << "page " << page;
  }
  EXPECT_NE(text.find("VarnelAuditor for File Server : www.example.test"), std::string::npos);
  EXPECT_NE(squeezed.find("Report:FilesandFolderDeletedCreationTime:3/14/202510:30:15"), std::string::npos);
}

// Where things stand: title at x 80, labels at 80 and values at 160, label
// lines 17 points apart, table cells 1 point into their 64-point columns,
// rows 15 points apart and a page's first row at the body top.
TEST_F(PdfDocumentTest, PositionsOfTheHeaderBlockAndTheTable) {
  REQUIRE_READERS();
  WriteDocument(60);
  const auto words = pdftest::PdfWords(path_);
  auto find = [&](const std::string& text, int page, int nth = 0) -> const PdfWord* {
    for (const PdfWord& w : words)
      if (w.page == page && w.text == text && nth-- == 0) return &w;
    return nullptr;
  };
  const PdfWord* title = nullptr;
  for (const PdfWord& w : words)
    if (w.page == 1 && w.text == "Files" && !title) title = &w;
  ASSERT_NE(title, nullptr);
  const PdfWord* report = find("Report", 1);
  ASSERT_NE(report, nullptr);
  EXPECT_NEAR(report->xMin, 80, 0.5);
  // The running header's line (752) stands 28 points above the title (724).
  const PdfWord* titleWord = find("Files", 1, 1);
  ASSERT_NE(titleWord, nullptr);
  EXPECT_NEAR(titleWord->xMin, 80, 0.5);
  const PdfWord* description = find("Description:", 1);
  const PdfWord* generated = find("Generated", 1);
  const PdfWord* weekly = find("Weekly", 1);
  const PdfWord* filters = find("Filters:", 1);
  ASSERT_TRUE(description && generated && weekly && filters);
  EXPECT_NEAR(description->xMin, 80, 0.5);
  EXPECT_NEAR(weekly->xMin, 160, 0.5);
  EXPECT_NEAR(generated->yMax - description->yMax, 17, 0.5);
  // Description 690, Filters 622: four label steps.
  EXPECT_NEAR(filters->yMax - description->yMax, 68, 0.5);

  // Rows: columns of 452 / 7 = 64 points, text one point in.
  std::vector<const PdfWord*> rowWords;
  for (const PdfWord& w : words)
    if (w.text.rfind("row00", 0) == 0) rowWords.push_back(&w);
  ASSERT_EQ(rowWords.size(), 60u);
  EXPECT_NEAR(rowWords[0]->xMin, 80 + 3 * 64 + 1, 0.5);
  int firstOnPage2 = -1;
  for (size_t i = 1; i < rowWords.size(); ++i) {
    if (rowWords[i]->page != rowWords[i - 1]->page) {
      firstOnPage2 = static_cast<int>(i);
      continue;
    }
    // Row 7's name takes three lines: 10 + 10 + 15 points.
    const double step = rowWords[i]->yMax - rowWords[i - 1]->yMax;
    EXPECT_TRUE(std::abs(step - 15) < 0.5 || (i == 8 && std::abs(step - 35) < 0.5)) << i << ": " << step;
  }
  ASSERT_GT(firstOnPage2, 0);
  const PdfWord* title2 = nullptr;
  for (const PdfWord& w : words)
    if (w.page == 2 && w.text == "When") title2 = &w;
  EXPECT_EQ(title2, nullptr) << "the column names are not repeated on a new page";
  // The body of a new page starts at 712: the baseline is 80 points from
  // the top, so the word's box ends just below it.
  EXPECT_NEAR(rowWords[firstOnPage2]->yMax, 80 + 8 * 0.212, 1.0);
}

// Long texts wrap where the layout puts them: a header value wider than 640
// units continues at x 160 ten points lower; a heading wider than 380 units
// moves into the second of two columns (x 307), one line every ten points.
TEST(PdfLayout, LongHeaderValuesAndHeadingsWrap) {
  REQUIRE_READERS();
  pdftest::ScratchFolder folder;
  const std::string path = folder.File("wrap.pdf");
  ST_REPORT_HEADER header = SampleHeader();
  std::string longValue;
  // No blanks: each wrapped line is one word to a reader.
  for (int i = 0; i < 30; ++i) longValue += "value" + std::to_string(i) + ",";
  header.description = longValue;
  std::string longHeading;
  for (int i = 0; i < 12; ++i) longHeading += "heading" + std::to_string(i) + ",";
  {
    CNucleusPdfParser pdf;
    ASSERT_TRUE(pdf.OpenFile(path));
    pdf.WritePdfReportHeader(header, "now");
    ASSERT_GT(pdf.MeasureText(longHeading), 380);
    pdf.WritePdfHeading(longHeading);
    ASSERT_TRUE(pdf.CloseDocument());
  }
  const auto words = pdftest::PdfWords(path);
  std::vector<const PdfWord*> values, headings;
  for (const PdfWord& w : words) {
    if (w.text.find("value") != std::string::npos) values.push_back(&w);
    if (w.text.find("heading") != std::string::npos) headings.push_back(&w);
  }
  ASSERT_FALSE(values.empty());
  ASSERT_FALSE(headings.empty());
  // Each wrapped line starts at the value column (the split cuts words, so
  // look at the first word of each line).
  std::map<double, double> lineStarts;  // yMax -> smallest xMin
  for (const PdfWord* w : values) {
    auto [it, added] = lineStarts.emplace(w->yMax, w->xMin);
    if (!added) it->second = std::min(it->second, w->xMin);
  }
  ASSERT_GE(lineStarts.size(), 2u);
  double previous = -1;
  for (const auto& [y, x] : lineStarts) {
    EXPECT_NEAR(x, 160, 0.5);
    if (previous >= 0) {
      EXPECT_NEAR(y - previous, 10, 0.5);
    }
    previous = y;
  }
  std::map<double, double> headingStarts;
  for (const PdfWord* w : headings) {
    auto [it, added] = headingStarts.emplace(w->yMax, w->xMin);
    if (!added) it->second = std::min(it->second, w->xMin);
  }
  ASSERT_GE(headingStarts.size(), 2u);
  previous = -1;
  for (const auto& [y, x] : headingStarts) {
    EXPECT_NEAR(x, 307, 0.5);
    if (previous >= 0) {
      EXPECT_NEAR(y - previous, 10, 0.5);
    }
    previous = y;
  }
  const std::string text = pdftest::Squeeze(pdftest::PdfText(path));
  // Every character, in order, across the lines.
  EXPECT_NE(text.find("Description:" + pdftest::Squeeze(longValue)), std::string::npos) << text;
  EXPECT_NE(text.find(pdftest::Squeeze(longHeading)), std::string::npos) << text;
}

// Exports run on worker threads: two documents written at once, each on a
// thread of its own, both complete and readable.
TEST(PdfThreads, DocumentsWrittenOffTheGuiThread) {
  REQUIRE_READERS();
  pdftest::ScratchFolder folder;
  auto write = [&](const std::string& name, bool& ok) {
    CNucleusPdfParser pdf;
    ok = pdf.OpenFile(folder.File(name));
    if (!ok) return;
    pdf.WritePdfReportHeader(SampleHeader(), "now");
    pdf.WritePdfTableHeader({"A", "B"});
    for (int r = 0; r < 200; ++r) pdf.WritePdfTableRows({name + "-" + std::to_string(r), kCyrillic});
    ok = pdf.CloseDocument();
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(write, "one", std::ref(ok1));
  std::thread t2(write, "two", std::ref(ok2));
  t1.join();
  t2.join();
  ASSERT_TRUE(ok1 && ok2);
  for (const std::string name : {"one", "two"}) {
    std::string report;
    EXPECT_TRUE(pdftest::QpdfCheck(folder.File(name), report)) << report;
    const std::string text = pdftest::PdfText(folder.File(name));
    for (int r = 0; r < 200; ++r) EXPECT_NE(text.find(name + "-" + std::to_string(r) + " "), std::string::npos) << r;
  }
}

// A file that cannot be created reports the system's error; nothing is left.
TEST(PdfFailure, UnwritableFolderReportsTheError) {
  pdftest::ScratchFolder folder;
  CNucleusPdfParser pdf;
  EXPECT_FALSE(pdf.OpenFile(folder.File("missing/doc.pdf")));
  EXPECT_EQ(pdf.LastErrno(), ENOENT);
}

// A write that fails half-way (the file size limit of a child process) makes
// the close fail with that error, and Abandon removes the partial file.
TEST(PdfFailure, AWriteFailingMidFileFailsTheClose) {
  pdftest::ScratchFolder folder;
  const std::string path = folder.File("big.pdf");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16 * 1024, 16 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CNucleusPdfParser pdf;
    if (!pdf.OpenFile(path)) ::_exit(10);
    pdf.WritePdfReportHeader(SampleHeader(), "now");
    for (int r = 0; r < 3000; ++r) pdf.WritePdfTableRows({"cell " + std::to_string(r), "second", "third"});
    const bool closed = pdf.CloseDocument();
    const int error = pdf.LastErrno();
    if (closed) ::_exit(11);
    if (error != EFBIG) ::_exit(12);
    pdf.Abandon();
    ::_exit(std::filesystem::exists(path) ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 open, 11 closed, 12 other error, 13 file left";
}

}  // namespace

namespace {

// pdftotext marks a right-to-left stretch with embedding controls of its
// own; they are the reader's, not the text's.
std::string WithoutBidiMarks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // U+200E, U+200F, U+202A..U+202E, U+2066..U+2069 (E2 80 8E/8F, E2 80 AA..AE, E2 81 A6..A9)
    if (i + 2 < text.size() && text[i] == '\xE2') {
      const unsigned char b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
          (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Names in six scripts and emoji, and in scripts only some other installed
// face has, in table rows and wrapped over lines: each is drawn from a face
// that has it and reads back as the same text.
TEST(PdfScripts, NamesInEveryScriptReadBackAsWritten) {
  REQUIRE_READERS();
  const std::vector<std::string> names = {
      "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8_\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8_\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.xlsx",  // 報告書_财务部_テスト.xlsx
      "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82_\xD1\x84\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xBD\xD1\x81\xD1\x8B.docx",  // Отчёт_финансы.docx
      "\xCE\x91\xCE\xBD\xCE\xB1\xCF\x86\xCE\xBF\xCF\x81\xCE\xAC_\xCE\xBF\xCE\xB9\xCE\xBA\xCE\xBF\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xB9\xCE\xBA\xCE\xAC.pdf",  // Αναφορά_οικονομικά.pdf
      "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 \xD9\x85\xD8\xA7\xD9\x84\xD9\x8A",  // تقرير مالي
      "\xD7\x93\xD7\x95\xD7\x97 \xD7\x9B\xD7\xA1\xD7\xA4\xD7\x99",                  // דוח כספי
      "\xF0\x9F\x93\x81 Reports \xF0\x9F\x8E\x89\xE2\x9C\x85",                    // 📁 Reports 🎉✅
      // Scripts only another installed face has.
      "\xE1\x8F\xA3\xE1\x8E\xB3\xE1\x8E\xA9",                                     // ᏣᎳᎩ (Cherokee)
      "\xE1\x88\xAA\xE1\x8D\x96\xE1\x88\xAD\xE1\x89\xB5",                         // ሪፖርት (Ethiopic)
  };
  // A long CJK path that the table splits over several lines of its cell.
  std::string longPath = "D:\\";
  for (int i = 0; i < 12; ++i) longPath += "\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8\\";  // 财务部\ (each)
  longPath += "\xF0\x9F\x93\x81.txt";

  pdftest::ScratchFolder folder;
  const std::string path = folder.File("scripts.pdf");
  {
    CNucleusPdfParser pdf;
    pdf.makerAddress = "www.example.test";
    ASSERT_TRUE(pdf.OpenFile(path));
    pdf.WritePdfReportHeader(SampleHeader(), "3/14/2025  10:30:15");
    pdf.WritePdfTableHeader({"File Name", "Who Changed"});
    for (const std::string& name : names) pdf.WritePdfTableRows({name, "CORP\\ann"});
    pdf.WritePdfTableRows({longPath, "CORP\\ann"});
    // The splitting keeps the scale: a piece of a two-cell row fits 380
    // units unless it is a single character.
    ASSERT_GT(pdf.CountRowLines({longPath, "x"}), 1);
    for (int line = 0; line < pdf.CountRowLines({longPath, "x"}); ++line) {
      const std::string piece = pdf.GetTextLine(longPath, line, 380);
      EXPECT_LE(pdf.MeasureText(piece), 380) << piece;
    }
    ASSERT_TRUE(pdf.CloseDocument()) << pdf.LastErrno();
  }
  std::string report;
  EXPECT_TRUE(pdftest::QpdfCheck(path, report)) << report;
  for (const auto& font : pdftest::PdfFonts(path)) {
    EXPECT_TRUE(font.embedded) << font.name;
    EXPECT_TRUE(font.unicode) << font.name;
  }
  const std::string text = WithoutBidiMarks(pdftest::PdfText(path));
  EXPECT_EQ(text.find(kReplacement), std::string::npos) << text;
  for (const std::string& name : names) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
  // The wrapped path, piece after piece down its column.
  EXPECT_NE(WithoutBidiMarks(pdftest::PdfAreaText(path, 1, 80.5, 0, 226, 792)).find(pdftest::Squeeze(longPath)),
            std::string::npos);
}

}  // namespace
