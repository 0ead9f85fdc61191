/*
 * Finds out what a schedule's run-as account lacks for its run, and words the result for the user.
 * CheckRunAsAccess turns the needs of the run into option and path pairs, starts the probe under
 * the account's ids and reads its output back as gaps. Files that are still to be written cannot
 * be tried by the probe, so JudgeGroupFiles adds gaps for them from group membership alone.
 * RunAsAccessMessage then turns the gaps into sentences, followed by remedies for files, report
 * database and archive database. The kind text in a gap's `what` links the two halves, so a new
 * kind needs a branch in the message as well.
 */
#include "reportconsole/export/RunAsAccess.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/PasswordScramble.h"
#include "auditdb/SqlDialect.h"
#include "common/SettingsFolderFiles.h"
#include "platform/paths/Paths.h"
#include "platform/service/Account.h"
#include "platform/service/ChildProcess.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ExeFolder.h"
#include "reportconsole/data/ScheduleFiles.h"

namespace fs = std::filesystem;

namespace {

// With the error_code overload a failed query does not throw. It answers false, so a path that
// cannot be examined counts as absent.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The first pair of that name wins. A missing key gives an empty string, so its variable is still
// passed on, with nothing after the "=".
std::string Value(const std::vector<std::pair<std::string, std::string>>& values, const char* key) {
  for (const auto& [name, value] : values)
    if (name == key) return value;
  return {};
}

// The probe's variables for one database logon (no password on a command line).
void AddLogonVariables(std::vector<std::string>& environment, const std::string& prefix,
                       const std::vector<std::pair<std::string, std::string>>& values) {
  environment.push_back(prefix + "SERVER=" + Value(values, "REPORT Server Name"));
  environment.push_back(prefix + "DATABASE=" + Value(values, "REPORT Database Name"));
  environment.push_back(prefix + "AUTHENTICATION=" + Value(values, "REPORT Authentication"));
  environment.push_back(prefix + "LOGIN=" + Value(values, "REPORT Login Name"));
  // The schedule keeps this value scrambled, unlike the other four, so it is unscrambled before
  // the probe gets it.
  environment.push_back(prefix + "PASSWORD=" + UnscrambleStoredPassword(Value(values, "REPORT Password")));
}

// The files the dialog writes in varnel-reports: readable by the account
// when it writes them itself or is in that group.
void JudgeGroupFiles(const RunAsAccount& account, const platform::service::AccountIds& ids,
                     const std::vector<std::string>& files, std::vector<RunAsAccessGap>& gaps) {
  // Root reads files whatever their group and mode, so it needs no membership.
  if (files.empty() || account.uid == ::geteuid() || account.uid == 0) return;
  gid_t group = 0;
  std::string reason;
  if (!ReportsGroupId(group)) {
    // Membership can come from the primary group or from the supplementary list, so both are
    // looked at before a gap is made.
    reason = std::string("the group ") + kReportsGroup + " does not exist";
  } else if (ids.gid != group && std::find(ids.groups.begin(), ids.groups.end(), group) == ids.groups.end()) {
    reason = account.linuxName + " is not in the group " + kReportsGroup;
  } else {
    return;
  }
  // The reason concerns the account and not a single file, so two files give two "read" gaps with
  // the same reason.
  for (const std::string& path : files) gaps.push_back({"read", path, reason});
}

}  // namespace

