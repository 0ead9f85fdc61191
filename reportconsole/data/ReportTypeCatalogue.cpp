/*
 * Maps each report type number to its texts and queries, and lays the same types out as the
 * console's tree. The table supplies the texts, while BuildTree refers to types by number and
 * fixes their nesting and order. A new report therefore needs a row in the table and its number in
 * BuildTree; without the row, the lookup made there would yield a null pointer that is not
 * checked. The tree is built on the first request and stored flat, with parent indexes.
 */
#include "reportconsole/data/ReportTypeCatalogue.h"

namespace {

using F = ReportFlatQuery;
using K = ReportGroupKind;
using G = ReportGroupQuery;

// In grouped rows the grid column and the kind go together: 0 with Date, 1 with Host, 2 with User;
// ungrouped rows pair -1 with None. Several types may share one query and differ only by number,
// as 25 and 26 do with RenameMove; 16 to 18 use the Create group family although their flat query
// is FailedCreate. Tree text and title are separate because they can differ, as for 15.
const std::vector<ReportTypeInfo> kTypes = {
    {0, "All Changes", "All Changes", F::AllEvents, -1, K::None, G::None},
    {27, "All Changes(Shares)", "All Changes(Shares)", F::Share, -1, K::None, G::None},
    {37, "All Changes(Long File Path)", "All Changes(Long File Path)", F::LongPath, -1, K::None, G::None},
    {36, "File Copied", "File Copied", F::Copy, -1, K::None, G::None},
    {7, "Successful Read", "Successful Read", F::Read, -1, K::None, G::None},
    {4, "Successful Read by Date", "Successful Read by Date", F::Read, 0, K::Date, G::Read},
    {5, "Successful Read by Server", "Successful Read by Server", F::Read, 1, K::Host, G::Read},
    {6, "Successful Read by User", "Successful Read by User", F::Read, 2, K::User, G::Read},
    {11, "Failed Read Attempts", "Failed Read Attempts", F::FailedRead, -1, K::None, G::None},
    {8, "Failed Read Attempts by Date", "Failed Read Attempts by Date", F::FailedRead, 0, K::Date, G::FailedRead},
    {9, "Failed Read Attempts by Server", "Failed Read Attempts by Server", F::FailedRead, 1, K::Host,
     G::FailedRead},
    {10, "Failed Read Attempts by User", "Failed Read Attempts by User", F::FailedRead, 2, K::User, G::FailedRead},
    {15, "File and Folder Created", "Files and Folder Created", F::Create, -1, K::None, G::None},
    {12, "File and Folder Created by Date", "Files and Folder Created by date", F::Create, 0, K::Date, G::Create},
    {13, "File and Folder Created by Server", "Files and Folder Created by Server", F::Create, 1, K::Host,
     G::Create},
    {14, "File and Folder Created by User", "Files and Folder Created by User", F::Create, 2, K::User, G::Create},
    {19, "File and Folder Creation Failed", "File and Folder Creation Failed", F::FailedCreate, -1, K::None,
     G::None},
    {16, "File and Folder Creation Failed by Date", "File and Folder Creation Failed by date", F::FailedCreate, 0,
     K::Date, G::Create},
    {17, "File and Folder Creation Failed by Server", "File and Folder Creation Failed by Server",
     F::FailedCreate, 1, K::Host, G::Create},
    {18, "File and Folder Creation Failed by User", "File and Folder Creation Failed by User", F::FailedCreate, 2,
     K::User, G::Create},
    {20, "Successful Modification", "Successful modification", F::Modify, -1, K::None, G::None},
    {21, "All modification by date", "All modification by date", F::Modify, 0, K::Date, G::Modify},
    {22, "All modification by server", "All modification by server", F::Modify, 1, K::Host, G::Modify},
    {23, "All modification by user", "All modification by user", F::Modify, 2, K::User, G::Modify},
    {24, "Files and Folder Deleted", "Files and Folder Deleted", F::Delete, -1, K::None, G::None},
    {25, "Files and Folder Rename", "Files and Folder Rename", F::RenameMove, -1, K::None, G::None},
    {26, "Files and Folder Move", "Files and Folder Move", F::RenameMove, -1, K::None, G::None},
    {28, "Permission Changes", "Permission Changes", F::SecurityChange, -1, K::None, G::None},
    {29, "File Permission Changes", "File Permission Changes", F::SecurityChange, -1, K::None, G::None},
    {30, "Folder Permission Changes", "Folder Permission Changes", F::SecurityChange, -1, K::None, G::None},
    {31, "Audit Setting Changes(SACL)", "Audit Setting Changes(SACL)", F::SecurityChange, -1, K::None, G::None},
    {38, "Owner Changes", "Owner Changes", F::SecurityChange, -1, K::None, G::None},
    {32, "Share created or removed", "Share created or removed", F::ShareChanges, -1, K::None, G::None},
    // The software activity reports read the local logs, not the audit
    // database.
    {35, "Archive Details", "All Changes", F::None, -1, K::None, G::None},
    {33, "Activity Details", "All Changes", F::None, -1, K::None, G::None},
    {34, "Daily Report Monitoring", "All Changes", F::None, -1, K::None, G::None},
};

std::vector<ReportTreeItem> BuildTree() {
  std::vector<ReportTreeItem> tree;
  // Returns the new item's index rather than a pointer, since later push_back calls may move the
  // items. A parent has to be added before its children so that its index is known.
  auto add = [&tree](const char* text, int type, int parent, bool expanded) {
    tree.push_back({text, type, parent, expanded});
    return static_cast<int>(tree.size()) - 1;
  };
  // The type must have a row in kTypes, because the lookup result is dereferenced at once.
  auto title = [](int type) { return FindReportType(type)->treeText; };
  const int all = add("All Reports", -1, -1, true);
  // all is index 0, so these four types become items 1 to 4.
  for (int type : {0, 27, 37, 36}) add(title(type), type, all, false);
  // Each group: its own report type, then its children.
  struct Folder {
    int type;
    std::vector<int> children;
    bool expanded;
  };
  const Folder folders[] = {
      {7, {4, 5, 6}, true},
      {11, {8, 9, 10}, false},
      {15, {12, 13, 14}, false},
      {19, {16, 17, 18}, false},
      {20, {21, 22, 23, 24, 25, 26}, false},
      {28, {29, 30, 31, 38}, false},
  };
  // A folder takes the next index and its children follow directly: type 7 becomes item 5 with 4,
  // 5 and 6 as items 6 to 8, then type 11 becomes item 9.
  for (const Folder& folder : folders) {
    const int parent = add(title(folder.type), folder.type, all, folder.expanded);
    for (int child : folder.children) add(title(child), child, parent, false);
  }
  add(title(32), 32, all, false);
  // Added without children, so the item that follows it in the flat list is another root.
  add("Custom Reports", -1, -1, true);
  const int software = add("Software Activity Reports", -1, -1, true);
  for (int type : {35, 33, 34}) add(title(type), type, software, false);
  return tree;
}

}  // namespace

const std::vector<ReportTypeInfo>& ReportTypes() { return kTypes; }

// Type numbers are unique in the table, so the first hit is the only one. The pointer refers into
// kTypes, which does not change after start-up.
const ReportTypeInfo* FindReportType(int type) {
  for (const ReportTypeInfo& info : kTypes) {
    if (info.type == type) return &info;
  }
  return nullptr;
}

std::string ReportTitle(int type) {
  const ReportTypeInfo* info = FindReportType(type);
  return info != nullptr ? info->title : std::string();
}

const std::vector<ReportTreeItem>& ReportCatalogueTree() {
  // Built at the first call rather than at load, because BuildTree needs kTypes, which is itself
  // filled during start-up. C++ runs this initialisation once even when first calls coincide.
  static const std::vector<ReportTreeItem> tree = BuildTree();
  return tree;
}
