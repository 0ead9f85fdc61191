// The agent wizard's decisions: the page set of each operation code, the
// servers the choice page offers on a real settings store, the credentials
// grid, and the audit-database step on the private PostgreSQL cluster.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "remoteadmin/tests/ForwardingHost.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/AgentStatusRun.h"
#include "settingsconsole/agents/AgentWizardPlan.h"
#include "settingsconsole/agents/AuditDatabaseSetup.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using P = AgentWizardPage;

// The enumerator's value is the index into names, so the array must keep the order of
// AgentWizardPage. A page inserted in the middle of the enum without a name here would shift the
// texts after it.
std::string PagesText(const std::vector<AgentWizardPage>& pages) {
  static const char* names[] = {"hostlist", "login", "status", "addfiler", "addwin", "database", "netagent"};
  std::string text;
  for (AgentWizardPage page : pages) text += std::string(text.empty() ? "" : ",") + names[static_cast<int>(page)];
  return text;
}

TEST(AgentWizardPlan, PagesHeadersAndHelpPerCode) {
  struct Row {
    int op, hostType;
    const char* caption;
    int icon;
    const char* pages;
    std::vector<std::string> lines;
    int help;
  };
  // Codes 111 to 114 begin with the choice of servers, while 115 to 118 already have theirs and
  // begin at the login page. Code 119 is the one whose pages depend on the host type: 0 gives the
  // Windows page, 1 gives the filer page and adds the agent system page after the database.
  const Row rows[] = {
      {111, 5, "Install Agent", 617, "hostlist,login,status",
       {"Select file server to install agent.", "Click next to install agent on selected file server.", "Status..."},
       124},
      {112, 5, "Uninstall Agent", 622, "hostlist,login,status",
       {"Select file server to uninstall agent.", "Click next to uninstall agent on selected file server.",
        "Status..."},
       125},
      {113, -1, "Start Auditing", 620, "hostlist,login,status",
       {"Select file server to start auditing.", "Click next to start auditing on selected file server.",
        "Status..."},
       126},
      {114, -1, "Stop Auditing", 649, "hostlist,login,status",
       {"Select file server to stop auditing.", "Click next to stop auditing on selected file server.", "Status..."},
       127},
      {115, 0, "Install Agent", 617, "login,status",
       {"Click next to install agent on selected file server.", "Status..."}, 124},
      {116, -1, "Uninstall Agent", 622, "login,status",
       {"Click next to uninstall agent on selected file server.", "Status..."}, 125},
      {117, 1, "Start Auditing", 620, "login,status",
       {"Click next to start auditing on selected file server.", "Status..."}, 126},
      {118, 0, "Stop Auditing", 649, "login,status",
       {"Click next to stop auditing on selected file server.", "Status..."}, 127},
      {119, 0, "Add File Server", 566, "addwin,database,status",
       {"Add File Server you want to audit and click Next.", "Please provide SQL Server information.", "Status..."},
       111},
      {119, 1, "Add File Server", 566, "addfiler,database,netagent,status",
       {"Add File Server you want to audit and click Next.", "Please provide SQL Server information.",
        "Enter agent server details and click Next.", "Status..."},
       122},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.op) + "/" + std::to_string(r.hostType));
    const AgentWizardPlan plan = PlanForOperation(r.op, r.hostType);
    EXPECT_EQ(plan.caption, r.caption);
    EXPECT_EQ(plan.headerIcon, r.icon);
    EXPECT_EQ(PagesText(plan.pages), r.pages);
    EXPECT_EQ(plan.descriptions, r.lines);
    // Page and header line are matched by position, so a page added to a plan without its text
    // must fail here.
    EXPECT_EQ(plan.pages.size(), plan.descriptions.size());
    EXPECT_EQ(plan.helpTopic, r.help);
    // The header texts can also be asked for without a plan, and both ways have to give the same
    // lines.
    EXPECT_EQ(HeaderDescriptions(r.op, r.hostType), r.lines);
  }
  // The repeat codes keep the sheet; only their help differs.
  EXPECT_EQ(HelpTopicForOperation(120, 0), 125);
  EXPECT_EQ(HelpTopicForOperation(121, 1), 124);
  EXPECT_TRUE(PlanForOperation(121, 1).pages.empty());
  // Outside the codes: no help, and the default header texts.
  for (int op : {-1, 0, 110, 122}) EXPECT_EQ(HelpTopicForOperation(op, 0), 0) << op;
  const std::vector<std::string> fallback = {"Add file server you want to audit and click Next.",
                                             "Click next to install agent on selected file server.", "Status..."};
  EXPECT_EQ(HeaderDescriptions(-1, -1), fallback);
  // A repeat code has no page set of its own, so it gets the same default texts as an unknown
  // code.
  EXPECT_EQ(HeaderDescriptions(121, 0), fallback);
}

