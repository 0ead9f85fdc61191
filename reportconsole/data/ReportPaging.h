#pragma once
// The report console's paging state and the grouped report's page map.
//
// Flat reports show pages of 5000 rows at g_nPageRowOffset; the rows of a
// report are totally ordered by (LOG_TIME_STAMP DESC, num DESC) and a page is
// read after the key of the row before it (kept per report), never by
// OFFSET. Grouped reports page through the page map: each page names the
// row slices of the groups it shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"

// Set by the exporter and the scheduled runs for one report: fetch all rows.
extern int32_t g_bFetchAllRows;
// First row of the shown page of a flat report, a multiple of 5000.
extern int32_t g_nPageRowOffset;
// Pages of the current report; 0 until counted.
extern int32_t g_nPageCount;

inline constexpr int kReportPageRows = 5000;

// One page of the grouped report's page map: the groups it shows, with the
// first row (0-based, within the group's own rows) and the row count of each,
// parallel by position, and the page's row total.
struct CRecInfo {
  std::vector<std::string> groups;
  std::vector<unsigned> startRows;
  std::vector<unsigned> rowCounts;
  unsigned total = 0;
};

// The groups of a grouped report as one family: a group's rows are those
// of baseWhere whose key equals the key of the group's value. With it, the
// page map counts every group of the family in one statement (GROUP BY key)
// instead of one count per group.
struct ReportGroupFamily {
  std::string key;         // SQL over the view: "lower(USER_NAME)"
  std::string baseWhere;   // the condition without the group's; may be empty
  SqlParams baseParams;
  std::string keyOfGroup;  // the group's key from its value: "lower(?)"
  SqlParams groupParams;
};

// One report statement over a report view. The view must carry
// LOG_TIME_STAMP and num; the rows are read newest first, num breaking ties.
struct ReportQuery {
  std::string columns;  // the select list: the output columns in order
  std::string view;     // a report view (VarnelView8, VarnelView6, ...)
  std::string where;    // condition without "WHERE"; empty for none; '?' markers
  SqlParams params;     // bound to the markers of where, in order
  std::optional<ReportGroupFamily> family;  // grouped reports (optional)
};

enum class ReportPagingMode {
  FlatPage,   // the page at g_nPageRowOffset; counts the pages of the report
  GroupSlice  // the rows m_nGroupStartRow .. + m_nGroupRowCount of the group
};

// Receives one row's values in select-list order.
using ReportRowHandler = std::function<void(std::vector<std::string>& values)>;

class ReportKeyCache;

// The reports' date-time column: "mm/dd/yyyy hh:mi:ss:mmmAM" (SQL Server's
// styles 101 and 9, the time cut to its last 14 characters).
std::string ReportDateTimeColumn();
