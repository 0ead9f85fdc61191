#pragma once
// The report console's command line, its scheduled-run dispatch and the
// ReportShell the data access calls. Widget-free: the program (app/) and the
// frame fill the hooks.
//
// Command line: ReportConsole "\s" "<schedule>" runs a report schedule,
// ReportConsole "\a" "<archive>" an archive schedule (switches in any case);
// anything else starts the console interactively, one per user.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "reportconsole/data/ReportShell.h"

inline constexpr const char* kReportConsoleTitle = "VarnelAuditor for File Server - Report Console";
inline constexpr const char* kReportConsoleMutex = "UWM_ARE_YOU_ME-{1A4500F7-4156-4e87-9ADC-37341B08F40E}";
inline constexpr const char* kMsgNotEnoughDiskSpace =
    "There is not enough free disk space. Delete one or more files to free disk space and then try again.";
inline constexpr const char* kCaptionDiskSpace = "VarnelAuditor for File Server";
inline constexpr unsigned long long kMinFreeMegabytes = 50;

enum ScheduledRunKind { kInteractiveRun = 0, kScheduledReportRun = 1, kScheduledArchiveRun = 2 };

class ReportCommandLine {
 public:
  ReportCommandLine() = default;
  explicit ReportCommandLine(std::vector<std::string> args) : args_(std::move(args)) {}
  ReportCommandLine(int argc, char** argv);

  // "\s" or "\a" (any case) with a name.
  bool IsScheduledRun() const;
  int GetScheduledRunKind() const;
  // The second argument without backslashes; empty with fewer than three.
  std::string GetScheduledRunName() const;
  // A second argument is there (a job of some kind was asked).
  bool HasJobArguments() const { return args_.size() >= 3; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  std::vector<std::string> args_;
};

// Free space of the system root's file system, in whole MiB (statvfs);
// large when it cannot be told.
unsigned long long FreeMegabytesOfSystemRoot();

// Exit codes of a scheduled run.
inline constexpr int kExitJobDone = 0;
inline constexpr int kExitJobFailed = 1;
inline constexpr int kExitStartFailed = 2;
// An interactive start without a display, as the other windows end.
inline constexpr int kExitNoDisplay = 1;

// What the dispatch reaches of the frame and of the other issues' runs.
struct ScheduledJobHooks {
  // "\s" step 3: hide the window, load the schedule's filters, silence it.
  std::function<void()> hideWindow;
  std::function<void(const std::string& scheduleName)> loadScheduleFilters;
  std::function<void()> setSilentRun;
  // "\s" from step 5 on, with the schedule's name (already checked and its
  // file known to be readable): true when the job was done. Unset: the
  // schedule is logged as not run (exit non-zero).
  std::function<bool(const std::string& scheduleName)> runReportSchedule;
  // "\a": the archive run; defaults to RunArchiveSchedule.
  std::function<bool(const std::string& archiveName)> runArchiveSchedule;
};

// -1: no job (interactive start, go on); otherwise the exit code the program
// ends with by its normal shutdown: 0 when the job was done or the switch is
// unknown, kExitJobFailed when a name is refused, a file is missing or
// unreadable, or the run failed (each logged in the report log).
int RunScheduledJob(const ReportCommandLine& commandLine, const ScheduledJobHooks& hooks);

// The console's ReportShell: settings by kind of run, the command line's
// scheduled flag, the report log, the frame's access object, and questions
// through a hook (the GUI's Yes/No box; none in a scheduled run, where they
// are logged and answered No). Safe to call from workers.
class ReportConsoleShell : public ReportShell {
 public:
  explicit ReportConsoleShell(ReportCommandLine commandLine);
  ~ReportConsoleShell() override;

  const ReportCommandLine& commandLine() const { return commandLine_; }
  void SetFrameDatabase(DBManupulation* db);
  // The question box; called on whatever thread asks (the hook must hop to
  // the GUI thread itself).
  void SetQuestionHook(std::function<bool(const std::string& text)> hook);
  // Message boxes of the console go here: shown through the hook
  // interactively, written to the report log in a scheduled run.
  void SetMessageHook(std::function<void(const std::string& text, const std::string& caption)> hook);
  void ShowMessage(const std::string& text, const std::string& caption = kReportConsoleTitle);

  bool ReadReportDbSettings(std::vector<std::string>& out) override;
  bool IsScheduledRun() override { return commandLine_.IsScheduledRun(); }
  void AppendReportLog(const std::string& text) override;
  DBManupulation* FrameDatabase() override;
  bool AskYesNo(const std::string& text) override;

 private:
  ReportCommandLine commandLine_;
  mutable std::mutex mutex_;
  DBManupulation* frameDb_ = nullptr;
  std::function<bool(const std::string&)> question_;
  std::function<void(const std::string&, const std::string&)> message_;
};
// The installed console shell (nullptr when another or none is installed).
ReportConsoleShell* GetReportConsoleShell();
// A console message: through the installed console shell, else dropped.
void ShowReportConsoleMessage(const std::string& text, const std::string& caption = kReportConsoleTitle);
