/*
 * Starts due jobs and sees each run through, in two processes. RunTick, called every minute by the
 * systemd timer or cron line that InstallTick writes, marks a due job as running and spawns a
 * runner for it; RunJob does the runner's part, starting the program, waiting for it and recording
 * how it ended. The run id ties them together: if the job's file no longer carries it, the runner
 * leaves the job alone. The tick holds the store's lock while it spawns, so a runner reaches the
 * job only after the tick has finished with it.
 */
#include "platform/scheduler/Tick.h"

#include <chrono>
#include <cstdio>
#include <random>

#include <sys/mman.h>
#include <sys/stat.h>

#include <pwd.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/SystemdUnit.h"
#include "platform/text/FileReplace.h"

namespace platform::scheduler {

namespace {

// Four 32-bit numbers of eight hex digits each make 32 characters, and the buffer has one more for
// the closing zero.
std::string NewRunId() {
  std::random_device rd;
  char buf[33];
  std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
  return buf;
}

// Falls back to "/" whenever there is no usable folder, so the result can be used as a working
// directory.
std::string HomeOf(uid_t uid) {
  passwd pw;
  passwd* result = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) return "/";
  // Service accounts often name a home that does not exist ("/nonexistent").
  struct stat st{};
  if (pw.pw_dir == nullptr || ::stat(pw.pw_dir, &st) != 0 || !S_ISDIR(st.st_mode)) return "/";
  return pw.pw_dir;
}

}  // namespace

platform::Result RunTick(const TickOptions& options, std::vector<std::string>* started) {
  if (options.zone == nullptr) return platform::Result::Fail("No time zone.");
  JobStore store(options.folder);
  std::vector<Job> jobs;
  if (auto r = store.List(jobs); !r) return r;
  // Also covers a store folder that does not exist, where taking the lock would fail.
  if (jobs.empty()) return platform::Result::Ok();
  // Taken only after List has returned, because List takes the same lock itself and would
  // otherwise wait for this one forever. Only the names from the list are used; Update reads each
  // job again under the lock.
  StoreLock lock(options.folder);
  if (!lock.status()) return lock.status();
  platform::Result overall;
  for (const Job& listed : jobs) {
    std::string runId;
    auto r = store.Update(
        listed.name,
        [&](Job& job) {
          bool changed = false;
          // Both processes are gone but the job still says running, as after a restart of the
          // machine. Clearing this first lets a job that is also due start in the same tick.
          if (job.running && !job.runner.Alive() && !job.process.Alive()) {
            job.running = false;
            job.lastError = "The run ended without a record of its end.";
            job.runner = ProcessMark();
            job.process = ProcessMark();
            changed = true;
          }
          // Due from the very second on: with nextRun 1000, a tick at 999 leaves the job and one
          // at 1000 starts it.
          if (!job.nextRun || options.nowUtc < *job.nextRun) return changed;
          // Counted from now, not from the missed time, so several runs missed while the machine
          // was off lead to one start. It is moved on before the running check, so a time that
          // falls into a run still going is skipped, not queued.
          job.nextRun = NextRunAfter(job.trigger, options.nowUtc, *options.zone);
          if (job.running) return true;  // one instance at a time
          job.running = true;
          job.runId = NewRunId();
          job.lastRun = options.nowUtc;
          job.lastExitStatus.reset();
          job.lastError.clear();
          job.process = ProcessMark();
          platform::service::SpawnOptions spawn;
          spawn.program = options.runnerProgram;
          spawn.arguments = {"--run", job.name, "--run-id", job.runId, "--folder", options.folder};
          spawn.newSession = true;
          platform::service::ChildProcess runner;
          if (auto s = platform::service::ChildProcess::Spawn(spawn, runner); !s) {
            // The next run has already been moved on, so a failed start is tried again at the
            // job's next time, not at the next tick.
            job.running = false;
            job.lastError = "The job's runner did not start: " + s.error();
            return true;
          }
          job.runner = ProcessMark::Of(runner.Pid());
          // The runner lives on after the tick; whoever adopts it reaps it.
          runner.Release();
          // Set only after a successful spawn; outside the lambda a non-empty value means that
          // this job was started.
          runId = job.runId;
          return true;
        },
        /*locked=*/true);
    // A failure with one job does not keep the others from their turn; the last failure is what
    // the tick returns.
    if (!r) overall = r;
    if (!runId.empty() && started) started->push_back(listed.name);
  }
  return overall;
}