TEST(AgentWizardPlan, BackFromStatusGivesTheRetryCode) {
  // Installing and adding both end in an agent install, so they share one retry code. 121 maps to
  // itself, which keeps a second retry on the same code; 120 does the same for uninstalling.
  for (int op : {111, 115, 119, 121}) EXPECT_EQ(RetryOperation(op), 121) << op;
  for (int op : {112, 116, 120}) EXPECT_EQ(RetryOperation(op), 120) << op;
  // Start and stop have no separate repeat code and are simply run again under their own.
  for (int op : {113, 114, 117, 118}) EXPECT_EQ(RetryOperation(op), op) << op;
}

// Works on a real database file in a private root. The store is declared after the root and is
// therefore destroyed before it.
class WizardStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = platform::paths::Join(root_.path(), "FSDB.db");
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_)) << store_.GetErrorText();
  }
  // Adds the host and then sets its two states. The installed value is what decides under which
  // operations the choice page offers it; the audit value further separates start from stop.
  void AddHost(const std::string& name, const std::string& domain, int installed, int audit,
               const std::string& user = "", const std::string& password = "") {
    ASSERT_TRUE(store_.AddHosts({name}, {domain})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(name, domain, installed, audit, user, password, "Dec 01 2026 10:00AM"))
        << store_.GetErrorText();
  }
  platform::paths::TestSysRoot root_;
  std::string path_;
  CSettingDBManagement store_;
};

// The agent system of a filer as the engine sees it: a host in domain CORP
// that takes any account and has no agent service, so an operation gets
// past the domain check only when the domain it was given is CORP.
class CorpAgentSystem : public remoteadmintest::ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  bool Ping() override { return true; }
  platform::Result Connect(const std::string&, const std::string&) override { return platform::Result::Ok(); }
  platform::Result QueryWorkgroup(std::string& workgroup) override {
    workgroup = "CORP";
    return platform::Result::Ok();
  }
  // Without a service the operation ends soon after the domain check with some other text, which
  // is enough for a test that looks only for the domain refusal.
  bool ServiceExists(const std::string&) override { return false; }
};

