// The audit-database connection dialog against the private PostgreSQL
// cluster: what it loads, refuses, creates and stores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/SQLInfoEnumerator.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/tests/PgTestCluster.h"
#include "gui/MessageBoxHelper.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/DatabaseModify.h"

namespace fs = std::filesystem;

namespace {

// The application object is built on the first call and reused by later ones, since Qt allows one
// per process. argc and argv are static because QApplication keeps references to them for as long
// as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "foundation_auditdb_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The result ends in a slash because it is used as a folder prefix: "/out/bin" becomes
// "/out/bin/". With the variable unset it is empty, with no slash, so it does not turn into the
// root folder.
std::string BinFolder() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return bin != nullptr ? std::string(bin) + "/" : std::string();
}

void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder = QStringLiteral(VARNEL_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  widget->grab().save(folder + "/" + name + ".png");
}

// Each test gets a new system root and a shown dialog for FILER1, so a connection file found at
// the end was written by that test. A test that destroys the dialog must put another in dialog_,
// because TearDown dereferences it.
class DatabaseModifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No widget can be constructed before the application object exists, so this call stays first.
    App();
    dialog_ = std::make_unique<CDatabaseModify>();
    dialog_->SetFileServer("FILER1");
    dialog_->SetProgramFolder(BinFolder());
    dialog_->OnInitDialog();
    dialog_->show();
  }
  void TearDown() override {
    // A test may return early from a failed ASSERT while the worker still runs. Waiting here ends
    // that work before the dialog and the system root go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
    dialog_.reset();
  }
  // Looks a control up by its object name. A function that returns a value cannot use ASSERT, so a
  // wrong id records a failure and still returns null.
  template <class T>
  T* Find(const char* id) {
    T* w = dialog_->findChild<T*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // Fills the dialog for a Windows-authentication login on the socket.
  void FillWindows(const std::string& database) {
    Find<QComboBox>("id1451")->setEditText(QString::fromStdString(pgtest::GetCluster().SocketServer()));
    // click() emits clicked as a user's click does, whereas setChecked() would only emit toggled.
    Find<QRadioButton>("id1452")->click();
    Find<QComboBox>("id1456")->setEditText(QString::fromStdString(database));
  }
  // Clicks OK and waits for the check to end; the boxes shown meanwhile.
  std::vector<ScopedMessageBoxAnswers::Shown> ClickOk(std::vector<MsgAnswer> answers = {}) {
    // Installed before the click, so that a box raised at any moment of the check gets a prepared
    // answer instead of waiting for a user.
    ScopedMessageBoxAnswers boxes(std::move(answers));
    QTest::mouseClick(Find<QPushButton>("IDOK"), Qt::LeftButton);
    // qWaitFor runs the event loop while it polls, which lets results from the worker reach the
    // dialog on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
    // A little more event processing picks up what was still queued when Busy() turned false,
    // before the list of boxes is read.
    QTest::qWait(50);
    return boxes.shown();
  }
  // Returns -1 when the connection fails, so a test that expects 0 tables cannot pass merely
  // because the database was out of reach.
  static int TableCount(const std::string& database) {
    CTovikODBCRecordSet db;
    if (!db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), database, false, "", "")))
      return -1;
    int count = 0;
    AuditDatabaseSchema::Detect(db, &count);
    return count;
  }
  // Opens a connection of its own, apart from the dialog's, and so sees only what has been
  // committed to the database.
  static AuditSchemaState State(const std::string& database) {
    CTovikODBCRecordSet db;
    db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), database, false, "", ""));
    return AuditDatabaseSchema::Detect(db);
  }

  // Members are destroyed in reverse order, so the root declared first outlives the dialog that
  // reads and writes files under it.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<CDatabaseModify> dialog_;
};

