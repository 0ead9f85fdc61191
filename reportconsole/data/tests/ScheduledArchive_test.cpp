// The archive run: windows, the progress marker per source, and its
// failures, on the private PostgreSQL cluster with a system root of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ScheduledArchive.h"
#include "reportconsole/data/tests/ArchiveTestSupport.h"

namespace {

using namespace archivetest;

ReportDateTime Moment(int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return ReportDateTime::FromParts(2024, month, day, hour, minute, second);
}

class ScheduledArchiveTest : public ConsoleFixture {
 protected:
  ArchiveRunSettings Settings(const ArchiveName& target, int days = 30) {
    ArchiveRunSettings s;
    s.count = days;
    s.unit = 0;
    s.server = AuditTestDatabase::Server();
    s.database = target.name();
    s.authentication = 0;
    s.deleteDays = -1;
    return s;
  }
  std::string Marker(const std::string& key) {
    CIniFile ini(ArchiveProgressFilePath(), true);
    return ini.IsOpen() ? ini.GetKeyValue(kArchiveProgressSection, key) : std::string("<no file>");
  }
  void WriteMarker(const std::string& key, const std::string& value) {
    platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder());
    CIniFile ini(ArchiveProgressFilePath(), false);
    ini.SetKeyValue(kArchiveProgressSection, key, value);
    ASSERT_TRUE(ini.Save().ok());
  }
  std::string SourceKey() const { return CDBManagement::SourceKey(shell_.settings[0], shell_.settings[1]); }
  bool LoggedFailure(const std::string& part) {
    for (const std::string& line : shell_.LogLines()) {
      if (line.find("Archive failed") != std::string::npos && line.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(ScheduledArchiveTest, ThirtyDaysThenNothingThenTheNextDay) {
  ASSERT_TRUE(AddDays(source_, 45));  // Jan 1 .. Feb 14
  ArchiveName target;
  // Now is Feb 14 09:30:15: the cut-off is Jan 15 09:30:15.
  ASSERT_TRUE(RunScheduledArchive(Settings(target), Moment(2, 14, 9, 30, 15))) << ::testing::PrintToString(shell_.LogLines());
  Looker look(target.name());
  const auto archived = [&] {
    return look.Scalar(
        "SELECT coalesce(string_agg(concat_ws('|', num, to_char(LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS.MS'), "
        "HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, "
        "SECURITY_INFO), ';' ORDER BY num), '') FROM tblVarnelReportLogs");
  };
  // From 00:00:00 of the oldest day (its midnight event included) up to,
  // not including, the cut-off.
  EXPECT_EQ(archived(), EventsOf(source_, "LOG_TIME_STAMP < '2024-01-15 09:30:15'"));
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "43");
  EXPECT_EQ(Marker(SourceKey()), "2024/01/15/09/30/15");

  // The same moment again adds nothing.
  ASSERT_TRUE(RunScheduledArchive(Settings(target), Moment(2, 14, 9, 30, 15)));
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "43");

  // A day later: exactly that day.
  ASSERT_TRUE(RunScheduledArchive(Settings(target), Moment(2, 15, 9, 30, 15)));
  EXPECT_EQ(archived(), EventsOf(source_, "LOG_TIME_STAMP < '2024-01-16 09:30:15'"));
  EXPECT_EQ(Marker(SourceKey()), "2024/01/16/09/30/15");

  // A longer limit does not move the marker back.
  ASSERT_TRUE(RunScheduledArchive(Settings(target, 40), Moment(2, 15, 9, 30, 15)));
  EXPECT_EQ(Marker(SourceKey()), "2024/01/16/09/30/15");
  EXPECT_TRUE(shell_.LogLines().empty()) << ::testing::PrintToString(shell_.LogLines());
}

// S1/DB and S1D/B once shared the key S1DB; now each keeps its own marker,
// and the old key is read once by the source that finds no key of its own.
TEST_F(ScheduledArchiveTest, SourcesWithRunTogetherNamesKeepTheirOwnMarkers) {
  ASSERT_TRUE(AddDays(source_, 10));
  AuditTestDatabase other(reporttest::Schema::Current, "vsrc2");
  ASSERT_TRUE(AddDays(other, 10));
  ArchiveName first;
  ArchiveName second;
  WriteMarker("S1DB", "2024/01/05/00/00/00");

  shell_.settings[0] = "S1";
  shell_.settings[1] = "DB";
  ASSERT_TRUE(RunScheduledArchive(Settings(first, 2), Moment(1, 9)));
  EXPECT_EQ(Marker("S1|DB"), "2024/01/07/00/00/00");
  Looker lookFirst(first.name());
  // From the old marker on: Jan 5 and 6.
  EXPECT_EQ(lookFirst.Scalar("SELECT min(LOG_TIME_STAMP)::text || ' ' || count(*) FROM tblVarnelReportLogs"),
            "2024-01-05 00:00:00 6");

  ConnectFrameTo(other);
  shell_.settings[0] = "S1D";
  shell_.settings[1] = "B";
  ASSERT_TRUE(RunScheduledArchive(Settings(second, 1), Moment(1, 9)));
  EXPECT_EQ(Marker("S1D|B"), "2024/01/08/00/00/00");
  EXPECT_EQ(Marker("S1|DB"), "2024/01/07/00/00/00");  // kept
  EXPECT_EQ(Marker("S1DB"), "2024/01/05/00/00/00");    // left for the other reader
  Looker lookSecond(second.name());
  EXPECT_EQ(lookSecond.Scalar("SELECT min(LOG_TIME_STAMP)::text || ' ' || count(*) FROM tblVarnelReportLogs"),
            "2024-01-05 00:00:00 9");

  // Its next run goes on from its own marker.
  ASSERT_TRUE(RunScheduledArchive(Settings(second, 1), Moment(1, 10)));
  EXPECT_EQ(Marker("S1D|B"), "2024/01/09/00/00/00");
  EXPECT_EQ(lookSecond.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "12");
}

TEST_F(ScheduledArchiveTest, RefusalsAndFailuresAreLoggedAndKeepTheMarker) {
  ASSERT_TRUE(AddDays(source_, 5));
  const std::string before = EventsOf(source_);

  // The report database as its own archive.
  ArchiveRunSettings self;
  self.count = 1;
  self.server = AuditTestDatabase::Server();
  self.database = source_.name();
  std::string failure;
  EXPECT_FALSE(RunScheduledArchive(self, Moment(1, 5), &failure));
  EXPECT_EQ(failure, kMsgSelectArchiveDatabase);  // for the archive dialog to show
  EXPECT_TRUE(LoggedFailure(kMsgSelectArchiveDatabase));
  EXPECT_EQ(Marker(SourceKey()), "");
  EXPECT_EQ(EventsOf(source_), before);

  // An unreadable marker.
  ArchiveName target;
  WriteMarker(SourceKey(), "2024/13/01/00/00/00");
  EXPECT_FALSE(RunScheduledArchive(Settings(target, 1), Moment(1, 5)));
  EXPECT_TRUE(LoggedFailure("2024/13/01/00/00/00"));
  EXPECT_FALSE(target.Exists());
  EXPECT_EQ(Marker(SourceKey()), "2024/13/01/00/00/00");

  // No settings of the source.
  shell_.settingsReadable = false;
  EXPECT_FALSE(RunScheduledArchive(Settings(target, 1), Moment(1, 5)));
  EXPECT_TRUE(LoggedFailure("settings"));
}

// The archive refuses every deletion of its events (a trigger that raises):
// the copy works, the purge after it fails the run with its reason, and the
// copied window's marker is written all the same.
TEST_F(ScheduledArchiveTest, AFailedPurgeFailsTheRunAndKeepsTheCopiedWindowsMarker) {
  ASSERT_TRUE(AddDays(source_, 10));
  ArchiveName target;
  ASSERT_TRUE(RunScheduledArchive(Settings(target, 5), Moment(1, 8))) << ::testing::PrintToString(shell_.LogLines());
  {
    OdbcConnection db;
    ASSERT_TRUE(db.Open(BuildConnectionString(AuditTestDatabase::Server(), target.name(), false, "", "")))
        << db.GetErrorText();
    ASSERT_TRUE(db.Execute("CREATE FUNCTION varnel_refuse_purge() RETURNS trigger LANGUAGE plpgsql AS "
                           "$f$BEGIN RAISE EXCEPTION 'the archive keeps its events'; END$f$"))
        << db.GetErrorText();
    ASSERT_TRUE(db.Execute("CREATE TRIGGER refuse_purge BEFORE DELETE ON tblVarnelReportLogs "
                           "FOR EACH STATEMENT EXECUTE FUNCTION varnel_refuse_purge()"))
        << db.GetErrorText();
  }
  ArchiveRunSettings purging = Settings(target, 5);
  purging.deleteDays = 3;
  std::string failure;
  EXPECT_FALSE(RunScheduledArchive(purging, Moment(1, 9), &failure));
  EXPECT_EQ(failure.rfind("The archived records older than 3 days could not be deleted: ", 0), 0u) << failure;
  EXPECT_NE(failure.find("the archive keeps its events"), std::string::npos) << failure;
  EXPECT_TRUE(LoggedFailure(failure));
  EXPECT_EQ(Marker(SourceKey()), "2024/01/04/00/00/00");
  Looker look(target.name());
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"),
            source_.Scalar("SELECT count(*) FROM tblVarnelReportLogs WHERE LOG_TIME_STAMP < '2024-01-04'"));
}

TEST_F(ScheduledArchiveTest, EmptySourceSucceedsWithoutAMarker) {
  ArchiveName target;
  ASSERT_TRUE(RunScheduledArchive(Settings(target, 1), Moment(1, 5)))
      << ::testing::PrintToString(shell_.LogLines());
  EXPECT_TRUE(target.Exists());  // made, so a wrong choice shows at once
  EXPECT_EQ(Marker(SourceKey()), "");
}

TEST(ArchiveRunSettingsTest, LimitsAndTheArchiveFile) {
  const std::pair<std::pair<int, int>, int> limits[] = {
      {{6, 1}, 180}, {{1, 2}, 365}, {{10, 0}, 10}, {{10, 7}, 10}, {{0, 1}, 0}};
  for (const auto& [in, days] : limits) EXPECT_EQ(ArchiveLimitDays(in.first, in.second), days);

  platform::paths::TestSysRoot root;
  ArchiveRunSettings s;
  EXPECT_FALSE(ReadArchiveRunSettings("Nightly", s));
  ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder()).ok());
  struct Case {
    const char* olderThen;
    int count;
    int unit;
  };
  const Case cases[] = {{"6|1", 6, 1}, {"1|2", 1, 2}, {"10|7", 10, 7}, {"3", 0, 3}, {"", 0, 0}, {"x|y", 0, 0}};
  for (const Case& c : cases) {
    CIniFile ini(platform::paths::Join(platform::paths::SettingsConsoleFolder(), "Nightly.ini"), false, 0600);
    ini.SetKeyValue("DataArchive", "REPORT Server Name", "archsrv:5432");
    ini.SetKeyValue("DataArchive", "REPORT Database Name", "Archive1");
    ini.SetKeyValue("DataArchive", "REPORT Authentication", "1");
    ini.SetKeyValue("DataArchive", "REPORT Login Name", "arch");
    ini.SetKeyValue("DataArchive", "REPORT Password", ScrambleStoredPassword(std::string("pa;ss")));
    ini.SetKeyValue("DataArchive", "OlderThen", c.olderThen);
    ini.SetKeyValue("DataArchive", "DeleteData", "-1");
    ASSERT_TRUE(ini.Save().ok());
    ini.Close();
    ASSERT_TRUE(ReadArchiveRunSettings("Nightly", s));
    EXPECT_EQ(s.count, c.count) << c.olderThen;
    EXPECT_EQ(s.unit, c.unit) << c.olderThen;
    EXPECT_EQ(s.server, "archsrv:5432");
    EXPECT_EQ(s.database, "Archive1");
    EXPECT_EQ(s.authentication, 1);
    EXPECT_EQ(s.login, "arch");
    EXPECT_EQ(s.password, "pa;ss");
    EXPECT_EQ(s.deleteDays, -1);
  }
  // The file is there, but a path is no archive name.
  EXPECT_FALSE(ReadArchiveRunSettings("../SettingsConsole/Nightly", s));
}

