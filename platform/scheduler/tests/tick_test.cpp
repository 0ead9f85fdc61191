// The tick as a real process: given the time, it starts the due jobs as
// their accounts through runners that record each run.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/Tick.h"
#include "platform/service/ChildProcess.h"

namespace sch = platform::scheduler;
namespace svc = platform::service;

namespace {

// The macro must expand to the path of the tick program, which the tests start as a separate
// process.
std::string TickProgram() { return VARNEL_SCHEDULER_TICK; }

// Runs the tick to its end with the given clock and zone.
int Tick(const platform::paths::TestSysRoot& root, std::int64_t now, std::string* output = nullptr) {
  svc::SpawnOptions o;
  o.program = TickProgram();
  o.arguments = {"--now", std::to_string(now), "--zone", "Europe/Berlin"};
  // Points the tick at the same system root that the test's own JobStore works on.
  o.environment = {"VARNEL_SYSROOT=" + root.path()};
  std::string out;
  // Starts at -1 so that a spawn that fails cannot pass for exit status 0.
  int code = -1;
  auto r = svc::RunAndCapture(o, std::chrono::seconds(60), out, code);
  EXPECT_TRUE(r) << r.error();
  if (output) *output = out;
  return code;
}

// Polls until the predicate holds or the limit passes. Jobs end after the tick has returned, so
// their results can only be waited for. The steady clock keeps the limit right if the system time
// is changed meanwhile.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, for a change that came during the final sleep.
  return pred();
}

// A file that is missing or cannot be opened gives an empty string, which callers use as "not
// written yet".
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A one-time job at 2030-05-06 07:00 Berlin (05:00 UTC).
constexpr std::int64_t kDue = 1904274000;  // 2030-05-06 05:00:00 UTC

// A one-time job due at kDue: Berlin is two hours ahead of UTC in May, so 07:00 there is 05:00
// UTC. An empty account means the user running the test, which needs no root.
sch::Job ShellJob(const std::string& name, const std::string& script, const std::string& account) {
  sch::Job job;
  job.name = name;
  job.program = "/bin/sh";
  job.arguments = {"-c", script};
  job.account = account;
  job.trigger.type = sch::TriggerType::Once;
  job.trigger.beginYear = 2030;
  job.trigger.beginMonth = 5;
  job.trigger.beginDay = 6;
  job.trigger.startHour = 7;
  job.trigger.startMinute = 0;
  return job;
}

// The same zone that Tick passes on the command line; with another one the store and the tick
// would disagree on when a job is due.
std::unique_ptr<sch::ZoneClock> Berlin() {
  std::unique_ptr<sch::ZoneClock> z;
  EXPECT_TRUE(sch::ZoneClock::ForName("Europe/Berlin", z));
  return z;
}

// A folder the job's account may write into.
std::string OpenFolder(const platform::paths::TestSysRoot& root) {
  const std::string dir = root.path() + "/out";
  // The modes are set explicitly afterwards because the umask may narrow those of a new folder.
  // Another account needs to pass through the root and to write into this folder.
  std::filesystem::create_directories(dir);
  ::chmod(root.path().c_str(), 0755);
  ::chmod(dir.c_str(), 0777);
  return dir;
}

}  // namespace

