#pragma once
// Text report files: UTF-16LE without a byte-order mark, a column-aligned
// listing for a text editor or a printer. Cells of flat rows and of the
// by-date/server/user sections are 25 characters wide, each followed by a
// blank; grouped rows are written as they are. The file is created or
// emptied: a report never lands after an older one.
#include <memory>
#include <string>
#include <vector>

#include "reportconsole/export/ReportExporter.h"

// The value as one line of a text file: every control character (C0, DEL,
// C1) and the line and paragraph separators become one blank each, so an
// audited name holding a line break can neither split its row nor add a
// line of its own.
std::string BlankControlCharacters(const std::string& value);

// Exactly 25 characters after BlankControlCharacters (code points: a character outside the BMP is never
// split). Shorter values are padded with blanks; in columns 2, 3 and 4
// (paths) a longer value keeps its first folder and its file name around
// "...", in the other columns it is cut to 23 characters and "..".
std::string FitTextCell(const std::string& value, int column);

// The heading cell of a column-name line: 25 characters, a longer heading
// cut to 22 and ".. ".
std::string FitTextHeading(const std::string& heading);

// Every ":000" as a blank, then every double blank as one.
std::string RewriteTextTime(const std::string& value);

// One cell of a by-date/server/user section row, before its blank.
std::string FormatTextGroupCell(int column, const std::string& value);

// The product line and the header block with the review lines.
std::string BuildTextProductLine(const ExportContext& context);
void BuildTextReportHeader(std::string& out, const ST_REPORT_HEADER& header);
