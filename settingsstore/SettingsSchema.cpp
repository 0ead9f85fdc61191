/*
 * Serves the settings database's SQL script in two ways: it runs the script to fill a new
 * database, and it parses the same text into a catalogue of table and column names. The catalogue
 * is built on the first call that needs it and shared by every later lookup, so a table added to
 * the script appears in both. CreateSettingsDatabase uses only the script and either commits the
 * whole of it or rolls back.
 */
#include "settingsstore/SettingsSchema.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "common/DbSQLite.h"
#include "platform/text/Text.h"
#include "settingsstore/SettingsDatabaseSql.h"

namespace {

using platform::text::EqualsNoCaseAscii;
using platform::text::TrimWhite;

// Reads the CREATE TABLE blocks of the script (see the layout rules at its top).
std::vector<SettingsTableInfo> ParseTables(std::string_view script) {
  std::vector<SettingsTableInfo> tables;
  std::istringstream in{std::string(script)};
  std::string line;
  // Points into the vector, whose elements may move when it grows. That is harmless because a
  // table is added only while this is null.
  SettingsTableInfo* current = nullptr;
  constexpr std::string_view kCreate = "CREATE TABLE ";
  while (std::getline(in, line)) {
    const std::string text = TrimWhite(line);
    if (current == nullptr) {
      // The size test demands at least one character between the prefix and the bracket. For
      // "CREATE TABLE T (" the 16 characters less 13 and 1 leave "T ", trimmed to "T".
      if (text.rfind(kCreate, 0) == 0 && text.size() > kCreate.size() + 1 && text.back() == '(') {
        tables.push_back({});
        current = &tables.back();
        current->name = TrimWhite(std::string_view(text).substr(kCreate.size(), text.size() - kCreate.size() - 1));
      }
      continue;
    }
    if (text == ");") {
      current = nullptr;
      continue;
    }
    std::string column = text;
    if (!column.empty() && column.back() == ',') column.pop_back();
    const size_t blank = column.find(' ');
    if (blank == std::string::npos) continue;
    current->columns.push_back(column.substr(0, blank));
    // Only the bare type matches: "ID INTEGER," counts as an integer column, while "ID INTEGER NOT
    // NULL" would not.
    current->integerColumns.push_back(TrimWhite(std::string_view(column).substr(blank + 1)) == "INTEGER");
  }
  return tables;
}

}  // namespace

std::string_view SettingsDatabaseScript() { return kSettingsDatabaseSql; }

const std::vector<SettingsTableInfo>& SettingsTables() {
  // Never changed after it is built, so the pointers FindSettingsTable hands out stay valid while
  // the program runs.
  static const std::vector<SettingsTableInfo> tables = ParseTables(kSettingsDatabaseSql);
  return tables;
}

const SettingsTableInfo* FindSettingsTable(std::string_view table) {
  for (const SettingsTableInfo& info : SettingsTables())
    if (EqualsNoCaseAscii(info.name, table)) return &info;
  return nullptr;
}

bool IsSettingsColumn(std::string_view table, std::string_view column) {
  const SettingsTableInfo* info = FindSettingsTable(table);
  if (info == nullptr) return false;
  for (const std::string& c : info->columns)
    if (EqualsNoCaseAscii(c, column)) return true;
  return false;
}

std::string QuoteSqlIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // A name such as a"b comes out as "a""b", which SQL reads as one identifier.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

platform::Result CreateSettingsDatabase(const std::string& path) {
  CDbSQLite db;
  if (!db.Open(path)) return platform::Result::Fail(db.GetLastError());

  std::vector<std::vector<std::string>> rows;
  if (!db.ExecuteWithRows("SELECT count(*) FROM sqlite_master", rows) || rows.empty())
    return platform::Result::Fail(db.GetLastError());
  if (rows[0][0] != "0") return platform::Result::Fail("The database already holds tables: " + path);

  std::error_code ec;
  // Done before the script runs, so the built-in rows are not written while the file still has
  // wider permissions.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return platform::Result::Fail(ec.message() + ": " + path);

  if (!db.BeginTransaction()) return platform::Result::Fail(db.GetLastError());
  if (!db.ExecuteWithRows(std::string(kSettingsDatabaseSql), rows)) {
    // Fetched before the rollback, which is a database call of its own and could replace the
    // message.
    const std::string error = db.GetLastError();
    db.RollbackTransaction();
    return platform::Result::Fail(error);
  }
  if (!db.CommitTransaction()) {
    const std::string error = db.GetLastError();
    db.RollbackTransaction();
    return platform::Result::Fail(error);
  }
  return platform::Result::Ok();
}
