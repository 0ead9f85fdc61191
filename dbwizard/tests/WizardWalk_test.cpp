// The wizard walked as an administrator would, against the private
// PostgreSQL cluster: fill the pages, press Next and Finish, answer boxes.
#include <QCheckBox>
#include <QProgressBar>
#include <QAbstractItemView>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QWizard>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "dbwizard/ConsoleNotice.h"
#include "dbwizard/DatabaseTaskRunner.h"
#include "dbwizard/TovikPageShrink.h"
#include "dbwizard/WizardInputChecks.h"
#include "dbwizard/tests/WizardTestSupport.h"

namespace {

using namespace wizardtest;
using audittest::DropGuard;

// Binary mode keeps the bytes as they are on disk, so two results can be compared exactly. A file
// that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every key of a section of the connection file, in file order.
std::vector<std::pair<std::string, std::string>> Section(const std::string& name) {
  std::vector<std::pair<std::string, std::string>> keys;
  CIniFile ini(AuditDbInfoFile::Path(), true);
  // A missing file and a missing section both come back as an empty list, so an empty result alone
  // does not show that the file is still there.
  if (!ini.IsOpen()) return keys;
  CIniFile::CIniSection* section = ini.FindSection(name);
  if (section == nullptr) return keys;
  std::vector<CIniFile::CIniSection::CIniKey*> list;
  section->GetKeyList(list);
  // Names and values are copied into strings here, because the key pointers come from ini, which
  // goes away on return.
  for (auto* key : list) keys.emplace_back(key->GetName(), key->GetValue());
  return keys;
}

// Reads the file anew on every call, so it sees what the wizard has just written. An absent key
// gives "<missing>", which keeps it apart from a key with an empty value: the socket walk expects
// AUDIT_UserName to be present and empty. If a key appears twice, the first one counts.
std::string Key(const std::string& section, const std::string& key) {
  for (const auto& [k, v] : Section(section)) {
    if (k == key) return v;
  }
  return "<missing>";
}

// An audit database made the way the wizard makes one.
void CreateAuditDatabase(const std::string& name) {
  CTovikSettingsIntermediate access;
  access.SetProgramFolder(audittest::BinFolder());
  ST_DATABASE_TASK task = audittest::SocketTask(name);
  // A failed assertion leaves this helper but not the calling test, which goes on without the
  // database and fails at its own checks.
  ASSERT_TRUE(access.CreateAuditDatabase(task)) << access.GetLastErrorText();
  // The session is given up before the wizard starts. DeleteConfiguredDatabase expects the refusal
  // to count exactly 1 other connection on a database made here, and a leftover session there
  // would spoil that count.
  access.Disconnect();
}

std::string OnDatabase(const std::string& database, const std::string& sql) {
  CTovikODBCRecordSet db;
  if (!db.Connect(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(database)))) {
    // The failure is returned as text, so a comparison in the caller fails and prints the reason.
    // A caller that turns the result into a number gets an exception from std::stoll instead.
    return "<no connection> " + db.GetLastErrorText();
  }
  return audittest::Scalar(db.Database(), sql);
}

// Seen as the role that made the database: another role without rights on
// its tables sees none of them.
AuditSchemaState StateOf(const std::string& database, bool sqlAuthentication = false) {
  CTovikODBCRecordSet db;
  const ST_DATABASE_TASK task =
      sqlAuthentication ? audittest::TcpTask(database) : audittest::SocketTask(database);
  if (!db.Connect(CTovikODBCRecordSet::DatabaseConnectionString(task))) {
    // A failed connection looks like a database of another kind. That is enough for the tests
    // here, which expect Current or FirstVersion and so fail in both cases.
    return AuditSchemaState::NotAuditDatabase;
  }
  return AuditDatabaseSchema::Detect(db);
}

