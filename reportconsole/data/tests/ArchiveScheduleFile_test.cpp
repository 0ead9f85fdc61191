// The archive schedule files, byte for byte, and their readers.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDbSettings.h"

namespace {

// Checks the archive schedule files and the report database settings from the outside: a save runs
// under the test's own root, then raw bytes, mode bits and the loaded record are compared with
// fixed values. A schedule is stored in two places, a file of its own with the archive database
// and the timing, and a section of a shared list with the report database connection. The helpers
// build the expected bytes without the INI class, so both sides can't share an error. Each test
// sets up its TestSysRoot before it asks for a path.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes of an INI file as the console writes it: FF FE, then UTF-16LE.
std::string Utf16File(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first: U+FFCB becomes CB FF, and the letter A becomes 41 00. Surrogate pairs need
    // no special case, since each unit is copied as it stands.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The mask drops the file type, so a regular file with st_mode 0100640 gives 0640. If stat fails,
// the expectation records it and the zeroed struct yields 0, which matches no mode expected here.
unsigned ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The position gives the meaning: server, database, authentication, login, password.
const std::vector<std::string> kReportDb = {"REPORTSRV", "Audit", "1", "reporter", "pw1"};

// A weekly schedule that also carries values of other schedule types. The writer has to pick keys
// by scheduleType, so these extras must not reach the file. The login, password and everyTime are
// left unset.
ArchiveScheduleValues WeeklyWindowsAuth() {
  ArchiveScheduleValues v;
  v.archiveServer = "ARCHSRV";
  v.archiveDatabase = "AuditArchive";
  v.authentication = 0;
  v.scheduleArchive = true;
  v.olderThanCount = "6";
  v.olderThanUnit = 1;
  v.account = "CORP\\archiver";
  v.scheduleType = "Weekly";
  v.startTime = "6/10/2026 11:00:00 PM";
  v.startDate = "6/10/2026";       // not a weekly key: written empty
  v.weekdays = "Monday,Friday";
  v.monthType = "Month Set Day";   // not a weekly key either
  v.monthSetDay = "31";
  v.months = "Jan";
  v.deleteData = "-1";
  return v;
}

}  // namespace

// Whole files are compared, so key order, the exact spelling of keys, bare line feeds and keys
// with empty values all count as part of the format.
TEST(ArchiveScheduleFile, GoldenBytes) {
  platform::paths::TestSysRoot root;
  std::string error;
  ASSERT_TRUE(WriteArchiveScheduleFiles("Weekly archive", kReportDb, WeeklyWindowsAuth(), error)) << error;
  EXPECT_EQ(error, "");

  // Windows authentication without a login: "0", "Nill", and "Nill"
  // scrambled; six months are 6|1; the run-as password is not kept.
  const std::u16string own =
      u"[DataArchive]\n"
      u"REPORT Server Name=ARCHSRV\n"
      u"REPORT Database Name=AuditArchive\n"
      u"REPORT Authentication=0\n"
      u"REPORT Login Name=Nill\n"
      u"REPORT Password=\uFFCB\uFFCB\uFFCE\uFFE9\n"
      u"ArchiveNow=FALSE\n"
      u"ScheduleArchive=TRUE\n"
      u"OlderThen=6|1\n"
      u"Account=CORP\\archiver\n"
      u"Password=\n"
      u"Start Time=6/10/2026 11:00:00 PM\n"
      u"Every Time=\n"
      u"Start Date=\n"
      u"Weekdays=Monday,Friday\n"
      u"Schdualr Month Type=\n"
      u"Month Set Day=\n"
      u"Month Day Count=\n"
      u"Month Weekday Name=\n"
      u"Months=\n"
      u"Schedular Type=Weekly\n"
      u"DeleteData=-1\n";
  EXPECT_EQ(FileBytes(ScheduleFilePath("Weekly archive")), Utf16File(own));

  // The same key names serve another connection here: REPORT Server Name is REPORTSRV in the list,
  // but ARCHSRV in the schedule's own file.
  const std::u16string list =
      u"[Weekly archive]\n"
      u"REPORT Server Name=REPORTSRV\n"
      u"REPORT Database Name=Audit\n"
      u"REPORT Authentication=1\n"
      u"REPORT Login Name=reporter\n"
      u"REPORT Password=\uFF96\uFFD0\uFFD7\n";  // "pw1" scrambled
  EXPECT_EQ(FileBytes(ArchiveListFilePath()), Utf16File(list));

  // Read by the run as its account: the owner and the group varnel-reports.
  EXPECT_EQ(ModeOf(ScheduleFilePath("Weekly archive")), 0640u);
  EXPECT_EQ(ModeOf(ArchiveListFilePath()), 0640u);
}

// A second save rewrites the schedule's own file, so values of the former type disappear, while in
// the shared list only the five connection keys of one section change.
TEST(ArchiveScheduleFile, SavingAgainRewritesOwnFileAndReplacesFiveKeys) {
  platform::paths::TestSysRoot root;
  // An ofstream creates no directories, so the folder must exist before the list is written by
  // hand.
  ASSERT_TRUE(platform::paths::EnsureFolder(ReportSettingsFolder()));
  {
    // An older list, readable by all, with another schedule.
    std::ofstream(ArchiveListFilePath()) << "[Other]\nREPORT Server Name=S2\nREPORT Database Name=D2\n"
                                            "[Monthly]\nREPORT Server Name=OLD\nExtra=kept\n";
    ::chmod(ArchiveListFilePath().c_str(), 0644);
  }
  std::string error;
  // The list written above is 8-bit text without FF FE. This save must read that form too, or the
  // [Other] section would be lost.
  ASSERT_TRUE(WriteArchiveScheduleFiles("Monthly", kReportDb, WeeklyWindowsAuth(), error)) << error;
  // The copy still holds Weekdays, a start date and Month Set Day 31. The empty fields checked
  // below therefore come from the writer's choice by type, not from empty input.
  ArchiveScheduleValues v = WeeklyWindowsAuth();
  v.authentication = 1;
  v.login = "arch";
  v.password = "Nill";
  v.scheduleType = "Monthly";
  v.monthType = "Month Day Count";
  v.monthDayCount = "Last";
  v.monthWeekdayName = "Friday";
  v.months = "Jan,Jul";
  v.deleteData = "90";
  ASSERT_TRUE(WriteArchiveScheduleFiles("Monthly", {"NEWSRV", "Audit2", "0", "Nill", "Nill"}, v, error)) << error;

  EXPECT_EQ(ModeOf(ArchiveListFilePath()), 0640u);
  CIniFile list(ArchiveListFilePath(), true);
  ASSERT_TRUE(list.IsOpen());
  std::vector<std::string> names;
  ASSERT_TRUE(ListArchiveSchedules(names));
  // The section keeps its place and is not added twice, although Monthly was in the list
  // beforehand and has been saved two times.
  EXPECT_EQ(names, (std::vector<std::string>{"Other", "Monthly"}));
  EXPECT_EQ(list.GetKeyValue("Other", "REPORT Server Name"), "S2");
  // The value went from OLD to REPORTSRV with the first save and to NEWSRV with the second.
  EXPECT_EQ(list.GetKeyValue("Monthly", "REPORT Server Name"), "NEWSRV");
  EXPECT_EQ(list.GetKeyValue("Monthly", "REPORT Login Name"), "Nill");
  EXPECT_EQ(list.GetKeyValue("Monthly", "Extra"), "kept");

  ST_SCHEDULE_INFO info;
  ASSERT_TRUE(LoadArchiveSchedule("Monthly", info));
  using I = ST_SCHEDULE_INFO;
  EXPECT_EQ(info[I::kName], "Monthly");
  EXPECT_EQ(info[I::kScheduleType], "Monthly");
  EXPECT_EQ(info[I::kWeekdays], "");  // the weekly key of the first save is gone
  EXPECT_EQ(info[I::kStartDate], "");
  EXPECT_EQ(info[I::kMonthType], "Month Day Count");
  // Empty although 31 was passed in: with Month Day Count, the set day is not written.
  EXPECT_EQ(info[I::kMonthSetDay], "");
  EXPECT_EQ(info[I::kMonthDayCount], "Last");
  EXPECT_EQ(info[I::kMonthWeekdayName], "Friday");
  EXPECT_EQ(info[I::kMonths], "Jan,Jul");
  EXPECT_EQ(info[I::kToDateOrAuthentication], "1");
  EXPECT_EQ(info[I::kFromTimeOrLogin], "arch");
  // A password typed as "Nill" and one left empty both read back as "Nill".
  EXPECT_EQ(info[I::kToTimeOrArchivePassword], "Nill");
  EXPECT_EQ(info[I::kDeleteData], "90");
}

TEST(ArchiveScheduleFile, LoadFillsTheRecordAndPassesNillOn) {
  platform::paths::TestSysRoot root;
  std::string error;
  ArchiveScheduleValues v = WeeklyWindowsAuth();
  v.password = "arch-pw";
  // Login and password are handled apart: the empty login turns into Nill while the password
  // beside it is kept, even with authentication 0.
  v.login = "";
  ASSERT_TRUE(WriteArchiveScheduleFiles("Weekly archive", kReportDb, v, error)) << error;
  const std::string bytes = FileBytes(ScheduleFilePath("Weekly archive"));
  EXPECT_EQ(bytes.find("arch-pw"), std::string::npos);
  // The first search covers 8-bit text, this one UTF-16. The leading FF FE has to be cut off,
  // because it stands only at the start of a file and the search could otherwise never match.
  EXPECT_EQ(bytes.find(Utf16File(u"arch-pw").substr(2)), std::string::npos);

  ST_SCHEDULE_INFO info;
  ASSERT_TRUE(LoadArchiveSchedule("Weekly archive", info));
  using I = ST_SCHEDULE_INFO;
  // The record has fields for which an archive file has no key, such as kReportFormat and
  // kSendMail; they must come back empty. OlderThen stays one text, 6|1, and is not split into
  // count and unit.
  const std::pair<std::size_t, std::string> expected[] = {
      {I::kDurationOrArchiveServer, "ARCHSRV"}, {I::kName, "Weekly archive"},
      {I::kDescriptionOrArchiveNow, "FALSE"},   {I::kAccount, "CORP\\archiver"},
      {I::kPassword, ""},                       {I::kScheduleType, "Weekly"},
      {I::kStartTime, "6/10/2026 11:00:00 PM"}, {I::kEveryTime, ""},
      {I::kWeekdays, "Monday,Friday"},          {I::kEmailOrScheduleArchive, "TRUE"},
      {I::kSubjectOrOlderThan, "6|1"},          {I::kReportFormat, ""},
      {I::kIsData, ""},                         {I::kFromDateOrArchiveDatabase, "AuditArchive"},
      {I::kToDateOrAuthentication, "0"},        {I::kFromTimeOrLogin, "Nill"},
      {I::kToTimeOrArchivePassword, "arch-pw"}, {I::kSendMail, ""},
      {I::kSaveReport, ""},                     {I::kSavePath, ""},
      {I::kDeleteData, "-1"},
  };
  for (const auto& [index, value] : expected) EXPECT_EQ(info[index], value) << "field " << index;

  // Missing file, missing section, refused name: false, record untouched.
  ST_SCHEDULE_INFO untouched;
  // A marker value, so that a loader which clears the record before it fails is noticed.
  untouched[I::kName] = "keep";
  EXPECT_FALSE(LoadArchiveSchedule("Nope", untouched));
  std::ofstream(ScheduleFilePath("NoSection")) << "[Other]\nA=1\n";
  EXPECT_FALSE(LoadArchiveSchedule("NoSection", untouched));
  // The name becomes part of a path, and this one would lead out of the settings folder.
  EXPECT_FALSE(LoadArchiveSchedule("../DataArchive", untouched));
  EXPECT_EQ(untouched[I::kName], "keep");

  // The writer refuses the same names.
  EXPECT_FALSE(WriteArchiveScheduleFiles("a]b", kReportDb, v, error));
  EXPECT_EQ(error, "Please enter valid schedule name.");
}

TEST(ReportDbSettings, TimeoutsKeepTheOtherKeysAndTheFileIsPrivate) {
  platform::paths::TestSysRoot root;
  ASSERT_TRUE(SaveReportDbSettings("45", "600"));
  EXPECT_EQ(ModeOf(ReportDbSettingsFilePath()), 0600u);
  {
    // The block ends this object before the next save, so the two don't hold the file's contents
    // at the same time.
    CIniFile ini(ReportDbSettingsFilePath(), false);
    ASSERT_TRUE(ini.IsOpen());
    ini.SetKeyValue("REPORT DBINFO", "REPORT Server Name", "SRV");
    ASSERT_TRUE(ini.Save());
  }
  ::chmod(ReportDbSettingsFilePath().c_str(), 0644);
  // The file exists with mode 0644 by now, so the save has to narrow the mode of an existing file
  // as well as of a new one.
  ASSERT_TRUE(SaveReportDbSettings("30", "300"));
  EXPECT_EQ(ModeOf(ReportDbSettingsFilePath()), 0600u);
  // The timeouts are replaced in place, 45 by 30 and 600 by 300, and the server key added in
  // between stays behind them.
  const std::u16string want =
      u"[REPORT DBINFO]\n"
      u"Connection Timeout=30\n"
      u"Query Timeout=300\n"
      u"REPORT Server Name=SRV\n";
  EXPECT_EQ(FileBytes(ReportDbSettingsFilePath()), Utf16File(want));
}
