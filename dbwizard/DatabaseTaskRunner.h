#pragma once
// The wizard's Finish without widgets: runs the chosen task through the
// access object, records the database in AuditDbInfoFile and tells the
// settings console. It runs on a worker thread; the summary page shows what
// it answers.
#include <functional>
#include <string>
#include <vector>

#include "dbwizard/DatabaseSettings.h"

class CTovikSettingsIntermediate;

inline constexpr const char* kMsgOperationCompleted = "Operation completed successfully.";

// The settings console's notice (its window message 1129): wParam 1 just
// before the database named in the connection file is dropped, 0 after the
// connection file changed.
inline constexpr int kConsoleNoticeDropping = 1;
inline constexpr int kConsoleNoticeChanged = 0;

struct TaskOutcome {
  bool success = false;
  // Failure: the access object's text, shown with the error icon; the
  // wizard stays open.
  std::string error;
  // Shown (error icon) before the success message: the task is done, but
  // the connection file could not be written.
  std::vector<std::string> notices;
};

class DatabaseTaskRunner {
 public:
  using ConsoleNotice = std::function<void(int wParam)>;

  // hostName: the file server whose section of AuditDbInfoFile is written.
  DatabaseTaskRunner(CTovikSettingsIntermediate& access, std::string hostName, ConsoleNotice notify);

  TaskOutcome Run(const std::string& task, const ST_DATABASE_SETTINGS& settings);

  // Where a new database's files are recorded: <location>/<database>.mdf
  // and <location>/<database>_log.LDF; empty for the server's default.
  static std::string DataFileFor(const std::string& location, const std::string& database);
  static std::string LogFileFor(const std::string& location, const std::string& database);

 private:
  TaskOutcome Delete(const ST_DATABASE_SETTINGS& settings);
  TaskOutcome Fail(bool disconnect);
  TaskOutcome Succeed(TaskOutcome outcome = {});
  void Notify(int wParam);

  CTovikSettingsIntermediate& access_;
  std::string host_;
  ConsoleNotice notify_;
};