// Drops, as the password role, a database that role made.
class TcpDropGuard {
 public:
  explicit TcpDropGuard(std::string name) : name_(std::move(name)) {}
  ~TcpDropGuard() {
    CTovikODBCRecordSet server;
    // Connects to the server and not to the database itself, since PostgreSQL does not drop the
    // database a session is on. If the connection fails, the database is left behind without a
    // message.
    if (server.Connect(CTovikODBCRecordSet::ServerConnectionString(audittest::TcpTask(name_)))) {
      // IF EXISTS covers a test that stopped before its database was made, and FORCE ends sessions
      // that are still open on it, which would otherwise make the drop fail.
      server.ExecuteSQL("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name_) + " WITH (FORCE)");
    }
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The sizes and file paths are kept in the comment on the database. shobj_description reads it for
// the database of the current session, and Parse turns the text into the record.
DatabaseSizeRecord RecordOf(const std::string& database) {
  return DatabaseSizeRecord::Parse(OnDatabase(
      database,
      "SELECT pg_catalog.shobj_description(oid, 'pg_database') FROM pg_catalog.pg_database "
      "WHERE datname = current_database()"));
}

// Boxes are compared in the form caption, bar, text. Tests compare the whole list with this one
// entry, so an unexpected question or error before the success box fails them too.
const std::string kSuccess = std::string(kWizardCaption) + "|" + kMsgOperationCompleted;

// Adds the steps several tests share to the common walk. ToConnectionPage stops with the
// connection page filled but Next not yet pressed, so a test can still change fields there;
// ExpectFinished checks the end of a walk; CreateWalk is the whole creation, run once for each
// kind of login.
class WizardWalkTest : public WizardWalk {
 protected:
  std::string SocketServer() const { return pgtest::GetCluster().SocketServer(); }

  // Task page to the connection page, with server and database filled.
  void ToConnectionPage(const char* task, const std::string& server, const std::string& database) {
    ChooseTask(task);
    Next();
    // The std::string around task matters: two char pointers would be compared by address, not by
    // text.
    ASSERT_EQ(sheet().currentId(), std::string(task) == "id1011" ? 2 : 1);
    // Delete (id1011) has its own page 2 with the server in id1016, while the other tasks use page
    // 1 and id1018. The database goes into id1019 for a new one (id1009) and into id1002 for an
    // existing one. For id1010 that means page 1, id1018 and id1002.
    Type(std::string(task) == "id1011" ? "id1016" : "id1018", Q(server));
    Type(std::string(task) == "id1009" ? "id1019" : "id1002", Q(database));
  }

  void ExpectFinished() {
    // The sheet may close a little after Finish, so this keeps the event loop running for up to 5
    // seconds and goes on as soon as the sheet is hidden.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !sheet().isVisible(); }, 5000));
    EXPECT_EQ(sheet().result(), QDialog::Accepted);
  }

  // Walks the creation from the first page to the closed sheet, then checks the three things it
  // leaves behind: the schema, the host's section of the connection file and the notice to the
  // console. The prefix keeps the screenshots of the two logins apart.
  void CreateWalk(bool sqlAuthentication, const std::string& name, const std::string& shotPrefix) {
    WriteHostFile(kHost);
    // The section of an earlier run started by hand stays as it is.
    ASSERT_TRUE(AuditDbInfoFile("").WriteConnection({"oldserver", "olddb", "", "", "0"}));
    // Taken after the write above and before the wizard opens. The list is compared again at the
    // end with its order, so a changed, added or moved key shows up.
    const auto unnamed = Section("");
    Open();
    Shot(shotPrefix + "0_task");
    // No task is chosen in this walk, so Create has to be the preselected one for the next step to
    // reach the creation pages.
    EXPECT_EQ(sheet().GetTaskName(), "Create");
    Next();
    ASSERT_EQ(sheet().currentId(), 1);
    // Creation asks for a new name in id1019 and hides the list of existing databases, id1002.
    // Modify shows them the other way round.
    EXPECT_FALSE(Control("id1002")->isVisible());
    EXPECT_TRUE(Control("id1019")->isVisible());
    const auto& cluster = pgtest::GetCluster();
    Type("id1018", Q(sqlAuthentication ? cluster.TcpServer() : cluster.SocketServer()));
    if (sqlAuthentication) {
      Click("id1004");
      Type("id1005", Q(cluster.sqlUser));
      Type("id1006", Q(cluster.sqlPassword));
      EXPECT_EQ(Control<QLineEdit>("id1006")->echoMode(), QLineEdit::Password);
    }
    Type("id1019", Q(name));
    Shot(shotPrefix + "1_connection");
    Next();
    // If the wizard refused to move on, the boxes printed here say why.
    ASSERT_EQ(sheet().currentId(), 3) << ::testing::PrintToString(Boxes(*boxes_));
    // Both sizes are left untouched, so these defaults must turn up again in the summary and
    // nothing else in this walk sets them.
    EXPECT_EQ(Control<QLineEdit>("id1033")->text(), "50");
    EXPECT_EQ(Control<QLineEdit>("id1032")->text(), "50");
    Shot(shotPrefix + "3_sizes");
    Next();
    ASSERT_EQ(sheet().currentId(), 6);
    EXPECT_EQ(SummaryText(),
              "About to create database where,\nInitial Database Size: 50 MB\nInitial Log File Size: 50 MB\n"
              "Data File Path: Default\nLog File Path: Default");
    Shot(shotPrefix + "6_summary");
    // Back leads to the sizes, and Next returns.
    Back();
    EXPECT_EQ(sheet().currentId(), 3);
    Next();
    ASSERT_EQ(sheet().currentId(), 6);
    Finish();
    EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{kSuccess});
    ExpectFinished();

    // Looks with the same login the wizard used, because that role owns the new tables.
    EXPECT_EQ(StateOf(name, sqlAuthentication), AuditSchemaState::Current);
    EXPECT_EQ(Key(kHost, "AUDIT_ServerName"), sqlAuthentication ? cluster.TcpServer() : cluster.SocketServer());
    EXPECT_EQ(Key(kHost, "AUDIT_DbName"), name);
    EXPECT_EQ(Key(kHost, "AUDIT_UserName"), sqlAuthentication ? cluster.sqlUser : "");
    // An empty password goes through the scrambling as well, so the socket walk expects the
    // scrambled form of an empty string and not an empty value.
    EXPECT_EQ(Key(kHost, "AUDIT_Password"), ScrambleStoredPassword(sqlAuthentication ? cluster.sqlPassword : ""));
    EXPECT_EQ(Key(kHost, "AUDIT_Authentication"), sqlAuthentication ? "1" : "0");
    EXPECT_EQ(Key(kHost, "Connection Timeout"), "60");
    EXPECT_EQ(Key(kHost, "Query Timeout"), "60");
    if (sqlAuthentication) {
      // Searches the whole file, not just the password key, for the plain password. The read that
      // follows shows the other half: the stored form must still give back the exact password.
      EXPECT_EQ(FileBytes(AuditDbInfoFile::Path()).find(cluster.sqlPassword), std::string::npos);
      AuditDbConnection read;
      ASSERT_TRUE(AuditDbInfoFile(kHost).ReadConnection(read));
      EXPECT_EQ(read.password, cluster.sqlPassword);
    }
    EXPECT_EQ(Section(""), unnamed);
    ASSERT_EQ(consoleMessages_.size(), 1u);
    EXPECT_EQ(consoleMessages_[0].message, 1129u);
    // Creation sends a single notice with wParam 0. Deleting a configured database sends two,
    // first 1 and then 0, as DeleteConfiguredDatabase checks.
    EXPECT_EQ(consoleMessages_[0].wParam, 0u);
  }
};

TEST_F(WizardWalkTest, CreateWithWindowsAuthentication) {
  VARNEL_REQUIRE_PG();
  DropGuard db(pgtest::UniqueDatabaseName("vw_create"));
  CreateWalk(false, db.name(), "create_socket_");
}

TEST_F(WizardWalkTest, CreateWithSqlAuthentication) {
  VARNEL_REQUIRE_PG();
  // The password role makes this database, so the guard that connects as that role has to drop it.
  TcpDropGuard db(pgtest::UniqueDatabaseName("vw_create_tcp"));
  CreateWalk(true, db.name(), "create_tcp_");
}

TEST_F(WizardWalkTest, CreateWithChosenFoldersRecordsTheFiles) {
  VARNEL_REQUIRE_PG();
  DropGuard db(pgtest::UniqueDatabaseName("vw_paths"));
  Open();
  ToConnectionPage("id1009", SocketServer(), db.name());
  Next();
  ASSERT_EQ(sheet().currentId(), 3);
  // The folder fields stay locked until id1034 is clicked, so they cannot be filled by accident
  // while the default folders apply.
  EXPECT_FALSE(Control("id1035")->isEnabled());
  Click("id1034");
  EXPECT_TRUE(Control("id1035")->isEnabled());
  EXPECT_TRUE(Control("id1038")->isEnabled());
  Type("id1033", "99999999");
  // The field corrects the number as it is entered and does not wait for Next: 99999999 is above
  // the limit and becomes 2097152, which is 2 * 1024 * 1024.
  EXPECT_EQ(Control<QLineEdit>("id1033")->text(), "2097152");
  Type("id1033", "20");
  Type("id1032", "8");
  // Blanks around the path and the slash at its end must go, while the blank inside stays: the
  // summary shows "/srv/sql data".
  Type("id1035", " /srv/sql data/ ");
  Type("id1036", "/srv/logs");
  Next();
  ASSERT_EQ(sheet().currentId(), 6) << ::testing::PrintToString(Boxes(*boxes_));
  EXPECT_EQ(SummaryText(),
            "About to create database where,\nInitial Database Size: 20 MB\nInitial Log File Size: 8 MB\n"
            "Data File Path: /srv/sql data\nLog File Path: /srv/logs");
  Finish();
  ExpectFinished();
  const DatabaseSizeRecord record = RecordOf(db.name());
  EXPECT_EQ(record.dataSizeMB, 20);
  EXPECT_EQ(record.logSizeMB, 8);
  // Folder and file name are joined with exactly one slash, although the folder was typed with one
  // at its end. The test makes no such folders; it checks what is recorded.
  EXPECT_EQ(record.dataFile, "/srv/sql data/" + db.name() + ".mdf");
  EXPECT_EQ(record.logFile, "/srv/logs/" + db.name() + "_log.LDF");
}

TEST_F(WizardWalkTest, ModifyShowsTheSizeAndResizesOrOnlySwitches) {
  VARNEL_REQUIRE_PG();
  DropGuard db(pgtest::UniqueDatabaseName("vw_modify"));
  CreateAuditDatabase(db.name());
  WriteHostFile(kHost);
  // The stored connection points somewhere else, so the checks at the end can tell that the wizard
  // really switched it.
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteConnection({"elsewhere", "olddb", "", "", "0"}));

  Open();
  ToConnectionPage("id1010", SocketServer(), db.name());
  EXPECT_TRUE(Control("id1002")->isVisible());
  EXPECT_FALSE(Control("id1019")->isVisible());
  Next();
  ASSERT_EQ(sheet().currentId(), 4) << ::testing::PrintToString(Boxes(*boxes_));
  const long long bytes = std::stoll(OnDatabase(db.name(), "SELECT pg_database_size(current_database())"));
  // The page shows whole megabytes rounded to the nearest, not cut off: 7,900,000 bytes are about
  // 7.53 MB and show as 8.
  const long long mb = std::llround(static_cast<double>(bytes) / (1024.0 * 1024.0));
  EXPECT_EQ(Control<QLineEdit>("id1040")->text().toLongLong(), mb);
  EXPECT_FALSE(Control("id1041")->isEnabled());
  Click("id1042");
  // Leading zeros are dropped on entry, so "0200" becomes "200" and the summary shows the plain
  // number.
  Type("id1041", "0200");
  EXPECT_EQ(Control<QLineEdit>("id1041")->text(), "200");
  // Enter does nothing on this page.
  QTest::keyClick(Control("id1041"), Qt::Key_Return);
  EXPECT_EQ(sheet().currentId(), 4);
  Shot("modify_4_size");
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  EXPECT_EQ(SummaryText(), "About to modify database where,\nCurrent Database Size: " + std::to_string(mb) +
                               " MB\nNew Database Size: 200 MB");
  Finish();
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{kSuccess});
  ExpectFinished();
  // The recorded data size is the new total less the recorded log size.
  EXPECT_EQ(RecordOf(db.name()).dataSizeMB, 200 - 5);
  EXPECT_EQ(Key(kHost, "AUDIT_DbName"), db.name());
  EXPECT_EQ(Key(kHost, "AUDIT_ServerName"), SocketServer());
  // The count of notices at the end of the test is meant for the second walk alone.
  consoleMessages_.clear();

