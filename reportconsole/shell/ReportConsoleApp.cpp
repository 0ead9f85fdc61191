/*
 * Tells from the command line whether the program runs a scheduled job or shows its console,
 * carries the job out, and provides the shell object that messages and questions pass through.
 * RunScheduledJob validates the name, then the schedule file, and only then starts the archive or
 * report. ReportConsoleShell registers itself on construction; in a scheduled run it writes to the
 * log what it would otherwise hand to the interface's hooks.
 */
#include "reportconsole/shell/ReportConsoleApp.h"

#include <sys/statvfs.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/Job.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/ScheduledArchive.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/ReportSettingsStore.h"

namespace fs = std::filesystem;

namespace {

// The argument must be exactly a backslash and one letter, so "\s" and "\S" match but "/s" does
// not. letter has to be given in lower case.
bool IsSwitch(const std::string& arg, char letter) {
  return arg.size() == 2 && arg[0] == '\\' && std::tolower(static_cast<unsigned char>(arg[1])) == letter;
}

// Also to the scheduler's runner: the job's last error then says why, even
// when the report log cannot be written.
bool LogFailure(const std::string& text) {
  WriteReportLog(text);
  platform::scheduler::ReportJobError(text);
  return false;
}

}  // namespace

ReportCommandLine::ReportCommandLine(int argc, char** argv) {
  // A null argument becomes an empty string, so the positions of later ones do not shift.
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

int ReportCommandLine::GetScheduledRunKind() const {
  // A job needs three entries: program, switch and name. A switch without a name counts as
  // interactive.
  if (args_.size() <= 2) return kInteractiveRun;
  if (IsSwitch(args_[1], 's')) return kScheduledReportRun;
  if (IsSwitch(args_[1], 'a')) return kScheduledArchiveRun;
  return kInteractiveRun;
}

bool ReportCommandLine::IsScheduledRun() const { return GetScheduledRunKind() != kInteractiveRun; }

std::string ReportCommandLine::GetScheduledRunName() const {
  if (args_.size() < 3) return {};
  std::string name;
  // Backslashes are dropped wherever they stand: "\Weekly" gives "Weekly".
  for (char c : args_[2])
    if (c != '\\') name += c;
  return name;
}

unsigned long long FreeMegabytesOfSystemRoot() {
  // The root may not exist yet on a first start: its nearest existing folder
  // lies on the same file system.
  fs::path path = platform::paths::SystemRoot();
  std::error_code ec;
  // Climbs until a folder exists; the last test ends the loop at "/", which is its own parent.
  while (!path.empty() && !fs::exists(path, ec) && path.has_parent_path() && path.parent_path() != path)
    path = path.parent_path();
  struct statvfs st{};
  // A failed query returns the largest value, so unknown space never looks like a shortage.
  if (::statvfs(path.c_str(), &st) != 0) return ~0ULL;
  // Widened before multiplying so that the product is formed in 64 bits. For example 262144 blocks
  // of 4096 bytes give 1024; fractions are cut off.
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize / (1024ULL * 1024ULL);
}

// Returns -1 when the command line holds no job, otherwise an exit code for the process.
int RunScheduledJob(const ReportCommandLine& commandLine, const ScheduledJobHooks& hooks) {
  if (!commandLine.HasJobArguments()) return -1;
  const int kind = commandLine.GetScheduledRunKind();
  // A job of no known kind: nothing to do, and no console to show.
  if (kind == kInteractiveRun) return kExitJobDone;
  const std::string name = commandLine.GetScheduledRunName();
  const char* what = kind == kScheduledArchiveRun ? "archive" : "report schedule";
  // Checked before the name becomes part of a file path.
  if (!IsValidScheduleName(name)) {
    LogFailure(std::string("Scheduled run refused: the ") + what + " name \"" + name + "\" is not valid.");
    return kExitJobFailed;
  }
  const std::string path = ScheduleFilePath(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    LogFailure(std::string("Scheduled run of the ") + what + " \"" + name + "\": " + path + " not found.");
    return kExitJobFailed;
  }
  {
    // Opened only to learn whether the file can be read; the block closes the probe before the run
    // starts.
    CIniFile probe(path, true);
    if (!probe.IsOpen()) {
      LogFailure(std::string("Scheduled run of the ") + what + " \"" + name + "\": " + path +
                 " cannot be read: " + probe.GetErrorText());
      return kExitJobFailed;
    }
  }
  if (kind == kScheduledArchiveRun) {
    // A given hook replaces the built-in archive run entirely, including its error reporting.
    if (hooks.runArchiveSchedule) return hooks.runArchiveSchedule(name) ? kExitJobDone : kExitJobFailed;
    // The run logs its reason; the scheduler keeps it as the job's last error.
    std::string reason;
    if (RunArchiveSchedule(name, &reason)) return kExitJobDone;
    platform::scheduler::ReportJobError("Archive failed: " +
                                        (reason.empty() ? "the archive \"" + name + "\" was not done." : reason));
    return kExitJobFailed;
  }
  // These three hooks are optional and prepare the run, so they come before it. Only a missing
  // runReportSchedule makes the job fail.
  if (hooks.hideWindow) hooks.hideWindow();
  if (hooks.loadScheduleFilters) hooks.loadScheduleFilters(name);
  if (hooks.setSilentRun) hooks.setSilentRun();
  if (!hooks.runReportSchedule) {
    LogFailure("Scheduled report \"" + name + "\" was not run: this build cannot make scheduled reports.");
    return kExitJobFailed;
  }
  return hooks.runReportSchedule(name) ? kExitJobDone : kExitJobFailed;
}

// ---- ReportConsoleShell ----

ReportConsoleShell::ReportConsoleShell(ReportCommandLine commandLine) : commandLine_(std::move(commandLine)) {
  SetReportShell(this);
}

ReportConsoleShell::~ReportConsoleShell() {
  // Unregisters only itself; a shell registered later stays in place.
  if (GetReportShell() == this) SetReportShell(nullptr);
}

void ReportConsoleShell::SetFrameDatabase(DBManupulation* db) {
  // The lock covers the pointer, not the database behind it, which this class does not delete.
  std::lock_guard<std::mutex> lock(mutex_);
  frameDb_ = db;
}

void ReportConsoleShell::SetQuestionHook(std::function<bool(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  question_ = std::move(hook);
}

void ReportConsoleShell::SetMessageHook(std::function<void(const std::string&, const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  message_ = std::move(hook);
}

void ReportConsoleShell::ShowMessage(const std::string& text, const std::string& caption) {
  if (IsScheduledRun()) {
    WriteReportLog(text);
    return;
  }
  std::function<void(const std::string&, const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The hook is copied under the lock and called after its release. Called under it, a hook that
    // came back into the shell would deadlock, as std::mutex is not recursive.
    hook = message_;
  }
  if (hook) hook(text, caption);
}

bool ReportConsoleShell::ReadReportDbSettings(std::vector<std::string>& out) {
  std::string message;
  const bool read =
      ReadReportDbSettingsFor(commandLine_.GetScheduledRunKind(), commandLine_.GetScheduledRunName(), out, &message);
  // Shown whatever the result, since a successful read may leave a message too.
  if (!message.empty()) ShowMessage(message);
  return read;
}

void ReportConsoleShell::AppendReportLog(const std::string& text) { WriteReportLog(text); }

DBManupulation* ReportConsoleShell::FrameDatabase() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameDb_;
}

bool ReportConsoleShell::AskYesNo(const std::string& text) {
  if (IsScheduledRun()) {
    // Nobody answers in a scheduled run: the question is logged and counts as No.
    WriteReportLog(text + " (No)");
    return false;
  }
  std::function<bool(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = question_;
  }
  // Without a hook nobody can be asked, and the answer is No, as in a scheduled run.
  return hook ? hook(text) : false;
}

// Null when no shell is registered or when the registered one is of another type;
// ShowReportConsoleMessage then drops its text.
ReportConsoleShell* GetReportConsoleShell() { return dynamic_cast<ReportConsoleShell*>(GetReportShell()); }

void ShowReportConsoleMessage(const std::string& text, const std::string& caption) {
  if (ReportConsoleShell* shell = GetReportConsoleShell()) shell->ShowMessage(text, caption);
}
