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

// Before a drop: who the database serves and whether anyone is on it.
struct DeleteCheck {
  // False: error says why (the database cannot be reached, or it is in use)
  // and nothing is dropped.
  bool ok = false;
  std::string error;
  // The file servers whose section of AuditDbInfoFile names the database.
  std::vector<std::string> fileServers;
  long long events = -1;  // rows of the events table; -1 when unknown
  // Not empty when the drop must be confirmed (Yes/No, No by default).
  std::string question;
};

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

  // What Finish of the delete task asks or refuses before Run drops.
  DeleteCheck CheckDelete(const ST_DATABASE_SETTINGS& settings);
  // The refusal of a database other sessions are on.
  static std::string InUseText(const std::string& database, long long sessions);
  static std::string ConfirmText(const ST_DATABASE_SETTINGS& settings, const std::vector<std::string>& fileServers,
                                 long long events);

  // Where a new database's files are recorded: <location>/<database>.mdf
  // and <location>/<database>_log.LDF; empty for the server's default.
  static std::string DataFileFor(const std::string& location, const std::string& database);
  static std::string LogFileFor(const std::string& location, const std::string& database);

 private:
  TaskOutcome Delete(const ST_DATABASE_SETTINGS& settings);
  // Connects to the database and counts the other sessions on it (and, when
  // events is given, the events); false with error set when it cannot.
  bool LookAt(const ST_DATABASE_SETTINGS& settings, long long& sessions, long long* events, std::string& error);
  TaskOutcome Fail(bool disconnect);
  TaskOutcome Succeed(TaskOutcome outcome = {});
  void Notify(int wParam);

  CTovikSettingsIntermediate& access_;
  std::string host_;
  ConsoleNotice notify_;
};