TEST_F(WizardStoreTest, FilerAgentSystemKeepsTheFileServersDomainUnlessItsAccountNamesOne) {
  struct Case {
    const char* agentUser;
    bool domainRefused;
  };
  // The domain used is the one in the agent account, or else the file server's. "admin" and
  // "\admin" name none and fall back to CORP, which matches the workgroup the host reports; LAB
  // does not match and is refused.
  const Case cases[] = {{"admin", false}, {"CORP\\admin", false}, {"LAB\\admin", true}, {"\\admin", false}};
  AddHost("FAS01", "CORP", 1, 1, "CORP\\vsadmin", "pw");
  // The host opened for real moves into the wrapper, so calls the wrapper does not override can
  // still be forwarded to it.
  const RemoteHostOpener opener = [](const std::string& host, const RemoteHostTimings& timings) {
    return std::unique_ptr<IRemoteHost>(new CorpAgentSystem(OpenRemoteHost(host, timings)));
  };
  for (const Case& c : cases) {
    // Saved again for each case before the runner is made, so the run reads this case's agent
    // account.
    ASSERT_TRUE(store_.SaveAgentHostInfo("FAS01", 1, "localhost", 0, c.agentUser, "secret", ""))
        << store_.GetErrorText();
    CAgentEngineRunner runner(&store_, {}, opener);
    for (int operation : {kOpStopSelected, kOpStartSelected}) {
      const OperationOutcome out = runner.Run(operation, 1, 0, {"FAS01", "CORP", "CORP\\vsadmin", "pw"}, nullptr);
      // Comparing the match with a bool checks both directions: the refusal has to appear for LAB
      // and must not appear for the others.
      EXPECT_EQ(out.text == "The agent server is not a member of given Domain.", c.domainRefused)
          << c.agentUser << " " << operation << ": " << out.text;
    }
  }
}

TEST_F(WizardStoreTest, ChoicePageListsTheServersEachOperationAppliesTo) {
  // A new store holds "Default File Server Group" and "Any File Server"
  // (not installed): rule targets, never offered.
  AddHost("fresh", "CORP", 0, 0);
  AddHost("running", "CORP", 1, 1);
  AddHost("stopped", "CORP", 1, 0);
  AddHost("down", "WG", 2, 0);
  AddHost("foreign", "CORP", 3, 3);
  AddHost("badlogon", "CORP", 4, 0);
  AddHost("old", "CORP", 7, 0);
  AddHost("baddomain", "CORP", 5, 0);
  // The offer follows the installed value: 0, 2 and 4 can be installed, 1, 3 and 7 can be
  // uninstalled. Start and stop look at hosts with value 1 and split them by the audit value, so
  // "stopped" (1, 0) is offered for start and "running" (1, 1) for stop. "baddomain", with 5, is
  // in none of the lists.
  const std::pair<int, ServerList> expected[] = {
      {111, {"fresh", "down", "badlogon"}},
      {112, {"running", "stopped", "foreign", "old"}},
      {113, {"stopped"}},
      {114, {"running"}},
  };
  for (const auto& [op, names] : expected) {
    ServerList hosts, domains;
    EXPECT_TRUE(ReadChoosableServers(store_, op, hosts, domains)) << op;
    EXPECT_EQ(hosts, names) << op;
    // Hosts and domains are parallel lists, so a length that differs would pair a server with the
    // wrong domain.
    ASSERT_EQ(domains.size(), hosts.size());
  }
  // Filled beforehand so that the check below proves the list is cleared. Code 115 has no choice
  // page, which makes the call fail.
  ServerList hosts{"x"}, domains{"y"};
  EXPECT_FALSE(ReadChoosableServers(store_, 115, hosts, domains));
  EXPECT_TRUE(hosts.empty());

  EXPECT_EQ(ServerChoiceTextsFor(111).caption, "Insall Agent");
  EXPECT_EQ(ServerChoiceTextsFor(111).cancelCaption, "Install Agent");
  EXPECT_EQ(ServerChoiceTextsFor(113).firstHeader, "File Server Group with Hosts");
  EXPECT_EQ(ServerChoiceTextsFor(114).firstHeader, "File Server(s)");
  EXPECT_TRUE(ServerChoiceTextsFor(119).caption.empty());
}

TEST_F(WizardStoreTest, UnreadableStoreOffersNothing) {
  AddHost("fresh", "CORP", 0, 0);
  CSettingDBManagement broken;
  const std::string junk = platform::paths::Join(root_.path(), "junk.db");
  // Opening succeeds even though there is nothing to read, so the failure has to come from the
  // query and be passed on by ReadChoosableServers.
  ASSERT_TRUE(broken.OpenDatabase(junk));  // empty file: no HostsList table
  ServerList hosts, domains;
  EXPECT_FALSE(ReadChoosableServers(broken, 111, hosts, domains));
  EXPECT_TRUE(hosts.empty());
  EXPECT_TRUE(domains.empty());
}

