/*
 * Reads the settings database through two kinds of statement: a plain list of names, and a lookup
 * that turns a name into its id and then fetches the rows carrying that id. Table and column names
 * are constants joined into the SQL, while the requested name is bound as a parameter. The public
 * readers only choose statements and outputs; shared helpers run them, and results are gathered in
 * local vectors before an output changes. The connection is borrowed, and each helper returns 0
 * without one.
 */
#include "reportconsole/data/ReportSettingDBManagement.h"

#include <cstdlib>
#include <optional>
#include <variant>

#include "common/DbSQLite.h"

namespace {

// The list tables of each kind: names, id lookup and items.
struct ListKind {
  const char* listTable;
  // This column must have the same name in both tables: IdSql selects it from listTable and
  // ItemSql filters itemTable by it.
  const char* idColumn;
  const char* itemTable;
  const char* itemColumn;
};

constexpr ListKind kFileNames{"Settings_FileNameList", "File_Name_ID", "Settings_Files", "File_Names"};
constexpr ListKind kFileTypes{"Settings_FileTypeList", "File_Type_ID", "Settings_FileTypes", "File_Types"};
constexpr ListKind kProcesses{"Settings_ProcessList", "Process_ID", "Settings_Processes", "Processes"};
constexpr ListKind kDrives{"Settings_DriveList", "Drive_List_ID", "Settings_Drives", "Drives_Name"};
constexpr ListKind kDirectories{"Settings_DirectoryList", "Directory_List_ID", "Settings_Directories",
                                "Directory_Name"};

// ReadNames takes column 0 of this Select *, so the name must stay the first column of each list
// table.
std::string NamesSql(const ListKind& kind) { return std::string("Select * From ") + kind.listTable; }
std::string IdSql(const ListKind& kind) {
  return std::string("Select ") + kind.idColumn + " From " + kind.listTable + " Where List_Name = ?";
}
std::string ItemSql(const ListKind& kind) {
  return std::string("Select ") + kind.itemColumn + " From " + kind.itemTable + " Where " + kind.idColumn +
         " = ?";
}

}  // namespace

// Without a connection names keeps its old content; otherwise it is replaced as a whole, by an
// empty list when no row comes.
int CReportSettingDBManagement::ReadNames(const std::string& sql, std::vector<std::string>& names) {
  if (m_db == nullptr) return 0;
  auto statement = m_db->Statement(sql);
  std::vector<std::string> read;
  while (statement->NextRow()) read.push_back(statement->GetColumnText(0));
  names = std::move(read);
  return 1;
}

