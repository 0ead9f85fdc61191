// Archive databases and the archive copy on the private PostgreSQL cluster.
#include <gtest/gtest.h>

#include "reportconsole/data/ArchiveCopy.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/tests/ArchiveTestSupport.h"

namespace {

using namespace archivetest;

ReportDateTime Day(int month, int day) { return ReportDateTime::FromParts(2024, month, day); }

class ArchiveCopyTest : public ConsoleFixture {
 protected:
  CDBManagement Archive(const ArchiveName& target) {
    CDBManagement archive;
    archive.SetConnectionFields(AuditTestDatabase::Server(), target.name(), "", "", 0);
    return archive;
  }
};

TEST_F(ArchiveCopyTest, CopiesExactlyTheWindowWithItsKeysAndAddsNothingTwice) {
  ASSERT_TRUE(AddDays(source_, 40));
  ArchiveName target;
  CDBManagement archive = Archive(target);
  archive.m_windowStart = Day(1, 1);
  archive.m_windowEnd = Day(1, 31);
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();  // scheduled: made without a question
  EXPECT_TRUE(shell_.Questions().empty());

  Looker look(target.name());
  const auto events = [&] {
    return look.Scalar(
        "SELECT coalesce(string_agg(concat_ws('|', num, to_char(LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS.MS'), "
        "HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, "
        "SECURITY_INFO), ';' ORDER BY num), '') FROM tblVarnelReportLogs");
  };
  // [Jan 1 00:00:00, Jan 31 00:00:00): 30 days of three events, keys kept;
  // the event at midnight of Jan 31 is the next window's.
  EXPECT_EQ(events(), EventsOf(source_, "LOG_TIME_STAMP < '2024-01-31'"));
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "90");
  EXPECT_EQ(look.Scalar("SELECT VarnelArchiveSource()"),
            CDBManagement::SourceKey(AuditTestDatabase::Server(), source_.name()));
  // Every lookup row arrived with its key.
  Looker again(target.name());
  EXPECT_EQ(again.Scalar("SELECT count(*) FROM tblVarnelReportPath"),
            source_.Scalar("SELECT count(*) FROM tblVarnelReportPath"));

  // The same window again adds nothing; the next day adds that day.
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "90");
  archive.m_windowStart = Day(1, 31);
  archive.m_windowEnd = Day(2, 1);
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();
  EXPECT_EQ(events(), EventsOf(source_, "LOG_TIME_STAMP < '2024-02-01'"));
  EXPECT_TRUE(archive.IsArchiveDatabase()) << archive.GetLastErrorText();
}

// Small blocks: the keyset continues through runs of equal time stamps, and
// lookup rows are read in pieces; the archive matches the source exactly.
TEST_F(ArchiveCopyTest, BlocksContinueThroughEqualTimeStamps) {
  ASSERT_TRUE(source_.AddEventSeries(25, "2024-05-01 10:00:00", "FS1", "CORP\\anna", "C:\\Data\\f", "RD"));
  ASSERT_TRUE(AddDays(source_, 2));
  ArchiveName target;
  CDBManagement archive = Archive(target);
  archive.m_windowStart = Day(1, 2);
  archive.m_windowEnd = Day(1, 3);
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();  // makes the archive

  OdbcConnection from;
  OdbcConnection to;
  ASSERT_TRUE(from.Open(BuildConnectionString(AuditTestDatabase::Server(), source_.name(), false, "", "")));
  ASSERT_TRUE(to.Open(BuildConnectionString(AuditTestDatabase::Server(), target.name(), false, "", "")));
  std::string error;
  ArchiveCopyStats stats;
  ArchiveCopyOptions small;
  small.readBlockRows = 3;
  small.insertRows = 2;
  ReportDateTime open;
  open.status = ReportDateTime::null;
  ASSERT_TRUE(CopyArchiveWindow(from, to, open, Day(6, 1), error, nullptr, &stats, small)) << error;
  EXPECT_EQ(stats.eventsRead, 31);
  Looker look(target.name());
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "31");
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportPath"),
            source_.Scalar("SELECT count(*) FROM tblVarnelReportPath"));
  ASSERT_TRUE(CopyArchiveWindow(from, to, open, Day(6, 1), error, nullptr, &stats, small)) << error;
  EXPECT_EQ(stats.lookupRowsRead, 0);  // nothing lacking any more
  EXPECT_TRUE(SameDatabase(from, from));
  EXPECT_FALSE(SameDatabase(from, to));
}