TEST(AgentServerChoice, TickedServersArePassedOnOnce) {
  ServerList hosts, domains;
  AddTickedServer(hosts, domains, "FS1", "CORP");
  AddTickedServer(hosts, domains, "fs1", "CORP");   // same server, other case
  AddTickedServer(hosts, domains, "fs1", "OTHER");  // same name, other domain
  AddTickedServer(hosts, domains, "fs2", "CORP");
  // A server is the same when its name matches without regard to case and its domain matches too.
  // The second call is therefore dropped and the first spelling, "FS1", stays, while "fs1" in
  // OTHER is a server of its own.
  EXPECT_EQ(hosts, (ServerList{"FS1", "fs1", "fs2"}));
  EXPECT_EQ(domains, (ServerList{"CORP", "OTHER", "CORP"}));
}

TEST_F(WizardStoreTest, CredentialRowsComeFromTheStoreAndTheRetryList) {
  // The leading blank in the password shows that neither storing nor unscrambling trims it.
  AddHost("fs1", "CORP", 0, 0, "CORP\\admin", " s3cret");
  AddHost("fs2", "CORP", 2, 0);
  AddHost("fs3", "WG", 4, 0, "WG\\old", "pw3");

  // Selected server: its stored account, password unscrambled.
  auto rows = BuildCredentialRows(store_, 115, {"fs1", "CORP", "Not Installed", "OFF", ""}, {}, {}, {});
  ASSERT_EQ(rows.size(), 1u);
  // The account comes from the store: the selected server passed in carries its name, domain and
  // states but no user.
  EXPECT_EQ(rows[0].user, "CORP\\admin");
  EXPECT_EQ(rows[0].password, " s3cret");

  // Chosen servers; one without a stored account gets empty cells.
  rows = BuildCredentialRows(store_, 111, {}, {"fs1", "fs2"}, {"CORP", "CORP"}, {});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].user, "");
  EXPECT_EQ(rows[1].password, "");

  // Repeat install: user names of the failed run, passwords as stored.
  rows = BuildCredentialRows(store_, 121, {}, {"fs1", "fs3"}, {"CORP", "WG"}, {"CORP\\retry", "WG\\again"});
  ASSERT_EQ(rows.size(), 2u);
  // The retry list goes by position, so its second name belongs to fs3. It replaces the stored
  // "WG\old", while the password still comes from the store.
  EXPECT_EQ(rows[0].user, "CORP\\retry");
  EXPECT_EQ(rows[0].password, " s3cret");
  EXPECT_EQ(rows[1].user, "WG\\again");
  EXPECT_EQ(rows[1].password, "pw3");

  // An edited password is what Next hands on; start and stop carry no account.
  rows[0].password = "changed";
  // The lists are built from the rows as they stand now, not read again from the store, so
  // "changed" wins over the stored password.
  CredentialLists lists = CollectCredentials(121, rows);
  EXPECT_EQ(lists.passwords, (ServerList{"changed", "pw3"}));
  lists = CollectCredentials(113, rows);
  EXPECT_EQ(lists.hosts, (ServerList{"fs1", "fs3"}));
  // The same rows under a start code give blanks instead of shorter lists, so index i still means
  // the same server in each list.
  EXPECT_EQ(lists.users, (ServerList{"", ""}));
  EXPECT_EQ(lists.passwords, (ServerList{"", ""}));
  EXPECT_TRUE(CollectCredentials(111, {}).hosts.empty());
}

