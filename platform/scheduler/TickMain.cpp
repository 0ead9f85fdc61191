// SchedulerTick: run each minute by a systemd timer or cron.
//   SchedulerTick [--now <UTC seconds>] [--zone <IANA name>] [--folder <job folder>]
//     starts the due jobs (the clock and zone default to the machine's);
//   SchedulerTick --run <name> --run-id <id> [--folder <job folder>]
//     is the runner one tick starts per job;
//   SchedulerTick --install
//     makes the machine run the tick every minute (systemd timer, else cron);
//   SchedulerTick --print-units | --print-cron
//     prints the systemd units or the cron line that run the tick.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/scheduler/Tick.h"

namespace sch = platform::scheduler;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string folder = sch::JobStore::DefaultFolder();
  std::string run, runId, zoneName;
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  bool printUnits = false, printCron = false, install = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--folder" && hasValue) folder = args[++i];
    else if (a == "--run" && hasValue) run = args[++i];
    else if (a == "--run-id" && hasValue) runId = args[++i];
    else if (a == "--zone" && hasValue) zoneName = args[++i];
    else if (a == "--now" && hasValue) {
      try {
        now = std::stoll(args[++i]);
      } catch (...) {
        std::fprintf(stderr, "SchedulerTick: bad --now value\n");
        return 2;
      }
    } else if (a == "--print-units") printUnits = true;
    else if (a == "--print-cron") printCron = true;
    else if (a == "--install") install = true;
    else {
      std::fprintf(stderr, "SchedulerTick: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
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
    return 2;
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
