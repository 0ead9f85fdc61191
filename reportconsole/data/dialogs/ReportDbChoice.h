#pragma once
// The report database the configure-database dialog chooses, its checks,
// and what the main window does with it on OK: reconnect its access object
// and keep the choice in the console's database settings
// (<root>/SettingsConsole/DBSettingInfo.ini, section "REPORT DBINFO", mode
// 0600: it holds the scrambled password).
#include <string>
#include <vector>

class DBManupulation;

inline constexpr const char* kMsgErrorOpeningFile = "Error while opening file.";
inline constexpr const char* kMsgTimeoutsNotSaved =
    "Unable to save changes as unable to open database settings file.";

struct ReportDbChoice {
  std::string server;
  std::string database;
  std::string userName;
  std::string password;
  int sqlAuthentication = 0;  // 1: SQL login with user name and password
  int showAtStartup = 0;      // the dialog opens at start-up
};

// What the dialog's controls hold when OK is pressed.
struct DatabaseSettingEntries {
  std::string serverText;    // empty while the prompt shows
  std::string databaseText;
  bool windowsAuthentication = true;
  std::string userName;      // not trimmed
  std::string password;
  bool showAtStartup = false;
};

// The checks of OK in order; the message to show (information icon,
// "Configure Database"), or empty with the choice filled.
std::string CheckDatabaseSetting(const DatabaseSettingEntries& entries, ReportDbChoice& choice);

// The dialog's presets from the report database settings (server, database,
// authentication, login, password, start-up): the login only with SQL
// authentication, never the password. False with fewer than six values.
bool PresetsFromSettings(const std::vector<std::string>& settings, ReportDbChoice& presets);

// Writes the six keys (password scrambled; an empty login or password as
// "Nill"), keeping the other keys of the
// file. False with "Error while opening file." or the reason.
bool WriteReportDbChoice(const ReportDbChoice& choice, std::string& error);
// Appends server, database, authentication, login, password (in clear) and
// start-up flag as stored; false when the file or its section is missing.
bool ReadReportDbChoice(std::vector<std::string>& out);

// The main window's answer to the dialog's OK: closes its connection, makes
// its record sets anew, connects with the choice (the stored time-outs
// apply) and writes the choice. 1 when all succeeded; else 0 with the text
// to show (never the password).
int ApplyReportDbChoice(DBManupulation& db, const ReportDbChoice& choice, std::string& error);

// The time-outs of "Change Connection Properties": saved in the settings
// file, then applied to the access object and its open connection. False
// with kMsgTimeoutsNotSaved when the file cannot be written.
bool ApplyConnectionTimeouts(DBManupulation* db, const std::string& connectionTimeout,
                             const std::string& queryTimeout, std::string& error);
