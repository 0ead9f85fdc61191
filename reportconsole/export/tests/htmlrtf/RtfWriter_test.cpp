/*
 * Checks the RTF writer on the level of control words. Most tests open a CRTFWriter on a temporary
 * file, set its public paragraph, row and cell fields, call a few operations, close it and compare
 * the bytes. Those fields are state that the next write reads, so they must be set before the call
 * they are meant for. The escaping functions are tested apart, because WriteParagraph expects text
 * that already went through one of them. The last two tests cover failing writes and how
 * LibreOffice reads the result.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "reportconsole/export/RTFWriter.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"

using htmlrtf_test::ReadBytes;
using htmlrtf_test::TempFolder;

namespace {

// Fonts given this way are numbered from 1, so Times New Roman is \f1 and Arial \f2.
constexpr const char* kFonts = "Times New Roman;Arial;";
// Three numbers per colour, counted from 0 in the table: black, red, grey and white. A colour
// index of 3 in the cases below therefore means white.
constexpr const char* kColours = "0;0;0;255;0;0;192;192;192;255;255;255";

// Everything written after the opening, for tests of single operations.
std::string Tail(const std::string& bytes, size_t openingSize) { return bytes.substr(openingSize); }

// Measures what Open alone writes by closing an empty document and subtracting the closing bytes.
// The tests can then skip that part without repeating it. It holds only for the same font and
// colour lists.
size_t OpeningSize(const TempFolder& folder) {
  CRTFWriter writer;
  const std::string path = folder.File("opening.rtf");
  EXPECT_EQ(writer.Open(kFonts, path, kColours), kRtfOk);
  EXPECT_EQ(writer.Close(), kRtfOk);
  return ReadBytes(path).size() - std::string("\r\n\\par}").size();
}

}  // namespace

TEST(RtfWriter, OpenWithTheReportListsWritesHeaderPageAndSectionSetup) {
  TempFolder folder;
  const std::string path = folder.File("a.doc");
  CRTFWriter writer;
  ASSERT_EQ(writer.Open(kFonts, path, kColours), kRtfOk);
  ASSERT_EQ(writer.Close(), kRtfOk);
  // The order matters to RTF readers: font and colour tables come before the text that refers to
  // them by number. Page sizes are in twips, 1440 to the inch, so 12240 by 15840 is 8.5 by 11
  // inches. The margins appear twice, once for the document and once for the section.
  EXPECT_EQ(ReadBytes(path),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f1\\fnil\\fcharset0\\cpg1252 Times New Roman}"
            "{\\f2\\fnil\\fcharset0\\cpg1252 Arial}}{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;"
            "\\red192\\green192\\blue192;\\red255\\green255\\blue255;}{\\*\\generator rtflib ver. 1.0;}\r\n"
            "{\\info{\\author rtflib ver. 1.0}{\\company Varnel}}"
            "\\viewkind1\\viewscale100\\paperw12240\\paperh15840\\margl500\\margr500\\margt1440\\margb1440\\gutter0"
            "\r\n\\sectd\\sbknone\\pgwsxn12240\\pghsxn15840\\marglsxn500\\margrsxn500\\margtsxn1440\\margbsxn1440"
            "\\guttersxn0\\headery720\\footery720"
            "\r\n\\par}");
}

TEST(RtfWriter, FontAndColourListsAsTheyAreSplit) {
  struct Case {
    const char* fonts;
    const char* colours;
    std::string fontTable;
    std::string colourTable;
  };
  // A null or empty list selects these seven fonts, which are numbered from 0 and carry a family
  // word each. Fonts from a caller's list start at 1 and get \fnil instead.
  const std::string defaultFonts =
      "{\\f0\\froman\\fcharset0\\cpg1252 Times New Roman}{\\f1\\fswiss\\fcharset0\\cpg1252 Arial}"
      "{\\f2\\fmodern\\fcharset0\\cpg1252 Courier New}{\\f3\\fscript\\fcharset0\\cpg1252 Cursive}"
      "{\\f4\\fdecor\\fcharset0\\cpg1252 Old English}{\\f5\\ftech\\fcharset0\\cpg1252 Symbol}"
      "{\\f6\\fbidi\\fcharset0\\cpg1252 Miriam}";
  const std::string defaultColours =
      "\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red0\\green0\\blue255;"
      "\\red255\\green255\\blue0;\\red255\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green255\\blue255;"
      "\\red128\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue128;\\red128\\green128\\blue0;"
      "\\red128\\green0\\blue128;\\red0\\green128\\blue128;\\red128\\green128\\blue128;";
  // Empty font entries are skipped without using up a number, so "A;;B" gives \f1 and \f2. Colour
  // numbers take the red, green and blue places in turn, and the semicolon follows blue only. The
  // list "1;2;3;4" therefore ends in an unfinished \red4.
  const Case cases[] = {
      {nullptr, nullptr, defaultFonts, defaultColours},
      {"", "", defaultFonts, defaultColours},
      {"A;;B", "1;2;3;4", "{\\f1\\fnil\\fcharset0\\cpg1252 A}{\\f2\\fnil\\fcharset0\\cpg1252 B}",
       "\\red1\\green2\\blue3;\\red4"},
      {";Arial;", "9;8", "{\\f1\\fnil\\fcharset0\\cpg1252 Arial}", "\\red9\\green8"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.File("lists.rtf");
    CRTFWriter writer;
    ASSERT_EQ(writer.Open(c.fonts, path, c.colours), kRtfOk);
    ASSERT_EQ(writer.Close(), kRtfOk);
    const std::string bytes = ReadBytes(path);
    // The expected text runs on into the generator group, so an additional font or colour would
    // fail the comparison.
    const std::string expected = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl" + c.fontTable + "}{\\colortbl" +
                                 c.colourTable + "}{\\*\\generator";
    EXPECT_EQ(bytes.substr(0, expected.size()), expected) << (c.fonts ? c.fonts : "(null)");
  }
}

TEST(RtfWriter, ParagraphsTabTextAndCellsWriteTheirWords) {
  TempFolder folder;
  const size_t opening = OpeningSize(folder);
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*write)(CRTFWriter&);
    std::string bytes;
  };
  // A new and a continuing paragraph differ only in the leading \par. Each formatting property is
  // written out even when it is off, so nothing carries over from the paragraph before. With
  // tabText set, just \tab and the text are written, and the request for a new paragraph has no
  // effect.
  const Case cases[] = {
      {"new paragraph", [](CRTFWriter& w) { w.WriteParagraph("abc", true); },
       "\r\n\\par\\pard\\plain\\ql\\fi0\\li0\\ri0\\sb0\\sa0\\sl0\\animtext0\\expndtw0\\kerning0\\charscalex100\\f0"
       "\\fs24\\cf0\\b0\\caps0\\striked0\\i0\\outl0\\shad0\\scaps0\\strike0\\ulnone abc"},
      {"continuing paragraph", [](CRTFWriter& w) { w.WriteParagraph("x", false); },
       "\r\n\\pard\\plain\\ql\\fi0\\li0\\ri0\\sb0\\sa0\\sl0\\animtext0\\expndtw0\\kerning0\\charscalex100\\f0"
       "\\fs24\\cf0\\b0\\caps0\\striked0\\i0\\outl0\\shad0\\scaps0\\strike0\\ulnone x"},
      {"tab text",
       [](CRTFWriter& w) {
         w.paragraph.tabText = true;
         w.WriteParagraph("abc", true);
       },
       "\\tab abc"},
      {"bordered, shaded, numbered paragraph",
       [](CRTFWriter& w) {
         w.paragraph.breakKind = 3;
         w.paragraph.alignment = 1;
         w.paragraph.numbering = 1;
         // The values after the switch are the kind, style, width, colour and spacing. The last
         // two are easy to swap: 2 becomes \brdrcf2 and 1 becomes \brsp1.
         w.paragraph.border = {1, 5, 3, 10, 2, 1};
         w.paragraph.shading = {1, 50, 5, 1, 2};
         w.paragraph.character.bold = true;
         w.paragraph.character.emboss = true;
         w.paragraph.character.superscript = true;
         w.paragraph.character.underline = 17;
         w.WriteParagraph("t", true);
       },
       "\r\n\\par\\pard\\plain\\line\\qc{\\*\\pn\\pnlvl11\\pnsp360\\pntxtb \x95}\\box\\brdrdb\\brdrw10\\brsp1"
       "\\brdrcf2\\shading50\\bgcross\\cfpat1\\cbpat2\\fi0\\li0\\ri0\\sb0\\sa0\\sl0\\animtext0\\expndtw0\\kerning0"
       "\\charscalex100\\f0\\fs24\\cf0\\b\\caps0\\striked0\\embo\\i0\\outl0\\shad0\\scaps0\\strike0\\super\\ulwave t"},
      {"flat report cell",
       [](CRTFWriter& w) {
         w.row = {0, 0, 5, 5, 5, 5, 0};
         w.cell.verticalAlignment = 0;
         w.cell.textDirection = 3;
         w.cell.shading = {1, 0, 0, 0, 3};
         // The borders come out as bottom, left, right, top, whatever order they were set in. Only
         // the right one is 30 wide.
         w.cell.left = {1, 0, 0, 5, 3, 0};
         w.cell.right = {1, 0, 0, 30, 3, 0};
         w.cell.top = {1, 0, 0, 5, 3, 0};
         w.cell.bottom = {1, 0, 0, 5, 3, 0};
         w.paragraph.tabStop = 1;
         w.paragraph.tabKind = 2;
         w.paragraph.tabLeader = 1;
         w.paragraph.tabPosition = 720;
         w.paragraph.inTable = true;
         // Font sizes are in half points, so 18 is 9 point and the default \fs24 is 12 point.
         w.paragraph.character.size = 18;
         w.BeginTableRow();
         w.DefineCell(1200);
         w.WriteParagraph(MakeRtfText("a"), false);
         w.EndCell();
         w.EndTableRow();
       },
       "\r\n\\trowd\\trgaph115\\trql\\trleft0\\trrh0\\trpaddb5\\trpaddfb3\\trpaddl5\\trpaddfl3\\trpaddr5\\trpaddfr3"
       "\\trpaddt5\\trpaddft3"
       "\r\n\\tcelld\\clvertalt\\cltxlrtbv\\clbrdrb\\brdrs\\brdrw5\\brsp0\\brdrcf3\\clbrdrl\\brdrs\\brdrw5\\brsp0"
       "\\brdrcf3\\clbrdrr\\brdrs\\brdrw30\\brsp0\\brdrcf3\\clbrdrt\\brdrs\\brdrw5\\brsp0\\brdrcf3\\clshdgn0"
       "\\clcfpat0\\clcbpat3\\cellx1200"
       "\r\n\\pard\\intbl\\ql\\tqr\\tldot\\tx720\\fi0\\li0\\ri0\\sb0\\sa0\\sl0\\animtext0\\expndtw0\\kerning0"
       "\\charscalex100\\f0\\fs18\\cf0\\b0\\caps0\\striked0\\i0\\outl0\\shad0\\scaps0\\strike0\\ulnone \\u97  "
       "\r\n\\cell "
       "\r\n\\trgaph115\\row\\pard"},
      {"values outside the word lists emit nothing",
       [](CRTFWriter& w) {
         w.cell.verticalAlignment = 7;
         w.cell.textDirection = -1;
         // Pattern 13 is one past the last shading word. The shading amount and both colours are
         // still written; only the pattern word is left out.
         w.cell.shading = {1, 0, 13, 0, 0};
         w.DefineCell(10);
       },
       "\r\n\\tcelld\\clshdgn0\\clcfpat0\\clcbpat0\\cellx10"},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File("op.rtf");
    // A new writer for each case, so settings made by one lambda cannot reach the next.
    CRTFWriter writer;
    ASSERT_EQ(writer.Open(kFonts, path, kColours), kRtfOk);
    c.write(writer);
    ASSERT_EQ(writer.Close(), kRtfOk);
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(Tail(bytes, opening), c.bytes + "\r\n\\par}") << c.name;
  }
}

TEST(RtfWriter, EveryLineFeedReachesTheFileAsCrLf) {
  TempFolder folder;
  const std::string path = folder.File("crlf.rtf");
  CRTFWriter writer;
  ASSERT_EQ(writer.Open(kFonts, path, kColours), kRtfOk);
  // The line feed inside the text is expanded as well, which adds one to the count below.
  writer.WriteParagraph("one\ntwo", true);
  writer.BeginTableRow();
  writer.DefineCell(1000);
  writer.EndCell();
  writer.EndTableRow();
  ASSERT_EQ(writer.Close(), kRtfOk);
  const std::string bytes = ReadBytes(path);
  size_t lineFeeds = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++lineFeeds;
    // Guards the look at the previous byte.
    ASSERT_GT(i, 0u);
    EXPECT_EQ(bytes[i - 1], '\r') << "bare LF at " << i;
  }
  EXPECT_EQ(lineFeeds, 9u);  // header, section, paragraph (two), row, cell, cell end, row end, close
  EXPECT_NE(bytes.find("one\r\ntwo"), std::string::npos);
}

TEST(RtfWriter, BorderAndShadingWords) {
  // Style 0 is a real border, a single line, and 17 is the last one. Values on either side of that
  // range give an empty word.
  const std::pair<int, const char*> borders[] = {{0, "\\brdrs"}, {3, "\\brdrdb"}, {17, "\\brdrengrave"}, {18, ""},
                                                 {-1, ""}};
  for (const auto& [style, word] : borders) EXPECT_EQ(CRTFWriter::GetBorderWord(style), word) << style;
  struct Shade {
    int pattern;
    const char* paragraph;
    const char* cell;
  };
  // Pattern 0 means no pattern, unlike border style 0. Cells use the same names with a "cl"
  // prefix, as in \bghoriz and \clbghoriz.
  const Shade shades[] = {{0, "", ""}, {1, "\\bghoriz", "\\clbghoriz"}, {12, "\\bgdkdcross", "\\clbgdkdcross"},
                          {13, "", ""}};
  for (const Shade& s : shades) {
    EXPECT_EQ(CRTFWriter::GetShadingWord(s.pattern, false), s.paragraph) << s.pattern;
    EXPECT_EQ(CRTFWriter::GetShadingWord(s.pattern, true), s.cell) << s.pattern;
  }
}

TEST(RtfWriter, TextEscapingForCellsAndForOtherTexts) {
  struct Case {
    std::string in;
    std::string cell;
    std::string plain;
  };
  const Case cases[] = {
      {"ab", "\\u97  \\u98  ", "ab"},
      {"a\\b{c}", "\\u97  \\u92  \\u98  \\u123  \\u99  \\u125  ", "a\\\\b\\{c\\}"},
      {"\xD0\x96", "\\u1046  ", "\\u1046  "},                                  // Cyrillic Zhe
      {"\xE2\x82\xAC", "\\u8364  ", "\\u8364  "},                              // euro sign
      {"\xEF\xBB\xBF", "\\u-257  ", "\\u-257  "},                              // U+FEFF: N is signed
      {"\xF0\x9F\x98\x80", "\\u-10179  \\u-8704  ", "\\u-10179  \\u-8704  "},  // emoji: a surrogate pair
      {"a\tb\r\n", "\\u97  \\u9  \\u98  \\u13  \\u10  ", "a\\u9  b\\u13  \\u10  "},
      {"\xC3\xA9", "\\u233  ", "\\u233  "},  // above 0x7F even where cp1252 has it
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeRtfText(c.in), c.cell) << c.in;
    EXPECT_EQ(MakeRtfPlainText(c.in), c.plain) << c.in;
  }
  // Nothing but printable ASCII leaves the plain form.
  for (unsigned char ch : MakeRtfPlainText("\x01\x7F \xD0\x96\xF0\x9F\x98\x80~")) {
    EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << static_cast<int>(ch);
  }
}

TEST(RtfWriter, LongTextsAreWrittenWhole) {
  TempFolder folder;
  const std::string path = folder.File("long.rtf");
  const std::string longText(5000, 'x');
  CRTFWriter writer;
  ASSERT_EQ(writer.Open(kFonts, path, kColours), kRtfOk);
  // The END marker comes after 5000 characters, so a text cut short anywhere would fail the
  // search.
  ASSERT_EQ(writer.WriteParagraph(MakeRtfPlainText(longText + "END"), true), kRtfOk);
  ASSERT_EQ(writer.Close(), kRtfOk);
  EXPECT_NE(ReadBytes(path).find(longText + "END"), std::string::npos);
}

TEST(RtfWriter, OpenFailureAndFailedWritesAreReported) {
  TempFolder folder;
  CRTFWriter missing;
  EXPECT_EQ(missing.Open(kFonts, folder.File("no/such/folder.rtf"), kColours), kRtfOpenFailed);
  EXPECT_FALSE(missing.IsOpen());

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  CRTFWriter full;
  // The stream buffers: a short write shows at the latest when it is closed.
  const int opened = full.Open(kFonts, "/dev/full", kColours);
  // The device itself opens. An error while writing the opening is acceptable here, but it has to
  // differ from kRtfOpenFailed.
  ASSERT_NE(opened, kRtfOpenFailed);
  for (int i = 0; i < 2000; ++i) full.WriteParagraph("row", true);
  // The results of the single writes are ignored on purpose: Close must still report the error
  // when an earlier write was the one that failed.
  EXPECT_EQ(full.Close(), ENOSPC);
}

TEST(RtfWriter, LibreOfficeReadsEscapedTextsAndCellsAsTyped) {
  TempFolder folder;
  const std::string path = folder.File("reader.doc");
  const std::string odd = "C:\\{x}(y) \xD0\x96\xD0\xB8\xD0\xBC \xF0\x9F\x98\x80 o'brien";
  CRTFWriter writer;
  ASSERT_EQ(writer.Open(kFonts, path, kColours), kRtfOk);
  ST_REPORT_HEADER header;
  header.title = "Title " + odd;
  header.user = "CORP\\o'brien";
  // The header takes its values unescaped and escapes them itself, unlike WriteParagraph, whose
  // callers escape first.
  ASSERT_EQ(writer.WriteReportHeader(header, "12/18/2026  1:2:3", "www.example.com"), kRtfOk);
  ASSERT_EQ(writer.WriteParagraph(MakeRtfPlainText("Heading " + odd), true), kRtfOk);
  // Must be set before the cell's paragraph is written, so that it gets \intbl and belongs to the
  // row. It is cleared again after the row.
  writer.paragraph.inTable = true;
  writer.BeginTableRow();
  writer.DefineCell(1200);
  writer.WriteParagraph(MakeRtfText("Cell " + odd), false);
  writer.EndCell();
  writer.EndTableRow();
  writer.paragraph.inTable = false;
  ASSERT_EQ(writer.Close(), kRtfOk);

  std::string text;
  std::string reason;
  // Without LibreOffice the test is skipped, but only after writing and closing the file have been
  // checked.
  if (!htmlrtf_test::RtfToText(path, text, reason)) GTEST_SKIP() << reason;
  EXPECT_NE(text.find("Report Title: Title " + odd), std::string::npos) << text;
  EXPECT_NE(text.find("Heading " + odd), std::string::npos) << text;
  EXPECT_NE(text.find("Cell " + odd), std::string::npos) << text;
  // The header's user filter keeps the "/" display rule.
  EXPECT_NE(text.find("User: CORP/o'brien"), std::string::npos) << text;
}
