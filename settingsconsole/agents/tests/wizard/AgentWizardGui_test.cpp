// The agent wizard sheet and its server choice, credentials and
// audit-database pages, clicked offscreen over a real settings store and the
// private PostgreSQL cluster.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/AuditDatabaseSetup.h"
#include "settingsconsole/agents/gui/AgentInstallPages.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

// The build has to supply the folder as a string literal macro; without it this line does not
// compile. Each SaveScreenshot call below gets this folder.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Every test gets a new settings database under its own root, and the sheets built here work on
// that store through a plain pointer. A sheet therefore has to be gone before store_ is destroyed;
// sheets local to a test body, and the derived fixture's member, both meet that rule.
class AgentWizardGuiTest : public ::testing::Test {
 protected:
  // The application object comes first because widgets are created later. The current file server
  // is state outside the fixture, so it is cleared here and again in TearDown; otherwise a name
  // left by one test would be seen by the next.
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    path_ = platform::paths::Join(root_.path(), "FSDB.db");
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_)) << store_.GetErrorText();
  }
  void TearDown() override {
    SetCurrentFileServer(QString());
    // Names are recorded before the wizard tries to create them, so some may not exist; IF EXISTS
    // lets those pass. FORCE ends sessions still attached, which would otherwise block the drop.
    // Quoting is needed for names with a space and capitals, such as "VarnelZyr DB".
    for (const std::string& name : dropped_) {
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name) + " WITH (FORCE)");
    }
  }
  // The host is added first because the update addresses an existing name and domain. A failed
  // ASSERT leaves just this helper, not the calling test, so the test goes on with the failure
  // recorded.
  void AddHost(const std::string& name, const std::string& domain, int installed, int audit,
               const std::string& user = "", const std::string& password = "") {
    ASSERT_TRUE(store_.AddHosts({name}, {domain})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(name, domain, installed, audit, user, password, "Dec 01 2026 10:00AM"));
  }
  std::unique_ptr<CProSheetAgentInstall> Sheet(int op, int hostType, QObject* mainWindow = nullptr) {
    auto sheet = std::make_unique<CProSheetAgentInstall>("caption", &store_, mainWindow);
    sheet->m_nHostType = hostType;
    // AddOperationPages takes no argument, so the operation and host type must already be on the
    // sheet when it runs. The add-file-server path has its own page builder, and there the
    // operation is assigned after the pages exist.
    if (op == kOpAddFileServer) {
      sheet->AddFileServerPages();
      sheet->m_nOperation = op;
    } else {
      sheet->m_nOperation = op;
      sheet->AddOperationPages();
    }
    return sheet;
  }
  void Show(CProSheetAgentInstall& sheet) {
    sheet.resize(620, 480);
    sheet.show();
    // The short wait runs the event loop, so queued show and button updates are done before a test
    // looks at the sheet.
    QTest::qWait(30);
  }
  static void Click(CProSheetAgentInstall& sheet, QWizard::WizardButton which) {
    QAbstractButton* b = sheet.button(which);
    ASSERT_NE(b, nullptr);
    // Qt ignores a mouse click on a disabled button, so without this check a blocked step would
    // show up later as a puzzling wrong page. The button's text is printed to tell which one was
    // off.
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(30);
  }
  static QStringList ChildTexts(CTovikTreeGrid* grid) {
    QStringList names;
    for (int i = 0; i < grid->GetRowCount(); ++i) {
      CGridRow* row = grid->GetRow(i);
      // Rows without a parent are the group rows and are left out. A server fs1 in domain CORP
      // comes back as "fs1/CORP".
      if (row != nullptr && row->parent() != nullptr) names << row->text(0) + "/" + row->text(1);
    }
    return names;
  }

  platform::paths::TestSysRoot root_;
  std::string path_;
  CSettingDBManagement store_;
  std::vector<std::string> dropped_;
};

