#pragma once
// Whether a schedule's run-as account can do the run, asked before its job
// is made: ScheduleAccessProbe, started as that account, tries to read the
// settings database, write the activity log, the report log and its folder,
// open the schedule files' folder, write the save folder, and log on to the
// report database with the values the schedule copies; for an archive run
// also to rewrite the archive markers and log on to the archive database.
// The files the dialog is about to write for the run are judged by who will
// be able to read them (the account itself, or the group varnel-reports).
// The probe lies beside the programs (GetExeFolder()).
#include <string>
#include <utility>
#include <vector>

#include "reportconsole/export/RunAsAccountCheck.h"

inline constexpr const char* kScheduleAccessProbeName = "ScheduleAccessProbe";

struct RunAsAccessNeeds {
  bool sendMail = false;      // the run writes ScheduleLogs
  std::string saveFolder;     // empty: no copy is kept
  // "REPORT Server Name", "REPORT Database Name", "REPORT Authentication",
  // "REPORT Login Name", "REPORT Password" (scrambled) as the schedule keeps them.
  std::vector<std::pair<std::string, std::string>> reportDb;
  // An archive run: the archive database's five values in the same form,
  // and the markers it rewrites in the settings folder.
  bool archive = false;
  std::vector<std::pair<std::string, std::string>> archiveDb;
  // Files the dialog writes for the run in the group varnel-reports (the
  // schedule's own file is given to the account itself).
  std::vector<std::string> groupFiles;
};

// One thing the account cannot do: what ("read", "write", "folder",
// "search", "database", "archive"), the path or database, the reason.
struct RunAsAccessGap {
  std::string what, subject, reason;
};

// Empty gaps and true when the account can do the run; false with error set
// when the probe could not be run at all.
bool CheckRunAsAccess(const RunAsAccount& account, const RunAsAccessNeeds& needs, std::vector<RunAsAccessGap>& gaps,
                      std::string& error);

// The grants a run's role needs, as psql lines to paste (README, "Scheduled
// reports", prints the same with placeholders): "\c" and the database the
// lines after it run in, then the statements. The report database's lines
// make the role when createRole (Windows authentication: the role of the
// account's name); the archive database's give what the archive run does
// there (read, add, purge, the archive's routines).
std::vector<std::string> ReportDatabaseGrantLines(const std::string& role, const std::string& database,
                                                  bool createRole);
std::vector<std::string> ArchiveDatabaseGrantLines(const std::string& role, const std::string& database);

// The dialog's text: what the account (as typed) lacks and how to grant it.
// osIdentity: the report database is reached as the operating-system account;
// archiveOsIdentity likewise the archive database. The logins name the
// roles of SQL authentication.
std::string RunAsAccessMessage(const std::string& account, const RunAsAccount& runAs,
                               const std::vector<RunAsAccessGap>& gaps, bool osIdentity, const std::string& database,
                               bool archiveOsIdentity = false, const std::string& archiveDatabase = {},
                               const std::string& reportLogin = {}, const std::string& archiveLogin = {});
