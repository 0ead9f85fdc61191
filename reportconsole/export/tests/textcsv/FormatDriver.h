#pragma once
// Drives a report format the way the exporter does, from rows given in the
// test, and reads text and CSV files back as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/text/tests/TempFolder.h"
#include "reportconsole/export/ReportExporter.h"

struct DriverTable {
  std::string title;
  std::vector<ExportGroupLevel> levels;
  std::vector<std::vector<std::string>> rows;
};

inline ExportContext SampleContext(int reportType, ExportLayout layout) {
  ExportContext c;
  c.reportType = reportType;
  c.layout = layout;
  c.createdOn = "1/2/2025  3:04:05";
  c.makerAddress = "www.example.test";
  c.dateOrder = 1;
  c.dateSeparator = 0;
  ST_REPORT_HEADER& h = c.header;
  h.title = "Deleted files";
  h.description = "Weekly";
  h.generatedOn = "HOST1";
  h.generatedBy = "auditor";
  h.timeSpan = "Monday, Jan 5, 2009 to Friday, Jan 9, 2009";
  h.user = "INCLUDE CORP\\o'brien";
  h.fileServer = "FILER1";
  h.event = "File Delete";
  h.directory = "\\vol0";
  h.process = "explorer.exe";
  h.fileName = "*.doc";
  return c;
}

// Open, each table in blocks of `blockRows`, Close; false at the first
// failing call (its Error() then says why).
inline bool DriveFormat(ReportFileFormat& format, const std::string& path, const ExportContext& context,
                        const std::vector<std::string>& headings, const std::vector<DriverTable>& tables,
                        size_t blockRows = 2) {
  if (!format.Open(path, context)) return false;
  for (const DriverTable& table : tables) {
    if (!format.BeginTable(table.title, table.levels, headings)) return false;
    ReportColumns block;
    for (std::vector<std::string> row : table.rows) {
      row.resize(12);
      block.AppendRow(row);
      if (block.RowCount() >= blockRows) {
        if (!format.WriteRows(block)) return false;
        block = ReportColumns();
      }
    }
    if (block.RowCount() > 0 && !format.WriteRows(block)) return false;
    if (!format.EndTable()) return false;
  }
  return format.Close();
}

// A UTF-16LE file (after `skip` bytes) as UTF-8.
inline std::string ReadUtf16File(const std::string& path, size_t skip = 0) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < skip) return {};
  return platform::text::Utf16ToUtf8(platform::text::DecodeUtf16Le(bytes.substr(skip)));
}

inline std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    out.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  out.push_back(text.substr(from));
  return out;
}

// Rows of the report files' tests: the odd values the issue names.
inline std::vector<std::vector<std::string>> RenameRows() {
  return {
      {"01/05/2009 10:30:15:000AM", "FILER1", "CORP\\o'brien", "\\\\FILER1\\vol0\\{a} (b)\\report.doc", "", "RE",
       "explorer.exe", "WS01", "10.0.0.1", ""},
      {"12/31/2024  9:05:11:000PM", "FILER2", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\\vol\\\xF0\x9F\x98\x80.txt",
       "\\vol\\new\tname.txt", "!FREZ", "=cmd", "WS\"02\"", "10.0.0.2", ""},
  };
}

// The cells of a text report line: 25 characters each, then a blank; the
// cells at the indexes in `wideCells` (event words without their status)
// are followed by a second blank. Cells are returned without their padding.
inline std::vector<std::string> ParseTextCells(const std::string& line, std::vector<size_t> wideCells = {}) {
  const std::u16string units = platform::text::Utf8ToUtf16(line);
  std::u32string text;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    text += c;
  }
  std::vector<std::string> cells;
  size_t at = 0;
  while (at + 26 <= text.size()) {
    const bool wide = std::find(wideCells.begin(), wideCells.end(), cells.size()) != wideCells.end();
    std::u32string cell = text.substr(at, 25);
    at += wide ? 27 : 26;
    while (!cell.empty() && cell.back() == U' ') cell.pop_back();
    std::u16string u16;
    for (char32_t c : cell) {
      if (c >= 0x10000) {
        u16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        u16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        u16 += static_cast<char16_t>(c);
      }
    }
    cells.push_back(platform::text::Utf16ToUtf8(u16));
  }
  if (at != text.size()) cells.push_back("<" + std::to_string(text.size() - at) + " characters left over>");
  return cells;
}
