// Adding a NetApp filer through the console's add-file-server wizard with
// this machine as its agent system: the filer page tests the account on the
// filer's management interface (the ONTAPI peer), the audit-database page
// makes the database on the private cluster, the filer agent page checks
// this machine and its account (a domain account in the test directory this
// machine serves) and prepares it through the local-settings service, and
// the status page runs the real engine, which installs the filer agent
// under the supervisor and has it register with the FPolicy peer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "agent/AgentSettingsFiles.h"
#include "agent/FilerSettings.h"
#include "agent/FpolicyServer.h"
#include "agent/RuleSetFile.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "auditdb/AuditDbInfoFile.h"
#include "common/IniFile.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/registry/Registry.h"
#include "platform/text/FileIo.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "settingsconsole/agents/AgentSystemServices.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/agents/tests/e2e/FrameEndToEnd.h"

namespace {

using namespace e2etest;
using platform::directory::testing::SlapdFixture;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kFiler = "127.0.0.1";
constexpr const char* kFilerFolder = "127001";

class AddFilerEndToEndTest : public FrameEndToEndTest {
 protected:
  void SetUp() override {
    SetUpFrame({"FilerAgentService", "AuditAgent", "FilerCoordinator", "GpoSettings", "Uninstall", "PolicyRemover",
                "filer-peer", "filer-ontapi-peer", "ServiceSupervisor"});
    if (IsSkipped() || HasFatalFailure()) return;
    services_ = {CAgentManagement::kFilerAgentService};

    // The filer: its management interface and its FPolicy side.
    cert_ = platform::ontapi::testing::MakeTestCertificate(root_.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    password_ = RandomPassword();
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert_.certFile, cert_.keyFile, std::vector<std::string>{"--user", "vsadmin", "--password", password_});
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(
        filerpeer::testing::FilerPeerProcess::Options{"", root_.path() + "/filer-journal.txt", "FAS01", 0, 0});
    ASSERT_TRUE(filer_->running()) << filer_->error();
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(ontapi_->port())));

    // The agent-system templates as the installation (the demo's too)
    // ships them from the program folder.
    const std::string apps = platform::paths::NetAppsFolder();
    const platform::Result shipped = ShipAgentSystemTemplates(svc::BinDir());
    ASSERT_TRUE(shipped.ok()) << shipped.error();
    // The filer's certificate, and the peer's FPolicy port in the filer's
    // info file (the wizard's writes keep it).
    fs::create_directories(apps + "/" + kFilerFolder);
    fs::copy_file(cert_.certFile, apps + "/" + kFilerFolder + "/" + kFilerCertFile);
    {
      CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kFiler, kFpolicyPortKey, std::to_string(filer_->port()));
      ASSERT_TRUE(ini.Save());
    }

    agentPassword_ = RandomPassword();
    if (WithDirectory()) StartDirectory();
    if (HasFatalFailure()) return;

    // The real engine, with its pauses cut down. The agent system's account
    // is checked on this machine and against the directory this machine
    // serves. Where the test directory cannot serve it, the check is only
    // recorded and passes.
    agentSystem_ = std::make_unique<ThisMachineAgentSystem>(
        agentPassword_, [this](std::string& error, const std::string& host, const std::string& domain,
                               const std::string& user, const std::string& password) {
          validated_.push_back(host + " " + domain + " " + user);
          if (!directory_) return true;
          return ValidateAgentServer(error, nullptr, host, domain, user, password, agentSystem_->opener());
        });
  }

  // The filer agent page, its boxes as they start: this machine under the
  // running user's account.
  void FillAgentPage(CProSheetAgentInstall& sheet, const std::string& user) {
    auto* agent = dynamic_cast<CNetAgentPage*>(sheet.m_pageNetAgent);
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(sheet.currentPage(), agent);
    EXPECT_TRUE(agent->AutoChange()->isChecked());
    agent->AgentServerEdit()->setText("localhost");
    agent->UserEdit()->setText(QString::fromStdString(user));
    agent->PasswordEdit()->setText(QString::fromStdString(agentPassword_));
  }

  // The test directory takes this machine's standard ldaps port, which only
  // one test at a time can hold.
  virtual bool WithDirectory() const { return true; }

  void TearDown() override {
    agentSystem_.reset();
    FrameEndToEndTest::TearDown();
  }

  // This machine as its workgroup's directory server, as a domain
  // controller would be: the test slapd on its standard ldaps port, with
  // the running user as a domain account whose password is the one the
  // stand-in host knows.
  void StartDirectory() {
    const std::string user = ThisUser();
    const std::string entry = "dn: cn=" + user +
                              ",ou=Users,dc=corp,dc=test\nobjectClass: top\nobjectClass: person\n"
                              "objectClass: organizationalPerson\nobjectClass: user\ncn: " +
                              user + "\nsn: " + user + "\nsAMAccountName: " + user + "\nuserPassword: " +
                              agentPassword_ + "\n\n";
    directory_ = std::make_unique<SlapdFixture>(entry, "", /*onThisMachine=*/true);
    if (!directory_->ok()) {
      std::cout << "[ NOTE     ] no test directory on this machine (" << directory_->error()
                << "): the agent system's check is recorded only\n";
      directory_.reset();
      return;
    }
    platform::directory::DomainSettings domain;
    domain.domain = workgroup_;
    domain.server = SlapdFixture::ThisMachineUri();
    domain.bindName = "cn=%u,ou=Users,dc=corp,dc=test";
    domain.caFile = directory_->CaFile();
    ASSERT_TRUE(platform::directory::WriteDomainSettings(domain).ok());
  }

  platform::ontapi::testing::TestCertificate cert_;
  std::string password_;
  std::string agentPassword_;  // the running user's, as the stand-in host knows it
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  std::unique_ptr<ThisMachineAgentSystem> agentSystem_;
  std::vector<std::string> validated_;
  std::unique_ptr<SlapdFixture> directory_;
};