// outputs[i] receives column i of itemSql, so the two must agree in number and order. The outputs
// are replaced together after reading; a name without an id empties them and still gives 1.
int CReportSettingDBManagement::ReadItems(const std::string& idSql, const std::string& itemSql,
                                          const std::string& name,
                                          std::vector<std::vector<std::string>*> outputs) {
  if (m_db == nullptr) return 0;
  std::vector<std::vector<std::string>> read(outputs.size());
  // The id as the table holds it, so the comparison needs no conversion.
  std::optional<std::variant<std::int64_t, std::string>> id;
  {
    auto lookup = m_db->Statement(idSql);
    lookup->BindText(0, name);
    // Runs through all matches so that the last one decides: ids 3 and then 8 for one name leave
    // 8, while 3 and then NULL leave no id and so no items.
    while (lookup->NextRow()) {
      // 1 and 5 are SQLite's type codes for INTEGER and NULL; any other type is taken as text.
      if (lookup->ColumnType(0) == 1) {
        id = lookup->ColumnInt64(0);
      } else if (lookup->ColumnType(0) == 5) {
        id.reset();
      } else {
        id = lookup->GetColumnText(0);
      }
    }
  }
  if (id) {
    auto items = m_db->Statement(itemSql);
    // Bound in the type it was read in: SQLite does not treat the integer 7 and the text '7' as
    // equal unless a column's affinity converts one of them.
    if (std::holds_alternative<std::int64_t>(*id)) {
      items->BindInt64(0, std::get<std::int64_t>(*id));
    } else {
      items->BindText(0, std::get<std::string>(*id));
    }
    while (items->NextRow()) {
      for (size_t i = 0; i < read.size(); ++i) read[i].push_back(items->GetColumnText(static_cast<int>(i)));
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) *outputs[i] = std::move(read[i]);
  return 1;
}

// The caller sizes columns beforehand, and that size decides how many columns are read. The return
// value and rows answer different questions: an empty table gives 1 with rows false.
int CReportSettingDBManagement::ReadColumns(const std::string& sql, std::vector<std::vector<std::string>>& columns,
                                            bool& rows) {
  rows = false;
  if (m_db == nullptr) return 0;
  auto statement = m_db->Statement(sql);
  // Execute steps once and resets: it tells whether the statement runs.
  if (!statement->Execute()) return 0;
  while (statement->NextRow()) {
    rows = true;
    for (size_t i = 0; i < columns.size(); ++i) columns[i].push_back(statement->GetColumnText(static_cast<int>(i)));
  }
  return 1;
}

int CReportSettingDBManagement::ReadFileNameListNames(std::vector<std::string>& names) {
  return ReadNames(NamesSql(kFileNames), names);
}
int CReportSettingDBManagement::ReadFileNameListItems(const std::string& listName, std::vector<std::string>& items) {
  return ReadItems(IdSql(kFileNames), ItemSql(kFileNames), listName, {&items});
}
int CReportSettingDBManagement::ReadFileTypeListNames(std::vector<std::string>& names) {
  return ReadNames(NamesSql(kFileTypes), names);
}
int CReportSettingDBManagement::ReadFileTypeListItems(const std::string& listName, std::vector<std::string>& items) {
  return ReadItems(IdSql(kFileTypes), ItemSql(kFileTypes), listName, {&items});
}
int CReportSettingDBManagement::ReadProcessListNames(std::vector<std::string>& names) {
  return ReadNames(NamesSql(kProcesses), names);
}
int CReportSettingDBManagement::ReadProcessListItems(const std::string& listName, std::vector<std::string>& items) {
  return ReadItems(IdSql(kProcesses), ItemSql(kProcesses), listName, {&items});
}
int CReportSettingDBManagement::ReadDriveListNames(std::vector<std::string>& names) {
  return ReadNames(NamesSql(kDrives), names);
}
int CReportSettingDBManagement::ReadDriveListItems(const std::string& listName, std::vector<std::string>& items) {
  return ReadItems(IdSql(kDrives), ItemSql(kDrives), listName, {&items});
}
int CReportSettingDBManagement::ReadDirectoryListNames(std::vector<std::string>& names) {
  return ReadNames(NamesSql(kDirectories), names);
}
int CReportSettingDBManagement::ReadDirectoryListItems(const std::string& listName,
                                                       std::vector<std::string>& items) {
  return ReadItems(IdSql(kDirectories), ItemSql(kDirectories), listName, {&items});
}
int CReportSettingDBManagement::ReadUserGroupNames(std::vector<std::string>& names) {
  return ReadNames("Select Group_Name From Settings_UserGroup", names);
}
int CReportSettingDBManagement::ReadUserGroupMembers(const std::string& groupName, std::vector<std::string>& users,
                                                     std::vector<std::string>& domains) {
  // User_Name and Domain_Name reach users and domains by position, so the select list and the
  // output list must change together.
  return ReadItems("Select Group_ID From Settings_UserGroup Where Group_Name = ?",
                   "Select User_Name, Domain_Name From Settings_UserNames Where Group_ID = ?", groupName,
                   {&users, &domains});
}

int CReportSettingDBManagement::ReadHostNamesAndDomains(std::vector<std::string>& hosts,
                                                        std::vector<std::string>& domains) {
  std::vector<std::vector<std::string>> columns(2);
  bool rows = false;
  if (ReadColumns("Select Host_Name, Doamain_Name From HostsList", columns, rows) == 0) {
    m_strError = "Error";
    return 0;
  }
  hosts = std::move(columns[0]);
  domains = std::move(columns[1]);
  return 1;
}

int CReportSettingDBManagement::ReadEmailServerAccount(std::string& server, std::string& port,
                                                       int& authenticationMode, std::string& user,
                                                       std::string& password, std::string& senderAddress,
                                                       std::string& senderName) {
  std::vector<std::vector<std::string>> columns(8);
  bool rows = false;
  // Select * ties the outputs to the table's column order: position 0 is the server, 2 the mode
  // and 6 the sender name.
  if (ReadColumns("Select * From Settings_EmailsAccount", columns, rows) == 0) {
    m_strError = "Error:";
    return 0;
  }
  // Element [0] exists only when a row came, so this test guards all the indexing below. Later
  // rows are read too but ignored.
  if (rows) {
    server = columns[0][0];
    port = columns[1][0];
    // atoi gives 0 for empty or non-numeric text, so such a mode looks the same as a stored 0.
    authenticationMode = std::atoi(columns[2][0].c_str());
    user = columns[3][0];
    password = columns[4][0];
    senderAddress = columns[5][0];
    senderName = columns[6][0];
  }
  return 1;
}
