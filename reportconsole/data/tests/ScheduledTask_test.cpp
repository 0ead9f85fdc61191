// Scheduled jobs of the report console on the platform's job store.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/service/ChildProcess.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/ScheduledTask.h"

namespace sch = platform::scheduler;

namespace {

// The task gets only a raw pointer through SetZone, so the tests that use this clock declare it
// before the task, which is then destroyed first.
std::unique_ptr<sch::ZoneClock> Berlin() {
  std::unique_ptr<sch::ZoneClock> z;
  EXPECT_TRUE(sch::ZoneClock::ForName("Europe/Berlin", z));
  return z;
}

// A file that cannot be opened gives an empty text, so the comparison in the test fails and not
// the helper.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// 2026-06-10 23:00 in Berlin (summer time, UTC+2).
constexpr std::time_t kJune10At2300 = 1781125200;

}  // namespace

TEST(ScheduledTask, TriggerSetters) {
  auto zone = Berlin();
  CScheduledTask task;
  task.SetZone(zone.get());

  // The repetition lasts 1440 minutes, a whole day of 24 * 60, and starts anew every day, so
  // hourly runs leave no gap between one day and the next.
  task.SetFrequentTrigger(kJune10At2300, kJune10At2300, 60);
  sch::Trigger want;
  want.type = sch::TriggerType::Daily;  // repeats every day, not once
  want.beginYear = 2026;
  want.beginMonth = 6;
  want.beginDay = 10;
  want.startHour = 23;
  want.startMinute = 0;
  want.daysInterval = 1;
  want.minutesDuration = 1440;
  want.minutesInterval = 60;
  EXPECT_EQ(task.GetTrigger(), want);

  // Date and time may come from two values; weekly and monthly take one.
  task.SetOneTimeTrigger(kJune10At2300 + 86400 * 3, kJune10At2300 - 3600 * 5 + 60 * 7);
  // The first value gives the date, June 10 + 3 days = the 13th; the second gives the time, 23:00
  // less five hours plus seven minutes = 18:07.
  EXPECT_EQ(task.GetTrigger().type, sch::TriggerType::Once);
  EXPECT_EQ(task.GetTrigger().beginDay, 13);
  EXPECT_EQ(task.GetTrigger().startHour, 18);
  EXPECT_EQ(task.GetTrigger().startMinute, 7);
  // The 60-minute repetition set earlier on the same task must not survive into a one-time
  // trigger.
  EXPECT_EQ(task.GetTrigger().minutesInterval, 0u);

  // Day n of the month is bit n - 1: day 1 gives 0x1 and day 31 gives 1 << 30 = 0x40000000. 0xFFF
  // has twelve bits set, one for each month.
  task.SetMonthlyDateTrigger(kJune10At2300, 0xFFF, 1);
  EXPECT_EQ(task.GetTrigger().days, 0x1u);
  task.SetMonthlyDateTrigger(kJune10At2300, 0xFFF, 31);
  EXPECT_EQ(task.GetTrigger().days, 0x40000000u);
  EXPECT_EQ(task.GetTrigger().type, sch::TriggerType::MonthlyDate);

  // Months are bits too, January the lowest: 0x41 is January and July. The last week is stored as
  // week 5.
  task.SetMonthlyWeekdayTrigger(kJune10At2300, 0x41, sch::kSunday, sch::kLastWeek);
  EXPECT_EQ(task.GetTrigger().type, sch::TriggerType::MonthlyDow);
  EXPECT_EQ(task.GetTrigger().months, 0x41);
  EXPECT_EQ(task.GetTrigger().whichWeek, 5);
  EXPECT_EQ(task.GetTrigger().beginDay, 10);
  EXPECT_EQ(task.GetTrigger().startHour, 23);

  // A time of -1 stands for no time at all: hour and minute both take the marker value instead of
  // a converted clock time.
  task.SetDailyTrigger(kJune10At2300, -1);
  EXPECT_EQ(task.GetTrigger().startHour, sch::kNoStartTime);
  EXPECT_EQ(task.GetTrigger().startMinute, sch::kNoStartTime);
}

// "Frequently" used to stop after its first 1440 minutes.
TEST(ScheduledTask, FrequentlyRepeatsEveryDay) {
  platform::paths::TestSysRoot root;
  auto zone = Berlin();
  CScheduledTask task;
  task.SetZone(zone.get());
  // The task's clock is set an hour before the first start, so the next run is that start itself
  // whatever the real date.
  task.SetNow(kJune10At2300 - 3600);
  task.SetTaskName("Hourly");
  task.SetProgram("\"/usr/bin/true\"");
  task.SetArguments(ScheduledRunArguments(false, "Hourly"));
  task.SetFrequentTrigger(kJune10At2300, kJune10At2300, 60);
  ASSERT_EQ(task.Create(), 0) << task.GetErrorText();
  sch::Job job;
  ASSERT_TRUE(sch::JobStore().Read("Hourly", job));
  EXPECT_EQ(job.nextRun, kJune10At2300);
  // Three days on, the next run is the next full hour.
  const std::int64_t later = kJune10At2300 + 3 * 86400 + 30 * 60;
  // Three days and 30 minutes after the start it is 23:30, so the next run is at midnight, one
  // hour past 23:00.
  EXPECT_EQ(sch::NextRunAfter(job.trigger, later, *zone), kJune10At2300 + 3 * 86400 + 3600);
}

