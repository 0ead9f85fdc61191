// The dialogs' logic without widgets: the checks of the configure, archive
// and import dialogs in their order, the report database choice in the
// settings file, and the schedule name check before anything is made.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/data/dialogs/ArchiveDataController.h"
#include "reportconsole/data/dialogs/ImportDataController.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"
#include "reportconsole/data/tests/StandInReportShell.h"

namespace {

namespace fs = std::filesystem;
using dialogtest::RecordingPrompter;

// The rows run from a missing server to a complete entry. The row with a blank database and no
// user name lacks two things and still expects the database message, which pins the order server,
// database, user.
TEST(ConfigureDatabaseChecks, StopAtTheFirstMissingEntry) {
  struct Case {
    const char* server;
    const char* database;
    bool windows;
    const char* user;
    // An empty expected text means the entries pass.
    const char* expected;
  } cases[] = {
      {"", "audit", true, "", "Please select SQL server."},
      {"<Enter SQL Server>", "audit", true, "", "Please select SQL server."},
      {"  ", "audit", true, "", "Please select SQL server."},
      {"srv", "<Select Database>", true, "", "Please select database."},
      {"srv", " ", false, "", "Please select database."},
      {"srv", "audit", false, "", "Please enter user name."},
      {"srv", "audit", false, "sa", ""},  // an empty password is accepted
      {"srv", "audit", true, "", ""},
  };
  for (const Case& c : cases) {
    // Entries and choice are new for each row, so nothing carries over from the row before.
    DatabaseSettingEntries e;
    e.serverText = c.server;
    e.databaseText = c.database;
    e.windowsAuthentication = c.windows;
    e.userName = c.user;
    ReportDbChoice choice;
    EXPECT_EQ(CheckDatabaseSetting(e, choice), c.expected) << c.server << "/" << c.database;
  }
}

TEST(ConfigureDatabaseChecks, TheChoiceIsTrimmedButNotTheLogin) {
  // The members are filled by position: server, database, Windows authentication off, user name,
  // password, show at startup. Every text has blanks around it so that trimming, or its absence,
  // shows in the result.
  DatabaseSettingEntries e{" srv:5432 ", " audit ", false, " sa ", " pw ", true};
  ReportDbChoice choice;
  ASSERT_EQ(CheckDatabaseSetting(e, choice), "");
  EXPECT_EQ(choice.server, "srv:5432");
  EXPECT_EQ(choice.database, "audit");
  EXPECT_EQ(choice.userName, " sa ");
  EXPECT_EQ(choice.password, " pw ");
  EXPECT_EQ(choice.sqlAuthentication, 1);
  EXPECT_EQ(choice.showAtStartup, 1);
  // The same choice is filled again while it still holds the login from the first call, so the
  // empty user name and password below prove that Windows authentication clears them rather than
  // leaving them alone.
  e.windowsAuthentication = true;
  ASSERT_EQ(CheckDatabaseSetting(e, choice), "");
  EXPECT_EQ(choice.userName, "");
  EXPECT_EQ(choice.password, "");
  EXPECT_EQ(choice.sqlAuthentication, 0);
}

TEST(ConfigureDatabaseChecks, PresetsTakeTheLoginOnlyWithSqlAuthenticationAndNeverThePassword) {
  ReportDbChoice presets;
  // The list must have six values: server, database, SQL authentication flag, user name, password,
  // startup flag. Five are refused, as the startup flag is then absent.
  EXPECT_FALSE(PresetsFromSettings({"srv", "db", "1", "sa", "pw"}, presets));
  ASSERT_TRUE(PresetsFromSettings({"srv", "db", "1", "sa", "pw", "1"}, presets));
  EXPECT_EQ(presets.server, "srv");
  EXPECT_EQ(presets.database, "db");
  EXPECT_EQ(presets.sqlAuthentication, 1);
  EXPECT_EQ(presets.userName, "sa");
  // The password was in the list as "pw", yet the presets leave it empty, so the user has to type
  // it again.
  EXPECT_EQ(presets.password, "");
  EXPECT_EQ(presets.showAtStartup, 1);
  // The presets still hold "sa" from the call before. With the flag at "0" the user name in the
  // list must be ignored and the old one cleared.
  ASSERT_TRUE(PresetsFromSettings({"srv", "db", "0", "sa", "pw", "0"}, presets));
  EXPECT_EQ(presets.userName, "");
  EXPECT_EQ(presets.sqlAuthentication, 0);
}

TEST(ReportDbChoiceFile, KeepsTheChoiceScrambledInAPrivateFileBesideTheTimeouts) {
  platform::paths::TestSysRoot root;
  // The timeouts are saved first because they share a section with the choice. Writing the choice
  // must keep them, which the reads of 45 and 600 below confirm.
  ASSERT_TRUE(SaveReportDbSettings("45", "600"));
  // The values are awkward on purpose: a server with slashes and a colon, a database name with a
  // space, a password with punctuation. They must all come back unchanged.
  ReportDbChoice choice{"/tmp/pg:5432", "audit db", "sa", "s3cret!pw", 1, 1};
  std::string error;
  ASSERT_TRUE(WriteReportDbChoice(choice, error)) << error;

  const std::string path = ReportDbSettingsFilePath();
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions. 0600 lets the owner
  // read and write and gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The search runs over the raw text, so the plain password would be found under any key or
  // section.
  EXPECT_EQ(text.find("s3cret!pw"), std::string::npos);
  CIniFile ini(path, true);
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "Connection Timeout"), "45");
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "Query Timeout"), "600");
  // The file holds the scrambled form, while ReadReportDbChoice below returns the plain password,
  // so the reader has to undo the scrambling.
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Password"), ScrambleStoredPassword(std::string("s3cret!pw")));
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Startup"), "1");

  std::vector<std::string> read;
  ASSERT_TRUE(ReadReportDbChoice(read));
  // This order differs from that of ReportDbChoice: the authentication flag comes third, before
  // the login. It is the order PresetsFromSettings takes.
  EXPECT_EQ(read, (std::vector<std::string>{"/tmp/pg:5432", "audit db", "1", "sa", "s3cret!pw", "1"}));
}