TEST(AgentCredentials, TextsByOperationAndHostType) {
  // Start and stop show no user and password columns, since they carry no account; the install and
  // uninstall codes have them as the third and fourth.
  EXPECT_EQ(CredentialColumns(113).size(), 2u);
  EXPECT_EQ(CredentialColumns(121).size(), 4u);
  EXPECT_EQ(CredentialColumns(116)[3].first, "Password");
  EXPECT_EQ(CredentialNote(1), "Note: Enter user name in \"NetAppFiler\\UserName\" format.");
  EXPECT_NE(CredentialNote(5).find("\nFor NETAPP :- "), std::string::npos);
  EXPECT_TRUE(CredentialNote(-1).empty());
  EXPECT_EQ(CredentialTitle(117), "Audit will be start for following File server(s).");
  EXPECT_EQ(CredentialTitle(115), "Enter login name and password for file server(s) to install agent.");
  EXPECT_EQ(CredentialCancelCaption(120), "Uninstall Agent");
  EXPECT_EQ(CredentialCancelCaption(119), "Add File Server");
  EXPECT_EQ(CredentialCancelCaption(122), "");
}

TEST(AuditDatabaseInput, ValidationTable) {
  struct Case {
    AuditDbPageInput in;
    const char* message;
  };
  // The second field turns the user check on: row two needs a user, while the later rows with it
  // off pass with none. The fifth chooses between an existing database and a new name. The list's
  // prompt "<Select Database>" counts as no choice, just like blanks.
  const Case cases[] = {
      {{"   ", false, "", "", false, "", "VarnelZyr DB"}, kMsgEnterServer},
      {{"db1", true, "  ", "pw", false, "", "VarnelZyr DB"}, kMsgEnterUser},
      {{"db1", false, "", "", true, "<Select Database>", ""}, kMsgSelectDatabase},
      {{"db1", false, "", "", true, "  ", ""}, kMsgSelectDatabase},
      {{"db1", false, "", "", false, "", "   "}, kMsgEnterDatabase},
      {{" db1 ", true, " sa ", "  pw ", false, "", " My DB "}, ""},
  };
  for (const Case& c : cases) {
    AuditDbChoice choice;
    EXPECT_EQ(ValidateAuditDbInput(c.in, choice), c.message) << c.in.serverText << "/" << c.in.newDatabase;
  }
  AuditDbChoice choice;
  // Index 5 is the accepted row of the table above, so rows added before it would shift this call
  // to another case.
  ASSERT_EQ(ValidateAuditDbInput(cases[5].in, choice), "");
  EXPECT_EQ(choice.server, "db1");
  EXPECT_EQ(choice.user, "sa");
  // The password is not trimmed, unlike server, user and database name, because blanks can be part
  // of it.
  EXPECT_EQ(choice.password, "  pw ");  // kept as typed
  EXPECT_EQ(choice.database, "My DB");
  EXPECT_TRUE(choice.sqlAuth);
  EXPECT_TRUE(choice.createNew);
  // Windows authentication drops whatever the disabled edits hold.
  AuditDbPageInput windows{"db1", false, "sa", "pw", true, "Existing", ""};
  ASSERT_EQ(ValidateAuditDbInput(windows, choice), "");
  EXPECT_EQ(choice.user, "");
  EXPECT_EQ(choice.password, "");
  EXPECT_FALSE(choice.createNew);
}