// Fills `gaps` only after the probe has ended with code 0. Both results are cleared first and each
// false return comes before the first gap is added, so a failed check leaves `gaps` empty and the
// reason in `error`.
bool CheckRunAsAccess(const RunAsAccount& account, const RunAsAccessNeeds& needs, std::vector<RunAsAccessGap>& gaps,
                      std::string& error) {
  gaps.clear();
  error.clear();
  std::vector<std::string> args;
  auto add = [&args](const char* option, const std::string& path) {
    args.push_back(option);
    args.push_back(path);
  };
  // The run opens its schedule's file in the settings folder (the dialog
  // gives the file to the account).
  add("--search", ReportSettingsFolder());
  // A report run reads its settings there; an archive run does not.
  if (!needs.archive) add("--read", platform::paths::Join(platform::paths::DbSettingFolder(), "FSDB.db"));
  if (needs.sendMail) {
    // A sent mail is a ScheduleLogs row; SQLite writes its journal beside it.
    const std::string activity = platform::paths::Join(platform::paths::DbSettingFolder(), "FSActDB.db");
    // Only a file that exists is tried for writing. When it is missing, the folder check below
    // stands for it, since the run would have to create it.
    if (Exists(activity)) add("--write", activity);
    add("--folder", platform::paths::DbSettingFolder());
  }
  // ZyrRepLog.txt and MsgErr.txt lie in the system root; a full log is moved
  // aside there.
  const std::string root = platform::paths::SystemRoot();
  for (const char* name : {"ZyrRepLog.txt", "MsgErr.txt"}) {
    const std::string path = platform::paths::Join(root, name);
    if (Exists(path)) add("--write", path);
  }
  add("--folder", root);
  if (!needs.saveFolder.empty()) add("--folder", needs.saveFolder);
  if (needs.archive) {
    // The markers (and their lock) are saved by replacing, in the folder.
    const std::string progress = platform::paths::Join(ReportSettingsFolder(), settings_folder::kArchiveProgress);
    for (const std::string& path : {progress, progress + ".lock"}) {
      if (Exists(path)) add("--write", path);
    }
    add("--folder", ReportSettingsFolder());
  }

  platform::service::SpawnOptions spawn;
  // The two parts are joined without a separator, so GetExeFolder() has to end in one.
  spawn.program = GetExeFolder() + kScheduleAccessProbeName;
  spawn.arguments = args;
  spawn.workingDirectory = "/";
  spawn.environment = {"USER=" + account.linuxName, "LOGNAME=" + account.linuxName};
  AddLogonVariables(spawn.environment, "VARNEL_PROBE_REPORT_", needs.reportDb);
  if (needs.archive) AddLogonVariables(spawn.environment, "VARNEL_PROBE_ARCHIVE_", needs.archiveDb);
  platform::service::AccountIds ids;
  // RunAsAccount carries no supplementary groups, so the ids are looked up again here, for the
  // start of the probe and for JudgeGroupFiles.
  if (!platform::service::LookUpAccount(account.linuxName, ids)) {
    error = "The account " + account.linuxName + " is not known.";
    return false;
  }
  // Taking on another uid needs privilege, so the ids are set only when the account differs from
  // the console's own. The groups go along because access to a path may rest on a supplementary
  // group alone.
  if (account.uid != ::geteuid()) {
    spawn.uid = ids.uid;
    spawn.gid = ids.gid;
    spawn.groups = ids.groups;
  }
  std::string output;
  // Starts as a failure value, so that only a reported exit code of 0 passes the test below.
  int code = -1;
  if (auto r = platform::service::RunAndCapture(spawn, std::chrono::seconds(60), output, code); !r) {
    error = "The account's access cannot be checked: " + r.error();
    return false;
  }
  // Missing access is told in output lines with exit code 0. Another code means the checks
  // themselves did not finish, so the output is not read.
  if (code != 0) {
    error = "The account's access cannot be checked: " + spawn.program + " ended with " + std::to_string(code) + ".";
    return false;
  }
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without a line feed is still taken. `start` then becomes size + 1, which ends
    // the loop.
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    // A line is kind, subject and reason, parted by tabs. For "read", tab, "/x", tab, "denied", a
    // is 4 and b is 7, so the subject is the 2 characters from position 5. Further tabs stay in
    // the reason, and a line with fewer than two is skipped.
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    gaps.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  JudgeGroupFiles(account, ids, needs.groupFiles, gaps);
  return true;
}

std::vector<std::string> ReportDatabaseGrantLines(const std::string& role, const std::string& database,
                                                  bool createRole) {
  // PostgreSQL folds unquoted names to lower case, so a role or database with capitals has to be
  // quoted to be found.
  const std::string r = sqldialect::QuoteIdentifier(role);
  const std::string d = sqldialect::QuoteIdentifier(database);
  // The connect line has to come first, because the grant on all tables reaches only the database
  // psql is connected to. CREATE ROLE precedes the grants that name the role.
  std::vector<std::string> lines = {"\\c " + d};
  if (createRole) lines.push_back("CREATE ROLE " + r + " LOGIN;");
  lines.push_back("GRANT CONNECT ON DATABASE " + d + " TO " + r + ";");
  lines.push_back("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + r + ";");
  return lines;
}

// Has no switch for making the role. RunAsAccessMessage inserts that line itself when it is
// needed, relying on the connect line being the first element.
std::vector<std::string> ArchiveDatabaseGrantLines(const std::string& role, const std::string& database) {
  const std::string r = sqldialect::QuoteIdentifier(role);
  const std::string d = sqldialect::QuoteIdentifier(database);
  return {"\\c " + d, "GRANT CONNECT ON DATABASE " + d + " TO " + r + ";",
          "GRANT SELECT, INSERT, DELETE ON ALL TABLES IN SCHEMA public TO " + r + ";",
          "GRANT EXECUTE ON ALL ROUTINES IN SCHEMA public TO " + r + ";"};
}

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "    " + line + "\n";
  return text;
}

}  // namespace