TEST_F(AgentWizardGuiTest, SheetHeaderAndHelpFollowTheOperation) {
  struct Row {
    int op, hostType, pages;
    const char* firstLine;
    int help;
    int icon;
  };
  // The host type matters for the two 119 rows: type 0 gives three pages and help 111, type 1
  // gives four pages and help 122, while first line and picture stay the same.
  const Row rows[] = {{111, 5, 3, "Select file server to install agent.", 124, 617},
                      {113, -1, 3, "Select file server to start auditing.", 126, 620},
                      {114, -1, 3, "Select file server to stop auditing.", 127, 649},
                      {116, -1, 2, "Click next to uninstall agent on selected file server.", 125, 622},
                      {119, 0, 3, "Add File Server you want to audit and click Next.", 111, 566},
                      {119, 1, 4, "Add File Server you want to audit and click Next.", 122, 566}};
  for (const Row& r : rows) {
    // Both 119 rows print the same trace, so a failure there is told apart by its page count or
    // help number.
    SCOPED_TRACE(r.op);
    guitest::UserMessageRecorder frame;
    // The recorder stands where the main window would be and counts the help messages the sheet
    // sends: one after OnHelp, two after F1, and still two once the operation is -1.
    auto sheet = Sheet(r.op, r.hostType, &frame);
    Show(*sheet);
    EXPECT_EQ(sheet->windowTitle(), "caption");
    EXPECT_EQ(static_cast<int>(sheet->pageIds().size()), r.pages);
    EXPECT_EQ(sheet->PageDescriptions().size(), r.pages);
    EXPECT_EQ(sheet->PageDescriptions().value(0), r.firstLine);
    EXPECT_EQ(sheet->m_nAddFileServer, r.op == 119 ? 1 : -1);
    // The header shows the operation's own 32 x 32 picture.
    const QImage icon(QStringLiteral(":/icon/%1").arg(r.icon));
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // QImage comparison treats images of different formats as unequal, so both sides are brought
    // to ARGB32 first.
    EXPECT_EQ(sheet->HeaderIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
              icon.convertToFormat(QImage::Format_ARGB32));
    sheet->OnHelp();
    ASSERT_EQ(frame.Count(CProSheetAgentInstall::kHelpMessage), 1);
    EXPECT_EQ(std::get<1>(frame.Last()), r.help);
    QTest::keyClick(sheet.get(), Qt::Key_F1);
    EXPECT_EQ(frame.Count(CProSheetAgentInstall::kHelpMessage), 2);
    guitest::SaveScreenshot(sheet.get(), kShots, QStringLiteral("sheet_%1_%2").arg(r.op).arg(r.hostType));
    sheet->m_nOperation = -1;  // help outside the codes does nothing
    sheet->OnHelp();
    EXPECT_EQ(frame.Count(CProSheetAgentInstall::kHelpMessage), 2);
    // Rejecting the sheet asks for confirmation. The prepared Yes answers it, so no real message
    // box waits for a user.
    ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
    sheet->reject();
  }
  // One selected server: Next and Cancel, Back off.
  auto sheet = Sheet(117, 0);
  // The selected row is set before the sheet is shown, so that the first page finds its server and
  // can start with Next enabled.
  sheet->m_arrSelectedRow = {"fs1", "CORP", "Installed", "OFF", ""};
  Show(*sheet);
  QTest::qWait(30);
  EXPECT_EQ(sheet->WizButtons(), CProSheetAgentInstall::kWizNext | CProSheetAgentInstall::kWizCancel);
  EXPECT_FALSE(sheet->button(QWizard::BackButton)->isEnabled());
  EXPECT_TRUE(sheet->button(QWizard::NextButton)->isEnabled());
  // The answers are used in order: No for the first reject, which keeps the sheet open, and Yes
  // for the second, which closes it.
  ScopedMessageBoxAnswers answers({MsgAnswer::kNo, MsgAnswer::kYes});
  sheet->reject();
  EXPECT_TRUE(sheet->isVisible());  // No keeps the wizard
  sheet->reject();
  EXPECT_FALSE(sheet->isVisible());
  ASSERT_EQ(answers.shown().size(), 2u);
  EXPECT_EQ(answers.shown()[0].text, kMsgCancelWizard);
  // The caption follows the operation and not the "caption" text given to the constructor.
  EXPECT_EQ(answers.shown()[0].caption, "Start Auditing");
}

