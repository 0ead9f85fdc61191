// The filer agent page's decisions, and its local-settings run on this
// machine as agent system: the agent folder template copied, GpoSettings
// run as the service "VarnelZyrLocalSett" under the supervisor, the change
// question, and the service removed afterwards.
#include "settingsconsole/agents/FilerAgentSetup.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "agenthost/GpoSettings/NullSessionSettings.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/Int32File.h"
#include "settingsconsole/agents/AgentSystemServices.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service::testsupport;
using std::chrono::milliseconds;

// The settings as GpoSettings leaves them once it has applied them.
constexpr const char* kApplied = "0\r\n1\r\n0\r\nYES\r\nNTAPVSRQ\r\n";

TEST(FilerAgentPageChecks, InputRefusalsUncFormAndWorkingFolder) {
  struct Case {
    const char* server;
    const char* user;
    const char* message;
  };
  const Case cases[] = {
      {"", "CORP\\admin", kEnterAgentServer},
      {"agentsys", "", kEnterAgentUser},
      {"agentsys", "admin", kAgentUserFormat},
      {"agentsys", "CORP\\", ""},   // empty name part passes
      {"agentsys", "\\admin", ""},  // empty domain passes
      {"10.0.0.7", "CORP\\admin", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckAgentPageInput(c.server, c.user), c.message) << c.server << c.user;
  EXPECT_EQ(AgentServerUnc("agentsys"), "\\\\agentsys");
  EXPECT_EQ(AgentServerUnc("\\\\agentsys"), "\\\\agentsys");
  EXPECT_EQ(AgentServerUnc("\\agentsys"), "\\agentsys");
  platform::paths::TestSysRoot root;
  EXPECT_EQ(FilerWorkingFolder("10.0.0.5"), root.path() + "/VarnelZyrNettApps/10005");
  EXPECT_EQ(FilerAgentTemplateFolder(), root.path() + "/VarnelZyrNettApps/Agent");
}

TEST(FilerAgentPageChecks, ReportLinesDecideTheChangesAsked) {
  const std::string sam = "Network access: Do not allow anonymous enumeration of SAM accounts and shares:- Disable\n";
  const std::string everyone = "Network access: Let Everyone permissions apply to anonymous users:- Enable\n";
  const std::string pipes = "Network access: Restrict anonymous access to Named Pipes and Shares:- Disable\n";
  const std::string share = "Network access: Shares that can be accessed anonymously:- add NTAPVSRQ.\n";
  struct Case {
    const char* report;
    std::string changes;
  };
  const Case cases[] = {
      {"0\r\n1\r\n0\r\nYES\r\n\r\n", ""},
      {"0\r\n1\r\n0\r\nno\r\n", ""},  // only "NO" exactly asks for the pipe
      {"0\r\n1\r\n0\r\nNO\r\n", share},
      {"1\r\n0\r\n1\r\nNO\r\n", sam + everyone + pipes + share},
      {"\r\n\r\n\r\nYES", sam + everyone + pipes},
      {"", sam + everyone + pipes},  // an unreadable report: missing lines read as empty
      {"0\n2\n0\nYES", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NeededLocalSettingChanges(ReportLines(c.report)), c.changes) << c.report;
  EXPECT_EQ(LocalSettingsQuestion(share),
            "Following settings need to be changed on agent system to connect with the NetApp filer.-\n" + share +
                "Please reboot the agent system if reports are not being generated after change settings.\n"
                "Do you want to change these settings now?");
}

std::string CurrentUser() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "root";
}

class LocalSettingsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VARNEL_SERVICE_MANAGER", "supervisor", 1);
    supervisor_ = std::make_unique<svc::SupervisorProcess>();
    ASSERT_TRUE(supervisor_->ok()) << supervisor_->error();
    host_ = OpenRemoteHost("localhost");
    AgentSystemServiceTimings timings;
    timings.stopPollPause = milliseconds(50);
    timings.stopLimit = milliseconds(10000);
    timings.afterStop = milliseconds(10);
    services_ = std::make_unique<CAgentSystemServices>(timings);
    services_->m_strAgentServerUnc = "\\\\localhost";
    timings_.reportPoll = milliseconds(50);
    timings_.reportLimit = milliseconds(20000);
    timings_.afterReport = milliseconds(10);
  }
  void TearDown() override {
    supervisor_.reset();
    ::unsetenv("VARNEL_SERVICE_MANAGER");
  }
  // The installation's template: QvrAgent with the program and flag file 1.
  void MakeTemplate(const std::string& program) {
    const std::string folder = FilerAgentTemplateFolder() + "/QvrAgent";
    ASSERT_TRUE(svc::CopyProgram(program, folder + "/GpoSettings"));
    ASSERT_TRUE(platform::text::WriteInt32File(folder + "/" + kLocalSettingsFlagFile, 1).ok());
  }
  // The real GpoSettings, each run of it begun only after `delay` seconds,
  // as on a loaded machine.
  void MakeSlowTemplate(const char* delay) {
    const std::string folder = FilerAgentTemplateFolder() + "/QvrAgent";
    ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/GpoSettings", folder + "/GpoSettings.program"));
    {
      std::ofstream script(folder + "/GpoSettings.script");
      script << "#!/bin/sh\nsleep " << delay << "\nexec \"$(dirname \"$0\")/GpoSettings.program\"\n";
    }
    ASSERT_TRUE(svc::CopyProgram(folder + "/GpoSettings.script", folder + "/GpoSettings"));
    fs::remove(folder + "/GpoSettings.script");
    ASSERT_TRUE(platform::text::WriteInt32File(folder + "/" + kLocalSettingsFlagFile, 1).ok());
  }
  std::string Agent(const std::string& file) const { return platform::paths::AgentRoot() + "/" + file; }
  bool Run() {
    LocalSettingsUi ui;
    ui.error = [this](const std::string& text) { errors_.push_back(text); };
    ui.ask = [this](const std::string& text) {
      questions_.push_back(text);
      return answer_;
    };
    ui.askLogonRight = [](const std::string&, const std::string&) { return false; };
    return RunLocalSettingsSequence(*services_, *host_, "WORKGROUP\\" + CurrentUser(), "", "NetApp Agent Information",
                                    ui, timings_);
  }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<svc::SupervisorProcess> supervisor_;
  std::unique_ptr<IRemoteHost> host_;
  std::unique_ptr<CAgentSystemServices> services_;
  LocalSettingsTimings timings_;
  std::vector<std::string> errors_, questions_;
  bool answer_ = true;
};