// ---------------------------------------------------------------- PostgreSQL
class AuditDatabaseStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first, as the rest of the fixture depends on the PostgreSQL cluster.
    VARNEL_REQUIRE_PG();
    script_ = SchemaScriptPath(GetModuleFolderWithSlash());
    if (!std::filesystem::exists(script_)) {
      // Second place to look when the script is not beside the test program. An unset variable
      // becomes "" because a std::string must not be built from a null pointer.
      script_ = platform::paths::Join(std::getenv("VARNEL_BIN_DIR") ? std::getenv("VARNEL_BIN_DIR") : "",
                                      kSchemaScriptName);
    }
    ASSERT_TRUE(std::filesystem::exists(script_)) << script_;
  }
  void TearDown() override {
    for (const std::string& name : dropped_) {
      // IF EXISTS covers names that were never created, such as those of refused runs. FORCE ends
      // sessions still connected, which would otherwise make PostgreSQL refuse the drop.
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name) + " WITH (FORCE)");
    }
  }
  AuditDbChoice Socket(const std::string& database, bool createNew) {
    AuditDbChoice c;
    c.server = pgtest::GetCluster().SocketServer();
    c.database = database;
    c.createNew = createNew;
    // Noted before the database exists, so TearDown also removes it when a test stops halfway
    // through creating it.
    dropped_.push_back(database);
    return c;
  }
  // Table count ("tblvarnel%") and whether the schema is the current one.
  std::pair<int, AuditSchemaState> Inspect(const AuditDbChoice& c) {
    // Uses a connection of its own, so the answer is what the server holds after the step and not
    // what the step reported.
    CTovikSettingsIntermediate gateway;
    EXPECT_TRUE(gateway.ConnectToDatabase(c.server, c.database, c.sqlAuth ? 1 : 0, c.user, c.password))
        << gateway.GetLastErrorText();
    // -1 cannot be a real count, so a Detect that never sets it is told apart from an empty
    // database.
    int tables = -1;
    const AuditSchemaState state = AuditDatabaseSchema::Detect(gateway.RecordSet(), &tables);
    gateway.Disconnect();
    return {tables, state};
  }
  // Passed as the question callback where none may be asked: a question fails the test, and the
  // false then declines it.
  static bool Never(const std::string&) {
    ADD_FAILURE() << "no question expected";
    return false;
  }
  std::string script_;
  std::vector<std::string> dropped_;
};

TEST_F(AuditDatabaseStepTest, CreatesTheDatabaseWithItsSchemaOnlyOnce) {
  // A name with a blank and a quote: only ever a bound value or a quoted identifier.
  const AuditDbChoice c = Socket(pgtest::UniqueDatabaseName("VarnelZyr DB'") , true);
  std::string error;
  ASSERT_TRUE(CreateOrCheckAuditDatabase(c, script_, Never, error)) << error;
  EXPECT_TRUE(pgtest::DatabaseExists(c.database));
  const auto [tables, state] = Inspect(c);
  EXPECT_EQ(tables, 7);
  EXPECT_EQ(state, AuditSchemaState::Current);

  // Creating under a name already in use is refused, even though this database has the right
  // schema.
  EXPECT_FALSE(CreateOrCheckAuditDatabase(c, script_, Never, error));
  EXPECT_EQ(error, kMsgDatabaseExists);

  // The same database selected: it is current, nothing is asked.
  AuditDbChoice select = c;
  select.createNew = false;
  EXPECT_TRUE(CreateOrCheckAuditDatabase(select, script_, Never, error)) << error;
}

TEST_F(AuditDatabaseStepTest, SelectedDatabaseIsCheckedBeforeAnythingRuns) {
  std::string error;
  // Missing.
  AuditDbChoice missing = Socket(pgtest::UniqueDatabaseName("vtmissing"), false);
  EXPECT_FALSE(CreateOrCheckAuditDatabase(missing, script_, Never, error));
  EXPECT_EQ(error, kMsgDatabaseMissing);

  // Empty: gets the schema.
  pgtest::ScratchDatabase empty("vtempty");
  ASSERT_TRUE(empty.created());
  AuditDbChoice c = Socket(empty.name(), false);
  ASSERT_TRUE(CreateOrCheckAuditDatabase(c, script_, Never, error)) << error;
  // Seven tables is the full schema, the same count a newly created database gets.
  EXPECT_EQ(Inspect(c).first, 7);

  // Somebody else's tables: refused and left alone.
  pgtest::ScratchDatabase other("vtother");
  ASSERT_TRUE(other.created());
  AuditDbChoice o = Socket(other.name(), false);
  {
    CTovikSettingsIntermediate gateway;
    // With authentication 0 and no account this connects over the socket as the cluster's own
    // user, who then owns the table. That is what makes it unreadable for the other login further
    // down.
    ASSERT_TRUE(gateway.ConnectToDatabase(o.server, o.database, 0, "", ""));
    ASSERT_TRUE(gateway.ExecuteSQL("CREATE TABLE payroll (id int)"));
    gateway.Disconnect();
  }
  EXPECT_FALSE(CreateOrCheckAuditDatabase(o, script_, Never, error));
  EXPECT_EQ(error, kMsgNotValidDatabase);
  // Also for a login that may not even read those tables.
  AuditDbChoice asSql = o;
  asSql.server = pgtest::GetCluster().TcpServer();
  asSql.sqlAuth = true;
  asSql.user = pgtest::GetCluster().sqlUser;
  asSql.password = pgtest::GetCluster().sqlPassword;
  EXPECT_FALSE(CreateOrCheckAuditDatabase(asSql, script_, Never, error));
  EXPECT_EQ(error, kMsgNotValidDatabase);
  // Inspect counts only tables with the product's prefix, so payroll is left out and 0 proves that
  // neither refused attempt added any part of the schema.
  EXPECT_EQ(Inspect(o).first, 0);
}