TEST_F(AddFilerEndToEndTest, AddAFilerWithThisMachineAsAgentSystemThroughTheFrame) {
  database_ = pgtest::UniqueDatabaseName("vtfiler");
  dbLogon_ = DbLogon::Socket();
  CMainFrame& frame = StartConsole();
  CSettingDBManagement& store = frame.Store();
  const std::string agentUser = workgroup_ + "\\" + ThisUser();
  std::vector<std::string> questions;
  std::vector<std::pair<QString, QString>> rows;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
    ASSERT_NE(sheet, nullptr);
    const CloseWhenLeft close(sheet);
    auto* add = dynamic_cast<CAddFileServerPage*>(sheet->m_pageAddFileServer);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(sheet->currentPage(), add);
    {
      // A wrong password is refused by the filer and the page stays.
      ScopedMessageBoxAnswers answers;
      add->ServerEdit()->setText(kFiler);
      add->UserEdit()->setText("FAS01\\vsadmin");
      add->PasswordEdit()->setText("wrong");
      Click(*sheet, QWizard::NextButton);
      ASSERT_EQ(answers.shown().size(), 1u);
      EXPECT_EQ(answers.shown()[0].text.left(11), "Error: 1326");
      EXPECT_EQ(sheet->currentPage(), add);
    }
    add->PasswordEdit()->setText(QString::fromStdString(password_));
    guitest::SaveScreenshot(sheet, kShots, "add_filer_e2e");
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    CreateDatabaseOnPage(*sheet);
    FillAgentPage(*sheet, agentUser);
    if (HasFatalFailure()) return;
    guitest::SaveScreenshot(sheet, kShots, "add_filer_agent_e2e");
    {
      ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) questions.push_back(s.text.toStdString());
    }
    AwaitStatusRun(*sheet, rows);
    guitest::SaveScreenshot(sheet, kShots, "add_filer_status_e2e");
    Click(*sheet, QWizard::FinishButton);
  });
  // The add-rule wizard the console offers for the new server is declined.
  ScopedMessageBoxAnswers offer({MsgAnswer::kNo});
  AddFileServerFromToolbar(frame, "NetApp Filer");

  // The filer agent page: one check of the agent system, one question about
  // its local security settings, answered Yes.
  EXPECT_EQ(validated_, (std::vector<std::string>{"localhost " + workgroup_ + " " + agentUser}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].rfind("Following settings need to be changed on", 0), 0u) << questions[0];
  // The template was copied, GpoSettings ran as the local-settings service
  // and the service is gone. The install then copied the same template to
  // the same place, so the flag file is back at its report-only value.
  EXPECT_TRUE(fs::exists(platform::paths::AgentRoot() + "/GpoSettings"));
  EXPECT_EQ(platform::text::ReadInt32File(platform::paths::AgentRoot() + "/" + kLocalSettingsFlagFile).value_or(-1),
            1);
  EXPECT_FALSE(fs::exists(platform::paths::AgentRoot() + "/QvrAgent"));
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));

  // The status page: the filer agent is installed and auditing.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first.toStdString(), std::string("Installing Agent for ") + kFiler);
  EXPECT_EQ(rows[0].second.toStdString(), kSuccess);
  platform::service::ServiceConfig config;
  ASSERT_TRUE(host_->QueryServiceConfig(CAgentManagement::kFilerAgentService, config).ok());
  EXPECT_EQ(config.account, ThisUser());
  // The running agent registered with the filer.
  EXPECT_TRUE(filer_->WaitFor("REGISTER id="));
  EXPECT_EQ(platform::text::ReadInt32File(platform::paths::AgentRoot() + "/" + kFilerFolder + ".net").value_or(-1), 1);
  // The console staged the filer's settings files, which came with the agent.
  for (const char* file : {kAgentDriverVersionFileName, kAgentCommSettingsFileName, kAgentRuleSetFileName}) {
    EXPECT_TRUE(fs::exists(platform::paths::AgentRoot() + "/" + kFilerFolder + "/" + file)) << file;
  }
  EXPECT_EQ(HostState(store, kFiler), "1/1");
  int hostType = -1;
  ASSERT_TRUE(store.GetHostType(kFiler, hostType));
  EXPECT_EQ(hostType, kHostTypeFiler);
  int storedType = 0, connectionType = -1;
  std::string agentHost, storedUser, storedPassword, extra;
  ASSERT_TRUE(store.GetAgentHostInfo(kFiler, storedType, agentHost, connectionType, storedUser, storedPassword, extra));
  EXPECT_EQ(agentHost, "localhost");
  EXPECT_EQ(storedUser, agentUser);
  EXPECT_EQ(connectionType, 0);
  // Neither password is in clear in any file of the console or the agent
  // system (both live under the test's root).
  EXPECT_EQ(FilesHolding(root_.path(), {agentPassword_, password_}), std::vector<std::string>{});
  // The filer's audit database was made and recorded.
  AuditDbConnection db;
  ASSERT_TRUE(AuditDbInfoFile(kFiler).ReadConnection(db));
  EXPECT_EQ(db.database, database_);
  EXPECT_TRUE(pgtest::DatabaseExists(database_));
  ASSERT_FALSE(offer.shown().empty());
  EXPECT_EQ(offer.shown().back().text, "Do you want to apply a rule to newly added file server?");
}

