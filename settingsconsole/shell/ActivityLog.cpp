#include "settingsconsole/shell/ActivityLog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "common/ReportsGroup.h"
#include "platform/paths/Paths.h"
#include "settingsstore/SettingsSchema.h"

namespace console {
namespace {

// Four text columns each, in the order the readers take them by position.
constexpr const char* kActivityLogsTable =
    "CREATE TABLE IF NOT EXISTS ActivityLogs (Who TEXT, When_Done TEXT, What TEXT, Apply_To TEXT)";
constexpr const char* kScheduleLogsTable =
    "CREATE TABLE IF NOT EXISTS ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, Extra_Info TEXT)";

bool CountTables(CDbSQLite& db, int& count) {
  std::vector<std::vector<std::string>> rows;
  if (!db.ExecuteWithRows("SELECT count(*) FROM sqlite_master WHERE type = 'table'", rows) || rows.empty() ||
      rows[0].empty())
    return false;
  count = std::atoi(rows[0][0].c_str());
  return true;
}

// Each table is made only where it is missing: the report console's rows
// (ScheduleLogs) or ours are never touched.
bool CreateActivityTables(CDbSQLite& db) {
  std::vector<std::vector<std::string>> rows;
  return db.ExecuteWithRows(kActivityLogsTable, rows) && db.ExecuteWithRows(kScheduleLogsTable, rows);
}

// The log names administrators and what they changed: the file is made
// before SQLite opens it, 0660 in varnel-reports (the report runs of other
// accounts add their ScheduleLogs rows), and one an earlier version left
// readable by others loses that. SQLite gives its journal the file's mode.
void MakeActivityFile(const std::string& path) {
  const int fd = OpenSharedRunFile(path, O_RDWR);
  if (fd < 0) return;  // SQLite's open says why
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 0007) != 0) (void)::fchmod(fd, st.st_mode & 07770);
  ::close(fd);
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

std::string ActivityDbPath() { return platform::paths::Join(platform::paths::DbSettingFolder(), kActivityDbFileName); }
std::string SettingsDbPath() { return platform::paths::Join(platform::paths::DbSettingFolder(), kSettingsDbFileName); }

bool EnsureActivityDatabase(const std::string& path, std::string* error) {
  MakeActivityFile(path);
  CDbSQLite db;
  if (!db.Open(path)) {
    SetError(error, db.GetLastError());
    return false;
  }
  if (!CreateActivityTables(db)) {
    SetError(error, db.GetLastError());
    return false;
  }
  return true;
}

bool EnsureSettingsDatabase(const std::string& path, std::string* error) {
  {
    CDbSQLite db;
    if (!db.Open(path)) {
      SetError(error, db.GetLastError());
      return false;
    }
    int tables = 0;
    if (!CountTables(db, tables)) {
      SetError(error, db.GetLastError());
      return false;
    }
    if (tables > 0) return true;
  }
  const platform::Result made = CreateSettingsDatabase(path);
  if (!made) {
    SetError(error, made.error());
    return false;
  }
  return true;
}

std::string ActivityWho() {
  std::string login;
  if (const char* sudoUser = std::getenv("SUDO_USER"); sudoUser != nullptr && *sudoUser != '\0') {
    login = sudoUser;
  } else {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
      login = found->pw_name;
  }
  if (login.empty()) return {};
  char host[256] = {};
  std::string shortHost;
  if (::gethostname(host, sizeof host - 1) == 0) {
    shortHost = host;
    if (const auto dot = shortHost.find('.'); dot != std::string::npos) shortHost.resize(dot);
  }
  return shortHost.empty() ? login : shortHost + "\\" + login;
}

std::string FormatActivityTime(int year, int month, int day, int hour, int minute, int second) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, hour, minute, second);
  return text;
}

std::string FormatCurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local) == 0) return {};
  return text;
}

CDbSQLite& ActivityDbConnection() {
  static CDbSQLite connection;
  return connection;
}

bool CActivityDBManagement::OpenDatabase(const std::string& path, const Notifier& notifier) {
  // A missing or table-less file gets its tables; otherwise every later
  // insert would fail without anyone noticing.
  MakeActivityFile(path);
  CDbSQLite& db = ActivityDbConnection();
  if (!db.Open(path) || !CreateActivityTables(db)) {
    if (notifier) notifier(kCouldNotOpen);
    return false;
  }
  return true;
}

bool CActivityDBManagement::InsertActivity(const std::string& who, const std::string& when, const std::string& what,
                                           const std::string& applyTo) {
  auto statement = ActivityDbConnection().Statement("INSERT INTO ActivityLogs VALUES (?, ?, ?, ?)");
  if (!statement || !statement->IsPrepared()) return false;
  if (!statement->BindText(0, who) || !statement->BindText(1, when) || !statement->BindText(2, what) ||
      !statement->BindText(3, applyTo))
    return false;
  return statement->Execute();
}

bool WriteActivityLog(const std::string& what, const std::string& applyTo) {
  CActivityDBManagement log;
  return log.InsertActivity(ActivityWho(), FormatCurrentTime(), what, applyTo);
}

}  // namespace console
