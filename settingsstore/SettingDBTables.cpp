// Whole-table operations for the settings backup: the table list, row and
// column counts, column kinds, emptying a table and running one statement.
#include "platform/text/Text.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

using settingsstore_detail::Lock;

namespace {

// Views and indexes are left out by the type filter, but SQLite's own tables, such as
// sqlite_sequence, are listed when the database has them.
constexpr const char* kTableNamesSql = "SELECT name FROM sqlite_master WHERE type='table';";

}  // namespace

void CSettingDBManagement::GetTableNames(StringArray& names) {
  Lock lock(m_mutex);
  StringArray read[1];
  // A failed read leaves names as the caller passed it. REQUIRE_TABLE passes a fresh list, so
  // after a failed read no table counts as known.
  if (FetchColumns(kTableNamesSql, read)) names = std::move(read[0]);
}

// Only the database's own tables reach a statement, quoted.
#define REQUIRE_TABLE(table, failure)                                                                \
  do {                                                                                               \
    StringArray known;                                                                               \
    GetTableNames(known);                                                                            \
    bool listed = false;                                                                             \
    for (const std::string& name : known) listed = listed || name == (table);                        \
    if (!listed) return failure;                                                                     \
  } while (false)

int CSettingDBManagement::GetTableRowCount(const std::string& table) {
  // REQUIRE_TABLE calls GetTableNames, which locks m_mutex again, so the mutex must let one thread
  // lock it more than once.
  Lock lock(m_mutex);
  REQUIRE_TABLE(table, 0);
  return settingsstore_detail::ToInt(SelectFirst("SELECT count(*) FROM " + QuoteSqlIdentifier(table), {}));
}

int CSettingDBManagement::GetTableColumnCount(const std::string& table) {
  Lock lock(m_mutex);
  REQUIRE_TABLE(table, 0);
  auto st = m_db.Statement("SELECT * FROM " + QuoteSqlIdentifier(table));
  // The columns are counted only once a row is there, so an empty table gives 0, as an unknown one
  // does. The backup writer accepts 0 columns only together with 0 rows.
  return st->NextRow() ? st->ColumnCount() : 0;
}

bool CSettingDBManagement::GetTableColumnKinds(const std::string& table, std::u16string& kinds) {
  Lock lock(m_mutex);
  REQUIRE_TABLE(table, false);
  auto st = m_db.Statement("SELECT * FROM " + QuoteSqlIdentifier(table));
  if (!st->Execute()) return false;
  // A table without rows is a success and leaves kinds untouched.
  if (!st->NextRow()) return true;
  const int columns = st->ColumnCount();
  // The string only grows: with 14 units passed in, 3 columns leave the last 11 as they were,
  // while 16 columns make it 16 long and the backup writer cuts it back to 14.
  if (kinds.size() < static_cast<size_t>(columns)) kinds.resize(static_cast<size_t>(columns), u'\0');
  for (int i = 0; i < columns; ++i)
    kinds[static_cast<size_t>(i)] = platform::text::EqualsNoCaseAscii(st->ColumnTypeName(i), "INTEGER") ? u'y' : u'n';
  return true;
}

bool CSettingDBManagement::DeleteAllRows(const std::string& table) {
  Lock lock(m_mutex);
  REQUIRE_TABLE(table, false);
  return Exec("DELETE FROM " + QuoteSqlIdentifier(table));
}

// No table check is made here, so the caller must quote any name in sql. RestoreTables does so and
// passes row values through the ? placeholders.
bool CSettingDBManagement::ExecuteSql(const std::string& sql, const std::vector<SqlValue>& values) {
  Lock lock(m_mutex);
  return Exec(sql, values);
}
