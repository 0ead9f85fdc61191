#pragma once
// What the event viewer shows of one grid row: the eleven fields in the
// viewer's order (When Changed, File Server, Who Changed, File Name, Rename
// Path, What Changed, Event Status, Process Name, Where (workstation),
// Where (IP), Path) and the permission change text. The columns of each
// report type's grid differ; "NULL" stands in a field the report lacks, and
// a cell the row does not have gives an empty text.
#include <array>
#include <string>
#include <vector>

inline constexpr const char* kViewerFieldMissing = "NULL";

struct EventViewerRow {
  std::array<std::string, 11> fields;
  std::string permission;
};

// A row of the first result view's grid.
EventViewerRow FirstViewRowFields(int reportType, const std::vector<std::string>& cells);
// A (non-group) row of the second result view's grid; false for a report
// type whose grid the viewer does not read.
bool SecondViewRowFields(int reportType, const std::vector<std::string>& cells, EventViewerRow& out);