TEST_F(ArchiveCopyTest, TheReportDatabaseAndOtherAuditDatabasesAreRefused) {
  ASSERT_TRUE(AddDays(source_, 3));
  const std::string before = EventsOf(source_);

  // The report database itself: its seven tables pass the table count, the
  // missing archive marker does not.
  CDBManagement self;
  self.SetConnectionFields(AuditTestDatabase::Server(), source_.name(), "", "", 0);
  EXPECT_FALSE(self.IsArchiveDatabase());
  EXPECT_EQ(self.GetLastErrorText(), kMsgSelectArchiveDatabase);
  EXPECT_EQ(self.GetLastErrorIcon(), CDBManagement::kIconInformation);
  self.m_windowStart = Day(1, 1);
  self.m_windowEnd = Day(1, 3);
  EXPECT_FALSE(self.ArchiveRecords());
  EXPECT_EQ(self.GetLastErrorText(), kMsgSelectArchiveDatabase);
  EXPECT_EQ(EventsOf(source_), before);

  // A database of other tables.
  AuditTestDatabase other(reporttest::Schema::Empty, "vnot");
  ASSERT_TRUE(other.Execute("CREATE TABLE customers (id int)"));
  CDBManagement wrong;
  wrong.SetConnectionFields(AuditTestDatabase::Server(), other.name(), "", "", 0);
  EXPECT_FALSE(wrong.IsArchiveDatabase());
  EXPECT_EQ(wrong.GetLastErrorText(), kMsgNotAuditDatabaseReport);

  // An archive of one source refuses a second one: the kept keys collide.
  ArchiveName target;
  CDBManagement archive = Archive(target);
  archive.m_windowStart = Day(1, 1);
  archive.m_windowEnd = Day(1, 3);
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();
  AuditTestDatabase second(reporttest::Schema::Current, "vsrc2");
  ASSERT_TRUE(AddDays(second, 3));
  ConnectFrameTo(second);
  EXPECT_FALSE(archive.ArchiveRecords());
  EXPECT_NE(archive.GetLastErrorText().find("holds the records of"), std::string::npos)
      << archive.GetLastErrorText();
  Looker look(target.name());
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "6");
}

TEST_F(ArchiveCopyTest, MissingDatabaseIsMadeOnlyAfterYesInteractively) {
  shell_.scheduled = false;
  ArchiveName target("varch'q\"x");  // quotes in the name are kept
  CDBManagement archive = Archive(target);
  shell_.answerYes = false;
  EXPECT_FALSE(archive.ConnectOrCreateArchiveDatabase());
  EXPECT_EQ(shell_.Questions(), std::vector<std::string>{kQuestionCreateArchiveDatabase});
  EXPECT_EQ(archive.GetLastErrorText(), "");
  EXPECT_FALSE(target.Exists());

  shell_.answerYes = true;
  ASSERT_TRUE(archive.ConnectOrCreateArchiveDatabase()) << archive.GetLastErrorText();
  EXPECT_TRUE(target.Exists());
  Looker look(target.name());
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public' "
                        "AND table_name LIKE 'tblvarnel%'"),
            "7");
  EXPECT_EQ(look.Scalar("SELECT VarnelArchiveSource()"), "");  // bound by the first copy
  EXPECT_TRUE(archive.IsArchiveDatabase()) << archive.GetLastErrorText();
  EXPECT_EQ(shell_.Questions().size(), 2u);  // asked once more, not for the existing database
}

TEST_F(ArchiveCopyTest, PurgeKeepsTheLastDaysOfTheArchive) {
  ASSERT_TRUE(AddDays(source_, 10));
  ArchiveName target;
  CDBManagement archive = Archive(target);
  archive.m_windowStart = Day(1, 1);
  archive.m_windowEnd = Day(2, 1);
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();
  Looker look(target.name());
  ASSERT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "30");

  archive.DeleteOldArchivedRecords(-1, ReportDateTime::FromParts(2024, 1, 10, 12, 0, 0));
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "30");
  // Keep [Jan 8 12:00:00, Jan 10 12:00:00's second]: Jan 8 noon and night,
  // Jan 9 all three, Jan 10 midnight and noon (12:00:00.250 lies in the second).
  archive.DeleteOldArchivedRecords(2, ReportDateTime::FromParts(2024, 1, 10, 12, 0, 0));
  EXPECT_EQ(look.Scalar("SELECT string_agg(to_char(LOG_TIME_STAMP, 'DD HH24:MI:SS.MS'), ',' ORDER BY "
                        "LOG_TIME_STAMP) FROM tblVarnelReportLogs"),
            "08 12:00:00.250,08 23:59:59.999,09 00:00:00.000,09 12:00:00.250,09 23:59:59.999,"
            "10 00:00:00.000,10 12:00:00.250");
}