TEST_F(DatabaseModifyTest, StoredSqlSectionLoadsAndRadiosSwitchTheLogin) {
  dialog_.reset();
  // The dialog from SetUp has already loaded its values for FILER1, so the section is written
  // first and a new dialog loads it. The final "1" selects the SQL login. The semicolon in the
  // password is also the separator of connection strings, and it must come back unchanged.
  ASSERT_TRUE(AuditDbInfoFile("FILER2").WriteConnection({"db.example:5432", "Audit", "auditor", "pw;x", "1"}));
  dialog_ = std::make_unique<CDatabaseModify>();
  dialog_->SetFileServer("FILER2");
  dialog_->OnInitDialog();
  dialog_->show();
  EXPECT_EQ(CurrentFileServer(), "FILER2");
  EXPECT_EQ(Find<QComboBox>("id1451")->currentText(), "db.example:5432");
  EXPECT_EQ(Find<QComboBox>("id1456")->currentText(), "Audit");
  EXPECT_TRUE(Find<QRadioButton>("id1453")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("id1454")->text(), "auditor");
  EXPECT_EQ(Find<QLineEdit>("id1455")->text(), "pw;x");
  EXPECT_EQ(Find<QLineEdit>("id1455")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Find<QLineEdit>("id1454")->isEnabled());
  SaveScreenshot(dialog_.get(), "database_modify_sql");

  // Switching to the Windows login and back shows that the two fields follow the radio buttons and
  // not just the values loaded at the start.
  Find<QRadioButton>("id1452")->click();
  EXPECT_FALSE(Find<QLineEdit>("id1454")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("id1455")->isEnabled());
  Find<QRadioButton>("id1453")->click();
  EXPECT_TRUE(Find<QLineEdit>("id1455")->isEnabled());
}

TEST_F(DatabaseModifyTest, ValidationMessagesKeepTheDialogOpen) {
  // Each row has valid values up to the field it tests, so exactly one message is due. Blanks
  // count as empty, as " " for the login shows, and the placeholder "<Select Database>" counts as
  // no choice.
  struct Case { QString server; bool sql; QString login, password, database, message; } cases[] = {
      {"  ", false, "", "", "Audit", "Please select or enter SQL Server name."},
      {"db", true, " ", "pw", "Audit", "Please enter user name."},
      {"db", true, "sa", "   ", "Audit", "Please enter password."},
      {"db", false, "", "", "<Select Database>", "Please select database."},
      {"db", false, "", "", " ", "Please select database."},
  };
  // One dialog serves all the rows, so every pass sets all five inputs. Otherwise a value left
  // from the previous row could trigger a different message.
  for (const auto& c : cases) {
    Find<QComboBox>("id1451")->setEditText(c.server);
    (c.sql ? Find<QRadioButton>("id1453") : Find<QRadioButton>("id1452"))->click();
    Find<QLineEdit>("id1454")->setText(c.login);
    Find<QLineEdit>("id1455")->setText(c.password);
    Find<QComboBox>("id1456")->setEditText(c.database);
    const auto shown = ClickOk();
    ASSERT_EQ(shown.size(), 1u) << c.message.toStdString();
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(shown[0].icon, MsgIcon::kInformation);
    EXPECT_NE(dialog_->result(), QDialog::Accepted);
  }
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::Path()));
}

TEST_F(DatabaseModifyTest, MissingOrQuotedDatabaseNameIsRefused) {
  VARNEL_REQUIRE_PG();
  // The name holds both kinds of quote, which would end an SQL string literal or a quoted
  // identifier if pasted in unescaped. The user must get the ordinary "does not exist" answer and
  // not a syntax error from the server.
  FillWindows("no'such\"db");
  const auto shown = ClickOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Selected database does not exist. Please select valid database.");
  EXPECT_EQ(shown[0].icon, MsgIcon::kError);
  EXPECT_NE(dialog_->result(), QDialog::Accepted);
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::Path()));
}