// The default road of Add File Server on an installation shaped as the
// demo's: only what has no default is typed (the filer and its account, the
// agent system and its account, the new audit database's name); every box
// keeps its default, "Automatically change required agent server settings"
// included, and the one question, the offered change of the agent system's
// settings, is answered Yes.
// The agent system's account check is recorded only: the other test proves
// it against the directory.
class DefaultAddFileServerTest : public AddFilerEndToEndTest {
 protected:
  bool WithDirectory() const override { return false; }
};

TEST_F(DefaultAddFileServerTest, DefaultAddFileServerInstallsTheFilerAgent) {
  database_ = pgtest::UniqueDatabaseName("vtdefault");
  dbLogon_ = DbLogon::Socket();
  CMainFrame& frame = StartConsole();
  std::vector<std::pair<QString, QString>> rows;
  std::vector<std::string> shown;
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
    ASSERT_NE(sheet, nullptr);
    const CloseWhenLeft close(sheet);
    auto* add = dynamic_cast<CAddFileServerPage*>(sheet->m_pageAddFileServer);
    ASSERT_NE(add, nullptr);
    add->ServerEdit()->setText(kFiler);
    add->UserEdit()->setText("FAS01\\vsadmin");
    add->PasswordEdit()->setText(QString::fromStdString(password_));
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) shown.push_back(s.text.toStdString());
    }
    CreateDatabaseOnPage(*sheet);
    FillAgentPage(*sheet, workgroup_ + "\\" + ThisUser());
    if (HasFatalFailure()) return;
    {
      ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) shown.push_back(s.text.toStdString());
    }
    ASSERT_EQ(sheet->currentPage(), sheet->m_pageStatus) << (shown.empty() ? "" : shown.back());
    AwaitStatusRun(*sheet, rows);
    Click(*sheet, QWizard::FinishButton);
  });
  ScopedMessageBoxAnswers offer({MsgAnswer::kNo});
  AddFileServerFromToolbar(frame, "NetApp Filer");

  // Nothing but the settings question was shown.
  ASSERT_EQ(shown.size(), 1u) << shown.back();
  EXPECT_EQ(shown[0].rfind("Following settings need to be changed on", 0), 0u) << shown[0];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second.toStdString(), kSuccess);
  EXPECT_TRUE(filer_->WaitFor("REGISTER id="));
  EXPECT_EQ(HostState(frame.Store(), kFiler), "1/1");
  // The local-settings service ran and is gone; GpoSettings came from the
  // shipped template.
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
  EXPECT_TRUE(fs::exists(platform::paths::AgentRoot() + "/GpoSettings"));
  // The agent host reaches the filer on the console's port, trusting the
  // certificate the console trusts.
  const std::string agentFolder = platform::paths::AgentRoot() + "/" + kFilerFolder;
  CIniFile info(agentFolder + "/" + kFilerAgentInfoFileName, /*readOnly=*/true);
  EXPECT_EQ(info.GetKeyValue(kFiler, "{ONTAPIPORT} "), std::to_string(ontapi_->port()));
  EXPECT_EQ(platform::text::ReadWholeFile(agentFolder + "/" + kFilerCertFile),
            platform::text::ReadWholeFile(cert_.certFile));
}

}  // namespace
