/*
 * Turns a grid row's cells into the viewer's fixed field order. Each report type selects a list of
 * column numbers, and Map copies the cells they point at. The two result views have separate
 * tables because the same report type can lay out its columns differently in each.
 */
#include "reportconsole/shell/ReportViewerRows.h"

#include <initializer_list>

namespace {

// -1: the field the report lacks.
EventViewerRow Map(const std::vector<std::string>& cells, std::initializer_list<int> columns, int permission) {
  auto cell = [&](int c) -> std::string {
    if (c < 0) return kViewerFieldMissing;
    return static_cast<size_t>(c) < cells.size() ? cells[c] : std::string();
  };
  EventViewerRow row;
  size_t i = 0;
  // The list's position is the viewer field and its value the grid column, so a list may hold at
  // most eleven numbers. For type 24 in the first view, column 4 lands in field 5 and fields 4, 6
  // and 10 become "NULL".
  for (int c : columns) row.fields[i++] = cell(c);
  // A report without a permission column gives an empty text here, not "NULL" as the fields do.
  row.permission = permission < 0 ? std::string() : cell(permission);
  return row;
}

constexpr int N = -1;

}  // namespace

EventViewerRow FirstViewRowFields(int reportType, const std::vector<std::string>& cells) {
  switch (reportType) {
    case 24: case 28: case 29: case 30: case 31: return Map(cells, {0, 1, 2, 3, N, 4, N, 5, 6, 7, N}, 8);
    default: return Map(cells, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, N}, 10);
  }
}

bool SecondViewRowFields(int reportType, const std::vector<std::string>& cells, EventViewerRow& out) {
  switch (reportType) {
    case 0: case 27: case 32: case 37: out = Map(cells, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4}, 11); return true;
    case 4: case 5: case 6: case 7: out = Map(cells, {0, 1, 2, 3, N, N, N, 6, 7, 8, 4}, N); return true;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
    case 36:
      out = Map(cells, {0, 1, 2, 3, N, 5, N, 6, 7, 8, 4}, N);
      return true;
    case 20: case 21: case 22: case 23: out = Map(cells, {0, 1, 2, 3, N, N, N, 5, 6, 7, 4}, N); return true;
    case 25: case 26: out = Map(cells, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4}, N); return true;
    case 24: case 28: case 29: case 30: case 31: case 38:
      out = Map(cells, {0, 1, 2, 3, N, 5, N, 6, 7, 8, 4}, 9);
      return true;
    // out is left as the caller passed it.
    default: return false;
  }
}
