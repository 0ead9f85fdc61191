// The move of a NetApp filer's agent between two agent systems with real
// processes: two test sshd agent systems (127.0.0.2 the old one, 127.0.0.3
// the new one), each with its own far root and service supervisor, the
// filer peers on 127.0.0.1 (FPolicy and ONTAPI), the real engine, agent and
// coordinator, the real GpoSettings and a real settings store. The directory
// half of ValidateAgentServer has no directory here: the check is recorded
// and passes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <random>

#include "agent/AgentSettingsFiles.h"
#include "agent/FpolicyServer.h"
#include "agent/RuleSetFile.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "agenthost/GpoSettings/NullSessionSettings.h"
#include "common/IniFile.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/tests/engine/EngineTestSupport.h"
#include "settingsconsole/agents/AgentSystemMove.h"
#include "settingsconsole/agents/FilerAgentSetup.h"
#include "settingsconsole/agents/gui/AgentHostInfo.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using enginetest::AsHost;
using enginetest::BinDir;
using enginetest::ReadText;
using enginetest::WaitUntil;
using platform::service::ServiceState;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;
using remoteadmintest::ScopedEnv;
using std::chrono::milliseconds;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kFiler = "127.0.0.1";
constexpr const char* kFolder = "127001";
constexpr const char* kFilerUser = "FAS01\\vsadmin";
constexpr const char* kOldSystem = "127.0.0.2";
constexpr const char* kNewSystem = "127.0.0.3";

std::string RandomPassword() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

std::string Texts(const std::vector<ScopedMessageBoxAnswers::Shown>& shown) {
  std::string out;
  for (const auto& s : shown) out += "[" + s.text.toStdString() + "] ";
  return out;
}

platform::ssh::testing::SshdOptions At(const char* address, bool second) {
  platform::ssh::testing::SshdOptions o;
  o.address = address;
  o.keepClientKey = second;
  return o;
}

// The files under `root` (below 1 MiB) holding `text`. Agents and service
// hosts add and remove files meanwhile: a walk that meets a vanished entry
// starts again.
std::vector<std::string> FilesHolding(const std::string& root, const std::string& text) {
  std::vector<std::string> found;
  const bool walked = WaitUntil([&] {
    found.clear();
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code entry;
      if (!it->is_regular_file(entry)) continue;
      const uintmax_t size = it->file_size(entry);
      if (entry || size >= (1u << 20)) continue;
      if (ReadText(it->path().string()).find(text) != std::string::npos) found.push_back(it->path().string());
    }
    return !ec;
  });
  EXPECT_TRUE(walked) << root;
  return found;
}

class AgentMoveBetweenSystemsTest : public ::testing::Test {
 protected:
  // Arguments of the filer's ONTAPI endpoint after its account.
  virtual std::vector<std::string> OntapiArgs() const { return {}; }