TEST(Tick, StartsDueJobAsItsAccountAndRecordsExitStatus) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a job as another account";
  platform::paths::TestSysRoot root;
  const std::string out = OpenFolder(root);
  passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  sch::JobStore store;
  auto zone = Berlin();
  // The script leaves its user id and folder in files, then exits with 7, a status unlikely to
  // come from anything else.
  auto job = ShellJob("Nightly", "id -u > '" + out + "/who'; pwd > '" + out + "/where'; exit 7", "nobody");
  job.workingDirectory = out;
  ASSERT_TRUE(store.Create(job, kDue - 86400, *zone));

  // A minute early: nothing starts.
  std::string printed;
  // Having nothing to do is a success for the tick: status 0 and no output.
  EXPECT_EQ(Tick(root, kDue - 60, &printed), 0);
  EXPECT_EQ(printed, "");
  sch::Job read;
  ASSERT_TRUE(store.Read("Nightly", read));
  EXPECT_FALSE(read.lastRun.has_value());
  ASSERT_EQ(read.nextRun, kDue);

  // Five seconds late, to tell the due time from the time of the tick; lastRun below is the
  // latter.
  EXPECT_EQ(Tick(root, kDue + 5, &printed), 0);
  EXPECT_EQ(printed, "started Nightly\n");
  // The tick only starts the job. The record is complete once the job is no longer running and an
  // exit status is present.
  ASSERT_TRUE(WaitFor([&] { return store.Read("Nightly", read) && !read.running && read.lastExitStatus; }));
  EXPECT_EQ(read.lastExitStatus, 7);
  EXPECT_EQ(read.lastRun, kDue + 5);
  // The script reported no reason of its own, so the text is made from the exit status.
  EXPECT_EQ(read.lastError, "The program ended with exit status 7.");
  EXPECT_FALSE(read.nextRun.has_value());  // one time: done
  EXPECT_EQ(read.StateText(), "Not Scheduled");
  EXPECT_EQ(FileText(out + "/who"), std::to_string(nobody->pw_uid) + "\n");
  EXPECT_EQ(FileText(out + "/where"), out + "\n");

  // Ticks after it start nothing more.
  EXPECT_EQ(Tick(root, kDue + 65, &printed), 0);
  EXPECT_EQ(printed, "");
}