  // Without a new size only the connection file is written.
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteConnection({"elsewhere", "olddb", "", "", "0"}));
  CloseSheet();
  Open();
  ChooseTask("id1010");
  Next();
  // The page offers the stored connection's database.
  EXPECT_EQ(Control<QComboBox>("id1002")->currentText(), "olddb");
  Type("id1018", Q(SocketServer()));
  Type("id1002", Q(db.name()));
  Next();
  ASSERT_EQ(sheet().currentId(), 4);
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  EXPECT_EQ(SummaryText().find("New Database Size"), std::string::npos);
  Finish();
  ExpectFinished();
  // Still the 195 of the first walk: switching without a new size leaves the record on the
  // database alone.
  EXPECT_EQ(RecordOf(db.name()).dataSizeMB, 195);
  EXPECT_EQ(Key(kHost, "AUDIT_DbName"), db.name());
  ASSERT_EQ(consoleMessages_.size(), 1u);
  EXPECT_EQ(consoleMessages_[0].wParam, 0u);
}

TEST_F(WizardWalkTest, ModifyUpgradesAFirstVersionAfterYesOnlyAndRefusesOtherDatabases) {
  VARNEL_REQUIRE_PG();
  pgtest::ScratchDatabase old("vw_first");
  {
    // The block closes this connection before the wizard opens the database to look at its schema
    // and upgrade it.
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(old.name()))));
    ASSERT_TRUE(RunSchemaScriptBatches(db, audittest::FixturePath("first_version.sql")).ok());
  }
  pgtest::ScratchDatabase plain("vw_plain");

  Open();
  ToConnectionPage("id1010", SocketServer(), old.name());
  Next();  // the box answers No
  EXPECT_EQ(sheet().currentId(), 1);
  // Answering No leaves both the page and the old schema as they were, so the same question comes
  // again at the next try.
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{std::string(kWizardCaption) + "|" + kQuestionFirstVersion});
  EXPECT_EQ(StateOf(old.name()), AuditSchemaState::FirstVersion);
  {
    // While this object lives it takes the boxes and answers them. Its list starts empty, so the
    // comparison below does not see the question already answered with No.
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    Next();
    EXPECT_EQ(Boxes(yes), std::vector<std::string>{std::string(kWizardCaption) + "|" + kQuestionFirstVersion});
  }
  EXPECT_EQ(sheet().currentId(), 4);
  // The upgrade runs when Next leaves page 1, not at Finish. The schema is already current here,
  // with the wizard only at the size page.
  EXPECT_EQ(StateOf(old.name()), AuditSchemaState::Current);

  Back();
  ASSERT_EQ(sheet().currentId(), 1);
  ScopedMessageBoxAnswers refused;
  Type("id1002", Q(plain.name()));
  Next();
  EXPECT_EQ(sheet().currentId(), 1);
  EXPECT_EQ(Boxes(refused), std::vector<std::string>{std::string(kWizardCaption) + "|" + kMsgNotValidDatabase});
}

