// Agent deployment end to end on the real main window (offscreen): a NetApp
// filer played by the filer peers (FPolicy and ONTAPI on 127.0.0.1) whose
// agent system is this machine is added, its agent installed through
// "Install Agent" (operation 115) with the deployment engine on this host
// and its service supervisor, and "Refresh" reads the agent's state back.
// The add-file-server and agent wizards of the agent configuration are
// played by fixtures that call what those wizards call.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <random>
#include <thread>

#include "agent/FpolicyServer.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"
#include "agent/RuleSetFile.h"
#include "agent/RulesSet.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsconsole/shell/FileServerRemoval.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/tests/agent_gui/AgentViewFixture.h"

namespace {

namespace fs = std::filesystem;
using console::AgentProbeTarget;

constexpr const char* kFiler = "127.0.0.1";
constexpr const char* kFolder = "127001";  // the filer's name without dots
constexpr const char* kFilerUser = "CORP\\vsadmin";
constexpr const char* kSuccess = "The operation completed successfully.";

std::string RandomPassword() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

std::string FileBytes(const std::string& path) { return platform::service::testsupport::ReadText(path); }

// The console's preparation of the staging folder, as the install wizard
// hands it to the engine, with the hosts it was asked for.
class StoreSettingsBuilder : public CStoreSettingsBuilder {
 public:
  using CStoreSettingsBuilder::CStoreSettingsBuilder;
  platform::Result BuildAgentSettingsFiles(const std::string& host, const std::string& resolved,
                                           const std::string& domain) override {
    hosts.push_back(host);
    return CStoreSettingsBuilder::BuildAgentSettingsFiles(host, resolved, domain);
  }
  std::vector<std::string> hosts;
};

// An add dialog of the policies, rules and alerts: its OK sends WM_USER+20
// with its OK id and itself, as the real dialogs do, and closes when the
// save hub answers nonzero.
class FixtureSettingsDialog : public console::ISettingsDialog {
 public:
  FixtureSettingsDialog(QObject* frame, int okId, console::DialogValues values)
      : frame_(frame), okId_(okId), values_(std::move(values)) {}
  void SetValues(const console::DialogValues& values) override { presets.push_back(values); }
  console::DialogValues GetValues() const override { return values_; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override {
    const std::intptr_t closed =
        SendUserMessage(frame_, 20, okId_, reinterpret_cast<std::intptr_t>(static_cast<console::ISettingsDialog*>(this)));
    return closed != 0 ? console::kIdOk : console::kIdCancel;
  }
  std::vector<console::DialogValues> presets;

 private:
  QObject* frame_;
  int okId_;
  console::DialogValues values_;
  int modify_ = 0;
};

class AgentDeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"FilerAgentService", "AuditAgent", "FilerCoordinator", "filer-peer",
                                "filer-ontapi-peer", "ServiceSupervisor"}) {
      if (!fs::exists(enginetest::BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    env_ = std::make_unique<enginetest::EngineHost>(enginetest::HostSide::kLocal);
    ASSERT_EQ(env_->error, "");
    ASSERT_EQ(env_->side->error(), "");

    cert_ = platform::ontapi::testing::MakeTestCertificate(env_->consoleRoot.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    password_ = RandomPassword();
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert_.certFile, cert_.keyFile, std::vector<std::string>{"--user", "vsadmin", "--password", password_});
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(filerpeer::testing::FilerPeerProcess::Options{
        "", env_->consoleRoot.path() + "/filer-journal.txt", "FAS01", 0, 0});
    ASSERT_TRUE(filer_->running()) << filer_->error();
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(ontapi_->port())));

    // What the console's installation ships, and the filer's certificate in
    // its console folder.
    const std::string apps = platform::paths::NetAppsFolder();
    ASSERT_TRUE(enginetest::CopyProgramForHost(enginetest::BinDir() + "/FilerAgentService",
                                               apps + "/Agent/QvrAgent/FilerAgentService"));
    ASSERT_TRUE(enginetest::CopyProgramForHost(enginetest::BinDir() + "/AuditAgent", apps + "/AgentFile/services"));
    ASSERT_TRUE(enginetest::CopyProgramForHost(enginetest::BinDir() + "/FilerCoordinator",
                                               apps + "/AgentFile/FilerCoordinator"));
    fs::create_directories(apps + "/" + kFolder);
    fs::copy_file(cert_.certFile, apps + "/" + kFolder + "/" + kFilerCertFile);

    guitest::App();
    RegisterFixtureAgentView();
    SetCurrentFileServer(QString());
    fs::create_directories(platform::paths::DbSettingFolder());
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1000, 700);
    builder_ = std::make_unique<StoreSettingsBuilder>(frame_->Store());
    // The probes run the deployment engine, with the product's pauses cut down.
    frame_->AgentCommands().prober = [](const AgentProbeTarget& target) {
      return console::ProbeAgentWithEngine(
          target, [] { return std::make_unique<CAgentManagement>(enginetest::ShortTimings()); });
    };
    frame_->addFileServerWizard = [this](int kind) { AddFilerWizard(kind); };
    frame_->AgentCommands().agentWizard = [this](const console::AgentWizardRequest& request) {
      InstallWizard(request);
    };
    frame_->AgentCommands().updateWizard = [this] { UpdateWizard(); };
  }

  void TearDown() override {
    frame_.reset();
    if (!env_ || !env_->host) return;
    platform::service::ServiceState state;
    env_->host->StopService("AuditAgent", state);
    env_->host->DeleteService("AuditAgent");
  }

  // The add-file-server wizard for a NetApp filer: the filer goes into
  // HostsList with the activity row, its agent system and the filer's
  // account are kept for it.
  void AddFilerWizard(int kind) {
    wizardKinds_.push_back(kind);
    CSettingDBManagement& store = frame_->Store();
    ASSERT_TRUE(console::AddFileServersAndLog(store, {kFiler}, {env_->domain}, [this] {
      frame_->AgentCommands().RefreshAgentGrid();
    }));
    ASSERT_TRUE(store.SaveAgentHostInfo(kFiler, 1, env_->side->host(), 0, env_->User(), "", ""));
    ASSERT_TRUE(store.SetHostCredentials(kFiler, env_->domain, kFilerUser, password_));
  }

  // The agent wizard's install of one filer: the filer's account on the
  // filer, its agent info file, then the engine on the agent system; the
  // results go into HostsList as the wizard's status page stores them.
  void InstallWizard(const console::AgentWizardRequest& request) {
    requests_.push_back(request);
    if (request.operation != kOpInstallSelected || request.hostRow.empty()) return;
    CSettingDBManagement& store = frame_->Store();
    const std::string filer = request.hostRow[0];
    QString agentSystem, agentUser, agentPassword;
    frame_->GetAgentHostInfo(QString::fromStdString(filer), agentSystem, agentUser, agentPassword);
    std::string user, password, lastUpdate;
    ASSERT_TRUE(store.GetHostCredentials(filer, env_->domain, user, password, lastUpdate));

    CAgentManagement engine(enginetest::ShortTimings());
    engine.m_targetKind = 1;
    engine.m_settingsBuilder = builder_.get();
    engine.SetTarget(&page_, filer, env_->domain, user, password);
    int status = 0;
    ASSERT_TRUE(engine.CheckLogon(status)) << engine.m_resultText;
    engine.m_filerName = filer;
    engine.m_filerUser = user;
    engine.m_filerPassword = password;
    engine.m_async = 0;
    ASSERT_TRUE(engine.WriteAgentInfoForOperation(kOpInstallSelected)) << engine.m_resultText;
    {
      // The filer's FPolicy endpoint of the peer.
      CIniFile ini(ConsoleFilerAgentInfoPath(filer), /*readOnly=*/false, 0600);
      ini.SetKeyValue(filer, kFpolicyPortKey, std::to_string(filer_->port()));
      ASSERT_TRUE(ini.Save());
    }
    engine.SetTarget(&page_, agentSystem.toStdString(), env_->domain, agentUser.toStdString(),
                     agentPassword.toStdString());
    std::string resolved;
    installResult_ = engine.InstallFilerAgent(status, resolved);
    installText_ = engine.m_resultText;
    const console::HostStatusCodes codes = console::StatusCodesForProbe(static_cast<unsigned>(status));
    store.UpdateHost(filer, env_->domain, codes.installed, codes.audit, user, password, "12/17/2026 20:00:00");
    // The console's address and the way it reached the agent system.
    const platform::Result comm = WriteFilerCommSettings(*env_->host, "\\\\" + agentSystem.toStdString(), kFolder);
    EXPECT_TRUE(comm.ok()) << comm.error();
  }

  // The "Update Agent" wizard: every installed agent gets its new settings,
  // then the last page tells the frame the agents were updated.
  void UpdateWizard() {
    ++updateRuns_;
    CSettingDBManagement& store = frame_->Store();
    StringArray hosts, domains;
    ASSERT_TRUE(store.GetInstalledHosts(hosts, domains));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      std::string user, password, lastUpdate;
      ASSERT_TRUE(store.GetHostCredentials(hosts[i], domains[i], user, password, lastUpdate));
      const platform::Result staged = ::BuildAgentSettingsFiles(store, hosts[i], "", domains[i]);
      ASSERT_TRUE(staged.ok()) << staged.error();
      std::string address, error;
      AgentUpdateTimings timings;
      timings.flagPause = std::chrono::milliseconds(1500);
      EXPECT_TRUE(UpdateAgentSettingsOnHost(address, store, hosts[i], domains[i], user, password, StagedRuleSetPath(),
                                            error, timings))
          << error;
    }
    SendUserMessage(frame_.get(), 111, 1, 0);
  }

  std::string FilerFile(const std::string& name) const { return env_->side->Agent(std::string(kFolder) + "/" + name); }

  std::unique_ptr<enginetest::EngineHost> env_;
  platform::ontapi::testing::TestCertificate cert_;
  std::string password_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<StoreSettingsBuilder> builder_;
  enginetest::PageDouble page_;
  std::vector<int> wizardKinds_;
  std::vector<console::AgentWizardRequest> requests_;
  int updateRuns_ = 0;
  int installResult_ = -1;
  std::string installText_;
};