TEST(ReportDbChoiceFile, AnUnwritableFileIsReported) {
  platform::paths::TestSysRoot root;
  // A folder at that path makes opening it for writing fail even when the tests run as root, which
  // permission bits would not achieve.
  fs::create_directories(ReportDbSettingsFilePath());  // a folder where the file goes
  std::string error;
  EXPECT_FALSE(WriteReportDbChoice(ReportDbChoice{"srv", "db", "", "", 0, 0}, error));
  EXPECT_EQ(error, kMsgErrorOpeningFile);
  // The error text still holds the message of the previous call, so the check after this one also
  // shows that it is replaced, not kept or appended to.
  EXPECT_FALSE(ApplyConnectionTimeouts(nullptr, "30", "300", error));
  EXPECT_EQ(error, kMsgTimeoutsNotSaved);
}

TEST(SecretsInTexts, AreBlankedOut) {
  // The secret occurs twice, once right after a slash and once at the end, and both places must be
  // masked. The mask has four stars although the secret has five characters, so it does not give
  // away the length.
  EXPECT_EQ(WithoutSecret("login sa/pw1pw failed for pw1pw", "pw1pw"), "login sa/**** failed for ****");
  // An empty secret matches at every position of a text, so it needs its own case: the text comes
  // back unchanged.
  EXPECT_EQ(WithoutSecret("nothing here", ""), "nothing here");
}

// The archive dialog's checks, each stopping before a database, job or file
// is made.
class ArchiveChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The six values stand in the order PresetsFromSettings takes; "0" in third place means no SQL
    // login, so the user name and password stay empty.
    shell_.settings = {"srv", "report", "0", "", "", "0"};
  }
  // The baseline for the cases: each one spoils a single requirement of it, so the message that
  // appears belongs to that requirement.
  static ArchiveDataEntries Valid() {
    ArchiveDataEntries e;
    e.scheduleArchive = true;
    e.olderThan = "30";
    e.serverText = "srv";
    e.databaseText = "archive";
    e.scheduleName = "Nightly";
    e.account = "root";
    e.programPath = "/usr/bin/true";
    return e;
  }
  // Looks for the two traces a schedule would leave, a job in the store and the archive list file.
  // It can be asked after each row because no earlier row may have left either of them.
  bool NothingMade() const {
    std::vector<platform::scheduler::Job> jobs;
    platform::scheduler::JobStore().List(jobs);
    return jobs.empty() && !fs::exists(ArchiveListFilePath());
  }

  // Declared before the shell, so the root is constructed first and destroyed last. The test
  // framework builds a new fixture for each test, so every test starts with its own pair.
  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
};

