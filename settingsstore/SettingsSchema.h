#pragma once
// The settings database's schema and built-in rows, kept as one SQL script
// (settingsstore/SettingsDatabase.sql, compiled into the library), and the
// catalogue of its tables read from that script. Operations that take a
// table or column name from a caller accept only names of this catalogue.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

struct SettingsTableInfo {
  std::string name;
  std::vector<std::string> columns;     // in table order
  std::vector<bool> integerColumns;     // parallel to columns
};

// The whole script: PRAGMA encoding, the tables in order, the built-in rows.
std::string_view SettingsDatabaseScript();

// The tables of the script in the order they are created (which is the order
// the database lists them in).
const std::vector<SettingsTableInfo>& SettingsTables();

// The catalogue entry of a table, names compared without regard to case;
// nullptr for a name that is not a settings table.
const SettingsTableInfo* FindSettingsTable(std::string_view table);

// True when the table exists in the catalogue and has that column (both
// compared without regard to case).
bool IsSettingsColumn(std::string_view table, std::string_view column);

// An SQL identifier in double quotes, inner quotes doubled.
std::string QuoteSqlIdentifier(std::string_view name);

// Builds a new settings database at `path`: UTF-16 text, the tables and the
// built-in rows, in one transaction. A file that already holds tables is
// refused and left as it is. The file is made readable by its owner only,
// because it keeps (scrambled) passwords.
platform::Result CreateSettingsDatabase(const std::string& path);
