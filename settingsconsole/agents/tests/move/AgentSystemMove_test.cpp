// The move of a filer's agent between agent systems without widgets: this
// machine and the test sshd (127.0.0.2) as agent systems, a real settings
// store, and the real GpoSettings run as "VarnelZyrLocalSett" under the
// service supervisor. The directory half of ValidateAgentServer has no
// directory here, so the console's binding keeps the rest and passes it.
#include "settingsconsole/agents/AgentSystemMove.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/tests/AgentHostSide.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service::testsupport;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;
using remoteadmintest::ScopedEnv;
using std::chrono::milliseconds;

constexpr const char* kFiler = "10.0.0.5";
constexpr const char* kLocalUser = "WORKGROUP\\";  // this program's own account on this machine

TEST(AgentMoveInput, RefusalsAndTheFilersFolder) {
  struct Case {
    const char* computer;
    const char* user;
    const char* message;
  };
  const Case cases[] = {
      {"agentsys", "admin", kMoveUserFormat},
      {"", "admin", kMoveUserFormat},  // the user name is looked at first
      {"", "CORP\\admin", kMoveEnterComputer},
      {"agentsys", "\\admin", ""},  // an empty domain passes
      {"10.0.0.7", "CORP\\admin", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckAgentMoveInput(c.computer, c.user), c.message) << c.computer << c.user;
  EXPECT_EQ(FilerAgentFolderName("10.0.0.5"), "10005");
  EXPECT_EQ(FilerAgentFolderName("filer1"), "filer1");
}

class AgentMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = platform::paths::DbSettingFolder();
    fs::create_directories(folder);
    ASSERT_TRUE(CreateSettingsDatabase(folder + "/FSDB.db").ok());
    ASSERT_TRUE(store_.OpenDatabase(folder + "/FSDB.db")) << store_.GetErrorText();
    ASSERT_TRUE(store_.AddHosts({kFiler}, {"CORP"})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(kFiler, "CORP", 1, 1, "CORP\\filer", "filer-secret", "")) << store_.GetErrorText();
    ASSERT_TRUE(store_.SaveAgentHostInfo(kFiler, 1, "oldsys", 0, "CORP\\old", "old-secret", ""))
        << store_.GetErrorText();
    fs::create_directories(platform::paths::AgentRoot());
  }

  std::unique_ptr<CAgentSystemMove> MakeMove(const std::string& oldSystem, const std::string& oldUser) {
    AgentMoveConsole console = MoveConsoleFor(store_, [this] { ++notices_; });
    console.validateAgentServer = [](const std::string&, const std::string&, const std::string&,
                                     const std::string&, std::string&) { return true; };
    AgentMoveUi ui;
    ui.status = [this](const std::string& t) { statuses_.push_back(t); };
    ui.info = [this](const std::string& t) { infos_.push_back(t); };
    ui.error = [this](const std::string& t) { errors_.push_back(t); };
    ui.ask = [this](const std::string& t) {
      questions_.push_back(t);
      return answer_;
    };
    ui.localSettings.error = ui.error;
    ui.localSettings.ask = ui.ask;
    ui.localSettings.askLogonRight = [](const std::string&, const std::string&) { return false; };
    AgentMoveTimings timings;
    timings.afterStopAuditing = milliseconds(0);
    timings.beforeCleanup = milliseconds(0);
    timings.services.stopPollPause = milliseconds(50);
    timings.services.stopLimit = milliseconds(10000);
    timings.services.afterStop = milliseconds(10);
    timings.localSettings.reportPoll = milliseconds(50);
    timings.localSettings.reportLimit = milliseconds(20000);
    timings.localSettings.afterReport = milliseconds(10);
    auto move = std::make_unique<CAgentSystemMove>(console, ui, timings);
    move->m_filerName = kFiler;
    move->m_oldAgentSystem = oldSystem;
    move->m_oldUser = oldUser;
    move->m_oldPassword = "old-secret";
    return move;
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

  // Nothing shown or stored may carry a password.
  void ExpectNoPasswordShown() {
    for (const auto* list : {&statuses_, &infos_, &errors_, &questions_}) {
      for (const std::string& t : *list) {
        EXPECT_EQ(t.find("secret"), std::string::npos) << t;
      }
    }
  }

  platform::paths::TestSysRoot root_;
  CSettingDBManagement store_;
  std::vector<std::string> statuses_, infos_, errors_, questions_;
  int notices_ = 0;
  bool answer_ = true;
};

