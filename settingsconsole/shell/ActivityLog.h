#pragma once
// The console's activity log: one ActivityLogs row per change an
// administrator makes (who, when, what, applied to), in
// <system root>/DBSetting/FSActDB.db. The report console shows the rows and
// writes ScheduleLogs into the same file.
#include <functional>
#include <string>

#include "common/DbSQLite.h"

namespace console {

inline constexpr const char* kActivityDbFileName = "FSActDB.db";
inline constexpr const char* kSettingsDbFileName = "FSDB.db";
inline constexpr const char* kCouldNotOpen = "Could not open ";

std::string ActivityDbPath();  // <root>/DBSetting/FSActDB.db
std::string SettingsDbPath();  // <root>/DBSetting/FSDB.db

// Gives a database file that is missing or holds no tables its schema:
// the activity log ActivityLogs and ScheduleLogs (four text columns each),
// the settings database through CreateSettingsDatabase. A file that already
// holds tables is left alone. False (with the reason) when it cannot be made.
bool EnsureActivityDatabase(const std::string& path, std::string* error = nullptr);
bool EnsureSettingsDatabase(const std::string& path, std::string* error = nullptr);

// "who": the short host name, "\" and the person's login (SUDO_USER when
// set, else the login of the process); empty when no login is known.
std::string ActivityWho();
// "%m/%d/%Y %H:%M:%S" of a local time (tests pass a fixed one).
std::string FormatActivityTime(int year, int month, int day, int hour, int minute, int second);
std::string FormatCurrentTime();

class CActivityDBManagement {
 public:
  using Notifier = std::function<void(const std::string& message)>;

  // Opens the program-wide activity connection on `path`, giving a missing or
  // empty file its tables. On failure the notifier gets "Could not open "
  // once and later inserts fail quietly.
  bool OpenDatabase(const std::string& path, const Notifier& notifier = {});
  // One row, the four values bound.
  bool InsertActivity(const std::string& who, const std::string& when, const std::string& what,
                      const std::string& applyTo);
};

// The program-wide activity connection.
CDbSQLite& ActivityDbConnection();

// Fills in who and when and appends the row; false when it could not be
// written (no caller shows anything for that).
bool WriteActivityLog(const std::string& what, const std::string& applyTo);

}  // namespace console