TEST(ScheduledTask, ErrorTextIsClearedByEveryCall) {
  platform::paths::TestSysRoot root;
  auto zone = Berlin();
  CScheduledTask task;
  task.SetZone(zone.get());
  // A refused name and a missing job both return 1; only the error text tells them apart.
  EXPECT_EQ(GetScheduledTaskApplication(&task, "bad/name"), 1);
  EXPECT_EQ(task.GetErrorText(), kMsgInvalidScheduleName);
  // A new, valid name: no job yet, and no stale text.
  EXPECT_EQ(GetScheduledTaskApplication(&task, "Monthly report"), 1);
  EXPECT_EQ(task.GetErrorText(), "");
  // A creation that fails for another reason says that reason.
  task.SetTaskName("Monthly report");
  task.SetProgram("/usr/bin/true");
  task.SetAccount("CORP\\nobody-known-here");
  task.SetPassword("pw-not-to-be-shown");
  task.SetDailyTrigger(kJune10At2300, kJune10At2300);
  // Puts the invalid-name text back into the task just before Create, so a text that Create failed
  // to replace would show in the next checks.
  EXPECT_EQ(GetScheduledTaskApplication(&task, "bad]name"), 1);
  EXPECT_EQ(task.Create(), 1);
  EXPECT_NE(task.GetErrorText(), kMsgInvalidScheduleName);
  EXPECT_NE(task.GetErrorText(), "");
  // The task holds the password when Create fails, and the text meant for the user must not repeat
  // it.
  EXPECT_EQ(task.GetErrorText().find("pw-not-to-be-shown"), std::string::npos);
  // And a good creation leaves none.
  task.SetAccount("");
  EXPECT_EQ(task.Create(), 0);
  EXPECT_EQ(task.GetErrorText(), "");
  EXPECT_EQ(GetScheduledTaskApplication(&task, "Monthly report"), 0);
  EXPECT_EQ(task.GetErrorText(), "");
  EXPECT_EQ(DeleteScheduledTask("Monthly report"), 0);
  // Deleting a job that is no longer there is reported as a failure, not passed over.
  EXPECT_EQ(DeleteScheduledTask("Monthly report"), 1);
  EXPECT_EQ(GetScheduledTaskApplication(&task, "Monthly report"), 1);
}

TEST(ScheduledTask, RefusedNamesCreateNothing) {
  platform::paths::TestSysRoot root;
  // A new task for each name, so neither the result nor the text can come from the name before.
  for (const char* name : {"", ".archive", "a/b", "a\\b", "[x]", "x=y", "say \"x\"", "tab\tname"}) {
    CScheduledTask task;
    task.SetTaskName(name);
    task.SetProgram("/usr/bin/true");
    task.SetDailyTrigger(kJune10At2300, kJune10At2300);
    EXPECT_EQ(task.Create(), 1) << name;
    EXPECT_EQ(task.GetErrorText(), kMsgInvalidScheduleName) << name;
  }
  // The return values alone would not show a job stored before the refusal, so the store itself is
  // listed.
  std::vector<sch::Job> jobs;
  ASSERT_TRUE(sch::JobStore().List(jobs));
  EXPECT_TRUE(jobs.empty());
}

TEST(ScheduledTask, SplitsWindowsParameters) {
  // Backslashes are plain characters unless a quote follows them. In "a\"b" the escaped quote
  // becomes part of the argument; in c\\"d e" the two backslashes give one and the quote then
  // opens a quoted part, so the result is c\d e. A pair of quotes with nothing inside is one empty
  // argument, while an empty text has none.
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"\"\\a\" \"\\Weekly archive\"", {"\\a", "\\Weekly archive"}},
      {"\"\\s\" \"\\Q3 $(rm) ;'x'\"", {"\\s", "\\Q3 $(rm) ;'x'"}},
      {"  plain  two\t", {"plain", "two"}},
      {"\"a\\\"b\" c\\\\\"d e\"", {"a\"b", "c\\d e"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitWindowsParameters(c.text), c.args) << c.text;
}