TEST_F(WizardWalkTest, AnUpgradeThatFailsIsShownAndThePageStays) {
  VARNEL_REQUIRE_PG();
  pgtest::ScratchDatabase old("vw_badup");
  {
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(old.name()))));
    ASSERT_TRUE(RunSchemaScriptBatches(db, audittest::FixturePath("first_version.sql")).ok());
  }
  Open();
  // Without the schema script beside the program the upgrade cannot finish.
  const std::string empty = root_.path() + "/noprograms/";
  std::filesystem::create_directories(empty);
  // Has to come after Open, since the access object is reached through the open sheet, and before
  // Next, which starts the upgrade.
  sheet().GetAccess().SetProgramFolder(empty);
  ToConnectionPage("id1010", SocketServer(), old.name());
  ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
  Next();
  EXPECT_EQ(sheet().currentId(), 1);
  const auto boxes = Boxes(yes);
  // The Yes answers the question about the first version; the second box reports the failure. The
  // count is asserted first because boxes[1] is read next.
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  // Tests that the box begins with the program's caption, not the wizard's. The rest of the text
  // depends on the failure, so it is left open and printed if the check fails.
  EXPECT_EQ(boxes[1].rfind(std::string(kProgramCaption) + "|", 0), 0u) << boxes[1];
  EXPECT_EQ(StateOf(old.name()), AuditSchemaState::FirstVersion);  // all or nothing
}