// The computer that serves the filer now, by name or by an address that
// resolves to it, with another password: only the record changes.
TEST_F(AgentMoveTest, TheSameComputerChangesOnlyTheRecord) {
  struct Case {
    const char* oldSystem;
    const char* typed;
    const char* recorded;
  };
  const Case cases[] = {
      {"localhost", "  localhost ", "localhost"},
      {"localhost", "LOCALHOST", "LOCALHOST"},
      {"127.0.0.1", "localhost", "localhost"},  // resolves to the old system's address
  };
  for (const Case& c : cases) {
    statuses_.clear();
    auto move = MakeMove(c.oldSystem, "CORP\\old");
    move->MoveAgentSystem(c.typed, std::string(" ") + kLocalUser + " ", " new-secret ");
    EXPECT_FALSE(move->m_moved);
    EXPECT_FALSE(move->m_failed);
    const Record r = AgentRecord();
    EXPECT_EQ(r.agent, c.recorded);
    EXPECT_EQ(r.user, kLocalUser);
    EXPECT_EQ(r.password, "new-secret");  // trimmed
    EXPECT_EQ(statuses_, (std::vector<std::string>{kMoveConnecting})) << c.oldSystem << " " << c.typed;
  }
  EXPECT_TRUE(infos_.empty());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(notices_, 0);
  EXPECT_FALSE(fs::exists(platform::paths::AgentRoot() + "/TestFile.txt"));
  ExpectNoPasswordShown();
}

TEST_F(AgentMoveTest, ARefusedAccountOrAMissingFilerAccountFailsAndKeepsTheRecord) {
  {
    auto move = MakeMove("oldsys", "CORP\\old");
    move->MoveAgentSystem("localhost", "CORP\\no-such-user-here", "bad-secret");
    EXPECT_TRUE(move->m_failed);
    EXPECT_EQ(errors_, (std::vector<std::string>{kMoveLogonFailure}));
  }
  {
    ASSERT_TRUE(store_.UpdateHost(kFiler, "CORP", 1, 1, "CORP\\filer", "", "")) << store_.GetErrorText();
    auto move = MakeMove("oldsys", "CORP\\old");
    move->MoveAgentSystem("localhost", kLocalUser, "");
    EXPECT_TRUE(move->m_failed);
    EXPECT_EQ(infos_, (std::vector<std::string>{kMoveFilerAccountMissing}));
  }
  EXPECT_EQ(AgentRecord().agent, "oldsys");
  EXPECT_EQ(AgentRecord().password, "old-secret");
  ExpectNoPasswordShown();
}

// An old agent system that does not answer the echo: the question, and No
// leaves everything as it was and closes without a failure.
TEST_F(AgentMoveTest, AnOldSystemThatDoesNotAnswerAsksAndNoChangesNothing) {
  answer_ = false;
  auto move = MakeMove("192.0.2.1", "CORP\\old");  // TEST-NET-1: never answers
  move->MoveAgentSystem("localhost", kLocalUser, "");
  EXPECT_EQ(questions_, (std::vector<std::string>{kMoveOldUnavailableQuestion}));
  EXPECT_FALSE(move->m_moved);
  EXPECT_FALSE(move->m_failed);
  EXPECT_EQ(AgentRecord().agent, "oldsys");
  EXPECT_EQ(notices_, 0);
  EXPECT_TRUE(infos_.empty());
  EXPECT_FALSE(fs::exists(platform::paths::AgentRoot() + "/10005"));
}

// The old agent system on the test sshd answers; this machine is the new one.
class AgentMoveOverSshTest : public AgentMoveTest {
 protected:
  void SetUp() override {
    AgentMoveTest::SetUp();
    side_ = std::make_unique<AgentHostSide>(HostSide::kSsh);
    if (side_->ShouldSkip()) GTEST_SKIP() << side_->error();
    ASSERT_EQ(side_->error(), "");
    fs::create_directories(side_->Agent(""));
  }
  std::unique_ptr<AgentHostSide> side_;
};

TEST_F(AgentMoveOverSshTest, AnOldSystemWithoutTheFilersFolderChangesOnlyTheRecord) {
  // Only the folder, no flag file: the filer has no agent there.
  fs::create_directories(side_->Agent("10005"));
  auto move = MakeMove(side_->host(), "WORKGROUP\\" + side_->sshd()->keyUser());
  move->MoveAgentSystem("localhost", kLocalUser, "");
  EXPECT_FALSE(move->m_failed) << (infos_.empty() ? "" : infos_[0]);
  EXPECT_FALSE(move->m_moved);
  EXPECT_EQ(AgentRecord().agent, "localhost");
  EXPECT_EQ(AgentRecord().user, kLocalUser);
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(notices_, 0);
  // Nothing was installed here.
  EXPECT_FALSE(fs::exists(platform::paths::AgentRoot() + "/10005"));
  EXPECT_EQ(statuses_.back(), "Check old agent system status...");
}

