/*
 * Checks the entries for the report database, turns stored settings into presets, and applies,
 * writes and reads back the choice. CheckDatabaseSetting fills a ReportDbChoice;
 * ApplyReportDbChoice reconnects with it and calls WriteReportDbChoice only once the connection
 * stands. ReadReportDbChoice returns the stored keys as six values in the order
 * PresetsFromSettings takes by index, so the two must change together.
 */
#include "reportconsole/data/dialogs/ReportDbChoice.h"

#include <cerrno>

#include <sys/stat.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"

namespace {

constexpr unsigned kSettingsFileMode = 0600;

// Text without a leading number, or with one too large for int, counts as 0. "1" gives 1, while ""
// and "Nill" give 0.
int NumberOf(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::string CheckDatabaseSetting(const DatabaseSettingEntries& e, ReportDbChoice& choice) {
  // The choice is filled only after the last check that can fail, so with a message returned it
  // holds just these defaults.
  choice = ReportDbChoice{};
  const std::string server = DialogServerText(e.serverText);
  if (server.empty()) return kMsgSelectSqlServer;
  const std::string database = DialogDatabaseText(e.databaseText);
  if (database.empty()) return kMsgSelectDatabase;
  // With Windows authentication the login fields of the choice stay empty, whatever the entries
  // hold. An SQL login needs a user name, but an empty password passes.
  if (!e.windowsAuthentication) {
    if (e.userName.empty()) return kMsgEnterUserName;
    choice.sqlAuthentication = 1;
    choice.userName = e.userName;
    choice.password = e.password;
  }
  choice.server = server;
  choice.database = database;
  choice.showAtStartup = e.showAtStartup ? 1 : 0;
  return std::string();
}

bool PresetsFromSettings(const std::vector<std::string>& settings, ReportDbChoice& presets) {
  presets = ReportDbChoice{};
  // Index 5 is read below, so a shorter list is refused and the presets keep their defaults.
  if (settings.size() < 6) return false;
  presets.server = settings[0];
  presets.database = settings[1];
  // Any number other than 0 counts as SQL authentication, so "2" gives 1. The start-up value below
  // keeps its number, and settings[4], the password, is skipped.
  presets.sqlAuthentication = NumberOf(settings[2]) != 0 ? 1 : 0;
  if (presets.sqlAuthentication != 0) presets.userName = settings[3];
  presets.showAtStartup = NumberOf(settings[5]);
  return true;
}

bool WriteReportDbChoice(const ReportDbChoice& choice, std::string& error) {
  error.clear();
  std::string scrambled;
  std::string why;
  // An empty login or password is kept as "Nill", as the console always stored it.
  const std::string login = choice.userName.empty() ? std::string("Nill") : choice.userName;
  // Done before the settings file is opened, so a failure here leaves the stored choice as it was.
  if (!ScrambleStoredPasswordChecked(choice.password.empty() ? std::string("Nill") : choice.password, scrambled, why)) {
    error = why;
    return false;
  }
  if (!platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder())) {
    error = kMsgErrorOpeningFile;
    return false;
  }
  const std::string path = ReportDbSettingsFilePath();
  CIniFile ini(path, false, kSettingsFileMode);
  if (!ini.IsOpen()) {
    error = kMsgErrorOpeningFile;
    return false;
  }
  // A file from earlier may have wider rights, for example 0644, and is narrowed to 0600 before
  // the password goes in. The mask drops the file type bits from st_mode so that only the
  // permission bits are compared. A file that does not exist yet makes stat fail and passes on.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) != kSettingsFileMode &&
      ::chmod(path.c_str(), kSettingsFileMode) != 0) {
    error = CIniFile::FormatError(errno) + ": " + path;
    return false;
  }
  CIniFile::CIniSection* section = ini.GetOrAddSection(kReportDbSection);
  section->SetKeyValue("REPORT Server Name", choice.server);
  section->SetKeyValue("REPORT Database Name", choice.database);
  section->SetKeyValue("REPORT Authentication", std::to_string(choice.sqlAuthentication));
  section->SetKeyValue("REPORT Login Name", login);
  section->SetKeyValue("REPORT Password", scrambled);
  section->SetKeyValue("REPORT Startup", std::to_string(choice.showAtStartup));
  if (auto saved = ini.Save(); !saved) {
    error = saved.error().empty() ? std::string(kMsgErrorOpeningFile) : saved.error();
    return false;
  }
  return true;
}

// Values are added behind what the vector already holds, so it has to come in empty for the
// positions 0 to 5 to fit. On failure nothing is added.
bool ReadReportDbChoice(std::vector<std::string>& out) {
  CIniFile ini(ReportDbSettingsFilePath(), true);
  if (!ini.IsOpen()) return false;
  const CIniFile::CIniSection* section = ini.FindSection(kReportDbSection);
  if (section == nullptr) return false;
  out.push_back(section->GetKeyValue("REPORT Server Name"));
  out.push_back(section->GetKeyValue("REPORT Database Name"));
  out.push_back(section->GetKeyValue("REPORT Authentication"));
  // A login stored as "Nill" is handed out as "Nill"; it is not turned back into an empty string
  // here.
  out.push_back(section->GetKeyValue("REPORT Login Name"));
  out.push_back(ScrambleStoredPassword(section->GetKeyValue("REPORT Password")));
  out.push_back(section->GetKeyValue("REPORT Startup"));
  return true;
}

int ApplyReportDbChoice(DBManupulation& db, const ReportDbChoice& choice, std::string& error) {
  error.clear();
  db.CloseDatabase();
  db.FreeRecordsets();
  db.CreateRecordsets();
  std::string connection;
  std::string query;
  // The time-outs have to be set before Connect to count for the new connection. If none can be
  // read, the object keeps those it has.
  if (ReadConnectionTimeouts(connection, query)) db.SetTimeouts(connection, query);
  // On failure the settings file still names the previous database, but the old connection is
  // already closed.
  if (db.Connect(choice.sqlAuthentication, choice.server, choice.database, choice.userName, choice.password) == 0) {
    error = WithoutSecret(db.GetLastErrorText(), choice.password);
    return 0;
  }
  if (!WriteReportDbChoice(choice, error)) {
    error = WithoutSecret(error, choice.password);
    return 0;
  }
  return 1;
}

bool ApplyConnectionTimeouts(DBManupulation* db, const std::string& connectionTimeout,
                             const std::string& queryTimeout, std::string& error) {
  error.clear();
  // Saving comes first, so if the file cannot be written the open connection keeps its present
  // time-outs.
  if (!SaveReportDbSettings(connectionTimeout, queryTimeout)) {
    error = kMsgTimeoutsNotSaved;
    return false;
  }
  // Without an access object only the file changes. Of the two values, only the query time-out is
  // passed on to the connection that is already open.
  if (db != nullptr) {
    db->SetTimeouts(connectionTimeout, queryTimeout);
    db->Connection().SetQueryTimeout(db->GetQueryTimeout());
  }
  return true;
}
