#pragma once
// The grouped reports of the third result view as one table-driven
// procedure: per report type the group keys, the fetch of a group's rows,
// the group heading, the cells and the column widths. The database part
// (views, keys, the counting pass, the windows of the page on show) runs
// without widgets, so the view runs it on a worker; the view writes the
// windows it returns.
#include <atomic>
#include <string>
#include <vector>

#include "reportconsole/data/ReportColumns.h"

class CTovikFilterMain;
class DBManupulation;

enum class GroupKeyKind { Host, User, Date, Code };
enum class GroupHeadingKind { Key, DisplayDate, EventText };

// How one cell of an event row is made from the fetched arrays.
enum class GroupCellKind {
  Plain,      // the value as it comes
  Time000,    // every ":000" replaced by one blank
  Timestamp,  // the shown date and time (user's date order)
  Event,      // the event text of the code
  Status,     // "Allowed" or "Denied" of the code
};

struct GroupedCell {
  int source = 0;  // index of the fetched array
  GroupCellKind kind = GroupCellKind::Plain;
  int wrap = 0;    // characters per line; 0: not wrapped
  bool nullIfEmpty = false;
  bool refit = false;  // the row height fitted again to the wrapped text
};

struct GroupedReportLayout {
  std::vector<int> types;
  GroupKeyKind keys = GroupKeyKind::Host;
  GroupHeadingKind heading = GroupHeadingKind::Key;
  int mergeTo = 3;                 // the heading spans columns 2 .. mergeTo
  std::vector<GroupedCell> cells;  // columns 2, 3, ...
  std::vector<int> widths;         // columns 1 .. 10; -1 keeps the width
  int pathArray = 2;               // the array the file-mask filter tests
};

// The layout of a report type; null for a type without one.
const GroupedReportLayout* FindGroupedReportLayout(int reportType);

// The column-heading row of a type (columns 2, 3, ...); empty for others.
std::vector<std::string> GroupedColumnHeadings(int reportType);

// Lines of a text at 17 characters a line (1 up to 17, 2 up to 34, then one
// more per 17); 16 past 15 lines, when the row keeps its height.
int GroupedTextLines(int length);

struct GroupedWindow {
  std::string group;
  ReportColumns rows;
};

enum class GroupedPageOutcome { ViewsFailed, NoGroups, NoPage, Cancelled, Done };

struct GroupedPage {
  GroupedPageOutcome outcome = GroupedPageOutcome::Done;
  std::string error;        // views failed, or the window fetch that failed
  bool fetchFailed = false;  // the windows after the failed one are missing
  int pageCount = 0;
  std::vector<GroupedWindow> windows;
};

// Builds the views, lists the keys, counts every group (recording pages
// when the access object's build flag is set), fetches the windows of
// page (1-based) and drops the views. cancel (may be null) stops it
// between statements.
GroupedPage FetchGroupedPage(DBManupulation& db, const CTovikFilterMain& filters, int reportType, int page,
                             const std::atomic<bool>* cancel);

// The group heading text of a key.
std::string GroupedHeadingText(const GroupedReportLayout& layout, const std::string& key, int dateOrder,
                               int dateSeparator);
// The cell text of event i (before wrapping).
std::string GroupedCellText(const GroupedCell& cell, const ReportColumns& rows, size_t i, int dateOrder,
                            int dateSeparator);
