#pragma once
// What the wizard's pages collect for the task runner, and the task names.
#include <string>

// The task chosen on the first page; compared case-sensitively everywhere.
inline constexpr const char* kTaskCreate = "Create";
inline constexpr const char* kTaskModify = "Modify";
inline constexpr const char* kTaskDelete = "Delete";
inline constexpr const char* kTaskShrink = "Shrink";
inline constexpr const char* kTaskTruncate = "Truncate";

// The values of one wizard run. Every text holds at most
// kSettingTextUnits UTF-16 units (the record's old fixed buffers); the
// setters of the sheet cut longer input.
struct ST_DATABASE_SETTINGS {
  std::string server;
  int authentication = 0;  // 0 Windows authentication, 1 SQL authentication
  std::string login;
  std::string password;  // plain in memory only
  std::string database;
  std::string size;      // MB: initial data size (create) or new total size (modify)
  std::string logSize;   // MB: initial log size (create)
  std::string dataLocation;  // folder of the data file (create; empty: default)
  std::string logLocation;   // folder of the log file (create; empty: default)
  int increase = 0;          // 1: the modify task changes the size
  std::string shrinkMethod;
  std::string shrinkPercentage = "10";
};

inline constexpr int kSettingTextUnits = 259;

// text cut to at most kSettingTextUnits UTF-16 units, never inside a
// character.
std::string CutSettingText(const std::string& text);