TEST_F(WizardWalkTest, ShrinkTruncateAndDelete) {
  VARNEL_REQUIRE_PG();
  DropGuard stored(pgtest::UniqueDatabaseName("vw_stored"));
  DropGuard other(pgtest::UniqueDatabaseName("vw_other"));
  CreateAuditDatabase(stored.name());
  CreateAuditDatabase(other.name());
  WriteHostFile(kHost);
  const std::string server = SocketServer();
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteConnection({server, stored.name(), "", "", "0"}));
  ASSERT_TRUE(AuditDbInfoFile("FILER2").WriteConnection({server, stored.name(), "", "", "0"}));
  ASSERT_TRUE(AuditDbInfoFile("FILER3").WriteConnection({server, "third", "", "", "0"}));

  // Shrink "Default" rewrites the events table.
  const std::string relfilenode =
      "SELECT relfilenode FROM pg_class WHERE relname = 'tblvarnelreportlogs'";
  // PostgreSQL gives a table a new relfilenode when it rewrites it, so a different number after
  // the shrink proves the rewrite. The name is in lower case because PostgreSQL folds unquoted
  // names that way.
  const std::string before = OnDatabase(stored.name(), relfilenode);
  Open();
  ChooseTask("id1044");
  Next();
  // Page 1 shows the stored connection.
  EXPECT_EQ(Control<QLineEdit>("id1018")->text(), Q(server));
  EXPECT_EQ(Control<QComboBox>("id1002")->currentText(), Q(stored.name()));
  Next();
  ASSERT_EQ(sheet().currentId(), 5) << ::testing::PrintToString(Boxes(*boxes_));
  EXPECT_TRUE(Control<QRadioButton>("id1047")->isChecked());
  // The percentage shows 10 but stays locked while the default method is chosen; the summary then
  // says "Default" instead of a number.
  EXPECT_FALSE(Control("id1046")->isEnabled());
  EXPECT_EQ(Control<QLineEdit>("id1046")->text(), "10");
  EXPECT_NE(sheet().currentPage()->findChild<QLabel*>("shrinkNote"), nullptr);
  Shot("shrink_5_method");
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  EXPECT_EQ(SummaryText(), "About to shrink database where,\nShrink Method: Shrink Default\nShrink Percentage: Default");
  Finish();
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{kSuccess});
  ExpectFinished();
  EXPECT_NE(OnDatabase(stored.name(), relfilenode), before);
  EXPECT_TRUE(consoleMessages_.empty());

  // Checkpoint and truncate, with a look back on the way.
  CloseSheet();
  // A list of its own, since boxes_ already holds the success box of the shrink.
  ScopedMessageBoxAnswers truncateBoxes;
  Open();
  ChooseTask("id1045");
  Next();
  // The stored connection fills page 1, so it can be left as it is. Truncate has no settings page,
  // and this Next goes straight from page 1 to the summary.
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  EXPECT_EQ(SummaryText(), "About to truncate database.\n");
  Back();
  EXPECT_EQ(sheet().currentId(), 1);
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  Finish();
  EXPECT_EQ(Boxes(truncateBoxes), std::vector<std::string>{kSuccess});
  ExpectFinished();

  // Deleting another database leaves the file and the console alone.
  CloseSheet();
  // Read after the shrink and the truncate, so the comparison below covers the delete alone.
  const std::string file = FileBytes(AuditDbInfoFile::Path());
  Open();
  ChooseTask("id1011");
  Next();
  ASSERT_EQ(sheet().currentId(), 2);
  EXPECT_EQ(Control<QLineEdit>("id1016")->text(), Q(server));
  Type("id1002", Q(other.name()));
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  EXPECT_EQ(SummaryText(), "About to delete database.\n");
  Back();
  EXPECT_EQ(sheet().currentId(), 2);
  Next();
  Finish();
  ExpectFinished();
  EXPECT_FALSE(pgtest::DatabaseExists(other.name()));
  // No section names this database, so there is nothing to remove and the file must match byte for
  // byte. When sections do name it they go, as DeleteConfiguredDatabase shows.
  EXPECT_EQ(FileBytes(AuditDbInfoFile::Path()), file);
  EXPECT_TRUE(consoleMessages_.empty());
}

void AddEvents(const std::string& database, int count) {
  CTovikODBCRecordSet db;
  ASSERT_TRUE(db.Connect(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(database))))
      << db.GetLastErrorText();
  // A single statement adds the rows: generate_series(1, n) yields n rows, and each takes the same
  // constant values. A count of 0 adds nothing.
  ASSERT_TRUE(db.ExecuteSQL(
      "INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, PROCESS_ID, "
      "CLIENTHOST_ID) SELECT now(), 1, 1, 1, 1, 1, 1 FROM generate_series(1, " + std::to_string(count) + ")"))
      << db.GetLastErrorText();
}