TEST_F(ArchiveChecks, StopInOrderWithTheirMessages) {
  struct Case {
    const char* what;
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    void (*change)(ArchiveDataEntries&);
    const char* expected;
  } cases[] = {
      {"neither", [](ArchiveDataEntries& e) { e.scheduleArchive = false; }, kMsgSelectArchiveOrSchedule},
      {"older than", [](ArchiveDataEntries& e) { e.olderThan.clear(); }, kMsgEnterOlderThan},
      {"delete days",
       [](ArchiveDataEntries& e) {
         // The number of days is needed only when deleting is switched on, so this row sets the
         // flag and clears the number together.
         e.deleteOld = true;
         e.deleteDays.clear();
       },
       kMsgEnterDeleteOlderThan},
      {"server prompt", [](ArchiveDataEntries& e) { e.serverText = "<Enter SQL Server>"; }, kMsgSelectSqlServer},
      {"database", [](ArchiveDataEntries& e) { e.databaseText = "<Select Database>"; }, kMsgSelectDatabase},
      {"user",
       [](ArchiveDataEntries& e) {
         e.windowsAuthentication = false;
         e.password = "x";
       },
       kMsgEnterUserName},
      {"schedule name", [](ArchiveDataEntries& e) { e.scheduleName = "   "; }, kMsgEnterScheduleName},
      {"account", [](ArchiveDataEntries& e) { e.account = " "; }, kMsgEnterCredentials},
  };
  for (const Case& c : cases) {
    ArchiveDataEntries e = Valid();
    c.change(e);
    RecordingPrompter prompter;
    EXPECT_FALSE(ArchiveDataController(prompter).RunOk(e)) << c.what;
    // Comparing the whole list, not just its first text, also fails when a second message follows,
    // so the checks must stop at the first fault.
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{c.expected}) << c.what;
    EXPECT_TRUE(NothingMade()) << c.what;
  }
}

TEST_F(ArchiveChecks, TheNameCheckRefusesNamesThatWouldReachFilesOrSections) {
  // The names cover path separators, the parent folder, a leading dot, the brackets and equals
  // sign that have a meaning in settings files, quotes, and control characters. Each must be
  // refused with the same message.
  for (const char* name : {"a/b", "a\\b", "..", ".hidden", "[x]", "a=b", "say \"hi\"", "tab\there", "line\nfeed"}) {
    ArchiveDataEntries e = Valid();
    e.scheduleName = name;
    RecordingPrompter prompter;
    EXPECT_FALSE(ArchiveDataController(prompter).RunOk(e)) << name;
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgInvalidScheduleName}) << name;
    EXPECT_TRUE(NothingMade()) << name;
  }
}

TEST_F(ArchiveChecks, AScheduleNeedsTheReportDatabaseItArchivesFrom) {
  // The entries themselves are valid here, so the unreadable report database settings are the one
  // reason left to refuse.
  shell_.settingsReadable = false;
  RecordingPrompter prompter;
  EXPECT_FALSE(ArchiveDataController(prompter).RunOk(Valid()));
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgConfigureDatabase});
  EXPECT_TRUE(NothingMade());
}

TEST(ArchiveTaskBits, AreTheSchedulersDayAndMonthValues) {
  // The list counts from Monday as 0 to Sunday as 6, while the bits start at Sunday. Index i
  // therefore gives bit (i + 1) mod 7: 6 gives bit 0, value 1, and 5 gives bit 6, value 64.
  EXPECT_EQ(ArchiveDataController::WeekdayBits({6}), 1u);          // Sunday
  EXPECT_EQ(ArchiveDataController::WeekdayBits({0}), 2u);          // Monday
  EXPECT_EQ(ArchiveDataController::WeekdayBits({5}), 64u);         // Saturday
  EXPECT_EQ(ArchiveDataController::WeekdayBits({0, 2, 4}), 2u + 8u + 32u);
  // Months need no shift: index i is bit i, so January is 1 and December, index 11, is 2048. An
  // empty selection gives 0.
  EXPECT_EQ(ArchiveDataController::MonthBits({0}), 1u);
  EXPECT_EQ(ArchiveDataController::MonthBits({11}), 2048u);
  EXPECT_EQ(ArchiveDataController::MonthBits({0, 5, 11}), 1u + 32u + 2048u);
  EXPECT_EQ(ArchiveDataController::MonthBits({}), 0u);
}

TEST(ImportChecks, StopInOrderWithTheirMessages) {
  StandInReportShell shell;
  shell.settings = {"srv", "report", "0", "", "", "0"};
  ImportDataEntries valid;
  valid.serverText = "srv";
  valid.databaseText = "archive";
  struct Case {
    const char* what;
    bool settings;
    void (*change)(ImportDataEntries&);
    const char* expected;
  } cases[] = {
      {"no report database", false, [](ImportDataEntries&) {}, kMsgConfigureDatabase},
      {"server", true, [](ImportDataEntries& e) { e.serverText = ""; }, kMsgSelectSqlServer},
      {"database", true, [](ImportDataEntries& e) { e.databaseText = "<Select Database>"; }, kMsgSelectDatabase},
      {"user", true, [](ImportDataEntries& e) { e.windowsAuthentication = false; }, kMsgEnterUserName},
  };
  for (const Case& c : cases) {
    // The shell is shared by all rows, so the flag is set on every pass; otherwise the first row's
    // unreadable settings would stay in force for the others.
    shell.settingsReadable = c.settings;
    ImportDataEntries e = valid;
    c.change(e);
    RecordingPrompter prompter;
    EXPECT_FALSE(RunImportData(e, prompter)) << c.what;
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{c.expected}) << c.what;
  }
}

}  // namespace