TEST_F(DatabaseModifyTest, OkOnEmptyDatabaseCreatesTheSchemaAndWritesFiveKeys) {
  VARNEL_REQUIRE_PG();
  // The quote in the requested name takes the successful path through the same quoting as the
  // refused name in the previous test.
  pgtest::ScratchDatabase scratch("vq'm");
  ASSERT_TRUE(scratch.created());
  // Timeouts stored beforehand show that saving the connection leaves the other keys of the
  // section alone: 15 and 25 are read back below.
  ASSERT_TRUE(AuditDbInfoFile("FILER1").WriteTimeouts("15", "25"));
  FillWindows(scratch.name());
  const auto shown = ClickOk();
  // No box is expected. Reporting each text says what went wrong, where a comparison of sizes
  // would give only a number.
  for (const auto& box : shown) ADD_FAILURE() << box.text.toStdString();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(State(scratch.name()), AuditSchemaState::Current);

  AuditDbConnection stored;
  ASSERT_TRUE(AuditDbInfoFile("FILER1").ReadConnection(stored));
  EXPECT_EQ(stored.server, pgtest::GetCluster().SocketServer());
  EXPECT_EQ(stored.database, scratch.name());
  EXPECT_EQ(stored.user, "");
  EXPECT_EQ(stored.authentication, "0");
  std::string connection, query;
  ASSERT_TRUE(AuditDbInfoFile("FILER1").ReadTimeouts(connection, query));
  EXPECT_EQ(connection, "15");
  EXPECT_EQ(query, "25");
  struct stat st {};
  ASSERT_EQ(::stat(AuditDbInfoFile::Path().c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone,
  // since the file can hold a password.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DatabaseModifyTest, SqlLoginOverTcpIsStoredScrambledAndBadPasswordNeverShown) {
  VARNEL_REQUIRE_PG();
  const auto& cluster = pgtest::GetCluster();
  pgtest::ScratchDatabase scratch("vs");
  ASSERT_TRUE(scratch.created());
  {
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(BuildConnectionString(cluster.SocketServer(), scratch.name(), false, "", "")));
    // The SQL user did not create this database and needs the right to create tables in its public
    // schema. Without the grant the later OK with the correct password could fail for lack of
    // permission.
    ASSERT_TRUE(db.ExecuteSQL("GRANT ALL ON SCHEMA public TO \"" + cluster.sqlUser + "\""));
  }
  Find<QComboBox>("id1451")->setEditText(QString::fromStdString(cluster.TcpServer()));
  Find<QRadioButton>("id1453")->click();
  Find<QLineEdit>("id1454")->setText(QString::fromStdString(cluster.sqlUser));
  // A distinctive text, so that finding it in the error message could not be a coincidence.
  Find<QLineEdit>("id1455")->setText("Wrong-Secret-77");
  Find<QComboBox>("id1456")->setEditText(QString::fromStdString(scratch.name()));
  auto shown = ClickOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, MsgIcon::kError);
  // indexOf gives -1 when the text is absent: a failed login may be reported in detail, but
  // without the password that was typed.
  EXPECT_EQ(shown[0].text.indexOf("Wrong-Secret-77"), -1) << shown[0].text.toStdString();
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::Path()));

  // The refused attempt leaves the dialog usable with its other fields intact, so only the
  // password is replaced before the second OK.
  Find<QLineEdit>("id1455")->setText(QString::fromStdString(cluster.sqlPassword));
  shown = ClickOk();
  for (const auto& box : shown) ADD_FAILURE() << box.text.toStdString();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  AuditDbConnection stored;
  ASSERT_TRUE(AuditDbInfoFile("FILER1").ReadConnection(stored));
  EXPECT_EQ(stored.user, cluster.sqlUser);
  EXPECT_EQ(stored.password, cluster.sqlPassword);
  EXPECT_EQ(stored.authentication, "1");
}

TEST_F(DatabaseModifyTest, FirstVersionDatabaseIsUpdatedOnlyAfterYes) {
  VARNEL_REQUIRE_PG();
  pgtest::ScratchDatabase scratch("vf");
  ASSERT_TRUE(scratch.created());
  {
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), scratch.name(), false, "", "")));
    ASSERT_TRUE(RunSchemaScriptBatches(db, std::string(VARNEL_AUDITDB_FIXTURES) + "/first_version.sql").ok());
  }
  // Checks the starting point. With any other state the question below might not be asked, and the
  // No and Yes steps would prove nothing.
  ASSERT_EQ(State(scratch.name()), AuditSchemaState::FirstVersion);
  FillWindows(scratch.name());

  // After No the same dialog and database are used again for Yes, so the database must still be in
  // its first version and no file may exist.
  auto shown = ClickOk({MsgAnswer::kNo});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(), kQuestionSecondVersion);
  EXPECT_EQ(shown[0].caption, "Change Database Configuration");
  EXPECT_EQ(shown[0].buttons, MsgButtons::kYesNo);
  EXPECT_NE(dialog_->result(), QDialog::Accepted);
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::Path()));
  EXPECT_EQ(State(scratch.name()), AuditSchemaState::FirstVersion);
  SaveScreenshot(dialog_.get(), "database_modify_windows");

  shown = ClickOk({MsgAnswer::kYes});
  // One box means that only the question appeared: no error and no further confirmation followed
  // the answer Yes.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(State(scratch.name()), AuditSchemaState::Current);
  EXPECT_TRUE(fs::exists(AuditDbInfoFile::Path()));
}

