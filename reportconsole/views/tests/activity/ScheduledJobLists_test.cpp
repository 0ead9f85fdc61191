// The console's scheduled jobs as the activity pages list them, from a real
// job store and real INI files under a scratch system root.
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduledJobLists.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
using Strings = std::vector<std::string>;

// 2025-06-10 13:00:00 UTC, read in UTC.
constexpr std::int64_t kNow = 1749560400;
// kNow is 13:00, so today ends 11 of these hours later; the cases around midnight are built on
// that.
constexpr std::int64_t kHour = 3600;

// Gives the list functions a fixed moment and a fixed time zone through source_, so the expected
// texts can be written out as constants. The jobs and INI files are real ones below the scratch
// root.
class ScheduledJobListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sch::ZoneClock::ForName("UTC", zone_));
    // source_ only borrows the clock, which zone_ owns; zone_ must outlive every use of source_
    // and its copies.
    source_.zone = zone_.get();
    source_.nowUtc = kNow;
    fs::create_directories(ReportSettingsFolder());
  }

  // A job of the console (or of program) with the given arguments and run
  // record.
  void AddJob(const std::string& name, Strings arguments, std::optional<std::int64_t> next,
              std::optional<std::int64_t> last = std::nullopt, const std::string& program = "/opt/varnel/ReportConsole") {
    // The job gets a trigger in 2030 only so that it can be created; the times under test are set
    // afterwards.
    sch::Job job;
    job.name = name;
    job.program = program;
    job.arguments = std::move(arguments);
    job.trigger.type = sch::TriggerType::Once;
    job.trigger.beginYear = 2030;
    job.trigger.beginMonth = 1;
    job.trigger.beginDay = 1;
    sch::JobStore store;
    ASSERT_TRUE(store.Create(job, kNow, *zone_)) << name;
    // Replaces the run record with the given times, so the lists see exactly these values and not
    // ones worked out from the trigger.
    ASSERT_TRUE(store.Update(name, [&](sch::Job& j) {
      j.nextRun = next;
      j.lastRun = last;
      return true;
    }));
  }
  void WriteIni(const std::string& path, const std::string& section, const std::vector<std::pair<std::string, std::string>>& keys) {
    CIniFile ini(path, false);
    ASSERT_TRUE(ini.IsOpen()) << path;
    // Reuses the section if it exists, so repeated calls for one path add to the file instead of
    // starting it anew.
    CIniFile::CIniSection* s = ini.GetOrAddSection(section);
    for (const auto& [key, value] : keys) s->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }
  std::string Settings(const std::string& file) { return platform::paths::Join(ReportSettingsFolder(), file); }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<sch::ZoneClock> zone_;
  ScheduledJobSource source_;
};

// A schedule is listed when its job runs later on the same day and the schedule list names it.
// Each case below has its own expected result, and the lists must hold just the ones marked true.
TEST_F(ScheduledJobListsTest, ReportSchedulesDueLaterTodayOnly) {
  WriteIni(Settings(kScheduleListFileName), "All Changes", {{"Daily1", ""}, {"Later", ""}, {"Past", ""}});
  WriteIni(Settings(kScheduleListFileName), "File Read by Date", {{"tomorrow", ""}, {"Unquoted", ""}});
  // name, arguments, next run, listed
  struct Case {
    std::string name;
    Strings arguments;
    std::optional<std::int64_t> next;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"Daily1", {"\\s", "\\Daily1"}, kNow + kHour, true},
      {"Later", {"\\s", "\\Later"}, kNow + 10 * kHour + 59 * 60, true},  // 23:59 today
      {"Past", {"\\s", "\\Past"}, kNow - kHour, false},                    // earlier today
      {"Tomorrow", {"\\s", "\\Tomorrow"}, kNow + 11 * kHour + 60, false},  // 00:01 tomorrow
      {"Unlisted", {"\\s", "\\Unlisted"}, kNow + kHour, false},            // no section names it
      {"Unquoted", {"x\\s", "\\Unquoted"}, kNow + kHour, false},           // the switch is not first
      {"Archive", {"\\a", "\\Archive"}, kNow + kHour, false},
  };
  for (const Case& c : cases) AddJob(c.name, c.arguments, c.next);
  AddJob("Other", {"\\s", "\\Other"}, kNow + kHour, std::nullopt, "/usr/bin/OtherProgram");

  // Parallel lists: the same index in all five describes one schedule.
  Strings reports, schedules, states, lastRuns, nextRuns;
  ASSERT_TRUE(GetScheduleTaskStates(reports, schedules, states, lastRuns, nextRuns, source_));
  EXPECT_EQ(schedules, (Strings{"Daily1", "Later"}));
  EXPECT_EQ(reports, (Strings{"All Changes", "All Changes"}));
  EXPECT_EQ(states, (Strings{"Ready", "Ready"}));
  EXPECT_EQ(lastRuns, (Strings{"Never", "Never"}));
  // 13:00 plus one hour is 02:00 PM, and plus 10 hours 59 minutes is 11:59 PM, the last minute
  // that still counts as today.
  EXPECT_EQ(nextRuns, (Strings{"06/10/2025 02:00:00 PM", "06/10/2025 11:59:00 PM"}));
}

// The job itself is due today, but no schedule list was written. That is no error: the call
// returns true with nothing listed.
TEST_F(ScheduledJobListsTest, ReportSchedulesNeedTheScheduleList) {
  AddJob("Daily1", {"\\s", "\\Daily1"}, kNow + kHour);
  Strings reports, schedules, states, lastRuns, nextRuns;
  EXPECT_TRUE(GetScheduleTaskStates(reports, schedules, states, lastRuns, nextRuns, source_));
  EXPECT_TRUE(schedules.empty());
}