TEST_F(AgentMoveOverSshTest, TheFilersAgentAlreadyOnTheNewSystemFails) {
  fs::create_directories(platform::paths::AgentRoot() + "/10005");
  std::ofstream(platform::paths::AgentRoot() + "/10005.net").put('\1');
  auto move = MakeMove(side_->host(), "WORKGROUP\\" + side_->sshd()->keyUser());
  move->MoveAgentSystem("localhost", kLocalUser, "");
  EXPECT_TRUE(move->m_failed);
  EXPECT_EQ(infos_, (std::vector<std::string>{kMoveAlreadyInstalled}));
  EXPECT_EQ(AgentRecord().agent, "oldsys");
  EXPECT_EQ(notices_, 0);
}

// The anonymous-access step on this machine as the new agent system.
class AnonymousAccessTest : public AgentMoveTest {
 protected:
  void SetUp() override {
    AgentMoveTest::SetUp();
    supervisor_ = std::make_unique<svc::SupervisorProcess>();
    ASSERT_TRUE(supervisor_->ok()) << supervisor_->error();
  }
  std::string Agent(const std::string& file) const { return platform::paths::AgentRoot() + "/" + file; }
  // What the installation left: GpoSettings with an apply flag, and the
  // report of an earlier run that needs nothing.
  void InstalledFolder(const std::string& program) {
    ASSERT_TRUE(svc::CopyProgram(program, platform::paths::AgentRoot() + "/GpoSettings"));
    ASSERT_TRUE(platform::text::WriteInt32File(Agent(kLocalSettingsFlagFile), 0).ok());
    std::ofstream(Agent(kLocalSettingsReportFile)) << "0\r\n1\r\n0\r\nYES\r\n";
  }

  ScopedEnv manager_{"VARNEL_SERVICE_MANAGER", "supervisor"};
  std::unique_ptr<svc::SupervisorProcess> supervisor_;
};

// The flag is set to report before the first start, so the fresh system's
// settings are reported and asked about rather than changed unasked, and
// the old report is not read as the new one. Yes sets the apply flag; No
// leaves it; the service is gone either way.
TEST_F(AnonymousAccessTest, TheSettingsAreReportedFirstAndChangedOnlyAfterYes) {
  for (bool yes : {false, true}) {
    InstalledFolder(svc::BinDir() + "/GpoSettings");
    questions_.clear();
    answer_ = yes;
    auto move = MakeMove("oldsys", "CORP\\old");
    move->ApplyAnonymousAccessSettings("localhost", kLocalUser, "agent-secret", kMoveCaption);
    EXPECT_TRUE(errors_.empty()) << errors_[0];
    ASSERT_EQ(questions_.size(), 1u) << yes;
    EXPECT_NE(questions_[0].find("add NTAPVSRQ."), std::string::npos);
    EXPECT_EQ(platform::text::ReadInt32File(Agent(kLocalSettingsFlagFile)).value_or(-1), yes ? 0 : 1);
    const std::unique_ptr<IRemoteHost> host = OpenRemoteHost("localhost");
    EXPECT_FALSE(host->ServiceExists(kLocalSettingsService));
  }
  ExpectNoPasswordShown();
}

TEST_F(AnonymousAccessTest, NoReportInTimeSaysSoAndRemovesTheService) {
  InstalledFolder("/bin/true");
  AgentMoveUi ui;
  ui.error = [this](const std::string& text) { errors_.push_back(text); };
  ui.localSettings.error = ui.error;
  AgentMoveTimings t;
  t.services.stopPollPause = milliseconds(50);
  t.services.afterStop = milliseconds(10);
  t.localSettings.reportPoll = milliseconds(50);
  t.localSettings.reportLimit = milliseconds(300);
  CAgentSystemMove shortMove(MoveConsoleFor(store_, nullptr), ui, t);
  shortMove.ApplyAnonymousAccessSettings("localhost", kLocalUser, "", kMoveCaption);
  EXPECT_EQ(errors_, (std::vector<std::string>{kNoLocalSecurityReport}));
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(OpenRemoteHost("localhost")->ServiceExists(kLocalSettingsService));
  // The run still set the report value before it started the program.
  EXPECT_EQ(platform::text::ReadInt32File(Agent(kLocalSettingsFlagFile)).value_or(-1), 1);
}

}  // namespace