TEST_F(DatabaseModifyTest, DatabaseWithoutTimeGapTableGetsItAfterYes) {
  VARNEL_REQUIRE_PG();
  pgtest::ScratchDatabase scratch("vt");
  ASSERT_TRUE(scratch.created());
  {
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), scratch.name(), false, "", "")));
    // Builds the full current schema and then drops one table, which gives exactly the state
    // WithoutTimeGap without a fixture script.
    ASSERT_TRUE(AuditDatabaseSchema::RunSchemaScript(db, SchemaScriptPath(BinFolder())).ok());
    ASSERT_TRUE(db.ExecuteSQL("DROP TABLE tblVarnelTimeGap"));
  }
  ASSERT_EQ(State(scratch.name()), AuditSchemaState::WithoutTimeGap);
  FillWindows(scratch.name());
  auto shown = ClickOk({MsgAnswer::kNo});
  ASSERT_EQ(shown.size(), 1u);
  // The same question is used here as for a first-version database, although the states differ.
  EXPECT_EQ(shown[0].text.toStdString(), kQuestionSecondVersion);
  EXPECT_EQ(State(scratch.name()), AuditSchemaState::WithoutTimeGap);
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::Path()));
  shown = ClickOk({MsgAnswer::kYes});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(State(scratch.name()), AuditSchemaState::Current);
  EXPECT_TRUE(fs::exists(AuditDbInfoFile::Path()));
}

// What must leave the database and the file as they were: a missing script,
// a batch that fails, a connection file that cannot be written.
TEST_F(DatabaseModifyTest, FailuresStoreNothingAndLeaveTheDatabaseUnchanged) {
  VARNEL_REQUIRE_PG();
  const fs::path folder = fs::path(root_.path()) / "programs";
  // The parent folder "programs" holds only the subfolder "broken" and no script of its own, so it
  // also serves as the folder for the missing-script case.
  fs::create_directories(folder / "broken");
  {
    std::ifstream in(SchemaScriptPath(BinFolder()), std::ios::binary);
    std::ofstream out(folder / "broken" / kSchemaScriptName, std::ios::binary);
    // The failing batch is appended after the complete script. All the earlier batches succeed, so
    // finding 0 tables afterwards proves that their work was rolled back.
    out << in.rdbuf() << "\nSELECT no_such_function_here();\nGO\n";
  }
  struct Case { std::string name, programFolder; bool blockFile; std::string message; } cases[] = {
      {"missing script", folder.string() + "/", false, kMsgScriptMissing},
      {"failed batch", (folder / "broken").string() + "/", false, "no_such_function_here"},
      {"unwritable file", BinFolder(), true, "Unable to write"},
  };
  for (const auto& c : cases) {
    pgtest::ScratchDatabase scratch("vx");
    ASSERT_TRUE(scratch.created());
    // A directory in the file's place cannot be opened for writing as a file, even by root, for
    // whom permission bits would not be an obstacle.
    if (c.blockFile) fs::create_directories(AuditDbInfoFile::Path());
    dialog_->SetProgramFolder(c.programFolder);
    FillWindows(scratch.name());
    const auto shown = ClickOk();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_NE(shown[0].text.toStdString().find(c.message), std::string::npos) << c.name << ": "
                                                                              << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].icon, MsgIcon::kError) << c.name;
    EXPECT_NE(dialog_->result(), QDialog::Accepted) << c.name;
    // Tests for a regular file and not for mere existence, because in the last case the path does
    // exist, as a directory.
    EXPECT_FALSE(fs::is_regular_file(AuditDbInfoFile::Path())) << c.name;
    // In the unwritable-file case the schema script itself is sound, so 0 tables means that the
    // schema is undone when the connection cannot be stored.
    EXPECT_EQ(TableCount(scratch.name()), 0) << c.name;
    if (c.blockFile) fs::remove_all(AuditDbInfoFile::Path());
  }
}