// Follows one set of servers through the whole chain: store, host list, ticked rows, credentials
// grid, lists handed to the status page, and then the repeat run for a server that failed.
TEST_F(AgentWizardGuiTest, ChosenServersReachTheCredentialsGrid) {
  // This account must turn up in the credentials grid. The first three hosts are offered for
  // installing; the last one, with 1 for both installed and audit, must be missing from the list.
  AddHost("fs1", "CORP", 0, 0, "CORP\\admin", "stored");
  AddHost("FS1", "CORP", 2, 0);  // the same server in other case: passed on once
  AddHost("fs2", "WG", 4, 0);
  AddHost("running", "CORP", 1, 1);
  auto sheet = Sheet(111, 5);
  Show(*sheet);
  auto* list = sheet->m_pageHostList;
  ASSERT_NE(list, nullptr);
  const QStringList shown = ChildTexts(list->Grid());
  EXPECT_TRUE(shown.contains("fs1/CORP"));
  EXPECT_TRUE(shown.contains("fs2/WG"));
  EXPECT_FALSE(shown.contains("running/CORP"));
  guitest::SaveScreenshot(sheet.get(), kShots, "hostlist_111");

  // Nothing ticked: refused with the page's own caption.
  for (int i = 0; i < list->Grid()->GetRowCount(); ++i) {
    CGridRow* row = list->Grid()->GetRow(i);
    if (row->parent() == nullptr) list->Grid()->ToggleRow(row);  // the parent unticks all
  }
  {
    ScopedMessageBoxAnswers answers;
    Click(*sheet, QWizard::NextButton);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, kMsgSelectFileServer);
    EXPECT_EQ(answers.shown()[0].caption, "Insall Agent");
    EXPECT_EQ(sheet->currentPage(), list);
  }
  // Tick fs1, FS1 and fs2.
  for (int i = 0; i < list->Grid()->GetRowCount(); ++i) {
    CGridRow* row = list->Grid()->GetRow(i);
    // FS1 follows fs1: the grid keeps one server's rows in step.
    if (row->parent() != nullptr && (row->text(0) == "fs1" || row->text(0) == "fs2")) list->Grid()->ToggleRow(row);
  }
  Click(*sheet, QWizard::NextButton);
  auto* login = sheet->m_pageLogin;
  ASSERT_EQ(sheet->currentPage(), login);
  QTest::qWait(30);
  EXPECT_TRUE(sheet->button(QWizard::BackButton)->isEnabled());
  QTableWidget* grid = login->Grid();
  ASSERT_EQ(grid->columnCount(), 4);
  // Three rows are ticked, but fs1 and FS1 count as one server, so two remain. The fs1 spelling
  // stays, together with its stored account.
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 0)->text(), "fs1");
  EXPECT_EQ(grid->item(0, 2)->text(), "CORP\\admin");
  EXPECT_EQ(grid->item(0, 3)->text(), "stored");
  EXPECT_EQ(grid->item(1, 0)->text(), "fs2");
  EXPECT_EQ(grid->item(1, 2)->text(), "");
  EXPECT_TRUE(login->Note()->isVisible());
  EXPECT_NE(login->Note()->text().indexOf("For NETAPP"), -1);
  EXPECT_EQ(login->Title()->text(), "Enter login name and password for file server(s) to install agent.");
  guitest::SaveScreenshot(sheet.get(), kShots, "login_111");

  // The password typed into the grid is what Next hands on.
  grid->setCurrentCell(1, 3);
  // Opening the cell makes the grid create a line edit as its child, which is how findChild gets
  // hold of it. Return commits the text to the cell; the test then checks that the committed value
  // reaches the lists.
  grid->editItem(grid->item(1, 3));
  auto* editor = grid->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
  QTest::keyClicks(editor, "n3w pass");
  QTest::keyClick(editor, Qt::Key_Return);
  Click(*sheet, QWizard::NextButton);
  EXPECT_EQ(sheet->currentPage(), sheet->m_pageStatus);
  const CredentialLists& lists = login->Lists();
  EXPECT_EQ(lists.hosts, (ServerList{"fs1", "fs2"}));
  EXPECT_EQ(lists.passwords, (ServerList{"stored", "n3w pass"}));

  // Back from the status page as a repeat install of the failed server.
  sheet->PrepareRetry({{"fs2"}, {"WG"}, {"WG\\retry"}});
  EXPECT_EQ(sheet->m_nOperation, 121);
  EXPECT_EQ(login->Operation(), 121);
  EXPECT_EQ(sheet->m_arrHosts, (std::vector<std::string>{"fs2"}));
  Click(*sheet, QWizard::BackButton);
  ASSERT_EQ(sheet->currentPage(), login);
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 2)->text(), "WG\\retry");
  EXPECT_EQ(sheet->m_strTitle, "Install Agent");
  EXPECT_EQ(sheet->windowTitle(), "Install Agent");
  QTest::qWait(30);
  // In a repeat run the login page is the starting point, so there is no way back to the server
  // list.
  EXPECT_FALSE(sheet->button(QWizard::BackButton)->isEnabled());

  // An empty retry list is refused.
  sheet->m_failedServers = {};
  // Called by hand so that the page takes up the emptied list without any navigation; validatePage
  // is then called directly to see the refusal.
  login->OnSetActive();
  ScopedMessageBoxAnswers answers;
  EXPECT_FALSE(login->validatePage());
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, kMsgAddOneServer);
}

