#pragma once
// CSV report files on CMakeCsvFile: the title block, the report header with
// its review lines, then the flat table, the by-date/server/user sections or
// the grouped tables, one tab-separated line per row.
#include <string>

#include "reportconsole/shell/ReportHeader.h"

// The report header block (its line breaks are bare LFs).
void BuildCsvReportHeader(std::string& out, const ST_REPORT_HEADER& header);
