#pragma once
// The report catalogue: every report of the report console by its report
// type (the integer the catalogue tree carries and the generate message
// sends), its title, and the queries that serve it. The report views, the
// exporter and the scheduled runs all follow this one table;
// DBManupulation::RunFlatReport, ListReportGroups and RunGroupReport
// dispatch on it.
#include <string>
#include <vector>

// The flat query of a type (list and grid views).
enum class ReportFlatQuery {
  None,
  AllEvents,       // FetchAllEvents
  Read,            // FetchReadEvents
  FailedRead,      // FetchFailedReadEvents
  Create,          // FetchCreateEvents
  FailedCreate,    // FetchFailedCreateEvents
  Modify,          // FetchModifyEvents
  Delete,          // FetchDeleteEvents
  RenameMove,      // FetchRenameMoveEvents with the type
  Share,           // FetchShareEvents
  SecurityChange,  // FetchSecurityChangeEvents with the type
  Copy,            // FetchCopyEvents with the type
  LongPath,        // FetchLongPathEvents
  ShareChanges,    // QueryShareChanges
};

// The groups of a grouped type: ListDates, ListHosts or ListUsers.
enum class ReportGroupKind { None, Date, Host, User };

// The per-group query family; the create family takes the type.
enum class ReportGroupQuery { None, Read, FailedRead, Create, Modify };

struct ReportTypeInfo {
  int type = 0;
  const char* treeText = "";
  const char* title = "";  // the report's title when chosen in the tree
  ReportFlatQuery flat = ReportFlatQuery::None;
  // The grid view groups the flat rows on column 0 (date-time text), 1 (file
  // server) or 2 (user); -1 none.
  int gridGroupColumn = -1;
  ReportGroupKind groupKind = ReportGroupKind::None;
  ReportGroupQuery groupQuery = ReportGroupQuery::None;
};

// Every report type of the tree, in tree order.
const std::vector<ReportTypeInfo>& ReportTypes();
// nullptr for a number that is no report type.
const ReportTypeInfo* FindReportType(int type);
// The title of a type; "All Changes" for 0 and 33 to 35; empty for an
// unknown type.
std::string ReportTitle(int type);

// One item of the catalogue tree: roots first, children after their parent.
struct ReportTreeItem {
  const char* text = "";
  int type = -1;      // -1: a folder without report type
  int parent = -1;    // index into the tree; -1 for a root
  bool expanded = false;  // shown expanded at start
};
const std::vector<ReportTreeItem>& ReportCatalogueTree();