// Checks PrepareRetry alone, on sheets that are not shown. Each case starts with hosts a and b and
// states which operation and hosts must be left afterwards.
TEST_F(AgentWizardGuiTest, BackFromStatusPreparesTheRepeatRun) {
  struct Case {
    int op, hostType;
    bool addFileServer;
    FailedServerLists failed;
    int expectedOp;
    std::vector<std::string> expectedHosts;
  };
  const std::vector<std::string> before = {"a", "b"};
  // Operations 112 and 116 turn into 120, and 119 into 121, while 121 stays. For 113 and 118
  // nothing changes: in the 113 case b is reported as failed, yet both hosts remain. An empty
  // failure list empties the hosts for 116 but keeps them for 119.
  const Case cases[] = {
      {112, 5, false, {{"b"}, {"D"}, {"D\\u"}}, 120, {"b"}},
      {116, 0, false, {}, 120, {}},
      {119, 0, true, {}, 121, {"a", "b"}},  // nothing failed: the added servers stay
      {119, 1, true, {{"b"}, {"D"}, {""}}, 121, {"b"}},
      {121, 5, false, {{"a"}, {"D"}, {""}}, 121, {"a"}},
      {113, -1, false, {{"b"}, {"D"}, {""}}, 113, {"a", "b"}},
      {118, 0, false, {}, 118, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    auto sheet = Sheet(c.op, c.hostType);
    sheet->m_arrHosts = before;
    sheet->m_arrDomains = {"D", "D"};
    sheet->PrepareRetry(c.failed);
    EXPECT_EQ(sheet->m_nOperation, c.expectedOp);
    EXPECT_EQ(sheet->m_arrHosts, c.expectedHosts);
    // Hosts and domains are matched by position, so shrinking one list without the other would
    // pair servers with the wrong domains.
    EXPECT_EQ(sheet->m_arrDomains.size(), c.expectedHosts.size());
    if (sheet->m_pageLogin != nullptr) {
      // If the operation stays as it was and is below 120, the login page still reports 111, as
      // for 113. Otherwise it has the new value: 112 gives 120 and 119 gives 121. The 121 case
      // meets the first condition but not the second, so 121 is expected.
      EXPECT_EQ(sheet->m_pageLogin->Operation(), c.expectedOp == c.op && c.op < 120 ? 111 : c.expectedOp);
    }
  }
}

// Next is clicked without ticking anything, because the offered servers start out ticked. Here
// stopped1 has a stored account, and the test makes sure it is not passed on.
TEST_F(AgentWizardGuiTest, StartAuditingTakesServersWithoutAccounts) {
  AddHost("stopped1", "CORP", 1, 0, "CORP\\a", "pw");
  AddHost("stopped2", "CORP", 1, 0);
  auto sheet = Sheet(113, -1);
  Show(*sheet);
  Click(*sheet, QWizard::NextButton);
  auto* login = sheet->m_pageLogin;
  ASSERT_EQ(sheet->currentPage(), login);
  EXPECT_EQ(login->Grid()->columnCount(), 2);
  EXPECT_FALSE(login->Note()->isVisible());
  EXPECT_EQ(sheet->m_nHostType, -1);
  Click(*sheet, QWizard::NextButton);
  EXPECT_EQ(login->Lists().hosts, (ServerList{"stopped1", "stopped2"}));
  // Users and passwords keep one blank entry per host instead of being empty, so the three lists
  // can still be read by the same index.
  EXPECT_EQ(login->Lists().users, (ServerList{"", ""}));
  EXPECT_EQ(login->Lists().passwords, (ServerList{"", ""}));
}

// The add-file-server wizard up to its audit-database page.
class DatabasePageTest : public AgentWizardGuiTest {
 protected:
  void SetUp() override {
    AgentWizardGuiTest::SetUp();
    VARNEL_REQUIRE_PG();
    sheet_ = Sheet(kOpAddFileServer, 0);
    // The hosts are put on the sheet by hand, just as StubAddPage does in validatePage, because
    // the database page later writes one section per host.
    sheet_->m_arrHosts = {"fs-new", "fs-two"};
    sheet_->m_arrDomains = {"CORP", "CORP"};
    Show(*sheet_);
    Click(*sheet_, QWizard::NextButton);
    page_ = sheet_->m_pageDatabase;
    ASSERT_EQ(sheet_->currentPage(), page_);
    // If the SQL script is not beside the test program, the page is pointed at the folder from the
    // environment. Without that variable it keeps its own folder. The slash is added to match the
    // form GetModuleFolderWithSlash returns.
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr &&
        !std::filesystem::exists(GetModuleFolderWithSlash() + "VarnelZyrQuery.sql")) {
      page_->SetProgramFolder(std::string(bin) + "/");
    }
  }
  template <typename T>
  T* Find(const char* id) {
    T* w = page_->findChild<T*>(id);
    // EXPECT is used since ASSERT cannot be used in a function that returns a value. A missing
    // widget is reported by id, and callers use the pointer without checking it.
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // On the option's circle: a click beyond its label does not hit a radio button.
  static void ClickOption(QRadioButton* option) {
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
  }
  // User and password are used with the SQL option and ignored otherwise. The text goes in exactly
  // as given, so tests can pass padded or blank values.
  void Enter(const std::string& server, bool sql, const std::string& user, const std::string& password) {
    Find<QComboBox>("id1451")->setEditText(QString::fromStdString(server));
    ClickOption(Find<QRadioButton>(sql ? "id1453" : "id1452"));
    ASSERT_TRUE(Find<QRadioButton>(sql ? "id1453" : "id1452")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("id1454")->isEnabled(), sql);
    if (sql) {
      Find<QLineEdit>("id1454")->setText(QString::fromStdString(user));
      Find<QLineEdit>("id1455")->setText(QString::fromStdString(password));
    }
  }
  void Create(const std::string& name) {
    ClickOption(Find<QRadioButton>("id1459"));
    ASSERT_TRUE(Find<QRadioButton>("id1459")->isChecked());
    EXPECT_FALSE(Find<QComboBox>("id1456")->isEnabled());
    Find<QLineEdit>("id1461")->setText(QString::fromStdString(name));
    // Recorded before Next is clicked, so a test that fails halfway still gets its database
    // dropped.
    dropped_.push_back(name);
  }
  // The counterpart of Create: it enables the database list and disables the new-name field. The
  // name is not recorded for dropping, since it refers to a database this page does not create.
  void Select(const std::string& name) {
    ClickOption(Find<QRadioButton>("id1460"));
    ASSERT_TRUE(Find<QRadioButton>("id1460")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>("id1461")->isEnabled());
    Find<QComboBox>("id1456")->setEditText(QString::fromStdString(name));
  }
  // As the owner of the tables: the catalogue shows a role only what it may use.
  std::pair<int, AuditSchemaState> Inspect(const std::string& database, bool asSqlUser = false) {
    const auto& cluster = pgtest::GetCluster();
    CTovikSettingsIntermediate gateway;
    EXPECT_TRUE(asSqlUser ? gateway.ConnectToDatabase(cluster.TcpServer(), database, 1, cluster.sqlUser,
                                                      cluster.sqlPassword)
                          : gateway.ConnectToDatabase(cluster.SocketServer(), database, 0, "", ""));
    // Starts at -1 so that a count that was not filled in cannot pass for the real 0 expected
    // after a refusal.
    int tables = -1;
    const AuditSchemaState state = AuditDatabaseSchema::Detect(gateway.RecordSet(), &tables);
    gateway.Disconnect();
    return {tables, state};
  }
  // Destroyed before the base fixture's members, so the store the sheet points to is still alive
  // at that moment.
  std::unique_ptr<CProSheetAgentInstall> sheet_;
  CDatabasePage* page_ = nullptr;
};

TEST_F(DatabasePageTest, CreatesVarnelZyrDbAndWritesEveryServersSection) {
  // The name is fixed, so a database left by an interrupted run would make the page refuse it. It
  // is removed before the test as well as after.
  pgtest::AdminExecute("DROP DATABASE IF EXISTS \"VarnelZyr DB\" WITH (FORCE)");
  EXPECT_EQ(Find<QLineEdit>("id1461")->text(), "VarnelZyr DB");
  EXPECT_FALSE(Find<QLineEdit>("id1454")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>("id1456")->isEnabled());
  EXPECT_EQ(Find<QComboBox>("id1456")->currentText(), "<Select Database>");
  Enter(pgtest::GetCluster().SocketServer(), false, "", "");
  Create("VarnelZyr DB");
  guitest::SaveScreenshot(sheet_.get(), kShots, "database_create");
  {
    ScopedMessageBoxAnswers answers;
    Click(*sheet_, QWizard::NextButton);
    // No box is expected. If one appears, its text becomes the failure message, which tells more
    // than a wrong page would.
    for (const auto& shown : answers.shown()) ADD_FAILURE() << shown.text.toStdString();
  }
  EXPECT_EQ(sheet_->currentPage(), sheet_->m_pageStatus);
  const auto [tables, state] = Inspect("VarnelZyr DB");
  EXPECT_EQ(tables, 7);
  EXPECT_EQ(state, AuditSchemaState::Current);
  // The two flags run opposite ways: Windows authentication is 1 on the sheet, while the file
  // stores "0".
  EXPECT_EQ(sheet_->m_bDbWindowsAuth, 1);
  EXPECT_EQ(sheet_->GetDbName(), "VarnelZyr DB");
  for (const char* host : {"fs-new", "fs-two"}) {
    AuditDbConnection stored;
    ASSERT_TRUE(AuditDbInfoFile(host).ReadConnection(stored)) << host;
    EXPECT_EQ(stored.server, pgtest::GetCluster().SocketServer());
    EXPECT_EQ(stored.database, "VarnelZyr DB");
    EXPECT_EQ(stored.authentication, "0");
  }
  // Both servers get a section, and the last one in the list is left as the current file server.
  EXPECT_EQ(CurrentFileServer(), "fs-two");

  // Back to the page: the same name is refused now, and nothing is rewritten.
  Click(*sheet_, QWizard::BackButton);
  ASSERT_EQ(sheet_->currentPage(), page_);
  ScopedMessageBoxAnswers answers;
  // The create option still holds the name just used, and the database now exists, so one message
  // appears and the page stays.
  Click(*sheet_, QWizard::NextButton);
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, kMsgDatabaseExists);
  EXPECT_EQ(answers.shown()[0].caption, kAuditDbPageCaption);
  EXPECT_EQ(sheet_->currentPage(), page_);
}