// A file server's audit database goes only after a Yes to a question that
// names the file servers, the events and what becomes of their settings; a
// database another program is on is refused at once in plain words.
TEST_F(WizardWalkTest, DeleteConfiguredDatabase) {
  VARNEL_REQUIRE_PG();
  DropGuard stored(pgtest::UniqueDatabaseName("vw_stored"));
  DropGuard busy(pgtest::UniqueDatabaseName("vw_busy"));
  CreateAuditDatabase(stored.name());
  CreateAuditDatabase(busy.name());
  // More than 999 events, so the question has to show the thousands separator: 1234 becomes
  // "1,234".
  AddEvents(stored.name(), 1234);
  WriteHostFile(kHost);
  const std::string server = SocketServer();
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteConnection({server, stored.name(), "", "", "0"}));
  ASSERT_TRUE(AuditDbInfoFile("FILER2").WriteConnection({server, stored.name(), "", "", "0"}));
  // This section names the other database. It must neither appear in the question nor be removed
  // with the first two.
  ASSERT_TRUE(AuditDbInfoFile("FILER3").WriteConnection({server, busy.name(), "", "", "0"}));
  const std::string file = FileBytes(AuditDbInfoFile::Path());

  // No: nothing changes and the wizard stays on the summary.
  ScopedMessageBoxAnswers no({MsgAnswer::kNo});
  Open();
  ChooseTask("id1011");
  Next();
  EXPECT_EQ(Control<QComboBox>("id1002")->currentText(), Q(stored.name()));
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  Finish();
  ASSERT_EQ(no.shown().size(), 1u) << ::testing::PrintToString(Boxes(no));
  const auto& question = no.shown()[0];
  const std::string text = S(question.text);
  // No is the default button, so pressing Enter without reading does not delete anything.
  EXPECT_EQ(question.buttons, MsgButtons::kYesNoDefaultNo);
  EXPECT_EQ(S(question.caption), kWizardCaption);
  // The parts are looked for one by one, so the wording between them may change without breaking
  // the test.
  for (const std::string& part : {"\"" + stored.name() + "\"", std::string("file servers FILER1 and FILER2"),
                                  std::string("1,234 events"), std::string("removed from VarnelZyrAuditDBInfo.ini")}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
  EXPECT_EQ(text.find("FILER3"), std::string::npos) << text;
  Shot("delete_6_question");
  EXPECT_EQ(sheet().currentId(), 6);
  EXPECT_TRUE(sheet().isVisible());
  EXPECT_TRUE(pgtest::DatabaseExists(stored.name()));
  EXPECT_EQ(OnDatabase(stored.name(), "SELECT count(*) FROM tblVarnelReportLogs"), "1234");
  EXPECT_EQ(FileBytes(AuditDbInfoFile::Path()), file);
  EXPECT_TRUE(consoleMessages_.empty());

  // Yes: dropped, its sections go, the other file server's stays; the
  // console hears before and after.
  {
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    // The No left the wizard on the summary, so Finish can be pressed again without filling the
    // pages anew.
    Finish();
    EXPECT_EQ(Boxes(yes).back(), kSuccess) << ::testing::PrintToString(Boxes(yes));
  }
  ExpectFinished();
  EXPECT_FALSE(pgtest::DatabaseExists(stored.name()));
  EXPECT_TRUE(Section(kHost).empty());
  EXPECT_TRUE(Section("FILER2").empty());
  // Also shows that the file itself survived: Section gives an empty list for a missing file too,
  // so the two checks above could not tell.
  EXPECT_EQ(Key("FILER3", "AUDIT_DbName"), busy.name());
  ASSERT_EQ(consoleMessages_.size(), 2u);
  EXPECT_EQ(consoleMessages_[0].message, kConsoleNoticeMessage);
  EXPECT_EQ(consoleMessages_[0].wParam, 1u);
  EXPECT_EQ(consoleMessages_[1].wParam, 0u);

  // In use by another program (the central server's session here): refused
  // before any question, without waiting on the server, and that session
  // stays.
  CloseSheet();
  consoleMessages_.clear();
  const std::string fileBefore = FileBytes(AuditDbInfoFile::Path());
  // This session is the "1 other connection" the refusal must count, so it has to stay open to the
  // end. Declared after the drop guards, it is destroyed before they run.
  CTovikODBCRecordSet user;
  ASSERT_TRUE(user.Connect(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(busy.name()))))
      << user.GetLastErrorText();
  // A Yes is ready although no question should come. If one did, the delete would go ahead and the
  // checks below would notice.
  ScopedMessageBoxAnswers inUse({MsgAnswer::kYes});
  Open();
  ToConnectionPage("id1011", server, busy.name());
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  const auto pressed = std::chrono::steady_clock::now();
  Finish();
  const auto waited = std::chrono::steady_clock::now() - pressed;
  const std::vector<std::string> boxes = Boxes(inUse);
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(inUse.shown()[0].icon, MsgIcon::kError);
  EXPECT_NE(boxes[0].find("\"" + busy.name() + "\" is in use: 1 other connection is open on it"), std::string::npos)
      << boxes[0];
  // The server's own error text must not reach the administrator. Its error code and the phrase
  // "being accessed" would give it away.
  EXPECT_EQ(boxes[0].find("SQLSTATE"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("being accessed"), std::string::npos) << boxes[0];
  EXPECT_LT(waited, std::chrono::seconds(2));
  Shot("delete_in_use_refused");
  EXPECT_EQ(sheet().currentId(), 6);
  EXPECT_TRUE(pgtest::DatabaseExists(busy.name()));
  EXPECT_EQ(FileBytes(AuditDbInfoFile::Path()), fileBefore);
  EXPECT_TRUE(consoleMessages_.empty());
  // A query that still works proves that the refusal did not end the other session.
  EXPECT_TRUE(user.ExecuteSQL("SELECT 1")) << user.GetLastErrorText();
}

