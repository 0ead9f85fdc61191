/*
 * Feeds small hand-made tables through a report format and takes the written bytes apart again, so
 * that a test can compare plain values. MakeTestContext and a list of TestTable go into
 * WriteTestReport; the resulting file's bytes then go to ReadRtfDocument or ReadHtmlDocument,
 * which decode the texts as they collect them. Both readers search for exact pieces of markup and
 * are not general parsers, so a change in what the formats write, even in spacing, has to be
 * followed here. The functions share no state.
 */
#include "reportconsole/export/tests/htmlrtf/FormatTestSupport.h"

#include <cstdlib>

#include "platform/text/Text.h"

namespace htmlrtf_test {

namespace {

// Writes one code point as UTF-8. For example 0x1F600 takes the last branch and gives F0 9F 98 80.
void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Returns the text between the first open after from and the next close. A missing marker gives an
// empty string, the same as an empty value.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t from = 0) {
  const size_t start = text.find(open, from);
  if (start == std::string::npos) return {};
  const size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

}  // namespace

ExportContext MakeTestContext(int reportType, ExportLayout layout) {
  ExportContext context;
  context.reportType = reportType;
  context.layout = layout;
  context.createdOn = "12/18/2026  1:2:3";
  context.makerAddress = "www.example.com";
  context.dateOrder = 1;
  context.dateSeparator = 0;
  ST_REPORT_HEADER& h = context.header;
  // Tags, an ampersand, quotes and braces together mean that a missed escape in either format
  // changes the text read back.
  h.title = "Deleted <b>files</b> & \"{folders}\" ##HOST##";
  h.description = "Weekly \\\\ review";
  h.generatedOn = "AUDITHOST";
  h.generatedBy = "CORP\\o'brien";
  h.timeSpan = "The last 24 hours";
  h.user = "INCLUDE CORP\\o'brien";
  h.fileServer = "All File Server(s)";
  h.event = "All Events";
  // The bytes at the end are UTF-8 letters outside ASCII, right after backslashes, so both kinds
  // of escaping meet in one value.
  h.directory = "INCLUDE \\\\filer\\share\\\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";
  h.process = "All Processes";
  h.fileName = "*.doc";
  return context;
}

ReportColumns MakeBlock(const std::vector<std::vector<std::string>>& rows) {
  ReportColumns block(12);
  // The row is copied on purpose, because resize changes it: short rows gain empty texts, and
  // longer ones are cut to twelve.
  for (std::vector<std::string> row : rows) {
    row.resize(12);
    block.AppendRow(row);
  }
  return block;
}

bool WriteTestReport(ReportFileFormat& format, const std::string& path, const ExportContext& context,
                     const std::vector<TestTable>& tables, std::string& error) {
  // The first failed call stops the chain, and neither Close nor Abandon is called after it. The
  // error argument is left untouched on success.
  bool ok = format.Open(path, context);
  for (size_t i = 0; ok && i < tables.size(); ++i) {
    const TestTable& t = tables[i];
    ok = format.BeginTable(t.title, t.levels, t.headings) && format.WriteRows(MakeBlock(t.rows)) &&
         format.EndTable();
  }
  ok = ok && format.Close();
  if (!ok) error = format.Error();
  return ok;
}

std::string DecodeRtfText(const std::string& text) {
  std::u16string units;
  std::string out;
  auto flush = [&] {
    if (!units.empty()) out += platform::text::Utf16ToUtf8(units);
    units.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\\u") == 0) {
      char* end = nullptr;
      const long n = std::strtol(text.c_str() + i + 2, &end, 10);
      // RTF writes the unit as a signed 16-bit number, so -10179 has to become 0xD83D.
      units += static_cast<char16_t>(static_cast<uint16_t>(static_cast<int16_t>(n)));
      i = static_cast<size_t>(end - text.c_str());
      // The blank ending the word and the substitute character.
      if (i < text.size() && text[i] == ' ') ++i;
      if (i < text.size()) ++i;
      continue;
    }
    flush();
    if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[i + 1];
      i += 2;
      continue;
    }
    out += text[i++];
  }
  flush();
  return out;
}