TEST_F(ScheduledJobListsTest, ArchiveJobsWithBothSettingsFiles) {
  const std::string list = ArchiveListFilePath();
  WriteIni(list, "Monthly", {{"REPORT Server Name", "/run/pg"}, {"REPORT Database Name", "VarnelAudit"}});
  WriteIni(list, "NoSection", {{"REPORT Server Name", "s2"}, {"REPORT Database Name", "d2"}});
  WriteIni(list, "Fresh", {{"REPORT Server Name", "s5"}, {"REPORT Database Name", "d5"}});
  // The database name is left out on purpose; the job is still listed, with an empty archive
  // database.
  WriteIni(ScheduleFilePath("Fresh"), kArchiveScheduleSection, {{"REPORT Server Name", "a5"}});
  WriteIni(list, "NoFile", {{"REPORT Server Name", "s3"}, {"REPORT Database Name", "d3"}});
  WriteIni(ScheduleFilePath("Monthly"), kArchiveScheduleSection,
           {{"REPORT Server Name", "archive-host"}, {"REPORT Database Name", "VarnelArchive"}});
  WriteIni(ScheduleFilePath("NoSection"), "Other", {{"REPORT Server Name", "x"}});

  AddJob("Monthly", {"\\a", "\\Monthly"}, kNow + 24 * kHour, kNow - 48 * kHour);
  AddJob("NoSection", {"\\a", "\\NoSection"}, kNow + kHour);
  AddJob("Fresh", {"\\a", "\\Fresh"}, std::nullopt);  // never run, no next run
  AddJob("NoFile", {"\\a", "\\NoFile"}, kNow + kHour);
  AddJob("NotListed", {"\\a", "\\NotListed"}, kNow + kHour);
  // Its second argument names Monthly, but its switch is the one for reports, so it must not add
  // another archive row.
  AddJob("Report", {"\\s", "\\Monthly"}, kNow + kHour);

  Strings names, sourceServers, sourceDbs, archiveServers, archiveDbs, lastRuns, nextRuns;
  ASSERT_TRUE(ListArchiveJobs(names, sourceServers, sourceDbs, archiveServers, archiveDbs, lastRuns, nextRuns, source_));
  // Fresh comes before Monthly although it was added later, so the result does not follow the
  // order of creation.
  EXPECT_EQ(names, (Strings{"Fresh", "Monthly"}));
  EXPECT_EQ(sourceServers, (Strings{"s5", "/run/pg"}));
  EXPECT_EQ(sourceDbs, (Strings{"d5", "VarnelAudit"}));
  EXPECT_EQ(archiveServers, (Strings{"a5", "archive-host"}));
  EXPECT_EQ(archiveDbs, (Strings{"", "VarnelArchive"}));
  // 48 hours before 10 June 13:00 is 8 June 01:00 PM; 24 hours after it is 11 June 01:00 PM. A run
  // that is not set reads "Never".
  EXPECT_EQ(lastRuns, (Strings{"Never", "06/08/2025 01:00:00 PM"}));
  EXPECT_EQ(nextRuns, (Strings{"Never", "06/11/2025 01:00:00 PM"}));
}

// Tells two situations apart: a missing list file is a success with no rows, while an unreadable
// job store is a failure.
TEST_F(ScheduledJobListsTest, ArchiveJobsWithoutTheListFileOrStore) {
  AddJob("Monthly", {"\\a", "\\Monthly"}, kNow + kHour);
  Strings names, a, b, c, d, e, f;
  ASSERT_TRUE(ListArchiveJobs(names, a, b, c, d, e, f, source_));
  EXPECT_TRUE(names.empty());
  // A store folder that cannot be read: false, arrays untouched.
  names = {"kept"};
  // The copy keeps the clock and the moment, so the job folder is the only difference from the
  // call that succeeded.
  ScheduledJobSource broken = source_;
  // A plain file is put where the folder should be. This fails for every user, unlike a folder
  // with its permissions removed, which root could still read.
  broken.jobFolder = platform::paths::Join(root_.path(), "not-a-folder");
  { std::ofstream(broken.jobFolder) << "x"; }
  EXPECT_FALSE(ListArchiveJobs(names, a, b, c, d, e, f, broken));
  EXPECT_EQ(names, Strings{"kept"});
  Strings r, s, st, l, n;
  EXPECT_FALSE(GetScheduleTaskStates(r, s, st, l, n, broken));
}

// Hours 0 and 12 are the two edge cases of a 12-hour clock: both must show as 12, with AM at
// midnight and PM at noon.
TEST(JobTimeText, TwelveHourClock) {
  std::unique_ptr<sch::ZoneClock> zone;
  ASSERT_TRUE(sch::ZoneClock::ForName("UTC", zone));
  EXPECT_EQ(FormatJobTime(1749513600, *zone), "06/10/2025 12:00:00 AM");  // midnight
  EXPECT_EQ(FormatJobTime(1749556800, *zone), "06/10/2025 12:00:00 PM");  // noon
  // Five seconds after 13:00, which checks the step from 13 to 01 and the leading zero in the
  // seconds.
  EXPECT_EQ(FormatJobTime(1749560400 + 5, *zone), "06/10/2025 01:00:05 PM");
  EXPECT_EQ(FormatJobDate(1749560400, *zone), "06/10/2025");
}

}  // namespace