// The database list as an administrator uses it on both connection pages:
// the arrow lists the server's databases, a name typed into the field is
// the one the summary names and Finish acts on.
TEST_F(WizardWalkTest, DatabaseComboLists) {
  VARNEL_REQUIRE_PG();
  DropGuard stored(pgtest::UniqueDatabaseName("vw_listed"));
  DropGuard typed(pgtest::UniqueDatabaseName("vw_typed"));
  CreateAuditDatabase(stored.name());
  CreateAuditDatabase(typed.name());
  WriteHostFile(kHost);
  const std::string server = SocketServer();
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteConnection({server, stored.name(), "", "", "0"}));
  struct Walk {
    const char* task;
    int page;
    const char* shot;
  };
  // The same steps run on both connection pages: page 2 for delete, page 1 for modify. Both walks
  // stop at the summary, so the databases can serve twice.
  for (const Walk& walk : {Walk{"id1011", 2, "delete"}, Walk{"id1010", 1, "modify"}}) {
    SCOPED_TRACE(walk.shot);
    Open();
    ChooseTask(walk.task);
    Next();
    ASSERT_EQ(sheet().currentId(), walk.page);
    auto* combo = Control<QComboBox>("id1002");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), Q(stored.name()));

    // The arrow drops the list down with the server's databases in it.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // initFrom copies only general widget state such as size and font. That the box is editable
    // has to be set by hand, so that the style works out the arrow's place for that form.
    option.editable = true;
    const QRect arrow =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
    // Both conditions are needed: the names come from the server while the sheet is busy, and the
    // list must then really be open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet().IsBusy() && combo->view()->isVisible(); }, 10000));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_TRUE(items.contains(Q(stored.name())) && items.contains(Q(typed.name()))) << S(items.join(","));
    // Filling the list must not replace the name already in the field.
    EXPECT_EQ(combo->currentText(), Q(stored.name()));
    // The list opens in a window of its own, so a picture of the sheet would not contain it.
    combo->view()->window()->grab().save(Q(ScreenshotFolder() + "/" + walk.shot + "_database_list.png"));
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    // Waits until the list is gone, so that the keys typed next go to the field and not to the
    // list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); }, 2000));

    // The keyboard goes on in the list's field (the wait for the list moved
    // no focus): the typed name lands there, the server stays.
    QWidget* focus = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          focus = QApplication::focusWidget();
          // An editable combo box may hand the focus to its line edit, so either one counts as the
          // field.
          return focus == combo || focus == combo->lineEdit();
        },
        2000))
        << (focus ? S(focus->objectName()) + " " + focus->metaObject()->className() : std::string("none"));
    // Selects the old name first; otherwise the typed one would be added to it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, Q(typed.name()));
    EXPECT_EQ(Control<QLineEdit>(walk.page == 2 ? "id1016" : "id1018")->text(), Q(server));
    EXPECT_EQ(combo->currentText(), Q(typed.name()));
    Shot(std::string(walk.shot) + "_typed_database");
    Next();
    // Modify has the size page 4 on the way, and it is passed without a new size. Delete goes
    // straight to the summary.
    if (walk.page == 1) {
      ASSERT_EQ(sheet().currentId(), 4) << ::testing::PrintToString(Boxes(*boxes_));
      Next();
    }
    ASSERT_EQ(sheet().currentId(), 6) << ::testing::PrintToString(Boxes(*boxes_));
    // The summary shows the server in id1016 and the database in id1061 for both tasks, even
    // though modify took the server from id1018.
    EXPECT_EQ(Control<QLineEdit>("id1016")->text(), Q(server));
    EXPECT_EQ(Control<QLineEdit>("id1061")->text(), Q(typed.name()));
    Shot(std::string(walk.shot) + "_summary_typed");
    CloseSheet();
  }
  // Nothing was run: both databases and the stored connection are as they were.
  EXPECT_TRUE(pgtest::DatabaseExists(stored.name()));
  EXPECT_TRUE(pgtest::DatabaseExists(typed.name()));
  EXPECT_EQ(Key(kHost, "AUDIT_DbName"), stored.name());
}

// A login that does not own the audit database (it may use its tables and
// routines, not create in it) switches to it with Modify: the additions it
// cannot make are left to the central server.
TEST_F(WizardWalkTest, ModifyAsARoleThatOwnsNoDatabaseSwitchesToACurrentOne) {
  VARNEL_REQUIRE_PG();
  DropGuard db(pgtest::UniqueDatabaseName("vw_nonowner"));
  CreateAuditDatabase(db.name());
  // The cluster's password role, which does not own the database the
  // socket's role made.
  const auto& cluster = pgtest::GetCluster();
  const std::string role = cluster.sqlUser;
  const std::string password = cluster.sqlPassword;
  const std::string quotedRole = sqldialect::QuoteIdentifier(role);
  // Rights to use what is there; the stored-batch table of a newer version
  // is missing and cannot be made by this role.
  {
    CTovikODBCRecordSet owner;
    ASSERT_TRUE(owner.Connect(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(db.name()))));
    // The order counts: a grant on all tables covers those that exist at that moment, and the drop
    // comes last. The owner runs these, as the password role could not.
    for (const std::string& sql :
         {"GRANT USAGE ON SCHEMA public TO " + quotedRole,
          "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + quotedRole,
          "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + quotedRole,
          "GRANT EXECUTE ON ALL ROUTINES IN SCHEMA public TO " + quotedRole,
          std::string("DROP TABLE ") + kStoredBatchTable}) {
      ASSERT_TRUE(owner.ExecuteSQL(sql)) << sql << ": " << owner.GetLastErrorText();
    }
  }
  WriteHostFile(kHost);

  Open();
  ChooseTask("id1010");
  Next();
  Type("id1018", Q(cluster.TcpServer()));
  Click("id1004");
  Type("id1005", Q(role));
  Type("id1006", Q(password));
  Type("id1002", Q(db.name()));
  Next();
  ASSERT_EQ(sheet().currentId(), 4) << ::testing::PrintToString(Boxes(*boxes_));
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  Finish();
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{kSuccess});
  ExpectFinished();
  EXPECT_EQ(Key(kHost, "AUDIT_DbName"), db.name());
  EXPECT_EQ(Key(kHost, "AUDIT_UserName"), role);
  EXPECT_EQ(Key(kHost, "AUDIT_Authentication"), "1");
  // Nothing was made behind the role's back.
  EXPECT_EQ(OnDatabase(db.name(), std::string("SELECT count(*) FROM pg_class WHERE relname = '") +
                                      kStoredBatchTable + "'"),
            "0");
}