TEST_F(DatabasePageTest, SqlLoginOnAnEmptyDatabaseStoresThePasswordScrambled) {
  pgtest::ScratchDatabase empty("vtwizsel");
  ASSERT_TRUE(empty.created());
  const auto& cluster = pgtest::GetCluster();
  {
    CTovikSettingsIntermediate gateway;
    ASSERT_TRUE(gateway.ConnectToDatabase(cluster.SocketServer(), empty.name(), 0, "", ""));
    // The SQL login does not own this database and may lack the right to create tables in public,
    // so the grant comes before the wizard connects with that login.
    ASSERT_TRUE(gateway.ExecuteSQL("GRANT ALL ON SCHEMA public TO " + sqldialect::QuoteIdentifier(cluster.sqlUser)));
    gateway.Disconnect();
  }
  // Server and user are padded with blanks on purpose; the file must hold them trimmed. The
  // password is passed unpadded.
  Enter(" " + cluster.TcpServer() + " ", true, " " + cluster.sqlUser + " ", cluster.sqlPassword);
  Select(empty.name());
  ScopedMessageBoxAnswers answers;
  Click(*sheet_, QWizard::NextButton);
  for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
  ASSERT_EQ(sheet_->currentPage(), sheet_->m_pageStatus);
  // Inspected with the SQL login because that role created the tables and can therefore see them
  // in the catalogue.
  EXPECT_EQ(Inspect(empty.name(), true).first, 7);
  EXPECT_EQ(sheet_->m_bDbWindowsAuth, 0);
  EXPECT_EQ(sheet_->m_bDbSqlAuth, 1);

  CIniFile ini(AuditDbInfoFile::Path(), true);
  EXPECT_EQ(ini.GetKeyValue("fs-new", "AUDIT_ServerName"), cluster.TcpServer());
  EXPECT_EQ(ini.GetKeyValue("fs-new", "AUDIT_UserName"), cluster.sqlUser);
  EXPECT_EQ(ini.GetKeyValue("fs-new", "AUDIT_Authentication"), "1");
  const std::string stored = ini.GetKeyValue("fs-new", "AUDIT_Password");
  EXPECT_NE(stored, cluster.sqlPassword);
  // Two checks belong together: the stored text differs from the password, and unscrambling gives
  // the password back exactly.
  EXPECT_EQ(UnscrambleStoredPassword(stored), cluster.sqlPassword);
  struct stat st{};
  ASSERT_EQ(::stat(AuditDbInfoFile::Path().c_str(), &st), 0);
  // The mask strips the file type bits. What remains must be read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(DatabasePageTest, RefusalsKeepThePage) {
  pgtest::ScratchDatabase other("vtwizother");
  ASSERT_TRUE(other.created());
  {
    CTovikSettingsIntermediate gateway;
    ASSERT_TRUE(gateway.ConnectToDatabase(pgtest::GetCluster().SocketServer(), other.name(), 0, "", ""));
    // One foreign table is enough to make the database neither empty nor an audit database, which
    // leads to the "not valid" refusal.
    ASSERT_TRUE(gateway.ExecuteSQL("CREATE TABLE invoices (id int)"));
    gateway.Disconnect();
  }
  struct Case {
    std::function<void()> fill;
    QString message;  // empty: any text (the server's own)
  };
  const std::string socket = pgtest::GetCluster().SocketServer();
  // The cases share one page, so fields keep their values from one case to the next and each fill
  // sets what its own check depends on. The last case uses a port where no server is expected, so
  // its message comes from the failed connection.
  const Case cases[] = {
      {[&] { Enter("   ", false, "", ""); }, kMsgEnterServer},
      {[&] { Enter("db", true, "  ", "x"); }, kMsgEnterUser},
      {[&] { Enter(socket, false, "", ""); Select("<Select Database>"); }, kMsgSelectDatabase},
      {[&] { Enter(socket, false, "", ""); Select(pgtest::UniqueDatabaseName("vtnone")); }, kMsgDatabaseMissing},
      {[&] { Enter(socket, false, "", ""); Select(other.name()); }, kMsgNotValidDatabase},
      {[&] { Enter("127.0.0.1:1", false, "", ""); Create(pgtest::UniqueDatabaseName("vtnever")); }, QString()},
  };
  for (const Case& c : cases) {
    c.fill();
    ScopedMessageBoxAnswers answers;
    Click(*sheet_, QWizard::NextButton);
    ASSERT_EQ(answers.shown().size(), 1u);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(answers.shown()[0].text, c.message);
    }
    EXPECT_FALSE(answers.shown()[0].text.isEmpty());
    EXPECT_EQ(answers.shown()[0].caption, kAuditDbPageCaption);
    EXPECT_EQ(sheet_->currentPage(), page_) << answers.shown()[0].text.toStdString();
  }
  // The count covers audit tables, so invoices does not add to it; 0 means the wizard created
  // nothing there.
  EXPECT_EQ(Inspect(other.name()).first, 0);  // left alone
  // The file lives under this test's own root, so its absence shows that none of the refusals
  // wrote connection data.
  EXPECT_FALSE(std::filesystem::exists(AuditDbInfoFile::Path()));
  guitest::SaveScreenshot(sheet_.get(), kShots, "database_refused");

  // Cancel asks with the page's caption.
  ScopedMessageBoxAnswers no({MsgAnswer::kNo});
  sheet_->reject();
  EXPECT_TRUE(sheet_->isVisible());
  ASSERT_EQ(no.shown().size(), 1u);
  EXPECT_EQ(no.shown()[0].caption, kAuditDbPageCaption);
}

