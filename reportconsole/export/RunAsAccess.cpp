#include "reportconsole/export/RunAsAccess.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/service/Account.h"
#include "platform/service/ChildProcess.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ExeFolder.h"

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string Value(const RunAsAccessNeeds& needs, const char* key) {
  for (const auto& [name, value] : needs.reportDb)
    if (name == key) return value;
  return {};
}

}  // namespace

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
  add("--read", platform::paths::Join(platform::paths::DbSettingFolder(), "FSDB.db"));
  if (needs.sendMail) {
    // A sent mail is a ScheduleLogs row; SQLite writes its journal beside it.
    const std::string activity = platform::paths::Join(platform::paths::DbSettingFolder(), "FSActDB.db");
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

  platform::service::SpawnOptions spawn;
  spawn.program = GetExeFolder() + kScheduleAccessProbeName;
  spawn.arguments = args;
  spawn.workingDirectory = "/";
  spawn.environment = {
      "VARNEL_PROBE_REPORT_SERVER=" + Value(needs, "REPORT Server Name"),
      "VARNEL_PROBE_REPORT_DATABASE=" + Value(needs, "REPORT Database Name"),
      "VARNEL_PROBE_REPORT_AUTHENTICATION=" + Value(needs, "REPORT Authentication"),
      "VARNEL_PROBE_REPORT_LOGIN=" + Value(needs, "REPORT Login Name"),
      "VARNEL_PROBE_REPORT_PASSWORD=" + UnscrambleStoredPassword(Value(needs, "REPORT Password")),
      "USER=" + account.linuxName, "LOGNAME=" + account.linuxName};
  if (account.uid != ::geteuid()) {
    platform::service::AccountIds ids;
    if (!platform::service::LookUpAccount(account.linuxName, ids)) {
      error = "The account " + account.linuxName + " is not known.";
      return false;
    }
    spawn.uid = ids.uid;
    spawn.gid = ids.gid;
    spawn.groups = ids.groups;
  }
  std::string output;
  int code = -1;
  if (auto r = platform::service::RunAndCapture(spawn, std::chrono::seconds(60), output, code); !r) {
    error = "The account's access cannot be checked: " + r.error();
    return false;
  }
  if (code != 0) {
    error = "The account's access cannot be checked: " + spawn.program + " ended with " + std::to_string(code) + ".";
    return false;
  }
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    gaps.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return true;
}

std::string RunAsAccessMessage(const std::string& account, const RunAsAccount& runAs,
                               const std::vector<RunAsAccessGap>& gaps, bool osIdentity, const std::string& database) {
  std::string text = "The account " + account + " cannot run this schedule:\n";
  bool files = false, logon = false;
  for (const RunAsAccessGap& g : gaps) {
    if (g.what == "read") {
      text += "- it cannot read " + g.subject;
    } else if (g.what == "write") {
      text += "- it cannot write " + g.subject;
    } else if (g.what == "folder") {
      text += "- it cannot create files in " + g.subject;
    } else if (g.what == "search") {
      text += "- it cannot open files in " + g.subject;
    } else {
      text += "- it cannot log on to the report database " + g.subject;
      logon = true;
    }
    files = files || g.what != "database";
    text += " (" + g.reason + ").\n";
  }
  if (files) {
    text += "Add " + runAs.linuxName +
            " to the group varnel-reports and give that group the access (README, \"Scheduled reports\"): "
            "chgrp varnel-reports on each path, chmod g+r on files it reads, g+rw on files it writes, g+rwx on "
            "folders it writes in, g+x on folders it opens files in.\n";
  }
  if (logon) {
    if (osIdentity) {
      const std::string role = "\"" + runAs.linuxName + "\"";
      text += "With Windows authentication the run logs on as the role " + role + ": CREATE ROLE " + role +
              " LOGIN; GRANT CONNECT ON DATABASE \"" + database + "\" TO " + role +
              "; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role + ";\n";
    } else {
      text += "Check the login name and password of the report database (Configure Database).\n";
    }
  }
  return text;
}