// Writes one line for each gap and notes which remedies apply, then adds each remedy once, however
// many gaps call for it. The heading uses the account as typed, while the remedies use the Linux
// name or the database login, which are the names the commands need.
std::string RunAsAccessMessage(const std::string& account, const RunAsAccount& runAs,
                               const std::vector<RunAsAccessGap>& gaps, bool osIdentity, const std::string& database,
                               bool archiveOsIdentity, const std::string& archiveDatabase,
                               const std::string& reportLogin, const std::string& archiveLogin) {
  std::string text = "The account " + account + " cannot run this schedule:\n";
  bool files = false, logon = false, reportUse = false, archiveLogon = false, archiveUse = false;
  for (const RunAsAccessGap& g : gaps) {
    if (g.what == "read") {
      text += "- it cannot read " + g.subject;
    } else if (g.what == "write") {
      text += "- it cannot write " + g.subject;
    } else if (g.what == "folder") {
      text += "- it cannot create files in " + g.subject;
    } else if (g.what == "search") {
      text += "- it cannot open files in " + g.subject;
    } else if (g.what == "archive") {
      text += "- it cannot log on to the archive database " + g.subject;
      archiveLogon = true;
    } else if (g.what == "archive-use") {
      text += "- it cannot archive into the archive database " + g.subject;
      archiveUse = true;
    } else if (g.what == "database-use") {
      text += "- it cannot read the report database " + g.subject;
      reportUse = true;
    } else {
      text += "- it cannot log on to the report database " + g.subject;
      logon = true;
    }
    // Searching backwards from position 0 tests only the start of the text, so "archive-use"
    // counts as a database kind just like "archive". A kind with neither prefix brings in the
    // advice on files.
    files = files || (g.what.rfind("database", 0) != 0 && g.what.rfind("archive", 0) != 0);
    text += " (" + g.reason + ").\n";
  }
  if (files) {
    text += "Add " + runAs.linuxName +
            " to the group varnel-reports and give that group the access (README, \"Scheduled reports\"): "
            "chgrp varnel-reports on each path, chmod g+r on files it reads, g+rw on files it writes, g+rwx on "
            "folders it writes in, g+x on folders it opens files in.\n";
  }
  // Windows authentication logs on as the role of the account's name; SQL
  // authentication as the login, whose password only the settings can mend.
  if (logon || reportUse) {
    // Three cases: an operating-system role gets the grants, with CREATE ROLE only if the logon
    // failed. A failed SQL logon gets advice on the login values, since grants would not mend it.
    // An SQL login that gets in but cannot read gets the grants without CREATE ROLE.
    if (osIdentity) {
      text += "With Windows authentication the run logs on to the report database as the role \"" +
              runAs.linuxName + "\"; grant it in psql as the owner of the tables:\n" +
              Lines(ReportDatabaseGrantLines(runAs.linuxName, database, logon));
    } else if (logon) {
      text += "Check the login name and password of the report database (Configure Database).\n";
    } else {
      text += "Grant the login " + reportLogin + " in psql as the owner of the tables:\n" +
              Lines(ReportDatabaseGrantLines(reportLogin, database, false));
    }
  }
  if (archiveLogon || archiveUse) {
    if (archiveOsIdentity) {
      // Copied into a local list because the role line may have to be added.
      std::vector<std::string> lines = ArchiveDatabaseGrantLines(runAs.linuxName, archiveDatabase);
      // The role is made with the report database's lines, or here.
      if (archiveLogon && !(logon && osIdentity)) {
        // Index 1 lies after the connect line and before the first GRANT, which fails if the role
        // does not exist yet.
        lines.insert(lines.begin() + 1, "CREATE ROLE " + sqldialect::QuoteIdentifier(runAs.linuxName) + " LOGIN;");
      }
      text += "With Windows authentication the run logs on to the archive database as the role \"" +
              runAs.linuxName + "\"; grant it in psql as the owner of the tables:\n" + Lines(lines);
    } else if (archiveLogon) {
      text += "Check the login name and password of the archive database.\n";
    } else {
      text += "Grant the login " + archiveLogin + " in psql as the owner of the tables:\n" +
              Lines(ArchiveDatabaseGrantLines(archiveLogin, archiveDatabase));
    }
  }
  return text;
}
