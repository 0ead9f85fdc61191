#pragma once
// The tick: started each minute (systemd timer or cron), it starts the jobs
// that are due and ends. Each started job gets a runner, a second copy of the
// tick program in its own session, that starts the program as the job's
// account, waits for it and records its exit status, so the tick itself
// never waits for a job.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"

namespace platform::scheduler {

struct TickOptions {
  std::string folder = JobStore::DefaultFolder();
  std::int64_t nowUtc = 0;
  const ZoneClock* zone = nullptr;
  // The program that runs one job: `<runner> --run <name> --run-id <id>`.
  std::string runnerProgram;
};

// Starts every due job that is not running yet and sets its next run; a job
// still running when its time comes again is not started twice (its next
// run moves on). A runner that vanished without recording is cleared.
// `started` receives the names started.
platform::Result RunTick(const TickOptions& options, std::vector<std::string>* started = nullptr);

// The runner's work for one run of one job; returns once the program ended
// and its status is recorded (or it could not start).
platform::Result RunJob(const std::string& folder, const std::string& name, const std::string& runId);

// The systemd units and the cron line that start the tick every minute.
std::string FormatTickServiceUnit(const std::string& tickProgram, const std::string& systemRoot);
std::string FormatTickTimerUnit();
std::string FormatTickCronLine(const std::string& tickProgram, const std::string& systemRoot);

// Makes the machine run the tick every minute: the systemd timer
// "varnel-scheduler.timer" (enabled and started) where systemd runs, else
// the cron file "varnel-scheduler" in the cron folder. Needs root.
struct TickInstallOptions {
  std::string tickProgram;
  std::string systemRoot;
  bool systemd = false;  // TickInstallOptions::ForThisMachine sets it
  std::string systemdFolder = "/etc/systemd/system";
  std::string cronFolder = "/etc/cron.d";
  bool runSystemctl = true;  // tests only write the units

  static TickInstallOptions ForThisMachine(const std::string& tickProgram, const std::string& systemRoot);
};
platform::Result InstallTick(const TickInstallOptions& options);

}  // namespace platform::scheduler
