// Adding a Windows file server on this machine through the console's
// add-file-server wizard: the add page checks this machine under the
// console's own logon, the audit-database page makes the database on the
// private cluster under a SQL login, and the status page runs the real
// engine, which copies the console's template into the agent folder and
// starts the Windows agent service under the supervisor (its agent program
// is the stand-in WinAgentPeer).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <sys/stat.h>

#include "agent/AgentSettingsFiles.h"
#include "agent/RuleSetFile.h"
#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/AgentFiles.h"
#include "settingsconsole/agents/AuditDatabaseSetup.h"
#include "settingsconsole/agents/tests/e2e/FrameEndToEnd.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"

namespace {

using namespace e2etest;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kServer = "localhost";

class AddWindowsServerEndToEndTest : public FrameEndToEndTest {
 protected:
  void SetUp() override {
    SetUpFrame({"WinAgentService", "WinAgentPeer", "ServiceSupervisor"});
    if (IsSkipped() || HasFatalFailure()) return;
    services_ = {CAgentManagement::kWindowsAgentService, CAgentManagement::kDriverService};
    // What the console's installation ships in its template: the Windows
    // agent service, the agent program and its driver (both played by the
    // stand-in).
    const std::string templ = AgentStagingFolder();
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/WinAgentService", templ + "/WinAgentService"));
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/WinAgentPeer", templ + "/" + kWindowsAgentProgramFile));
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/WinAgentPeer", templ + "/VarnelZyr_64.sys"));
    UseRealEngine();
  }

  void TearDown() override {
    // The agent service does not stop while its stop gate is set.
    if (host_) host_->WriteAgentInt32(kAgentDriverStateFileName, 0);
    FrameEndToEndTest::TearDown();
  }

  static std::string Agent(const std::string& name) { return platform::paths::AgentRoot() + "/" + name; }
};

TEST_F(AddWindowsServerEndToEndTest, AddAWindowsFileServerOnThisMachineThroughTheFrame) {
  database_ = pgtest::UniqueDatabaseName("vtwinfs");
  dbLogon_ = DbLogon::Sql();
  CMainFrame& frame = StartConsole();
  CSettingDBManagement& store = frame.Store();
  QString offeredName;
  std::vector<std::pair<QString, QString>> rows;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
    ASSERT_NE(sheet, nullptr);
    const CloseWhenLeft close(sheet);
    auto* add = dynamic_cast<CAddWinFileServerPage*>(sheet->m_pageAddWinFileServer);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(sheet->currentPage(), add);
    // This machine under the console's own logon.
    EXPECT_TRUE(add->CurrentUserRadio()->isChecked());
    add->ServerEdit()->setText(kServer);
    add->DomainEdit()->setText(QString::fromStdString(workgroup_));
    guitest::SaveScreenshot(sheet, kShots, "add_windows_server_e2e");
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    ASSERT_EQ(sheet->currentPage(), sheet->m_pageDatabase);
    // The page offers "VarnelZyr DB"; the test's own name keeps it apart
    // from other tests on the same cluster.
    offeredName = sheet->m_pageDatabase->findChild<QLineEdit*>("id1461")->text();
    CreateDatabaseOnPage(*sheet);
    guitest::SaveScreenshot(sheet, kShots, "add_windows_server_database_e2e");
    AwaitStatusRun(*sheet, rows);
    guitest::SaveScreenshot(sheet, kShots, "add_windows_server_status_e2e");
    Click(*sheet, QWizard::FinishButton);
  });
  // The add-rule wizard the console offers for the new server is declined.
  ScopedMessageBoxAnswers offer({MsgAnswer::kNo});
  AddFileServerFromToolbar(frame, "Windows File Server");
  EXPECT_EQ(offeredName, kDefaultAuditDbName);

  // The status page: installed and auditing, in the server's row and in
  // HostsList; the AgentHostsInfo row was written with the host.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first.toStdString(), std::string("Installing Agent for ") + kServer);
  EXPECT_EQ(rows[0].second.toStdString(), kSuccess);
  EXPECT_EQ(HostState(store, kServer), "1/1");
  int hostType = -1;
  ASSERT_TRUE(store.GetHostType(kServer, hostType));
  EXPECT_EQ(hostType, kHostTypeWindows);
  int storedType = -1, connectionType = -1;
  std::string agentHost, agentUser, agentPassword, extra;
  ASSERT_TRUE(store.GetAgentHostInfo(kServer, storedType, agentHost, connectionType, agentUser, agentPassword, extra));
  EXPECT_EQ(storedType, kHostTypeWindows);
  ASSERT_FALSE(offer.shown().empty());
  EXPECT_EQ(offer.shown().back().text, "Do you want to apply a rule to newly added file server?");

  // The agent on this machine: the service runs the agent folder's host
  // program, which started the agent program; the files the console
  // prepared for this server came with the template.
  platform::service::ServiceConfig config;
  ASSERT_TRUE(host_->QueryServiceConfig(CAgentManagement::kWindowsAgentService, config).ok());
  EXPECT_EQ(config.programPath, Agent(CAgentManagement::kWindowsAgentProgram));
  platform::service::ServiceState state = platform::service::ServiceState::kStopped;
  ASSERT_TRUE(host_->QueryServiceState(CAgentManagement::kWindowsAgentService, state).ok());
  EXPECT_EQ(state, platform::service::ServiceState::kRunning);
  EXPECT_TRUE(guitest::WaitUntil(
      [&] { return svc::ReadText(Agent("WinAgentPeer.log")).find("start ") != std::string::npos; }))
      << "the agent program did not start";
  EXPECT_EQ(platform::text::ReadInt32File(Agent(kAgentDriverVersionFileName)).value_or(-1), kAgentDriverVersion);
  EXPECT_EQ(svc::ReadText(Agent(kAgentCommSettingsFileName)), FormatAgentCommSettings(CurrentConsoleCommSettings()));
  EXPECT_TRUE(fs::exists(Agent(kAgentRuleSetFileName)));

  // The audit database: the server's section holds the SQL login with its
  // password scrambled, in a file only its owner reads.
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  AuditDbConnection stored;
  ASSERT_TRUE(AuditDbInfoFile(kServer).ReadConnection(stored));
  EXPECT_EQ(stored.server, cluster.TcpServer());
  EXPECT_EQ(stored.database, database_);
  EXPECT_EQ(stored.user, cluster.sqlUser);
  EXPECT_EQ(stored.password, cluster.sqlPassword);
  EXPECT_EQ(stored.authentication, "1");
  CIniFile ini(AuditDbInfoFile::Path(), true);
  const std::string scrambled = ini.GetKeyValue(kServer, AuditDbInfoFile::kKeyPassword);
  EXPECT_NE(scrambled, cluster.sqlPassword);
  EXPECT_EQ(UnscrambleStoredPassword(scrambled), cluster.sqlPassword);
  struct stat st {};
  ASSERT_EQ(::stat(AuditDbInfoFile::Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(FilesHolding(root_.path(), {cluster.sqlPassword}), std::vector<std::string>{});
  // Its seven tables and the version marker, as the SQL login sees them.
  CTovikSettingsIntermediate gateway;
  ASSERT_TRUE(gateway.ConnectToDatabase(cluster.TcpServer(), database_, 1, cluster.sqlUser, cluster.sqlPassword));
  int tables = -1;
  EXPECT_EQ(AuditDatabaseSchema::Detect(gateway.RecordSet(), &tables), AuditSchemaState::Current);
  EXPECT_EQ(tables, 7);
  EXPECT_TRUE(gateway.IsSecondVersionSchema(std::string()));
  gateway.Disconnect();
}

}  // namespace