// Works in three steps: start the program under the lock, wait for it without the lock, then
// record the end under a new one. A job deleted in between counts as success.
platform::Result RunJob(const std::string& folder, const std::string& name, const std::string& runId) {
  JobStore store(folder);
  // The program's standard error is kept to learn why it failed; an
  // anonymous file, so a chatty program never blocks on a full pipe.
  const int errors = ::memfd_create("varnel-job-stderr", MFD_CLOEXEC);
  platform::service::ChildProcess child;
  platform::Result startResult;
  bool spawned = false;
  {
    StoreLock lock(folder);
    if (!lock.status()) return lock.status();
    auto r = store.Update(
        name,
        [&](Job& j) {
          // Returning false leaves the file untouched, and startResult stays a success, so a
          // runner whose run is no longer wanted ends quietly.
          if (j.runId != runId || !j.running) return false;  // replaced or deleted and made anew
          // Returns true so that Update writes the reason into the job; startResult carries the
          // same reason to the caller.
          auto fail = [&](const std::string& why) {
            j.running = false;
            j.lastError = why;
            j.runner = ProcessMark();
            startResult = platform::Result::Fail(why);
            return true;
          };
          std::string linuxName;
          uid_t uid = 0;
          gid_t gid = 0;
          std::vector<gid_t> groups;
          if (auto a = ResolveJobAccount(j.account, linuxName, uid, gid, groups); !a) return fail(a.error());
          uid_t owner = 0;
          if (auto o = store.OwnerOf(name, owner); !o) return fail(o.error());
          // Only root may have named another account.
          if (owner != 0 && owner != uid) return fail("The job names an account other than its owner's.");
          if (::geteuid() != 0 && uid != ::geteuid()) return fail("Only root can run a job under another account.");
          platform::service::SpawnOptions spawn;
          spawn.program = j.program;
          spawn.arguments = j.arguments;
          spawn.workingDirectory = j.workingDirectory.empty() ? HomeOf(uid) : j.workingDirectory;
          spawn.newSession = true;
          // After the check above, a caller that is not root has the job's uid already, so the ids
          // are set only for root, who alone can switch to them.
          if (uid != ::geteuid() || ::geteuid() == 0) {
            spawn.uid = uid;
            spawn.gid = gid;
            spawn.groups = groups;
          }
          spawn.environment = {"USER=" + linuxName, "LOGNAME=" + linuxName, "HOME=" + HomeOf(uid)};
          spawn.stderrFd = errors;
          if (auto s = platform::service::ChildProcess::Spawn(spawn, child); !s) return fail(s.error());
          spawned = true;
          // Delete reads this mark to kill the program's process group, which exists because the
          // program was started in a session of its own.
          j.process = ProcessMark::Of(child.Pid());
          return true;
        },
        /*locked=*/true);
    if (!r) {
      if (errors >= 0) ::close(errors);
      return r.code() == kErrNoSuchJob ? platform::Result::Ok() : r;  // deleted meanwhile
    }
  }
  // Reached without a program either because the run id no longer matched, which is a success, or
  // because fail recorded a reason.
  if (!spawned) {
    if (errors >= 0) ::close(errors);
    return startResult;
  }
  // The lock is free during the wait; otherwise a long job would hold up the tick and Delete.
  child.WaitForExit(std::chrono::milliseconds(-1));
  const int status = child.ExitCode().value_or(-1);
  std::string output;
  if (errors >= 0) {
    // The tail is enough for the last reason; it also goes on to the
    // runner's own standard error, where it went before.
    constexpr off_t kKeep = 64 * 1024;
    const off_t size = ::lseek(errors, 0, SEEK_END);
    // With 100000 bytes written, reading starts at 34464 and takes the last 65536; with 5000 it
    // starts at 0. The seek is needed in any case, since the position stands at the end after the
    // size was measured.
    const off_t from = size > kKeep ? size - kKeep : 0;
    if (size > 0 && ::lseek(errors, from, SEEK_SET) == from) {
      char buffer[8192];
      ssize_t got;
      while ((got = ::read(errors, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
    }
    ::close(errors);
    if (!output.empty()) std::fwrite(output.data(), 1, output.size(), stderr);
  }
  std::string reason = LastJobError(output);
  // A reason reported by the job wins, even with exit status 0. Without one, status 3 gives "The
  // program ended with exit status 3." and status 0 leaves the last error empty.
  if (reason.empty() && status != 0) reason = "The program ended with exit status " + std::to_string(status) + ".";
  auto recorded = store.Update(name, [&](Job& j) {
    // The job may have been deleted and made anew under the same name during the run; its record
    // then belongs to another run.
    if (j.runId != runId) return false;
    j.running = false;
    j.lastExitStatus = status;
    j.lastError = reason;
    j.runner = ProcessMark();
    j.process = ProcessMark();
    return true;
  });
  // A job deleted while it ran (and ended by that) has nothing to record.
  if (!recorded && recorded.code() == kErrNoSuchJob) return platform::Result::Ok();
  return recorded;
}

// With Type=oneshot the service counts as active until the tick ends, so the timer does not start
// a second tick beside it.
std::string FormatTickServiceUnit(const std::string& tickProgram, const std::string& systemRoot) {
  using platform::service::QuoteForUnit;
  return "[Unit]\n"
         "Description=Varnel scheduled jobs tick\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" + QuoteForUnit(tickProgram) + "\n"
         "Environment=" + QuoteForUnit(std::string(platform::paths::kSysRootEnv) + "=" + systemRoot) + "\n"
         // The runners outlive the tick: they wait for the jobs they started.
         "KillMode=process\n";
}

// Fires at second 0 of each minute. AccuracySec is given because systemd's default of one minute
// would let the ticks drift within the minute.
std::string FormatTickTimerUnit() {
  return "[Unit]\n"
         "Description=Varnel scheduled jobs, every minute\n"
         "\n"
         "[Timer]\n"
         "OnCalendar=*-*-* *:*:00\n"
         "AccuracySec=1s\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

std::string FormatTickCronLine(const std::string& tickProgram, const std::string& systemRoot) {
  // Single quotes keep the shell from reading anything in the text; a quote inside closes, escapes
  // and reopens them. So it's 5% becomes 'it'\''s 5\%'.
  auto quote = [](const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      if (c == '\'') out += "'\\''";
      else if (c == '%') out += "\\%";  // cron turns a bare % into a line break
      else out += c;
    }
    return out + "'";
  };
  return "* * * * * root " + std::string(platform::paths::kSysRootEnv) + "=" + quote(systemRoot) + " " +
         quote(tickProgram) + "\n";
}

TickInstallOptions TickInstallOptions::ForThisMachine(const std::string& tickProgram, const std::string& systemRoot) {
  TickInstallOptions o;
  o.tickProgram = tickProgram;
  o.systemRoot = systemRoot;
  struct stat st{};
  // This folder exists only when systemd is the running init, so a machine that merely has
  // systemd's files installed gets the cron line.
  o.systemd = ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
  return o;
}

// Writes either one cron file or the service and timer units. A failure on the way returns at once
// and leaves the files written so far in place.
platform::Result InstallTick(const TickInstallOptions& o) {
  using platform::text::ReplaceFileContents;
  platform::text::ReplaceOptions publicFile;
  publicFile.newFileMode = 0644;
  if (!o.systemd) {
    const std::string path = platform::paths::Join(o.cronFolder, "varnel-scheduler");
    const std::string text = "# Starts the Varnel scheduled jobs that are due, every minute.\n" +
                             FormatTickCronLine(o.tickProgram, o.systemRoot);
    return ReplaceFileContents(path, text, publicFile);
  }
  if (auto r = ReplaceFileContents(platform::paths::Join(o.systemdFolder, "varnel-scheduler.service"),
                                   FormatTickServiceUnit(o.tickProgram, o.systemRoot), publicFile);
      !r)
    return r;
  if (auto r = ReplaceFileContents(platform::paths::Join(o.systemdFolder, "varnel-scheduler.timer"),
                                   FormatTickTimerUnit(), publicFile);
      !r)
    return r;
  if (!o.runSystemctl) return platform::Result::Ok();
  // The order matters: systemd has to reload its units before it can enable the new timer, and
  // "--now" also starts it without a reboot.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"daemon-reload"},
        std::vector<std::string>{"enable", "--now", "varnel-scheduler.timer"}}) {
    platform::service::SpawnOptions spawn;
    spawn.program = "/bin/systemctl";
    spawn.arguments = args;
    std::string output;
    int code = -1;
    if (auto r = platform::service::RunAndCapture(spawn, std::chrono::seconds(60), output, code); !r) return r;
    if (code != 0) return platform::Result::Fail("systemctl " + args.front() + " failed with " + std::to_string(code));
  }
  return platform::Result::Ok();
}

}  // namespace platform::scheduler