TEST_F(AuditDatabaseStepTest, SqlLoginGetsTheSchemaInAnEmptyDatabase) {
  pgtest::ScratchDatabase empty("vtsqlempty");
  ASSERT_TRUE(empty.created());
  const auto& cluster = pgtest::GetCluster();
  {
    CTovikSettingsIntermediate gateway;
    ASSERT_TRUE(gateway.ConnectToDatabase(cluster.SocketServer(), empty.name(), 0, "", ""));
    // The plain login owns nothing here and needs the right to create in the public schema, so the
    // grant is made first over the socket connection.
    ASSERT_TRUE(gateway.ExecuteSQL("GRANT ALL ON SCHEMA public TO " + sqldialect::QuoteIdentifier(cluster.sqlUser)));
    gateway.Disconnect();
  }
  AuditDbChoice c;
  c.server = cluster.TcpServer();
  c.sqlAuth = true;
  c.user = cluster.sqlUser;
  c.password = cluster.sqlPassword;
  // The name is not noted for TearDown, as it would be by Socket(); the scratch object stands for
  // this database.
  c.database = empty.name();
  c.createNew = false;
  std::string error;
  ASSERT_TRUE(CreateOrCheckAuditDatabase(c, script_, Never, error)) << error;
  EXPECT_EQ(Inspect(c).first, 7);
}

TEST_F(AuditDatabaseStepTest, OlderDatabaseIsUpdatedOnlyAfterYes) {
  pgtest::ScratchDatabase db("vtold");
  ASSERT_TRUE(db.created());
  AuditDbChoice c = Socket(db.name(), false);
  std::string error;
  ASSERT_TRUE(CreateOrCheckAuditDatabase(c, script_, Never, error)) << error;
  {
    CTovikSettingsIntermediate gateway;
    ASSERT_TRUE(gateway.ConnectToDatabase(c.server, c.database, 0, "", ""));
    // Taking one of the seven tables away makes a complete schema look like an older one, with no
    // script of the older version needed.
    ASSERT_TRUE(gateway.ExecuteSQL("DROP TABLE tblVarnelTimeGap"));
    gateway.Disconnect();
  }
  std::vector<std::string> asked;
  // Both lambdas write to the same list, so after the No run its size shows that exactly one
  // question was asked.
  auto no = [&](const std::string& q) { asked.push_back(q); return false; };
  EXPECT_FALSE(CreateOrCheckAuditDatabase(c, script_, no, error));
  EXPECT_EQ(error, "");  // a No keeps the page without a message
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], kQuestionFirstVersion);
  // Still six tables: the question comes before the first change, so a No leaves the database as
  // it was.
  EXPECT_EQ(Inspect(c).first, 6);

  auto yes = [&](const std::string& q) { asked.push_back(q); return true; };
  EXPECT_TRUE(CreateOrCheckAuditDatabase(c, script_, yes, error)) << error;
  // Back to seven, so Yes really adds the missing table to a database that already has the other
  // six.
  EXPECT_EQ(Inspect(c).first, 7);
}