TEST_F(DatabasePageTest, DatabaseListComesFromTheServer) {
  pgtest::ScratchDatabase listed("vtwizlist");
  ASSERT_TRUE(listed.created());
  auto* databases = Find<QComboBox>("id1456");
  // The select option has to be on first, because the database list is disabled while the create
  // option is chosen.
  Select("");
  {
    ScopedMessageBoxAnswers answers;
    Enter("  ", false, "", "");
    // Opening the list is what triggers the query, so it is also where missing input is reported.
    // The recorder keeps both boxes: first the blank server, then the blank user.
    databases->showPopup();
    databases->hidePopup();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Please enter or select SQL Server name.");
    Enter(pgtest::GetCluster().SocketServer(), true, "", "");
    databases->showPopup();
    databases->hidePopup();
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[1].text, kMsgEnterUser);
  }
  // The server list offers the servers already configured; the typed text stays.
  ASSERT_TRUE(WriteAuditDbInfo("older", "dbserver-a:5432", "Old DB", "", "", "0"));
  auto* servers = Find<QComboBox>("id1451");
  servers->setEditText("typed-server");
  servers->showPopup();
  servers->hidePopup();
  EXPECT_GE(servers->findText("dbserver-a:5432"), 0);
  EXPECT_EQ(servers->currentText(), "typed-server");
  // The field was blanked by Select above; after the failed listings it shows the placeholder
  // again.
  EXPECT_EQ(databases->currentText(), "<Select Database>");

  Enter(pgtest::GetCluster().SocketServer(), false, "", "");
  databases->showPopup();
  databases->hidePopup();
  const int index = databases->findText(QString::fromStdString(listed.name()));
  ASSERT_GE(index, 0);
  databases->setCurrentIndex(index);
  // Listing again keeps the choice.
  databases->showPopup();
  // Refilling the list could reset the selection, so the chosen name is compared once more after a
  // second listing.
  databases->hidePopup();
  EXPECT_EQ(databases->currentText(), QString::fromStdString(listed.name()));
  ScopedMessageBoxAnswers answers;
  Click(*sheet_, QWizard::NextButton);
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_EQ(sheet_->currentPage(), sheet_->m_pageStatus);
  EXPECT_EQ(sheet_->GetDbName(), listed.name());
  EXPECT_EQ(Inspect(listed.name()).first, 7);
}

