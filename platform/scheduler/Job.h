#pragma once
// One scheduled job as its file keeps it: what to start (program, argv,
// folder, account), when (the trigger), and the record of its runs. No
// password is ever part of it: the tick runs as root or as the account
// itself, neither of which needs one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/base/Result.h"
#include "platform/scheduler/Trigger.h"

namespace platform::scheduler {

// A process as it was seen: the pid alone could be reused, the start time
// since boot and the boot's id make it one process.
struct ProcessMark {
  pid_t pid = 0;
  std::uint64_t startTicks = 0;
  std::string bootId;

  bool Empty() const { return pid <= 0; }
  // The mark of a running process (zombies count as ended); empty when gone.
  static ProcessMark Of(pid_t pid);
  // Whether the marked process still runs.
  bool Alive() const;
};

struct Job {
  std::string name;
  std::string program;                 // absolute path
  std::vector<std::string> arguments;  // argv[1..]
  std::string workingDirectory;        // empty: the account's home folder
  // The account as typed ("DOMAIN\user", ".\user" or "user"); Create fills
  // in the creator's user name when it is empty.
  std::string account;
  Trigger trigger;

  // The record of runs, kept by the tick and the runner.
  std::optional<std::int64_t> nextRun;  // UTC seconds; none: not scheduled
  std::optional<std::int64_t> lastRun;  // when the last run started
  std::optional<int> lastExitStatus;    // exit code, or 128 + signal
  std::string lastError;                // why the last run did not start or end normally
  bool running = false;
  std::string runId;
  ProcessMark runner;   // the tick's runner that waits for the program
  ProcessMark process;  // the program itself (leader of its process group)

  // "Running", "Ready" or "Not Scheduled".
  std::string StateText() const;
  // The arguments as one Windows-style parameter text, each in double
  // quotes, separated by one blank.
  std::string ParametersText() const;
};

// A job tells its runner why it failed with a line of this prefix on its
// standard error; the runner keeps the last such line as the job's last
// error, so the reason is on record even where the job's own log is not.
inline constexpr const char* kJobErrorPrefix = "job error: ";
// Writes text (line ends as blanks) as such a line.
void ReportJobError(const std::string& text);
// The text of the last such line in output; empty when there is none.
std::string LastJobError(const std::string& output);

// The job file's text, and back. Values are one line each; "%", CR, LF and
// other control characters are written as "%XX".
std::string FormatJobFile(const Job& job);
platform::Result ParseJobFile(const std::string& text, Job& out);

}  // namespace platform::scheduler