TEST_F(AgentDeploymentTest, FilerAddedAgentInstalledOnThisMachineAndRefreshedAsInstalled) {
  frame_->show();
  frame_->OnSelectView(console::kViewAgentConfiguration);
  ScopedMessageBoxAnswers boxes;

  // Add File Server > NetApp Filer.
  QAction* addFiler = frame_->findChild<QAction*>("id32856");
  ASSERT_NE(addFiler, nullptr);
  addFiler->trigger();
  EXPECT_EQ(wizardKinds_, (std::vector<int>{1}));
  StringArray names, domains;
  ASSERT_TRUE(console::ConfiguredFileServers(frame_->Store(), names, domains));
  EXPECT_EQ(names, (StringArray{kFiler}));
  EXPECT_EQ(domains, (StringArray{env_->domain}));
  {
    CDbSQLite activity;
    ASSERT_TRUE(activity.Open(console::ActivityDbPath()));
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(activity.ExecuteWithRows("SELECT What, Apply_To FROM ActivityLogs", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "File server added");
    EXPECT_EQ(rows[0][1], kFiler);
  }
  ASSERT_EQ(AgentView(*frame_)->RowTexts().size(), 1u);
  EXPECT_EQ(AgentView(*frame_)->RowTexts()[0][2], "Not Installed");

  // Install Agent on the selected filer.
  ASSERT_TRUE(AgentView(*frame_)->Select(kFiler));
  ViewCommand(*frame_, console::kViewAgentConfiguration, 32787);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].operation, kOpInstallSelected);
  EXPECT_EQ(requests_[0].title, "Install Agent");
  EXPECT_EQ(requests_[0].serverKind, 1);
  EXPECT_EQ(installResult_, 1) << installText_;
  EXPECT_EQ(installText_, kSuccess);
  EXPECT_EQ(builder_->hosts, (std::vector<std::string>{kFiler}));
  EXPECT_EQ(ShownTexts(boxes), std::vector<std::string>{});

  // The filer folder on the agent system holds the agent's settings.
  EXPECT_EQ(FileBytes(FilerFile("CommSett.txt")), FormatAgentCommSettings(CurrentConsoleCommSettings()));
  EXPECT_EQ(FileBytes(FilerFile("ConSett.txt")), FormatAgentConnectSettings("\\\\" + env_->side->host()));
  EXPECT_EQ(platform::text::ReadInt32File(FilerFile("DrvVer.ver")), 8614);
  EXPECT_TRUE(fs::exists(FilerFile("AuditAgentInfo.ini")));
  EXPECT_TRUE(fs::exists(FilerFile("Sett.ndr")));
  // FilerAgentService runs the agent under the host's supervisor.
  platform::service::ServiceState state{};
  ASSERT_TRUE(env_->host->QueryServiceState("AuditAgent", state).ok());
  EXPECT_EQ(state, platform::service::ServiceState::kRunning);

  // Refresh probes the agent system and shows the agent as installed.
  ASSERT_TRUE(frame_->Store().SetInstalledStatus(kFiler, env_->domain, 0));
  frame_->OnSelectView(console::kViewAgentConfiguration);
  EXPECT_EQ(AgentView(*frame_)->RowTexts()[0][2], "Not Installed");
  ASSERT_TRUE(AgentView(*frame_)->Select(kFiler));
  ViewCommand(*frame_, console::kViewAgentConfiguration, 32792);
  const std::vector<StringArray> gridRows = AgentView(*frame_)->RowTexts();
  ASSERT_EQ(gridRows.size(), 1u);
  EXPECT_EQ(gridRows[0][2], "Installed");
  EXPECT_EQ(gridRows[0][3], "Auditing Started (No rule applied)");
  EXPECT_EQ(ShownTexts(boxes), std::vector<std::string>{});
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), "filer-installed");

  // A rule for the filer and an e-mail recipient, through their dialogs' OK.
  CSettingDBManagement& store = frame_->Store();
  frame_->ShowAgentUpdateNotice(false, false);
  ASSERT_EQ(console::ReadProductRegistryValue("Agent Update Status"), "FALSE");
  WriteAlertChangeMarker();
  const auto markerBefore = fs::last_write_time(AlertChangeMarkerPath());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ST_RULE_INFO rule;
  rule.ruleName = "Watch Filer";
  rule.fileServers = kFiler;
  rule.usersMode = 2;  // everyone, audited by one named policy
  rule.policyMode = 2;
  rule.policyName = "Audit All";
  frame_->Dialogs().Register(console::dialog::kRule, [this, rule] {
    return std::make_unique<FixtureSettingsDialog>(frame_.get(), console::okid::kRule,
                                                   console::RuleDialogValues{rule, ""});
  });
  console::NamedEntryDialogValues recipient{"Sec Team", "security desk", "sec@example.com", ""};
  frame_->Dialogs().Register(console::dialog::kEmailRecipient, [this, recipient] {
    return std::make_unique<FixtureSettingsDialog>(frame_.get(), console::okid::kEmailRecipient, recipient);
  });
  ViewCommand(*frame_, console::kViewRuleManagement, 576);
  ViewCommand(*frame_, 54, 102);
  EXPECT_EQ(ShownTexts(boxes), std::vector<std::string>{});

  StringArray ruleNames, alerts, statuses, servers, modes, policies, ids;
  ASSERT_TRUE(store.GetRulesByPriority(ruleNames, alerts, statuses, servers, modes, policies, ids));
  ASSERT_EQ(ruleNames, (StringArray{"watch filer"}));
  EXPECT_EQ(servers, (StringArray{kFiler}));
  CDbSQLite peek;
  ASSERT_TRUE(peek.Open(console::SettingsDbPath()));
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(peek.ExecuteWithRows("SELECT Rule_ID, Priority FROM Settings_Rule_InfoStatus", rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], ids[0]);
  EXPECT_FALSE(rows[0][1].empty());
  StringArray recipientNames, descriptions, addresses;
  ASSERT_TRUE(store.GetEmailRecipients(recipientNames, descriptions, addresses));
  EXPECT_EQ(recipientNames, (StringArray{"sec team"}));
  EXPECT_EQ(addresses, (StringArray{"sec@example.com"}));
  {
    CDbSQLite activity;
    ASSERT_TRUE(activity.Open(console::ActivityDbPath()));
    rows.clear();
    ASSERT_TRUE(activity.ExecuteWithRows("SELECT Apply_To FROM ActivityLogs", rows));
    std::vector<std::string> applied;
    for (const auto& row : rows) applied.push_back(QString::fromStdString(row[0]).toLower().toStdString());
    EXPECT_NE(std::find(applied.begin(), applied.end(), "sec team"), applied.end());
  }
  EXPECT_GT(fs::last_write_time(AlertChangeMarkerPath()), markerBefore);
  EXPECT_TRUE(AgentView(*frame_)->UpdateBanner()->isVisibleTo(frame_.get()));
  EXPECT_EQ(console::ReadProductRegistryValue("Agent Update Status"), "TRUE");

  // Update Agent from the notice's menu.
  guitest::OnNextMenu([](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, "Update Agent")); });
  ShowAgentUpdateBannerMenu(AgentView(*frame_));
  EXPECT_EQ(updateRuns_, 1);
  CRulesSet set;
  const RuleSetLoadResult loaded = LoadRuleSetFile(FilerFile("Sett.ndr"), set);
  ASSERT_EQ(loaded.status, RuleSetLoadStatus::kLoaded) << loaded.error;
  ASSERT_EQ(set.rules.size(), 1u);
  ASSERT_EQ(set.rules[0].policies.size(), 1u);
  EXPECT_EQ(set.rules[0].policies[0].ruleId, ids[0]);
  EXPECT_EQ(set.rules[0].policies[0].policyName, "Audit All");
  EXPECT_FALSE(fs::exists(FilerFile("update.txt")));
  EXPECT_EQ(platform::text::ReadInt32File(env_->side->Agent(std::string(kFolder) + ".net")), 1);
  EXPECT_FALSE(AgentView(*frame_)->UpdateBanner()->isVisibleTo(frame_.get()));
  EXPECT_EQ(console::ReadProductRegistryValue("Agent Update Status"), "FALSE");
  EXPECT_EQ(ShownTexts(boxes), std::vector<std::string>{});
}

}  // namespace