  void SetUp() override {
    guitest::App();
    for (const char* program : {"FilerAgentService", "AuditAgent", "FilerCoordinator", "GpoSettings", "filer-peer",
                                "filer-ontapi-peer", "ServiceSupervisor", "HostControl"}) {
      if (!fs::exists(BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
    }
    old_ = std::make_unique<AgentHostSide>(HostSide::kSsh, At(kOldSystem, false));
    VARNEL_REQUIRE_HOST_SIDE(*old_);
    new_ = std::make_unique<AgentHostSide>(HostSide::kSsh, At(kNewSystem, true));
    VARNEL_REQUIRE_HOST_SIDE(*new_);
    ASSERT_EQ(old_->host(), kOldSystem);
    ASSERT_EQ(new_->host(), kNewSystem);
    std::string workgroup;
    ASSERT_TRUE(new_->Open()->QueryWorkgroup(workgroup).ok());
    agentUser_ = workgroup + "\\" + new_->sshd()->keyUser();

    // The filer: its management interface and its FPolicy side.
    cert_ = platform::ontapi::testing::MakeTestCertificate(root_.path());
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
    filerPassword_ = RandomPassword();
    std::vector<std::string> args{"--user", "vsadmin", "--password", filerPassword_};
    for (const std::string& a : OntapiArgs()) args.push_back(a);
    ontapi_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(cert_.certFile, cert_.keyFile, args);
    ASSERT_TRUE(ontapi_->running()) << ontapi_->error();
    filer_ = std::make_unique<filerpeer::testing::FilerPeerProcess>(
        filerpeer::testing::FilerPeerProcess::Options{"", root_.path() + "/filer-journal.txt", "FAS01", 0, 0});
    ASSERT_TRUE(filer_->running()) << filer_->error();
    const uint32_t port = static_cast<uint32_t>(ontapi_->port());
    ASSERT_TRUE(reg::WriteDword(kOntapiSettingsKey, kOntapiPortValue, port));
    for (const AgentHostSide* side : {old_.get(), new_.get()}) {
      fs::create_directories(side->Agent(""));
      AsHost(*side, [&] { ASSERT_TRUE(reg::WriteDword(kOntapiSettingsKey, kOntapiPortValue, port)); });
    }

    // What the console's installation ships, and the filer's folder with its
    // certificate and the peer's FPolicy port in its info file.
    const std::string apps = platform::paths::NetAppsFolder();
    ASSERT_TRUE(enginetest::CopyProgramForHost(BinDir() + "/FilerAgentService", apps + "/Agent/QvrAgent/FilerAgentService"));
    ASSERT_TRUE(enginetest::CopyProgramForHost(BinDir() + "/AuditAgent", apps + "/AgentFile/services"));
    ASSERT_TRUE(
        enginetest::CopyProgramForHost(BinDir() + "/FilerCoordinator", apps + "/AgentFile/FilerCoordinator"));
    const std::string templ = FilerAgentTemplateFolder() + "/QvrAgent";
    ASSERT_TRUE(enginetest::CopyProgramForHost(BinDir() + "/GpoSettings", templ + "/GpoSettings"));
    ASSERT_TRUE(platform::text::WriteInt32File(templ + "/" + kLocalSettingsFlagFile, 1).ok());
    fs::create_directories(apps + "/" + kFolder);
    fs::copy_file(cert_.certFile, apps + "/" + kFolder + "/" + kFilerCertFile);
    {
      CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/false, 0600);
      ini.SetKeyValue(kFiler, kFpolicyPortKey, std::to_string(filer_->port()));
      ASSERT_TRUE(ini.Save());
    }

    // The console's records: the filer, served by the old agent system.
    const std::string folder = platform::paths::DbSettingFolder();
    fs::create_directories(folder);
    ASSERT_TRUE(CreateSettingsDatabase(folder + "/FSDB.db").ok());
    ASSERT_TRUE(store_.OpenDatabase(folder + "/FSDB.db")) << store_.GetErrorText();
    ASSERT_TRUE(store_.AddHosts({kFiler}, {"FAS01"})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(kFiler, "FAS01", 1, 1, kFilerUser, filerPassword_, "")) << store_.GetErrorText();
    oldPassword_ = RandomPassword();
    newPassword_ = RandomPassword();
    ASSERT_TRUE(store_.SaveAgentHostInfo(kFiler, 1, kOldSystem, 0, agentUser_, oldPassword_, ""))
        << store_.GetErrorText();
    ready_ = true;
  }

  void TearDown() override {
    if (!ready_) return;
    for (const AgentHostSide* side : {old_.get(), new_.get()}) {
      const std::unique_ptr<IRemoteHost> host = side->Open();
      ServiceState state;
      host->StopService(CAgentManagement::kFilerAgentService, state);
      host->DeleteService(CAgentManagement::kFilerAgentService);
    }
  }

  // The filer's agent put on the old agent system as the add wizard does.
  void InstallOnOldSystem() {
    CAgentManagement engine(enginetest::ShortTimings());
    engine.m_targetKind = 1;
    engine.SetTarget(nullptr, kFiler, "FAS01", kFilerUser, filerPassword_);
    int status = 0;
    ASSERT_TRUE(engine.CheckLogon(status)) << engine.m_resultText;
    engine.m_filerName = kFiler;
    engine.m_async = 0;
    ASSERT_TRUE(engine.WriteAgentInfoForOperation(kOpInstallSelected)) << engine.m_resultText;
    engine.SetTarget(nullptr, kOldSystem, Domain(), agentUser_, oldPassword_);
    std::string resolved;
    ASSERT_EQ(engine.InstallFilerAgent(status, resolved), 1) << engine.m_resultText;
    ASSERT_TRUE(filer_->WaitFor("REGISTER id="));
  }

  std::string Domain() const { return agentUser_.substr(0, agentUser_.find('\\')); }

  AgentMoveConsole Console() {
    AgentMoveConsole console = MoveConsoleFor(store_, [this] { ++notices_; });
    console.validateAgentServer = [this](const std::string& host, const std::string& domain, const std::string& user,
                                         const std::string&, std::string&) {
      validated_.push_back(host + " " + domain + " " + user);
      return true;
    };
    return console;
  }

  static AgentMoveTimings Timings() {
    AgentMoveTimings t;
    t.afterStopAuditing = milliseconds(500);
    t.beforeCleanup = milliseconds(0);
    t.engine = enginetest::ShortTimings();
    t.services.stopPollPause = milliseconds(50);
    t.services.stopLimit = milliseconds(20000);
    t.services.afterStop = milliseconds(10);
    t.localSettings.reportPoll = milliseconds(50);
    t.localSettings.reportLimit = milliseconds(30000);
    t.localSettings.afterReport = milliseconds(10);
    return t;
  }

  struct Record {
    std::string agent, user, password;
  };
  Record AgentRecord() {
    int type = 0, connection = 0;
    Record r;
    std::string extra;
    EXPECT_TRUE(store_.GetAgentHostInfo(kFiler, type, r.agent, connection, r.user, r.password, extra));
    return r;
  }

  std::string PolicyName() {
    CIniFile ini(ConsoleFilerAgentInfoPath(kFiler), /*readOnly=*/true);
    return ini.GetKeyValue(kFiler, "{POLICYNAME}");
  }

  // Whether the filer keeps the policy, asked on its ONTAPI interface.
  bool FilerHasPolicy(const std::string& policy) {
    platform::ontapi::OntapiConnectionOptions o;
    o.host = kFiler;
    o.port = static_cast<uint16_t>(ontapi_->port());
    o.user = "vsadmin";
    o.password = filerPassword_;
    o.pinnedCertFile = cert_.certFile;
    platform::ontapi::OntapiConnection connection(o);
    auto reply = connection.Invoke({"fpolicy-list-info", {{"policy-name", policy}}});
    EXPECT_TRUE(reply) << connection.LastError();
    return reply && reply->passed;
  }

  // The anonymous-access values in a system's registry store, as GpoSettings
  // reports them.
  static std::string AnonymousAccessValues(const AgentHostSide& side) {
    std::string text;
    AsHost(side, [&] { text = FormatNullSessionReport(ReadNullSessionValues()); });
    return text;
  }

  static std::optional<int32_t> Int32(const AgentHostSide& side, const std::string& file) {
    return platform::text::ReadInt32File(side.Agent(file));
  }

  static int ServiceStateOn(const AgentHostSide& side, const char* service) {
    ServiceState state{};
    if (!side.Open()->QueryServiceState(service, state)) return 0;
    return static_cast<int>(state);
  }

  // Dialog 600 opened on the filer's record, with the new system and the
  // password typed.
  std::unique_ptr<CAgentHostInfo> OpenDialogFor(const char* system) {
    auto dialog = std::make_unique<CAgentHostInfo>(nullptr, Console(), Timings());
    dialog->m_filerName = kFiler;
    dialog->m_initialAgentSystem = kOldSystem;
    dialog->m_initialUser = QString::fromStdString(agentUser_);
    dialog->m_initialPassword = QString::fromStdString(oldPassword_);
    dialog->OnInitDialog();
    dialog->show();
    dialog->findChild<QLineEdit*>("id1419")->setText(system);
    dialog->findChild<QLineEdit*>("id1404")->setText(QString::fromStdString(newPassword_));
    return dialog;
  }

  // OK with the boxes answered in order; what they showed.
  static std::vector<ScopedMessageBoxAnswers::Shown> ClickOk(CAgentHostInfo& dialog,
                                                             std::vector<MsgAnswer> answers) {
    ScopedMessageBoxAnswers boxes(std::move(answers));
    QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    return boxes.shown();
  }

  // No password in clear in any file of the console or either agent
  // system, nor in what either sshd was told.
  void ExpectNoPasswordInClear() {
    for (const std::string& password : {filerPassword_, oldPassword_, newPassword_}) {
      for (const std::string& root : {root_.path(), old_->root(), new_->root()}) {
        EXPECT_EQ(FilesHolding(root, password), std::vector<std::string>()) << root;
      }
      EXPECT_EQ(old_->sshd()->LogText().find(password), std::string::npos);
      EXPECT_EQ(new_->sshd()->LogText().find(password), std::string::npos);
    }
  }

  platform::paths::TestSysRoot root_;
  ScopedEnv manager_{platform::service::kManagerEnv, "supervisor"};
  ScopedEnv hostTimings_{"VARNEL_SERVICEHOST_TIMINGS", enginetest::kHostTimings};
  ScopedEnv agentTimings_{"VARNEL_AGENT_TIMINGS", enginetest::kAgentTimings};
  std::unique_ptr<AgentHostSide> old_;
  std::unique_ptr<AgentHostSide> new_;
  std::string agentUser_;
  std::string oldPassword_, newPassword_, filerPassword_;
  platform::ontapi::testing::TestCertificate cert_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> ontapi_;
  std::unique_ptr<filerpeer::testing::FilerPeerProcess> filer_;
  CSettingDBManagement store_;
  std::vector<std::string> validated_;
  int notices_ = 0;
  bool ready_ = false;
};

// Agent Properties on the filer served by the old system, the new system
// typed with its account, the settings question answered Yes: the agent runs
// and uploads on the new system under a new filer policy, the old system's
// agent, service and policy are gone, the record names the new system, the
// update notice is raised and the move is reported done.
TEST_F(AgentMoveBetweenSystemsTest, AgentPropertiesMovesTheFilersAgentToTheOtherSystem) {
  InstallOnOldSystem();
  if (HasFatalFailure()) return;
  const std::string oldPolicy = PolicyName();
  ASSERT_TRUE(FilerHasPolicy(oldPolicy));
  ASSERT_EQ(Int32(*old_, std::string(kFolder) + ".net"), 1);
  const std::string untouched = AnonymousAccessValues(*old_);
  // The staging folder still holds another server's rules from an earlier
  // install; the moved agent must get the filer's own.
  const std::string staged = platform::paths::Join(platform::paths::SystemRoot(), "Agent/QvrAgent");
  const std::string stale = "rules staged for another server";
  enginetest::WriteBytes(staged + "/" + kAgentRuleSetFileName, stale);

  const std::unique_ptr<CAgentHostInfo> opened = OpenDialogFor(kNewSystem);
  CAgentHostInfo& dialog = *opened;
  guitest::SaveScreenshot(&dialog, kShots, "AgentHostInfoMove");
  const std::vector<ScopedMessageBoxAnswers::Shown> shown = ClickOk(dialog, {MsgAnswer::kYes, MsgAnswer::kOk});
  // The settings question on the new system, then the completion.
  ASSERT_EQ(shown.size(), 2u) << Texts(shown);
  EXPECT_TRUE(shown[0].text.startsWith("Following settings need to be changed on agent system")) << Texts(shown);
  EXPECT_EQ(shown[0].caption, kMoveCaption);
  EXPECT_EQ(shown[1].text, kMoveCompleted);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(validated_, (std::vector<std::string>{std::string(kNewSystem) + " " + Domain() + " " + agentUser_,
                                                  std::string(kOldSystem) + " " + Domain() + " " + agentUser_}));

  // Running on the new system with its upload flag at 1, under a new
  // policy that the filer holds; its agent registered with the filer.
  EXPECT_EQ(ServiceStateOn(*new_, CAgentManagement::kFilerAgentService), static_cast<int>(ServiceState::kRunning));
  EXPECT_EQ(Int32(*new_, std::string(kFolder) + ".net"), 1);
  const std::string rules = ReadText(new_->Agent(std::string(kFolder) + "/" + kAgentRuleSetFileName));
  EXPECT_NE(rules, stale);
  EXPECT_FALSE(rules.empty());
  EXPECT_EQ(rules, ReadText(staged + "/" + kAgentRuleSetFileName));
  EXPECT_TRUE(fs::exists(new_->Agent(std::string(kFolder) + "/" + kAgentCommSettingsFileName)));
  EXPECT_TRUE(filer_->WaitFor("REGISTER id=", 2));
  const std::string newPolicy = PolicyName();
  EXPECT_NE(newPolicy, oldPolicy);
  EXPECT_TRUE(FilerHasPolicy(newPolicy)) << newPolicy;

  // Gone from the old system: folder, flag, service, program and policy.
  EXPECT_FALSE(fs::exists(old_->Agent(kFolder)));
  EXPECT_FALSE(Int32(*old_, std::string(kFolder) + ".net").has_value());
  EXPECT_FALSE(old_->Open()->ServiceExists(CAgentManagement::kFilerAgentService));
  EXPECT_FALSE(fs::exists(old_->Agent(CAgentManagement::kFilerAgentProgram)));
  EXPECT_FALSE(FilerHasPolicy(oldPolicy)) << oldPolicy;

  // The record, the update notice.
  const Record r = AgentRecord();
  EXPECT_EQ(r.agent, kNewSystem);
  EXPECT_EQ(r.user, agentUser_);
  EXPECT_EQ(r.password, newPassword_);
  EXPECT_EQ(notices_, 1);

  // Yes changed the new system's anonymous-access values; the old system's
  // stay; the local-settings service is gone.
  EXPECT_TRUE(WaitUntil([&] {
    return AnonymousAccessValues(*new_).rfind("0\r\n1\r\n0\r\nYES\r\n", 0) == 0;
  })) << AnonymousAccessValues(*new_);
  EXPECT_EQ(AnonymousAccessValues(*old_), untouched);
  EXPECT_FALSE(new_->Open()->ServiceExists(kLocalSettingsService));
  EXPECT_EQ(Int32(*new_, kLocalSettingsFlagFile), 0);
  guitest::SaveScreenshot(&dialog, kShots, "AgentHostInfoMoved");
  ExpectNoPasswordInClear();
}

// An old agent system that does not answer, and Yes to installing anyway:
// the agent is installed on the new system only and the record changes;
// No to the settings question leaves the new system's values as they were,
// and the local-settings service is gone all the same.
TEST_F(AgentMoveBetweenSystemsTest, AnUnansweringOldSystemAnsweredYesInstallsOnTheNewOne) {
  std::vector<std::string> statuses, questions, shown;
  AgentMoveUi ui;
  ui.status = [&](const std::string& t) { statuses.push_back(t); };
  ui.info = [&](const std::string& t) { shown.push_back(t); };
  ui.error = ui.info;
  ui.ask = [&](const std::string& t) {
    questions.push_back(t);
    return true;
  };
  ui.localSettings.error = ui.info;
  ui.localSettings.ask = [&](const std::string& t) {
    questions.push_back(t);
    return false;
  };
  const std::string before = AnonymousAccessValues(*new_);
  CAgentSystemMove move(Console(), ui, Timings());
  move.m_filerName = kFiler;
  move.m_oldAgentSystem = "192.0.2.1";  // TEST-NET-1: never answers
  move.m_oldUser = agentUser_;
  move.m_oldPassword = oldPassword_;
  move.MoveAgentSystem(kNewSystem, " " + agentUser_ + " ", newPassword_);

  EXPECT_TRUE(move.m_moved);
  EXPECT_FALSE(move.m_failed);
  EXPECT_EQ(shown, std::vector<std::string>());
  ASSERT_EQ(questions.size(), 2u) << (questions.empty() ? std::string() : questions[0]);
  EXPECT_EQ(questions[0], kMoveOldUnavailableQuestion);
  EXPECT_EQ(questions[1].rfind("Following settings need to be changed on agent system", 0), 0u);
  EXPECT_EQ(statuses.back(), "installation  successfully");
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(AgentRecord().agent, kNewSystem);
  EXPECT_EQ(AgentRecord().password, newPassword_);

  EXPECT_EQ(ServiceStateOn(*new_, CAgentManagement::kFilerAgentService), static_cast<int>(ServiceState::kRunning));
  EXPECT_EQ(Int32(*new_, std::string(kFolder) + ".net"), 1);
  EXPECT_TRUE(filer_->WaitFor("REGISTER id="));
  EXPECT_TRUE(FilerHasPolicy(PolicyName()));
  // The old agent system was not asked for anything.
  EXPECT_EQ(validated_, (std::vector<std::string>{std::string(kNewSystem) + " " + Domain() + " " + agentUser_}));
  EXPECT_FALSE(old_->Open()->ServiceExists(CAgentManagement::kFilerAgentService));

  // No: the report value stays and nothing changed.
  EXPECT_EQ(Int32(*new_, kLocalSettingsFlagFile), 1);
  EXPECT_EQ(AnonymousAccessValues(*new_), before);
  EXPECT_FALSE(new_->Open()->ServiceExists(kLocalSettingsService));
  ExpectNoPasswordInClear();
}

// The filer refuses to remove the old system's policy: the new system runs
// the agent and the record names it, the update notice is raised, and the
// dialog closes with the request to uninstall by hand instead of the
// completion message; the old system keeps its folder.
class RefusedRemovalTest : public AgentMoveBetweenSystemsTest {
 protected:
  std::vector<std::string> OntapiArgs() const override {
    return {"--fail", "fpolicy-destroy-policy=Policy removal refused by the test filer"};
  }
};

TEST_F(RefusedRemovalTest, AFailedUninstallAsksForAManualOneAndStillMoves) {
  InstallOnOldSystem();
  if (HasFatalFailure()) return;
  const std::unique_ptr<CAgentHostInfo> dialog = OpenDialogFor(kNewSystem);
  const std::vector<ScopedMessageBoxAnswers::Shown> shown = ClickOk(*dialog, {MsgAnswer::kNo});
  ASSERT_EQ(shown.size(), 2u) << Texts(shown);
  EXPECT_TRUE(shown[0].text.startsWith("Following settings need to be changed on agent system"));
  // The coordinator's log line (its time, then the filer's reason), then
  // the request.
  EXPECT_TRUE(shown[1].text.endsWith(QString("  Policy removal refused by the test filer") + kMoveUninstallManually))
      << shown[1].text.toStdString();
  EXPECT_EQ(shown[1].icon, MsgIcon::kInformation);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  guitest::SaveScreenshot(dialog.get(), kShots, "AgentHostInfoRefusedRemoval");

  EXPECT_EQ(AgentRecord().agent, kNewSystem);
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(ServiceStateOn(*new_, CAgentManagement::kFilerAgentService), static_cast<int>(ServiceState::kRunning));
  EXPECT_EQ(Int32(*new_, std::string(kFolder) + ".net"), 1);
  EXPECT_TRUE(fs::exists(old_->Agent(kFolder)));
  // No: the new system's report value stays.
  EXPECT_EQ(Int32(*new_, kLocalSettingsFlagFile), 1);
  EXPECT_FALSE(new_->Open()->ServiceExists(kLocalSettingsService));
}

}  // namespace