TEST_F(WizardWalkTest, DeleteRefusesADatabaseThatIsNotAnAuditDatabase) {
  VARNEL_REQUIRE_PG();
  pgtest::ScratchDatabase plain("vw_notaudit");
  Open();
  ToConnectionPage("id1011", SocketServer(), plain.name());
  Next();
  EXPECT_EQ(sheet().currentId(), 2);
  // The refusal comes at Next on page 2, before any summary. Delete has its own message here;
  // modify refuses a foreign database with kMsgNotValidDatabase.
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{std::string(kWizardCaption) + "|" + kMsgNotAuditDatabase});
  EXPECT_TRUE(pgtest::DatabaseExists(plain.name()));
}

// Each case fills the pages up to one whose Next must refuse, with the
// message of that page.
TEST_F(WizardWalkTest, InputErrorsKeepThePageWithTheirMessage) {
  VARNEL_REQUIRE_PG();
  DropGuard audit(pgtest::UniqueDatabaseName("vw_inputs"));
  CreateAuditDatabase(audit.name());
  const QString server = Q(SocketServer());
  const QString database = Q(audit.name());
  struct Case {
    const char* what;
    // Fills the pages and stops just before the Next that must be refused. The lambdas hold server
    // and database by reference, so both must outlive the loop over the cases.
    std::function<void()> fill;
    int page;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no server", [&] { ChooseTask("id1009"); Next(); }, 1, kMsgSelectServer},
      {"no name", [&] { ChooseTask("id1009"); Next(); Type("id1018", server); }, 1, kMsgEnterDatabaseName},
      {"name too long",
       [&] {
         ChooseTask("id1009");
         Next();
         Type("id1018", server);
         // PostgreSQL names hold at most 63 bytes, so 64 letters are the shortest name that is too
         // long.
         Type("id1019", QString(64, 'n'));
       },
       1, kMsgDatabaseNameTooLong},
      {"no login",
       [&] {
         ChooseTask("id1009");
         Next();
         Type("id1018", server);
         Type("id1019", "x");
         Click("id1004");
       },
       1, kMsgEnterLoginName},
      {"no database chosen",
       [&] {
         ChooseTask("id1044");
         Next();
         Type("id1018", server);
       },
       1, kMsgSelectDatabase},
      {"delete without server", [&] { ChooseTask("id1011"); Next(); }, 2, kMsgSelectServerDelete},
      {"data size below 2",
       [&] {
         ToConnectionPage("id1009", server.toStdString(), "vw_never_made");
         Next();
         // One below the least size of 2. The log size keeps its default, so the data size alone
         // is at fault.
         Type("id1033", "1");
       },
       3, kMsgInputSizes},
      {"the root as data folder",
       [&] {
         ToConnectionPage("id1009", server.toStdString(), "vw_never_made");
         Next();
         Click("id1034");
         Type("id1035", "/");
         Type("id1036", "/srv/log");
       },
       3, kMsgInputPaths},
      {"a relative log folder",
       [&] {
         ToConnectionPage("id1009", server.toStdString(), "vw_never_made");
         Next();
         Click("id1034");
         Type("id1035", "/srv/data");
         // The data folder is valid here, so the missing slash at the start of "log" is the only
         // reason to refuse. The case before has it the other way round.
         Type("id1036", "log");
       },
       3, kMsgInputPaths},
      {"new size missing",
       [&] {
         ToConnectionPage("id1010", server.toStdString(), database.toStdString());
         Next();
         // Asking for a new size and leaving it empty is refused. Without this click the same page
         // lets Next pass, and the wizard just switches databases.
         Click("id1042");
       },
       4, kMsgInputSizes},
      {"percentage 0",
       [&] {
         ToConnectionPage("id1044", server.toStdString(), database.toStdString());
         Next();
         Click("id1048");
         Type("id1046", "0");
       },
       5, kMsgInputPercentage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    ScopedMessageBoxAnswers answers;
    c.fill();
    // An assertion that fails inside fill leaves only the helper it stands in, so the page is
    // checked again here before the Next that counts.
    ASSERT_EQ(sheet().currentId(), c.page) << ::testing::PrintToString(Boxes(answers));
    // A box shown while the pages were being filled would mix with the refusal compared below.
    ASSERT_TRUE(Boxes(answers).empty()) << ::testing::PrintToString(Boxes(answers));
    Next();
    EXPECT_EQ(sheet().currentId(), c.page);
    EXPECT_EQ(Boxes(answers), std::vector<std::string>{std::string(kWizardCaption) + "|" + c.message});
    CloseSheet();
  }
  // The cases with this name got past page 1, so this also shows that leaving the connection page
  // does not yet create anything.
  EXPECT_FALSE(pgtest::DatabaseExists("vw_never_made"));
}

TEST_F(WizardWalkTest, TheNameBoxDropsForbiddenCharactersAsTheyAreTyped) {
  // Runs without the cluster: the check happens in the field while typing, and no Next is pressed
  // on the connection page.
  Open();
  Next();
  Type("id1019", " Au:dit");
  // Both the blank in front and the colon are dropped while the rest is kept, and the two dropped
  // characters bring up a single box.
  EXPECT_EQ(Control<QLineEdit>("id1019")->text(), "Audit");
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{std::string(kWizardCaption) + "|" + kMsgForbiddenCharacters});
}

}  // namespace