// An archive job as the archive dialog makes it: the switch and the name as
// two arguments, the masks of its trigger, and no password anywhere.
TEST(ScheduledTask, ArchiveJobArgvMasksAndNoPassword) {
  platform::paths::TestSysRoot root;
  auto zone = Berlin();
  const std::string name = "Q3 $(touch x); 'archive'";
  ASSERT_TRUE(IsValidScheduleName(name));
  CScheduledTask task;
  task.SetZone(zone.get());
  task.SetNow(kJune10At2300 - 86400);
  // No job has this name yet, so the lookup returns 1 and the task is then filled from nothing.
  ASSERT_EQ(GetScheduledTaskApplication(&task, name), 1);
  task.SetTaskName(name);
  // Goes in as one command line and must be split at the quotes: the blanks, the semicolon and the
  // $( ) inside the name stay in the second argument.
  task.SetParameters("\"\\a\" \"\\" + name + "\"");
  task.SetProgram("\"/opt/varnel/bin/ReportConsole\"");
  task.SetWorkingDirectory("\"/opt/varnel/bin/\"");
  task.SetAccount("");
  task.SetPassword("Sup3r-Secret");
  task.SetMonthlyWeekdayTrigger(kJune10At2300, 0x1 | 0x40 | 0x800, sch::kMonday | sch::kFriday, sch::kLastWeek);
  ASSERT_EQ(task.Create(), 0) << task.GetErrorText();

  sch::JobStore store;
  sch::Job job;
  ASSERT_TRUE(store.Read(name, job));
  EXPECT_EQ(job.arguments, (std::vector<std::string>{"\\a", "\\" + name}));
  EXPECT_EQ(job.program, "/opt/varnel/bin/ReportConsole");
  EXPECT_EQ(job.workingDirectory, "/opt/varnel/bin/");
  EXPECT_EQ(job.trigger.months, 0x841);
  EXPECT_EQ(job.trigger.daysOfWeek, sch::kMonday | sch::kFriday);
  EXPECT_EQ(job.trigger.whichWeek, 5);
  // The last Monday of July 2026 (the 27th) comes before its last Friday.
  EXPECT_EQ(job.nextRun, kJune10At2300 + 47 * 86400);

  const std::string bytes = FileText(store.PathOf(name));
  EXPECT_NE(bytes.find("Argument=\\a\n"), std::string::npos);
  EXPECT_NE(bytes.find("Argument=\\" + name + "\n"), std::string::npos);
  // The masks are written as decimal numbers: Monday and Friday are 2 + 32 = 34, and months 0x841
  // are 1 + 64 + 2048 = 2113.
  EXPECT_NE(bytes.find("DaysOfTheWeek=34\n"), std::string::npos);
  EXPECT_NE(bytes.find("Months=2113\n"), std::string::npos);
  EXPECT_EQ(bytes.find("Sup3r"), std::string::npos);
  // Without its first letter the word is found in either spelling, so not even an empty password
  // key may be in the file.
  EXPECT_EQ(bytes.find("assword"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(store.PathOf(name).c_str(), &st), 0);
  // The mask keeps the permission and special bits and drops the file type, so the owner's read
  // and write must be the only bits set.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The name reaches the started program as one argument, untouched by any
// shell, when the tick runs the job.
TEST(ScheduledTask, TheTickPassesTheNameAsOneArgument) {
  platform::paths::TestSysRoot root;
  auto zone = Berlin();
  const std::string out = root.path() + "/args";
  const std::string program = root.path() + "/ReportConsole";
  // The script prints each argument in brackets on a line of its own, so a split name would show
  // as extra lines. The temporary stream closes the file at the end of the statement, before the
  // script is run.
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out << "'\n";
  ::chmod(program.c_str(), 0755);
  const std::string name = "Q3 $(touch pwned); 'x'";
  CScheduledTask task;
  task.SetZone(zone.get());
  task.SetNow(kJune10At2300 - 3600);
  task.SetTaskName(name);
  task.SetProgram(program);
  task.SetArguments(ScheduledRunArguments(true, name));
  // If a shell expanded the name, its touch would leave the file pwned in this folder, where the
  // last check looks for it.
  task.SetWorkingDirectory(root.path());
  task.SetOneTimeTrigger(kJune10At2300, kJune10At2300);
  ASSERT_EQ(task.Create(), 0) << task.GetErrorText();

  platform::service::SpawnOptions tick;
  tick.program = VARNEL_SCHEDULER_TICK;
  // The tick is told that it is the start time already, so the job is due at once.
  tick.arguments = {"--now", std::to_string(kJune10At2300), "--zone", "Europe/Berlin"};
  // The tick is a process of its own and learns through its environment which root holds this
  // test's job store.
  tick.environment = {"VARNEL_SYSROOT=" + root.path()};
  std::string printed;
  int code = -1;
  ASSERT_TRUE(platform::service::RunAndCapture(tick, std::chrono::seconds(60), printed, code));
  EXPECT_EQ(code, 0);
  sch::Job job;
  // The tick may return before the job has ended, so the store is polled until the exit status is
  // recorded, for at most 30 seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end &&
         !(sch::JobStore().Read(name, job) && job.lastExitStatus.has_value()))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // After a timeout the status is still empty, which does not equal 0, so the wait cannot pass
  // unnoticed.
  EXPECT_EQ(job.lastExitStatus, 0);
  EXPECT_EQ(FileText(out), "[\\a]\n[\\" + name + "]\n");
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/pwned"));
}