// Import: the whole days of the window, texts kept, events the report
// database held before skipped, the archive's own twins both arriving.
TEST_F(ArchiveCopyTest, ImportBringsTheWindowBackOnceWithItsTexts) {
  ASSERT_TRUE(AddDays(source_, 5));
  reporttest::Event odd;
  odd.time = "2024-01-02 08:15:00.125";
  odd.user = "CORP\\Jürgen";
  odd.path = "\\\\FS1\\Übersicht ☃\\" + std::string(240, 'x') + ".txt";
  odd.renamePath = "C:\\Data_1\\50% done's";
  odd.code = "!MS";
  odd.security = "D:(A;;FA;;;BA)";
  ASSERT_TRUE(source_.AddEvent(odd));
  ArchiveName target;
  CDBManagement archive = Archive(target);
  archive.m_windowStart = Day(1, 1);
  archive.m_windowEnd = Day(2, 1);
  ASSERT_TRUE(archive.ArchiveRecords()) << archive.GetLastErrorText();
  // The archive holds one event twice (under another key).
  Looker look(target.name());
  ASSERT_EQ(look.Scalar("INSERT INTO tblVarnelReportLogs (num, LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, "
                        "RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO) "
                        "SELECT 100000, LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, "
                        "EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO FROM tblVarnelReportLogs "
                        "WHERE LOG_TIME_STAMP = '2024-01-03 12:00:00.25' RETURNING num"),
            "100000");

  // A new report database that holds one of the window's events already
  // (names in other case).
  AuditTestDatabase report(reporttest::Schema::Current, "vimp");
  reporttest::Event held;
  held.time = "2024-01-02 00:00:00";
  held.host = "fs1";
  held.user = "corp\\ANNA";
  held.path = "\\\\FS1\\share\\day1\\file0.txt";
  held.process = "EXPLORER.EXE";
  ASSERT_TRUE(report.AddEvent(held));
  ConnectFrameTo(report);

  CDBManagement import;
  import.SetConnectionFields(AuditTestDatabase::Server(), target.name(), "", "", 0);
  import.m_windowStart = Day(1, 2);
  import.m_windowEnd = Day(1, 3);  // whole days: Jan 2 and Jan 3
  int missing = 0;
  ASSERT_TRUE(import.ImportRecords(missing)) << import.GetLastErrorText();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(import.GetImportStats().read, 8);     // 3 + 1 odd + 3 + 1 twin
  EXPECT_EQ(import.GetImportStats().skipped, 1);  // the one held before
  EXPECT_EQ(import.GetImportStats().stored, 7);
  EXPECT_EQ(import.GetImportStats().notStored, 0);

  const std::string texts =
      "SELECT string_agg(concat_ws('|', to_char(l.LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS.MS'), lower(u.USER_NAME), "
      "p.PATH_NAME, l.RENAME_PATH, l.EVENT_INFO, l.EVENT_STS, l.SECURITY_INFO), ';' ORDER BY l.LOG_TIME_STAMP, "
      "l.RENAME_PATH, l.num) FROM tblVarnelReportLogs l JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID "
      "JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
      "WHERE l.LOG_TIME_STAMP >= '2024-01-02' AND l.LOG_TIME_STAMP < '2024-01-04'";
  // The report database now shows the window as the archive does (user
  // names in its own spelling: they are looked up without case).
  EXPECT_EQ(report.Scalar(texts + " AND l.LOG_TIME_STAMP <> '2024-01-02 00:00:00'"),
            look.Scalar(texts + " AND l.LOG_TIME_STAMP <> '2024-01-02 00:00:00'"));
  EXPECT_EQ(report.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "8");
  EXPECT_EQ(report.Scalar("SELECT EVENT_STS || ' ' || length(PATH_NAME) FROM tblVarnelReportLogs l JOIN "
                          "tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID WHERE EVENT_INFO = '!MS'"),
            "0 " + source_.Scalar("SELECT length(PATH_NAME) FROM tblVarnelReportPath WHERE PATH_NAME LIKE '%Übersicht%.txt'"));

  // A second import adds nothing.
  ASSERT_TRUE(import.ImportRecords(missing)) << import.GetLastErrorText();
  EXPECT_EQ(import.GetImportStats().stored, 0);
  EXPECT_EQ(import.GetImportStats().skipped, 8);
  EXPECT_EQ(report.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "8");

  CDBManagement absent;
  absent.SetConnectionFields(AuditTestDatabase::Server(), target.name() + "_gone", "", "", 0);
  EXPECT_FALSE(absent.ImportRecords(missing));
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(absent.GetLastErrorText(), kMsgSelectedDatabaseMissing);
}

}  // namespace
