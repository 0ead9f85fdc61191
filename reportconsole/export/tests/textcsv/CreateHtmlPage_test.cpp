// The HTML page writer: fragment bytes, escaping, one-pass placeholders,
// write failures, and a hostile page read back by xmllint.
#include "reportconsole/export/CreateHtmlPage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/text/tests/TempFolder.h"

namespace {

// The fragments as stored: every CR LF of a fragment becomes CR CR LF.
std::string Stored(std::string text) {
  std::string out;
  for (char c : text) {
    // A CR goes in before each LF whether or not one is already there, so "\r\n" becomes "\r\r\n"
    // and expected texts can be typed with plain CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Runs the command through the shell and returns what it prints to standard output. An empty
// result means either that the pipe could not be opened or that nothing was printed. The exit
// status is dropped, so callers judge by the text alone.
std::string RunCommand(const std::string& command) {
  std::string out;
  // The deleter closes the pipe on every return path and waits for the child to end; it is not run
  // for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// The values are short and differ from each other, so a value that lands in the wrong placeholder
// changes the expected block. Tests overwrite single fields where they need markup or non-ASCII
// text.
ST_REPORT_HEADER SampleHeader() {
  ST_REPORT_HEADER h;
  h.title = "T";
  h.description = "D";
  h.generatedOn = "GO";
  h.generatedBy = "ab";
  h.timeSpan = "S";
  h.user = "U";
  h.fileServer = "H";
  h.event = "E";
  h.directory = "Dir";
  h.process = "P";
  h.fileName = "F";
  return h;
}

}  // namespace

// EncodeHtmlText turns each code point into a decimal reference. EscapeHtmlText does so only for
// &, <, >, the double quote and everything from U+007F up, so the apostrophe and the tab stay as
// they are. The bytes D0 96 decode to U+0416, which is 1046 in decimal.
TEST(HtmlEscaping, TableOfCases) {
  struct Case {
    const char* in;
    const char* encoded;
    const char* escaped;
  } cases[] = {
      {"", "", ""},
      {"abc", "&#97;&#98;&#99;", "abc"},
      {"a<b&c>\"d'", "&#97;&#60;&#98;&#38;&#99;&#62;&#34;&#100;&#39;", "a&#60;b&#38;c&#62;&#34;d'"},
      {"\xD0\x96", "&#1046;", "&#1046;"},                       // Cyrillic Zhe
      {"\xF0\x9F\x98\x80", "&#128512;", "&#128512;"},           // one reference for one code point
      {"~\x7F\xC3\xA9", "&#126;&#127;&#233;", "~&#127;&#233;"},  // the first escaped one is U+007F
      {"##HOST##", "&#35;&#35;&#72;&#79;&#83;&#84;&#35;&#35;", "##HOST##"},
      {"\xFF", "&#65533;", "&#65533;"},  // a broken byte shows as the replacement character
      {"a\tb", "&#97;&#9;&#98;", "a\tb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCreateHtmlPage::EncodeHtmlText(c.in), c.encoded) << c.in;
    EXPECT_EQ(CCreateHtmlPage::EscapeHtmlText(c.in), c.escaped) << c.in;
  }
}

// The fragments are written in an order no real page has, with the closing one before the tables.
// The file must hold them in call order, so each expected piece below matches one call above.
TEST(HtmlPage, FragmentsHoldTheirBytes) {
  TempFolder dir;
  const std::string path = dir / "week.html";
  // The page keeps a pointer to this header, so the header is declared outside the block and
  // outlives the page.
  ST_REPORT_HEADER header = SampleHeader();
  {
    CCreateHtmlPage page;
    ASSERT_TRUE(page.OpenFile(path, "Maker", "Now"));
    page.m_pReportHeader = &header;
    // With this flag WriteReportHeader writes only the maker and the date. None of the header's
    // fields show up in the expected bytes, although the pointer is set.
    page.m_bPlainHeader = true;
    EXPECT_TRUE(page.WriteHead());
    EXPECT_TRUE(page.WriteReportHeader());
    EXPECT_TRUE(page.WriteEnd());
    EXPECT_TRUE(page.WriteHeading("Who"));
    // Two headings with three widths are accepted and the surplus "30" is not written. Too few
    // widths are refused, as FailuresAreReported shows.
    EXPECT_TRUE(page.BeginTable({"A", "B"}, {"10", "20", "30"}));
    // The empty second value must still give a cell, filled with blanks.
    EXPECT_TRUE(page.WriteTableRow({"x", ""}));
    // The span is not always copied as given: 11 comes out as colspan 11, while the 10 of the next
    // call comes out as colspan 9.
    EXPECT_TRUE(page.WriteSpanRow({"s"}, 11));
    EXPECT_TRUE(page.WriteSpanRow({"t"}, 10));
    // Style 3 gives coloured text of size 3, and style 0 in the next call gives size 2 without a
    // colour. The last argument becomes the width of the cell.
    EXPECT_TRUE(page.WriteStyledRow({"y"}, 3, "40"));
    EXPECT_TRUE(page.WriteStyledRow({"z"}, 0, "50"));
    EXPECT_TRUE(page.EndTable());
    EXPECT_TRUE(page.WriteHeading("After"));
    EXPECT_TRUE(page.m_file.Close());
  }
  // Only the text between the fragments' own line ends is typed here; Stored adds the second CR.
  // The title is the last part of the path given to OpenFile.
  const std::string expected = Stored(
      "<head><meta http-equiv=\"Content-Language\"content=\"en-us\"><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=windows-1252\"><title>week.html</title></head>\r\n"
      "<p align=\"LEFT\"><font color=\"#C0C0C0\" face=\"Arial\" size=\"3\">Maker<span style=\"background-color: "
      "#FFFFFF\"></span></font></p><p align=\"LEFT\"><font face=\"Arial\" size=\"2\"><span "
      "style=\"background-color: #FFFFFF\">Now</span></font></p>&nbsp;&nbsp;&nbsp;</p>\r\n"
      "<p align=\"center\">&nbsp;</p><p align=\"center\">&nbsp;</p></body></html>\r\n"
      "<p align=\"left\"><font face=\"Arial\" size=\"4\"> <span style=\"background-color: "
      "#FFFFFF\">Who</span></font></p> \r\n"
      "\r\n<table border=\"1\"width=\"100%\" id=\"table1\" bordercolorlight=\"#000000\"style=\"border-collapse: "
      "collapse\"bordercolordark=\"#000000\" >\r\n<tr>\r\n"
      "<td width=\"10\" align=\"left\" bgcolor=\"#a9a9a9\"><font face=\"Arial\" size=\"2\"><b>A</b></font></td>\r\n"
      "<td width=\"20\" align=\"left\" bgcolor=\"#a9a9a9\"><font face=\"Arial\" size=\"2\"><b>B</b></font></td>\r\n"
      "</tr>\r\n"
      "\r\n<tr>\r\n"
      "<td width=\"350\" align=\"left\">\t\t\t\t\t\t<font face=\"Arial\"\t\t\t\t\t\tsize=\"1\">&#120;</font></td>"
      "<td width=\"350\" align=\"left\">\t\t\t\t\t\t<font face=\"Arial\"\t\t\t\t\t\tsize=\"1\">       </font></td>"
      "</tr>\r\n"
      "<tr>\r\n<td width=\"350\" align=\"left\" colspan=\"11\"> \t\t\t\t\t\t<font face=\"Arial\"\t\t\t\t\t\tsize=\"1\">"
      "&#115;</font></td>\r\n</tr>"
      "<tr>\r\n<td width=\"350\" align=\"left\" colspan=\"9\"> \t\t\t\t\t\t<font face=\"Arial\"\t\t\t\t\t\tsize=\"1\">"
      "&#116;</font></td>\r\n</tr>"
      "\r\n<tr>\r\n<td width=\"40\" align=\"left\">\t\t\t\t\t\t\t<font color=\"0099CC\" face=\"Arial\"\t\t\t\t\t\t\t"
      "size=\"3\">&#121;</font></td></tr>\r\n"
      "\r\n<tr>\r\n<td width=\"50\" align=\"left\">\t\t\t\t\t\t\t<font face=\"Arial\"\t\t\t\t\t\t\tsize=\"2\">"
      "&#122;</font></td></tr>\r\n"
      "</table>"
      "<p align=\"left\"><font face=\"Arial\" size=\"4\"> <span style=\"background-color: "
      "#FFFFFF\">After</span></font></p> \r\n");
  EXPECT_EQ(ReadAll(path), expected);

  // WritePageFrame is the head, the header block and the closing fragment.
  const std::string framePath = dir / "week2.html";
  {
    // No report header is set on this page, as the plain block needs none of its fields.
    CCreateHtmlPage page;
    ASSERT_TRUE(page.OpenFile(framePath, "Maker", "Now"));
    page.m_bPlainHeader = true;
    EXPECT_TRUE(page.WritePageFrame());
    EXPECT_TRUE(page.m_file.Close());
  }
  const std::string frame = ReadAll(framePath);
  // The mark has two CRs because it is searched in text that has already been through Stored.
  const std::string end = "</body></html>\r\r\n";
  // Head, header block and closing fragment were the first three writes of the page above, so its
  // expected bytes up to the end of the closing fragment are the whole frame.
  std::string expectedFrame = expected.substr(0, expected.find(end) + end.size());
  // The two files differ only in the title; 9 is the length of "week.html".
  expectedFrame.replace(expectedFrame.find("week.html"), 9, "week2.html");
  EXPECT_EQ(frame, expectedFrame);
}

TEST(HtmlPage, HeaderBlocksFillEveryPlaceholderOnce) {
  TempFolder dir;
  ST_REPORT_HEADER header = SampleHeader();
  // The title holds the placeholder of another field. It must come out as typed, not as "H", which
  // shows that inserted values are not searched for placeholders again.
  header.title = "Q ##HOST## <b>";
  header.generatedBy = "\xD0\x96";
  const std::string line = "<p align=\"left\"><font face=\"Arial\" size=\"2\"><span style=\"background-color: #FFFFFF\">";
  const std::string lineEnd = "</span></font></p>";
  const std::string creatorDate =
      "<p align=\"LEFT\"><font color=\"#C0C0C0\" face=\"Arial\" size=\"3\">M &#38; Co<span "
      "style=\"background-color: #FFFFFF\"></span></font></p><p align=\"LEFT\"><font face=\"Arial\" "
      "size=\"2\"><span style=\"background-color: #FFFFFF\">1-2-2024</span></font></p>";
  std::string closing;
  // The title and full blocks end with six of these closings, where the plain block ends with one.
  for (int i = 0; i < 6; ++i) closing += "&nbsp;&nbsp;&nbsp;</p>";
  const std::string item1 = "<! -- REPORT TITLE > &nbsp;&nbsp;&nbsp;" + line + "Report Title: Q ##HOST## &#60;b&#62;" + lineEnd;
  const std::string item2 = "<! -- DESCRIPTION > " + line + "Description: D" + lineEnd;
  // These lines are blanks to be filled in by hand. They take nothing from the header and are the
  // same in both blocks.
  const std::string reviews = "<! -- REVIEWED BY  > &nbsp;&nbsp;&nbsp;" + line + "Reviewed by: _________________" +
                              lineEnd + "<! -- REVIEWED DATE  > " + line + "Reviewed date: __________________" +
                              lineEnd + "<! -- SIGNATURE  > " + line + "Signature: ____________________" + lineEnd;

  const std::string path = dir / "a.html";
  {
    CCreateHtmlPage page;
    ASSERT_TRUE(page.OpenFile(path, "M & Co", "1-2-2024"));
    page.m_pReportHeader = &header;
    page.m_bPlainHeader = true;  // the title block ignores it
    EXPECT_TRUE(page.WriteTitleHeader());
    // The flag has to be cleared before this call, or WriteReportHeader would write the plain
    // block instead of the full one.
    page.m_bPlainHeader = false;
    EXPECT_TRUE(page.WriteReportHeader());
    ASSERT_TRUE(page.m_file.Close());
  }
  const std::string titleBlock = creatorDate + item1 + item2 + reviews + closing + "\r\n";
  // The full block is the title block with nine more lines between the description and the review
  // lines. Their order is that of the page, not that of the fields in SampleHeader: the event
  // comes last.
  const std::string fullBlock =
      creatorDate + item1 + item2 + "<! -- GENERATED ON > &nbsp;&nbsp;&nbsp;" + line + "Generated on: GO" + lineEnd +
      "<! -- GENERATED BY  > " + line + "Generated by: &#1046;" + lineEnd + "<! -- DATE TIME FILTER> " + line +
      "Time span: S" + lineEnd + "<! -- HOSTS FILTER > " + line + "File Server: H" + lineEnd +
      "<! -- USERS FILTER > " + line + "User: U" + lineEnd + "<! -- DIRECTORY FILTER > " + line + "Directory: Dir" +
      lineEnd + "<! -- FILE FILTER > " + line + "File Mask: F" + lineEnd + "<! -- PROCESSES FILTER > " + line +
      "Process: P" + lineEnd + "<! -- EVENT FILTER > " + line + "Event: E" + lineEnd + reviews + closing + "\r\n";
  EXPECT_EQ(ReadAll(path), Stored(titleBlock + fullBlock));
}

// Only the part of the path after the last slash is used, and it is escaped like any other text:
// "a&b.html" gives "a&#38;b.html".
TEST(HtmlPage, TitleIsTheFileNameOfThePath) {
  TempFolder dir;
  struct Case {
    std::string path;
    std::string title;
  } cases[] = {{dir / "week.html", "week.html"}, {dir / "a&b.html", "a&#38;b.html"}};
  for (const Case& c : cases) {
    {
      CCreateHtmlPage page;
      ASSERT_TRUE(page.OpenFile(c.path, "", ""));
      EXPECT_TRUE(page.WriteHead());
      ASSERT_TRUE(page.m_file.Close());
    }
    // Searching with both tags pins the whole title, so a folder name left in front of it would
    // fail the test.
    EXPECT_NE(ReadAll(c.path).find("<title>" + c.title + "</title>"), std::string::npos) << c.path;
  }
}

TEST(HtmlPage, FailuresAreReported) {
  TempFolder dir;
  {
    CCreateHtmlPage page;
    // The folder "missing" does not exist and OpenFile does not create it.
    EXPECT_FALSE(page.OpenFile(dir / "missing/x.html", "", ""));
    EXPECT_EQ(page.GetLastErrorText(), "Unable to open file");
  }
  {
    // Fewer widths than headings: nothing of the table is written.
    const std::string path = dir / "w.html";
    CCreateHtmlPage page;
    ASSERT_TRUE(page.OpenFile(path, "", ""));
    EXPECT_FALSE(page.BeginTable({"A", "B"}, {"1"}));
    EXPECT_FALSE(page.GetLastErrorText().empty());
    ASSERT_TRUE(page.m_file.Close());
    // The widths are checked before the first byte goes out, and opening a file writes nothing by
    // itself, so the file stays empty.
    EXPECT_EQ(ReadAll(path), "");
  }
  {
    // A full disk: the row that meets it fails with the system's words, and
    // so does the close.
    CCreateHtmlPage page;
    // This device opens normally but refuses every write with "no space left".
    ASSERT_TRUE(page.OpenFile("/dev/full", "", ""));
    bool failed = false;
    // A buffered write can succeed until the buffer is flushed. Each row encodes 200 characters as
    // six bytes each, so 1000 rows make more than a megabyte, enough to force a flush inside the
    // loop. It stops at the first failing row, so the error text read next is from that row.
    for (int i = 0; i < 1000 && !failed; ++i) failed = !page.WriteTableRow({std::string(200, 'x')});
    EXPECT_TRUE(failed);
    EXPECT_EQ(page.GetLastErrorText(), "Data Can't be written because of this error: No space left on device");
    // Once a write has failed, a later one must fail as well and not report success.
    EXPECT_FALSE(page.WriteEnd());
    EXPECT_FALSE(page.m_file.Close());
  }
}

// The page is read back by a real HTML parser. A value that was taken as markup would be missing
// from the parsed text or would be counted as an element.
TEST(HtmlPage, HostileTextsStayTextForAnHtmlReader) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  TempFolder dir;
  const std::string path = dir / "r.html";
  ST_REPORT_HEADER header = SampleHeader();
  header.title = "</title></head><script>x()</script> ##USER##";
  header.user = "CORP\\o'brien";
  // Cyrillic letters and a four-byte character check that references on both sides of U+FFFF are
  // turned back into the same text.
  header.directory = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xF0\x9F\x93\x81";
  {
    CCreateHtmlPage page;
    ASSERT_TRUE(page.OpenFile(path, "Maker <x>", "now"));
    page.m_pReportHeader = &header;
    ASSERT_TRUE(page.WriteHead());
    ASSERT_TRUE(page.WriteReportHeader());
    ASSERT_TRUE(page.WriteHeading("</p><b>group & \"value\"</b>"));
    ASSERT_TRUE(page.BeginTable({"<i>Name</i>"}, {"100"}));
    ASSERT_TRUE(page.WriteTableRow({"=cmd|' /C calc'!A0 \xF0\x9F\x98\x80"}));
    ASSERT_TRUE(page.EndTable());
    ASSERT_TRUE(page.WriteEnd());
    ASSERT_TRUE(page.m_file.Close());
  }
  const std::string bytes = ReadAll(path);
  // The head declares windows-1252, so a raw UTF-8 byte would be shown as a wrong letter. The loop
  // variable is unsigned because a high byte in a signed char is negative and would pass the
  // comparison.
  for (unsigned char c : bytes) ASSERT_LT(c, 0x80) << "the page holds only ASCII bytes";
  // xmllint prints the parsed text of the body; its errors go to stderr.
  const std::string text = RunCommand("xmllint --html --xpath 'string(/html)' '" + path + "' 2>/dev/null");
  // The parser resolves the references, so the values are looked for in their original form.
  EXPECT_NE(text.find("Report Title: </title></head><script>x()</script> ##USER##"), std::string::npos) << text;
  EXPECT_NE(text.find("User: CORP\\o'brien"), std::string::npos);
  EXPECT_NE(text.find(header.directory), std::string::npos);
  EXPECT_NE(text.find("</p><b>group & \"value\"</b>"), std::string::npos);
  EXPECT_NE(text.find("<i>Name</i>"), std::string::npos);
  EXPECT_NE(text.find("=cmd|' /C calc'!A0 \xF0\x9F\x98\x80"), std::string::npos);
  // Only the writer's own bold heading cell is markup.
  EXPECT_EQ(RunCommand("xmllint --html --xpath 'count(//script)+count(//i)' '" + path + "' 2>/dev/null"), "0\n");
  // The table has one heading, hence one bold element; the <b> inside the heading text must not
  // add to the count. The line end is part of what xmllint prints.
  EXPECT_EQ(RunCommand("xmllint --html --xpath 'count(//b)' '" + path + "' 2>/dev/null"), "1\n");
}