TEST_F(AuditDatabaseStepTest, FailuresAreReportedNotPassedOver) {
  std::string error;
  // No server answers there.
  AuditDbChoice c;
  c.server = "127.0.0.1:1";
  c.database = "VarnelZyr DB";
  EXPECT_FALSE(CreateOrCheckAuditDatabase(c, script_, Never, error));
  EXPECT_FALSE(error.empty());

  // A wrong password over TCP.
  c.server = pgtest::GetCluster().TcpServer();
  c.sqlAuth = true;
  c.user = pgtest::GetCluster().sqlUser;
  // The server is reachable this time, so the failure comes from the log-on. The text is the
  // server's or the driver's, which is why only its presence is checked.
  c.password = "wrong";
  EXPECT_FALSE(CreateOrCheckAuditDatabase(c, script_, Never, error));
  EXPECT_FALSE(error.empty());

  // A missing script: the new database is not left behind.
  AuditDbChoice fresh = Socket(pgtest::UniqueDatabaseName("vtnoscript"), true);
  EXPECT_FALSE(CreateOrCheckAuditDatabase(fresh, "/nonexistent/VarnelZyrQuery.sql", Never, error));
  // The script is reported as the reason, and the check below makes sure a second try with the
  // same name would not meet a half-made database.
  EXPECT_EQ(error, kMsgScriptMissing);
  EXPECT_FALSE(pgtest::DatabaseExists(fresh.database));
}

TEST(AuditDbInfoSections, EveryAddedServerGetsItsSectionScrambledAndPrivate) {
  platform::paths::TestSysRoot root;
  const std::string path = AuditDbInfoFile::Path();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream keep(path);
    // A section of another server that is already in the file. It has to survive the write, so the
    // file must be updated and not replaced.
    keep << "[other]\nAUDIT_ServerName=elsewhere\nExtra=1\n";
  }
  AuditDbChoice c{"dbhost:5432", true, "auditor", "pa ss", "VarnelZyr DB", true};
  std::string error;
  ASSERT_TRUE(WriteAuditDbInfoForHosts({"fs1", "FS2"}, c, error)) << error;
  // Opened after the write, so the values come from the file itself.
  CIniFile ini(path, true);
  for (const char* host : {"fs1", "FS2"}) {
    EXPECT_EQ(ini.GetKeyValue(host, "AUDIT_ServerName"), "dbhost:5432");
    EXPECT_EQ(ini.GetKeyValue(host, "AUDIT_DbName"), "VarnelZyr DB");
    EXPECT_EQ(ini.GetKeyValue(host, "AUDIT_UserName"), "auditor");
    // The flag for a database login is stored as text, with true written as "1".
    EXPECT_EQ(ini.GetKeyValue(host, "AUDIT_Authentication"), "1");
    const std::string stored = ini.GetKeyValue(host, "AUDIT_Password");
    EXPECT_NE(stored, "pa ss");
    // The stored text differs from the password but has to turn back into it exactly, including
    // the blank in the middle.
    EXPECT_EQ(UnscrambleStoredPassword(stored), "pa ss");
  }
  EXPECT_EQ(ini.GetKeyValue("other", "Extra"), "1");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask leaves just the permission bits, and 0600 lets the owner alone read and write. The
  // file was made earlier by a plain stream with default rights, so the write must also tighten a
  // file that already exists.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // An unwritable place is a failure with a text, not a silent success.
  std::filesystem::remove(path);
  // A folder blocks the write even for root, whom read-only permissions would not stop.
  std::filesystem::create_directories(path);  // a folder where the file belongs
  EXPECT_FALSE(WriteAuditDbInfoForHosts({"fs1"}, c, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