// The run finds the schedule the archive dialog's code saved, and never takes
// one of the system's own files for a schedule.
TEST(ArchiveRunSettingsTest, TheRunReadsTheScheduleTheDialogSaved) {
  platform::paths::TestSysRoot root;
  ArchiveScheduleValues values;
  values.archiveServer = "archsrv:5432";
  values.archiveDatabase = "Archive1";
  values.authentication = 1;
  values.login = "arch";
  values.password = "pa;ss";
  values.olderThanCount = "6";
  values.olderThanUnit = 1;
  values.scheduleType = "Daily";
  values.deleteData = "14";
  std::string error;
  ASSERT_TRUE(WriteArchiveScheduleFiles("Nightly", {"rep", "RepDb", "0", "", ""}, values, error)) << error;
  ArchiveRunSettings s;
  ASSERT_TRUE(ReadArchiveRunSettings("Nightly", s));
  EXPECT_EQ(s.server, "archsrv:5432");
  EXPECT_EQ(s.database, "Archive1");
  EXPECT_EQ(s.authentication, 1);
  EXPECT_EQ(s.login, "arch");
  EXPECT_EQ(s.password, "pa;ss");
  EXPECT_EQ(s.count, 6);
  EXPECT_EQ(s.unit, 1);
  EXPECT_EQ(s.deleteDays, 14);

  // A job named after a system file (the dialog refuses such names) finds no
  // schedule, even where that file has a section of the schedule's name.
  for (const char* file : {kArchiveListFileName, settings_folder::kArchiveProgress}) {
    const std::string stem = std::string(file).substr(0, std::string(file).size() - 4);
    CIniFile ini(platform::paths::Join(platform::paths::SettingsConsoleFolder(), file), false, 0600);
    ini.SetKeyValue(kArchiveScheduleSection, "REPORT Server Name", "elsewhere");
    ASSERT_TRUE(ini.Save().ok());
    ini.Close();
    EXPECT_FALSE(ReadArchiveRunSettings(stem, s)) << file;
  }
}

}  // namespace