RtfDocument ReadRtfDocument(const std::string& bytes) {
  RtfDocument doc;
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = bytes.find("\r\n", start);
    // The reader works line by line and relies on the writer putting each row, cell and paragraph
    // command at the start of its own line.
    lines.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  std::vector<RtfCell> row;
  bool inRow = false;
  bool cellPending = false;
  RtfCell cell;
  for (const std::string& line : lines) {
    if (line.rfind("\\trowd", 0) == 0) {
      row.clear();
      inRow = true;
    } else if (line.rfind("\\tcelld", 0) == 0) {
      cell = RtfCell{};
      // The added "|" gives Between an end to find when the number is the last thing on the line.
      cell.rightEdge = std::atoi(Between(line + "|", "\\cellx", "|").c_str());
      cell.leftBorderWidth = std::atoi(Between(line, "\\clbrdrl\\brdrs\\brdrw", "\\").c_str());
      // Until the "\cell" line arrives, paragraph text belongs to this cell and not to the
      // document.
      cellPending = true;
    } else if (line.rfind("\\par", 0) == 0 || line.rfind("\\pard", 0) == 0) {
      const size_t at = line.find("\\ulnone ");
      const std::string text = at == std::string::npos ? std::string() : DecodeRtfText(line.substr(at + 8));
      if (cellPending) {
        // The table mark counts only in front of the text, so the same letters inside a value are
        // not mistaken for it.
        cell.inTable = line.find("\\intbl") != std::string::npos && line.find("\\intbl") < at;
        cell.text = text;
      } else if (line.rfind("\\par\\", 0) == 0 || doc.paragraphs.empty()) {
        doc.paragraphs.push_back(text);
      } else {
        doc.paragraphs.back() += text;  // a value continuing its label
      }
    } else if (line.rfind("\\cell ", 0) == 0) {
      row.push_back(cell);
      cellPending = false;
    } else if (line.rfind("\\trgaph115\\row", 0) == 0) {
      // A row end without a row start before it is ignored.
      if (inRow) doc.rows.push_back(row);
      inRow = false;
    }
  }
  return doc;
}

// Only decimal references are decoded, so "&#233;" becomes one character while a named one such as
// "&amp;" stays as written.
std::string DecodeHtmlText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "&#") == 0) {
      const size_t semi = text.find(';', i);
      if (semi != std::string::npos) {
        AppendCodePoint(out, static_cast<char32_t>(std::strtoul(text.c_str() + i + 2, nullptr, 10)));
        i = semi + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

HtmlDocument ReadHtmlDocument(const std::string& bytes) {
  HtmlDocument doc;
  // Has to match the page's heading markup character for character, including the blank before the
  // span.
  const std::string headingStart = "<font face=\"Arial\" size=\"4\"> <span style=\"background-color: #FFFFFF\">";
  size_t at = 0;
  for (;;) {
    const size_t heading = bytes.find(headingStart, at);
    const size_t row = bytes.find("<tr>", at);
    if (heading == std::string::npos && row == std::string::npos) break;
    if (heading != std::string::npos && (row == std::string::npos || heading < row)) {
      doc.headings.push_back(DecodeHtmlText(Between(bytes, headingStart, "</span>", heading)));
      at = heading + headingStart.size();
      continue;
    }
    const size_t end = bytes.find("</tr>", row);
    const std::string body = bytes.substr(row, end - row);
    HtmlRow r;
    // Stepping 3 characters moves past this "<td" to the next cell.
    for (size_t td = body.find("<td"); td != std::string::npos; td = body.find("<td", td + 3)) {
      const size_t close = body.find("</td>", td);
      const std::string cellText = body.substr(td, close - td);
      // Bold text marks a heading cell, and one such cell makes the whole row a heading row.
      if (cellText.find("<b>") != std::string::npos) {
        r.heading = true;
        r.cells.push_back(DecodeHtmlText(Between(cellText, "<b>", "</b>")));
        continue;
      }
      const std::string span = Between(cellText, "colspan=\"", "\"");
      if (!span.empty()) r.colspan = std::atoi(span.c_str());
      const size_t open = cellText.find("size=\"1\">");
      // The marker is 9 characters long, so the value starts right behind it.
      std::string value = cellText.substr(open + 9);
      value = value.substr(0, value.find("</font>"));
      // This exact run of blanks is how the page fills an empty cell, so it is read back as an
      // empty text.
      r.cells.push_back(value == "       " ? std::string() : DecodeHtmlText(value));
    }
    doc.rows.push_back(r);
    at = end;
  }
  return doc;
}

}  // namespace htmlrtf_test