// Stand-ins for the add page and the status page, which other parts of the
// console provide: the add page names the server, the status page finishes.
class StubAddPage : public CAgentWizardPage {
 public:
  using CAgentWizardPage::CAgentWizardPage;
  // Runs when Next is clicked; returning true lets the wizard move on, with the host lists already
  // filled for the database page.
  bool validatePage() override {
    sheet_.m_arrHosts = {"thishost"};
    sheet_.m_arrDomains = {"WORKGROUP"};
    return true;
  }
};
class StubStatusPage : public CAgentWizardPage {
 public:
  using CAgentWizardPage::CAgentWizardPage;
  // Runs on Finish. The flag is what the test reads to know that the wizard ended normally and was
  // not cancelled.
  bool validatePage() override {
    sheet_.m_bFinished = 1;
    return true;
  }
};

TEST_F(DatabasePageTest, MainFrameRunsTheAddFileServerWizard) {
  // The fixture's sheet is not needed here. After the reset page_ points to a destroyed page until
  // the modal callback assigns the new one.
  sheet_.reset();
  std::filesystem::create_directories(platform::paths::DbSettingFolder());
  RegisterAgentWizard();
  CMainFrame frame;
  frame.resize(900, 600);
  frame.show();
  ASSERT_TRUE(frame.addFileServerWizard);
  // Without the pages of the other parts the wizard is not offered.
  ASSERT_FALSE(AgentWizardPagesAvailable(kOpAddFileServer, 0));
  frame.addFileServerWizard(0);  // returns at once: no modal run

  // Factories are set on the class and so apply to sheets created anywhere, including the one the
  // frame builds. That is why both are set back to null after the run.
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kAddWindowsServer,
                                        [](CProSheetAgentInstall& s) { return new StubAddPage(s); });
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kStatus,
                                        [](CProSheetAgentInstall& s) { return new StubStatusPage(s); });
  const std::string database = pgtest::UniqueDatabaseName("vtframe");
  dropped_.push_back(database);
  // Stays -1 if the callback stops early, because an ASSERT inside it leaves the lambda and not
  // the test.
  int finished = -1;
  QStringList headers;
  // Must be armed before the wizard starts, since that call blocks until the sheet closes. The
  // callback clicks through the pages and ends with Finish, which releases the call.
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Add File Server");
    headers = sheet->PageDescriptions();
    Click(*sheet, QWizard::NextButton);
    page_ = sheet->m_pageDatabase;
    ASSERT_EQ(sheet->currentPage(), page_);
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr) page_->SetProgramFolder(std::string(bin) + "/");
    Enter(pgtest::GetCluster().SocketServer(), false, "", "");
    // The name is typed straight in because the create option is the page's default. It was
    // already recorded for dropping above.
    Find<QLineEdit>("id1461")->setText(QString::fromStdString(database));
    Click(*sheet, QWizard::NextButton);
    ASSERT_EQ(sheet->currentPage(), sheet->m_pageStatus);
    guitest::SaveScreenshot(sheet, kShots, "frame_add_file_server_status");
    Click(*sheet, QWizard::FinishButton);
    finished = sheet->m_bFinished;
  });
  frame.addFileServerWizard(0);
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kAddWindowsServer, nullptr);
  CProSheetAgentInstall::SetPageFactory(AgentWizardPage::kStatus, nullptr);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(headers.size(), 3);
  EXPECT_EQ(Inspect(database).first, 7);
  AuditDbConnection stored;
  ASSERT_TRUE(AuditDbInfoFile("thishost").ReadConnection(stored));
  EXPECT_EQ(stored.database, database);
  EXPECT_EQ(CurrentFileServer(), "thishost");
}

}  // namespace
