/*
 * Holds the fixed table of built-in reports and answers questions about its ids.
 * ReportCatalogueTitle searches the table, while CustomReportKind maps a stored base type to 1 or
 * 2, the two ids whose title comes from the selected item instead of the table. Those ids are
 * therefore left out of the table.
 */
#include "reportconsole/shell/ReportCatalogueTable.h"

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. A report that serves as parent stands before its children, as 7 does before 4, 5 and 6;
// keep that order when adding rows, so that a tree filled front to back finds each parent. Label
// and title may differ: 33 to 35 have labels of their own but share the title "All Changes".
const std::vector<ReportCatalogueEntry>& ReportCatalogueEntries() {
  static const std::vector<ReportCatalogueEntry> entries = {
      {0, "All Changes", kParentAllReports, 25, "All Changes"},
      {27, "All Changes(Shares)", kParentAllReports, 27, "All Changes(Shares)"},
      {37, "All Changes(Long File Path)", kParentAllReports, 25, "All Changes(Long File Path)"},
      {36, "File Copied", kParentAllReports, 25, "File Copied"},
      {7, "Successful Read", kParentAllReports, 20, "Successful Read"},
      {4, "Successful Read by Date", 7, 21, "Successful Read by Date"},
      {5, "Successful Read by Server", 7, 22, "Successful Read by Server"},
      {6, "Successful Read by User", 7, 23, "Successful Read by User"},
      {11, "Failed Read Attempts", kParentAllReports, 5, "Failed Read Attempts"},
      {8, "Failed Read Attempts by Date", 11, 6, "Failed Read Attempts by Date"},
      {9, "Failed Read Attempts by Server", 11, 7, "Failed Read Attempts by Server"},
      {10, "Failed Read Attempts by User", 11, 8, "Failed Read Attempts by User"},
      {15, "File and Folder Created", kParentAllReports, 16, "Files and Folder Created"},
      {12, "File and Folder Created by Date", 15, 1, "Files and Folder Created by date"},
      {13, "File and Folder Created by Server", 15, 2, "Files and Folder Created by Server"},
      {14, "File and Folder Created by User", 15, 3, "Files and Folder Created by User"},
      {19, "File and Folder Creation Failed", kParentAllReports, 17, "File and Folder Creation Failed"},
      {16, "File and Folder Creation Failed by Date", 19, 1, "File and Folder Creation Failed by date"},
      {17, "File and Folder Creation Failed by Server", 19, 2, "File and Folder Creation Failed by Server"},
      {18, "File and Folder Creation Failed by User", 19, 3, "File and Folder Creation Failed by User"},
      {20, "Successful Modification", kParentAllReports, 10, "Successful modification"},
      {21, "All modification by date", 20, 11, "All modification by date"},
      {22, "All modification by server", 20, 12, "All modification by server"},
      {23, "All modification by user", 20, 14, "All modification by user"},
      {24, "Files and Folder Deleted", 20, 17, "Files and Folder Deleted"},
      {25, "Files and Folder Rename", 20, 18, "Files and Folder Rename"},
      {26, "Files and Folder Move", 20, 29, "Files and Folder Move"},
      {28, "Permission Changes", kParentAllReports, 19, "Permission Changes"},
      {29, "File Permission Changes", 28, 28, "File Permission Changes"},
      {30, "Folder Permission Changes", 28, 29, "Folder Permission Changes"},
      {31, "Audit Setting Changes(SACL)", 28, 9, "Audit Setting Changes(SACL)"},
      {38, "Owner Changes", 28, 9, "Owner Changes"},
      {32, "Share created or removed", kParentAllReports, 27, "Share created or removed"},
      {kCatalogueGroupId, kCatalogueCustomReports, kParentAllReports, 20, ""},
      {35, "Archive Details", kParentSoftwareActivity, 25, "All Changes"},
      {33, "Activity Details", kParentSoftwareActivity, 25, "All Changes"},
      {34, "Daily Report Monitoring", kParentSoftwareActivity, 25, "All Changes"},
  };
  return entries;
}

// Types 7, 11, 15, 19, 20 and 28, which have children in the table, give 2, and so do 0, 1 and 32.
// A child such as 4 gives 1, but so do 27, 36 and 37, although they stand directly under "All
// Reports".
int CustomReportKind(int baseReportType) {
  switch (baseReportType) {
    case 0: case 1: case 7: case 11: case 15: case 19: case 20: case 28: case 32: return 2;
    default: return 1;
  }
}

bool ReportCatalogueTitle(int id, const std::string& selectedText, std::string& title) {
  title.clear();
  if (id == 1 || id == 2) {
    title = selectedText;
    return true;
  }
  // The "Custom Reports" node is in the table with id -1 and an empty title. Without the test for
  // negative ids it would be found below and reported as true.
  if (id == 3 || id < 0) return false;
  for (const ReportCatalogueEntry& entry : ReportCatalogueEntries()) {
    if (entry.id == id) {
      title = entry.title;
      return true;
    }
  }
  return false;
}