TEST_F(DatabaseModifyTest, ListsFillOnTheWorkerAndKeepThePreviousChoice) {
  VARNEL_REQUIRE_PG();
  // Each call truncates the list and writes it anew. The temporary stream is closed at the end of
  // its statement, so the lines are on disk before the worker reads them.
  auto writeServers = [](const std::string& lines) {
    fs::create_directories(fs::path(CSQLInfoEnumerator::ServerListFilePath()).parent_path());
    std::ofstream(CSQLInfoEnumerator::ServerListFilePath()) << lines;
  };
  auto* server = Find<QComboBox>("id1451");
  auto* database = Find<QComboBox>("id1456");
  auto items = [](QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i).toLower();
    return list;
  };
  writeServers("beta\nalpha\n");
  dialog_->OnCbnDropdownServer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
  EXPECT_EQ(items(server), (QStringList{"alpha", "beta"}));
  EXPECT_EQ(database->currentText(), "<Select Database>");
  // Index 1 is "beta" in the sorted list. The next list lacks that name but has "betamax", which
  // begins with it, and the selection is expected to move there.
  server->setCurrentIndex(1);
  writeServers("alpha\nbetamax\n");
  dialog_->OnCbnDropdownServer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
  EXPECT_EQ(server->currentText().toLower(), "betamax");

  // The database list needs a server, and a login under SQL authentication.
  {
    ScopedMessageBoxAnswers boxes;
    server->setCurrentIndex(-1);
    server->setEditText("");
    dialog_->OnCbnDropdownDatabase();
    Find<QComboBox>("id1451")->setEditText("db");
    Find<QRadioButton>("id1453")->click();
    dialog_->OnCbnDropdownDatabase();
    // The first call fails for want of a server. The second has the server "db" but an SQL login
    // without a user name, so it gets the other message.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Please enter or select SQL Server name ");
    EXPECT_EQ(boxes.shown()[1].text, "Please enter user name.");
    // Both calls were refused before any worker was started.
    EXPECT_FALSE(dialog_->Busy());
  }
  pgtest::ScratchDatabase scratch("vlist");
  ASSERT_TRUE(scratch.created());
  FillWindows("");
  dialog_->OnCbnDropdownDatabase();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
  const int index = database->findText(QString::fromStdString(scratch.name()));
  ASSERT_GE(index, 0);
  database->setCurrentIndex(index);
  // The second refill replaces the items, yet the database chosen a moment ago must still be the
  // current text.
  dialog_->OnCbnDropdownDatabase();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
  EXPECT_EQ(database->currentText().toStdString(), scratch.name());
  SaveScreenshot(dialog_.get(), "database_modify_lists");
}

}  // namespace

TEST_F(DatabaseModifyTest, ClosingWhileTheWorkerRunsIsIgnoredAndDestroyingItNeverHangs) {
  VARNEL_REQUIRE_PG();
  pgtest::ScratchDatabase scratch("vc");
  ASSERT_TRUE(scratch.created());
  {
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), scratch.name(), false, "", "")));
    ASSERT_TRUE(RunSchemaScriptBatches(db, std::string(VARNEL_AUDITDB_FIXTURES) + "/first_version.sql").ok());
  }
  FillWindows(scratch.name());
  {
    // Escape, the title bar's close and Alt+F4 while the check runs: the dialog stays.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kNo});
    QTest::mouseClick(Find<QPushButton>("IDOK"), Qt::LeftButton);
    // The check has to be running already when the click returns, otherwise the three attempts to
    // close below would meet an idle dialog.
    ASSERT_TRUE(dialog_->Busy());
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    dialog_->close();
    dialog_->reject();
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->Busy(); }, 60000));
    EXPECT_EQ(boxes.shown().size(), 1u);  // the upgrade question, answered No
    // A null pointer means that every override cursor set during the check has been restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Once the worker ended, Escape closes it.
    dialog_->reject();
    EXPECT_FALSE(dialog_->isVisible());
  }
  // Destroyed while the worker runs towards its question: declined unasked, no hang.
  dialog_->show();
  // Yes is prepared on purpose of proof: had the question been asked, the database would have been
  // upgraded, and the state checked below would no longer be FirstVersion.
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  QTest::mouseClick(Find<QPushButton>("IDOK"), Qt::LeftButton);
  ASSERT_TRUE(dialog_->Busy());
  dialog_.reset();
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(State(scratch.name()), AuditSchemaState::FirstVersion);
  EXPECT_FALSE(fs::exists(AuditDbInfoFile::Path()));
  dialog_ = std::make_unique<CDatabaseModify>();  // for TearDown
}