TEST(Tick, AFailedRunKeepsTheReasonItReportedAsTheLastError) {
  platform::paths::TestSysRoot root;
  OpenFolder(root);
  sch::JobStore store;
  auto zone = Berlin();
  struct Case {
    const char* what;
    const char* script;
    int status;
    const char* lastError;
  };
  // Among the error output, the last line starting with "job error: " wins and loses that prefix;
  // lines without it are ignored, even after it. With no such line a failure falls back to its
  // exit status, and a success leaves the error empty whatever was printed.
  const Case cases[] = {
      {"reason, then noise", "echo 'Qt: warning' >&2; echo 'job error: first' >&2; echo 'job error: the database refused the logon' >&2; "
       "echo 'trailing noise' >&2; exit 1", 1, "the database refused the logon"},
      {"no reason", "echo 'some warning' >&2; exit 3", 3, "The program ended with exit status 3."},
      {"success with chatter", "echo 'some warning' >&2; exit 0", 0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Fails" + std::to_string(n++);
    ASSERT_TRUE(store.Create(ShellJob(name, c.script, ""), kDue - 60, *zone));
    std::string printed;
    // The clock stands exactly on the due time, which already counts as due.
    EXPECT_EQ(Tick(root, kDue, &printed), 0);
    sch::Job read;
    ASSERT_TRUE(WaitFor([&] { return store.Read(name, read) && !read.running && read.lastExitStatus; }));
    EXPECT_EQ(read.lastExitStatus, c.status);
    EXPECT_EQ(read.lastError, c.lastError);
    ASSERT_TRUE(store.Delete(name));
  }
}

TEST(Tick, DeletingARunningJobEndsIt) {
  platform::paths::TestSysRoot root;
  const std::string out = OpenFolder(root);
  sch::JobStore store;
  auto zone = Berlin();
  // The job and a child of it both stay until they are ended.
  auto job = ShellJob("Long", "sleep 300 & echo $! > '" + out + "/child'; echo $$ > '" + out + "/pid'; wait", "");
  // In the script $! is the process id of sleep and $$ that of the shell; wait keeps the shell
  // alive as the parent of sleep.
  ASSERT_TRUE(store.Create(job, kDue - 60, *zone));
  EXPECT_EQ(Tick(root, kDue), 0);

  sch::Job read;
  // The job can be marked as running before the script has written its files, so both are waited
  // for as well.
  ASSERT_TRUE(WaitFor([&] {
    return store.Read("Long", read) && read.running && !read.process.Empty() &&
           !FileText(out + "/child").empty() && !FileText(out + "/pid").empty();
  }));
  EXPECT_EQ(read.StateText(), "Running");
  const pid_t pid = std::stoi(FileText(out + "/pid"));
  const pid_t child = std::stoi(FileText(out + "/child"));
  // The record names the job's own process, not the runner that watches over it.
  EXPECT_EQ(pid, read.process.pid);
  // Both marks are taken while the processes live and are checked at once, so that "not alive"
  // after Delete really shows a change.
  const sch::ProcessMark shell = sch::ProcessMark::Of(pid);
  const sch::ProcessMark sleeper = sch::ProcessMark::Of(child);
  ASSERT_TRUE(shell.Alive());
  ASSERT_TRUE(sleeper.Alive());

  ASSERT_TRUE(store.Delete("Long"));
  EXPECT_FALSE(store.Exists("Long"));
  // The shell must be gone when Delete returns, while its child is given some time to disappear.
  EXPECT_FALSE(shell.Alive());
  EXPECT_TRUE(WaitFor([&] { return !sleeper.Alive(); }));
  // The runner finds its job gone and records nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(store.Exists("Long"));
}

TEST(Tick, AJobStillRunningIsNotStartedTwice) {
  platform::paths::TestSysRoot root;
  const std::string out = OpenFolder(root);
  sch::JobStore store;
  auto zone = Berlin();
  auto job = ShellJob("Frequent", "echo x >> '" + out + "/runs'; sleep 300", "");
  // Turns the one-time job into one that is due every minute, so the next tick finds it due while
  // the first run still sleeps.
  job.trigger.type = sch::TriggerType::Daily;
  job.trigger.daysInterval = 1;
  job.trigger.minutesDuration = 1440;
  job.trigger.minutesInterval = 1;
  ASSERT_TRUE(store.Create(job, kDue - 60, *zone));
  EXPECT_EQ(Tick(root, kDue), 0);
  sch::Job read;
  ASSERT_TRUE(WaitFor([&] { return store.Read("Frequent", read) && !read.process.Empty(); }));
  std::string printed;
  EXPECT_EQ(Tick(root, kDue + 60, &printed), 0);
  EXPECT_EQ(printed, "");
  ASSERT_TRUE(store.Read("Frequent", read));
  // The run that came due meanwhile is dropped, not queued: lastRun stays at the first start,
  // while nextRun moves past kDue + 60 to kDue + 120.
  EXPECT_EQ(read.lastRun, kDue);
  EXPECT_EQ(read.nextRun, kDue + 120);
  EXPECT_EQ(FileText(out + "/runs"), "x\n");
  // Also ends the script, which would otherwise sleep on for minutes after the test.
  ASSERT_TRUE(store.Delete("Frequent"));
}

// A job file owned by a user that names root is never run as root.
TEST(Tick, AUsersJobNamingAnotherAccountIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  platform::paths::TestSysRoot root;
  const std::string out = OpenFolder(root);
  passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  sch::JobStore store;
  auto zone = Berlin();
  ASSERT_TRUE(store.Create(ShellJob("Sneaky", "touch '" + out + "/ran'", "root"), kDue - 60, *zone));
  // Root may create a job for root; only the change of owner makes the file a user's job that
  // names another account.
  ASSERT_EQ(::chown(store.PathOf("Sneaky").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(Tick(root, kDue), 0);
  sch::Job read;
  // No exit status can be waited for, since the program never starts; the recorded error is the
  // sign that the tick's work is done.
  ASSERT_TRUE(WaitFor([&] { return store.Read("Sneaky", read) && !read.running && !read.lastError.empty(); }));
  EXPECT_FALSE(read.lastExitStatus.has_value());
  EXPECT_FALSE(std::filesystem::exists(out + "/ran"));
  // The record kept the file's owner.
  struct stat st{};
  // Recording the error rewrites the job. If that left the file owned by root, the mismatch that
  // got it refused would be gone.
  ASSERT_EQ(::stat(store.PathOf("Sneaky").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
}

TEST(Tick, UnitsAndCronLine) {
  const std::string service = sch::FormatTickServiceUnit("/opt/varnel/bin/SchedulerTick", "/var/lib/varnel");
  EXPECT_NE(service.find("Type=oneshot\n"), std::string::npos);
  // By default systemd ends the remaining processes of a unit when it stops. The runners outlive
  // the tick, so only the main process may be ended.
  EXPECT_NE(service.find("KillMode=process\n"), std::string::npos);
  EXPECT_NE(service.find("SchedulerTick"), std::string::npos);
  EXPECT_NE(sch::FormatTickTimerUnit().find("OnCalendar=*-*-* *:*:00\n"), std::string::npos);
  // Cron turns a bare % in a command into a line break, hence the backslash; the quotes keep the
  // blank in the program path together.
  EXPECT_EQ(sch::FormatTickCronLine("/opt/v 1/SchedulerTick", "/var/lib/100%"),
            "* * * * * root VARNEL_SYSROOT='/var/lib/100\\%' '/opt/v 1/SchedulerTick'\n");
}

TEST(Tick, InstallWritesTheTimerOrTheCronFile) {
  platform::paths::TestSysRoot root;
  sch::TickInstallOptions o;
  o.tickProgram = "/opt/varnel/bin/SchedulerTick";
  o.systemRoot = "/var/lib/varnel";
  // Both target folders lie in the test's root, so the machine's own configuration is not touched.
  o.systemdFolder = root.path() + "/systemd";
  o.cronFolder = root.path() + "/cron.d";
  std::filesystem::create_directories(o.systemdFolder);
  std::filesystem::create_directories(o.cronFolder);
  o.systemd = false;
  ASSERT_TRUE(sch::InstallTick(o));
  EXPECT_EQ(FileText(o.cronFolder + "/varnel-scheduler"),
            "# Starts the Varnel scheduled jobs that are due, every minute.\n"
            "* * * * * root VARNEL_SYSROOT='/var/lib/varnel' '/opt/varnel/bin/SchedulerTick'\n");
  o.systemd = true;
  // Only the files are wanted; systemctl would act on the running system.
  o.runSystemctl = false;
  ASSERT_TRUE(sch::InstallTick(o));
  EXPECT_EQ(FileText(o.systemdFolder + "/varnel-scheduler.service"),
            sch::FormatTickServiceUnit(o.tickProgram, o.systemRoot));
  EXPECT_EQ(FileText(o.systemdFolder + "/varnel-scheduler.timer"), sch::FormatTickTimerUnit());
}

// Without a folder a job starts in its account's home, or in "/" when that
// home does not exist (as for service accounts).
TEST(Tick, WithoutAFolderAJobStartsAtHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a job as another account";
  passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string home = nobody->pw_dir ? nobody->pw_dir : "";
  // An empty home counts as no folder too, so it also leads to "/".
  const std::string expected = std::filesystem::is_directory(home) ? home : "/";
  platform::paths::TestSysRoot root;
  const std::string out = OpenFolder(root);
  sch::JobStore store;
  auto zone = Berlin();
  // ShellJob sets no working folder, which is the case under test.
  ASSERT_TRUE(store.Create(ShellJob("Home", "pwd > '" + out + "/where'", "nobody"), kDue - 60, *zone));
  EXPECT_EQ(Tick(root, kDue), 0);
  sch::Job read;
  ASSERT_TRUE(WaitFor([&] { return store.Read("Home", read) && !read.running && read.lastExitStatus; }));
  EXPECT_EQ(read.lastExitStatus, 0);
  EXPECT_EQ(FileText(out + "/where"), expected + "\n");
}
