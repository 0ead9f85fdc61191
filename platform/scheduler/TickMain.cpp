// SchedulerTick: run each minute by a systemd timer or cron.
//   SchedulerTick [--now <UTC seconds>] [--zone <IANA name>] [--folder <job folder>]
//     starts the due jobs (the clock and zone default to the machine's);
//   SchedulerTick --run <name> --run-id <id> [--folder <job folder>]
//     is the runner one tick starts per job;
//   SchedulerTick --install
//     makes the machine run the tick every minute (systemd timer, else cron);
//   SchedulerTick --print-units | --print-cron
//     prints the systemd units or the cron line that run the tick.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/HelpSwitch.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/Tick.h"

namespace sch = platform::scheduler;

namespace {

const char* const kUsage =
    "usage: SchedulerTick [--now UTC-SECONDS] [--zone IANA-NAME] [--folder JOB-FOLDER]\n"
    "         starts the scheduled report and archive jobs that are due (run each minute by a\n"
    "         systemd timer or cron; --now runs the tick by hand as if the clock read that time)\n"
    "       SchedulerTick --run NAME --run-id ID [--folder JOB-FOLDER]\n"
    "         the runner that a tick starts for one job\n"
    "       SchedulerTick --install       makes the machine run the tick each minute (as root)\n"
    "       SchedulerTick --print-units | --print-cron\n"
    "         prints the systemd units or the cron line that run the tick\n"
    "       SchedulerTick --help\n"
    "exit codes: 0 done (also when no schedule was saved yet); 1 a bad command line (a --folder\n"
    "  that does not exist among them), a failed tick or install, or a job that could not run\n"
    "  (the reason on standard error and in the job's last error)\n";

int BadCommandLine(const std::string& why) {
  std::fprintf(stderr, "SchedulerTick: %s\n%s", why.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (platform::AsksForHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string folder = sch::JobStore::DefaultFolder();
  bool folderGiven = false;
  std::string run, runId, zoneName;
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  bool printUnits = false, printCron = false, install = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--folder" || a == "--run" || a == "--run-id" || a == "--zone" || a == "--now";
    if (takesValue && i + 1 >= args.size()) return BadCommandLine(a + " needs a value");
    if (a == "--folder") {
      folder = args[++i];
      folderGiven = true;
    }
    else if (a == "--run")
      run = args[++i];
    else if (a == "--run-id")
      runId = args[++i];
    else if (a == "--zone")
      zoneName = args[++i];
    else if (a == "--now") {
      const std::string& value = args[++i];
      try {
        std::size_t used = 0;
        now = std::stoll(value, &used);
        if (used != value.size()) throw std::invalid_argument(value);
      } catch (...) {
        return BadCommandLine("bad --now value " + value + " (seconds since 1970, UTC)");
      }
    } else if (a == "--print-units")
      printUnits = true;
    else if (a == "--print-cron")
      printCron = true;
    else if (a == "--install")
      install = true;
    else
      return BadCommandLine("unknown argument " + a);
  }
  if (!run.empty() && runId.empty()) return BadCommandLine("--run needs --run-id");
  const std::string self = platform::paths::Join(platform::paths::ExecutableFolder(), "SchedulerTick");
  if (printUnits) {
    std::printf("# varnel-scheduler.service\n%s\n# varnel-scheduler.timer\n%s",
                sch::FormatTickServiceUnit(self, platform::paths::SystemRoot()).c_str(),
                sch::FormatTickTimerUnit().c_str());
    return 0;
  }
  if (install) {
    auto r = sch::InstallTick(sch::TickInstallOptions::ForThisMachine(self, platform::paths::SystemRoot()));
    if (!r) {
      std::fprintf(stderr, "SchedulerTick: %s\n", r.error().c_str());
      return 1;
    }
    return 0;
  }
  if (printCron) {
    std::printf("%s", sch::FormatTickCronLine(self, platform::paths::SystemRoot()).c_str());
    return 0;
  }
  // The default folder is missing until the first schedule is saved: a tick
  // then has nothing to do. A folder named by hand that is not there is a
  // mistake, not a folder without jobs.
  if (folderGiven && ::access(folder.c_str(), F_OK) != 0 && errno == ENOENT) {
    std::fprintf(stderr, "SchedulerTick: the job folder %s does not exist\n", folder.c_str());
    return 1;
  }
  if (!run.empty()) {
    // The runner and its job outlive the tick: they must not hold the tick's
    // input and output open (whoever reads the tick's output would wait for
    // the job). Standard error stays, for the journal or cron's mail.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::close(null);
    }
    // By hand, a name or run id that starts nothing is said, not passed over.
    sch::Job job;
    if (!sch::JobStore(folder).Read(run, job)) {
      std::fprintf(stderr, "SchedulerTick: no such job %s in %s\n", run.c_str(), folder.c_str());
      return 1;
    }
    if (!job.running || job.runId != runId) {
      std::fprintf(stderr, "SchedulerTick: job %s was not started with run id %s\n", run.c_str(), runId.c_str());
      return 1;
    }
    auto r = sch::RunJob(folder, run, runId);
    if (!r) {
      std::fprintf(stderr, "SchedulerTick: job %s: %s\n", run.c_str(), r.error().c_str());
      return 1;
    }
    return 0;
  }
  std::unique_ptr<sch::ZoneClock> zone;
  if (zoneName.empty()) {
    zone = sch::ZoneClock::Local();
  } else if (auto r = sch::ZoneClock::ForName(zoneName, zone); !r) {
    std::fprintf(stderr, "SchedulerTick: %s\n", r.error().c_str());
    return 1;
  }
  sch::TickOptions options;
  options.folder = folder;
  options.nowUtc = now;
  options.zone = zone.get();
  options.runnerProgram = self;
  std::vector<std::string> started;
  auto r = sch::RunTick(options, &started);
  for (const auto& name : started) std::printf("started %s\n", name.c_str());
  if (!r) {
    std::fprintf(stderr, "SchedulerTick: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