// An old report that needs nothing must not stand in for this run's: the
// fresh system root's settings need all four changes, the question is
// answered Yes, and the service is gone afterwards.
TEST_F(LocalSettingsRunTest, GpoSettingsReportsThroughTheServiceAndYesAppliesTheChanges) {
  MakeTemplate(svc::BinDir() + "/GpoSettings");
  ASSERT_TRUE(host_->WriteAgentFile(kLocalSettingsReportFile, "0\r\n1\r\n0\r\nYES\r\n").ok());
  ASSERT_TRUE(Run()) << (errors_.empty() ? services_->m_strLastError : errors_[0]);
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(fs::exists(Agent("GpoSettings")));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_NE(questions_[0].find("add NTAPVSRQ."), std::string::npos);
  EXPECT_EQ(platform::text::ReadInt32File(Agent(kLocalSettingsFlagFile)).value_or(-1), 0);
  EXPECT_EQ(FormatNullSessionReport(ReadNullSessionValues()), kApplied);
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
  // The copied folder and the report stay on the agent system.
  EXPECT_TRUE(fs::exists(Agent(kLocalSettingsReportFile)));
}

// Each run of the program is slow to begin: Yes waits for the run that
// applies (and for the reporting one to end before it) instead of stopping
// the service under it, so every value is changed.
TEST_F(LocalSettingsRunTest, YesWaitsForAGpoSettingsRunThatIsSlowToBegin) {
  MakeSlowTemplate("0.5");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Run()) << (errors_.empty() ? services_->m_strLastError : errors_[0]);
  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(FormatNullSessionReport(ReadNullSessionValues()), kApplied);
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
}

TEST_F(LocalSettingsRunTest, NoStillRemovesTheServiceAndMovesOn) {
  MakeTemplate(svc::BinDir() + "/GpoSettings");
  answer_ = false;
  ASSERT_TRUE(Run());
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(platform::text::ReadInt32File(Agent(kLocalSettingsFlagFile)).value_or(-1), 1);
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
}

// A program that never reports: the wait gives up with its message and the
// service is removed.
TEST_F(LocalSettingsRunTest, NoReportWithinTheLimitFailsAndRemovesTheService) {
  MakeTemplate("/bin/true");
  timings_.reportLimit = milliseconds(300);
  EXPECT_FALSE(Run());
  EXPECT_EQ(errors_, (std::vector<std::string>{kNoLocalSecurityReport}));
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
  EXPECT_FALSE(fs::exists(Agent(kLocalSettingsFlagFile)));
}

// A template without the program: the start fails with its own reason, and
// the service and the flag file the run registered are gone again.
TEST_F(LocalSettingsRunTest, AFailedStartShowsItsReasonAndLeavesNothingRegistered) {
  const std::string folder = FilerAgentTemplateFolder() + "/QvrAgent";
  fs::create_directories(folder);
  ASSERT_TRUE(platform::text::WriteInt32File(folder + "/" + kLocalSettingsFlagFile, 1).ok());
  // The account holds the log-on right (the test does not know the running
  // user's password for the host's own check).
  AgentSystemServiceTimings timings;
  timings.stopPollPause = milliseconds(50);
  timings.afterStop = milliseconds(10);
  services_ = std::make_unique<CAgentSystemServices>(
      timings, nullptr, [](const std::string&, const std::string&, const std::string&) { return true; });
  services_->m_strAgentServerUnc = "\\\\localhost";
  EXPECT_FALSE(Run());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].find("Error: 0"), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find(Agent("GpoSettings")), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find("No such file or directory"), std::string::npos) << errors_[0];
  EXPECT_EQ(services_->m_strLastError, errors_[0]);
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
  EXPECT_FALSE(fs::exists(Agent(kLocalSettingsFlagFile)));
}

TEST_F(LocalSettingsRunTest, AnEmptyTemplateIsAFailedCopy) {
  fs::create_directories(FilerAgentTemplateFolder() + "/QvrAgent");
  std::ofstream(FilerAgentTemplateFolder() + "/QvrAgent/empty.txt").close();
  EXPECT_FALSE(Run());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("Error: ", 0), 0u);
  EXPECT_FALSE(host_->ServiceExists(kLocalSettingsService));
}

}  // namespace
