// The filer agent page filled and confirmed offscreen: its refusals, what it
// leaves in the sheet, the working folders, the moved agent system after an
// install, and the local-settings run on this machine under the supervisor.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/Int32File.h"
#include "settingsconsole/agents/AgentSystemServices.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service::testsupport;
using std::chrono::milliseconds;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// The tests press Next on a real page whose outside calls are replaced. DefaultServices() hands
// out one shared set, so SetUp copies it, puts in lambdas that capture this fixture, and TearDown
// writes the copy back. Without that last step a later page would call into a destroyed fixture.
class NetAgentPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    saved_ = CNetAgentPage::DefaultServices();
    CNetAgentPage::Services& s = CNetAgentPage::DefaultServices();
    // Records host, domain and user in the order they arrive, but not the password. validateOk_
    // and validateError_ are read at the time of the call, so a test can change them between two
    // presses of Next.
    s.validateAgentServer = [this](std::string& error, const std::string& host, const std::string& domain,
                                   const std::string& user, const std::string&) {
      calls_.push_back("validate " + host + " " + domain + " " + user);
      error = validateError_;
      return validateOk_;
    };
    s.testAdminShareWrite = [this](const std::string& host, const std::string&, const std::string&,
                                   std::string&) {
      calls_.push_back("share " + host);
      return true;
    };
    s.resolveHostName = [](const std::string& name) { return name == "agent-b" ? "10.9.9.9" : name; };
    s.filerAgentInstalled = [this] { return installed_; };
    sheet_ = std::make_unique<CProSheetAgentInstall>("Add File Server");
    sheet_->m_nHostType = kHostTypeFiler;
    sheet_->m_nOperation = kOpAddFileServer;
    sheet_->m_arrHosts = {"10.0.0.5", "filer.corp"};
    pageOwner_ = std::make_unique<CNetAgentPage>(*sheet_);
    page_ = pageOwner_.get();
    page_->initializePage();
  }
  void TearDown() override { CNetAgentPage::DefaultServices() = saved_; }
  void Fill(const char* server, const char* user, const char* password) {
    page_->AgentServerEdit()->setText(server);
    page_->UserEdit()->setText(user);
    page_->PasswordEdit()->setText(password);
  }

  // Declared first and so destroyed last: the page and the sheet are gone before the private
  // system root is.
  platform::paths::TestSysRoot root_;
  CNetAgentPage::Services saved_;
  std::unique_ptr<CProSheetAgentInstall> sheet_;
  std::unique_ptr<CNetAgentPage> pageOwner_;  // destroyed before the sheet it reads
  CNetAgentPage* page_ = nullptr;
  std::vector<std::string> calls_;
  std::string validateError_;
  bool validateOk_ = true;
  bool installed_ = false;
};

TEST_F(NetAgentPageTest, RefusalsKeepThePageAndLeaveTheSheetAsItWas) {
  // Unticked, so that Next does not lead into the local-settings run, which needs a supervisor and
  // an agent template. The last test leaves the box as the page sets it.
  page_->AutoChange()->setChecked(false);
  struct Case {
    const char* server;
    const char* user;
    bool validates;
    const char* error;
    const char* shown;
  };
  // The first three rows let the validation succeed, so their refusal can come only from the
  // page's own input check. Blanks alone count as empty, which means the edits are trimmed before
  // they are checked.
  const Case cases[] = {
      {"  ", "CORP\\admin", true, "", kEnterAgentServer},
      {"agentsys", " ", true, "", kEnterAgentUser},
      {"agentsys", "admin", true, "", kAgentUserFormat},
      {"agentsys", "CORP\\admin", false, "Agent Server: Logon failure: unknown user name or bad password.",
       "Agent Server: Logon failure: unknown user name or bad password."},
      // A refusal without text stays too.
      {"agentsys", "CORP\\admin", false, "", kAgentServerCheckFailed},
  };
  for (const Case& c : cases) {
    Fill(c.server, c.user, "pw");
    validateOk_ = c.validates;
    validateError_ = c.error;
    // Made anew for each case, so shown() holds the boxes of one press and the count of 1 is
    // exact.
    ScopedMessageBoxAnswers answers;
    EXPECT_FALSE(page_->OnWizardNext()) << c.shown;
    ASSERT_EQ(answers.shown().size(), 1u) << c.shown;
    EXPECT_EQ(answers.shown()[0].text, c.shown);
    EXPECT_EQ(answers.shown()[0].caption, "NetApp Agent Information");
    EXPECT_EQ(page_->m_bBusy, 0);
  }
  EXPECT_EQ(sheet_->m_strAgentServer, "");
  EXPECT_FALSE(fs::exists(FilerWorkingFolder("10.0.0.5")));
}

TEST_F(NetAgentPageTest, AcceptedValuesGoToTheSheetAndEachFilerGetsItsFolder) {
  page_->AutoChange()->setChecked(false);
  // The blanks around the server and the password are there to be trimmed: the sheet gets
  // "agentsys" and "secret".
  Fill("  agentsys ", "CORP\\svc", " secret ");
  page_->Synchronous()->setChecked(true);
  ScopedMessageBoxAnswers answers;
  EXPECT_TRUE(page_->OnWizardNext());
  EXPECT_TRUE(answers.shown().empty());
  // The account is validated before the share is written to. The domain is the part before the
  // backslash, CORP, while the user is still passed whole as CORP\svc.
  EXPECT_EQ(calls_, (std::vector<std::string>{"validate agentsys CORP CORP\\svc", "share agentsys"}));
  EXPECT_EQ(sheet_->m_strAgentServer, "agentsys");
  EXPECT_EQ(sheet_->m_strAgentUser, "CORP\\svc");
  EXPECT_EQ(sheet_->m_strAgentPassword, "secret");
  EXPECT_EQ(sheet_->m_nConnectionType, 1);
  EXPECT_TRUE(fs::is_directory(root_.path() + "/VarnelZyrNettApps/10005"));
  EXPECT_TRUE(fs::is_directory(root_.path() + "/VarnelZyrNettApps/filercorp"));
}

// Back from the status page after the filer agent was installed: the same
// agent system (any case, or a name resolving to it) passes, another is refused.
TEST_F(NetAgentPageTest, AnotherAgentSystemAfterAnInstallIsRefused) {
  page_->AutoChange()->setChecked(false);
  installed_ = true;
  sheet_->m_nOperation = kOpInstallMovedFiler;
  sheet_->m_strAgentServer = "10.9.9.9";
  Fill("agent-b", "CORP\\svc", "pw");
  EXPECT_TRUE(page_->OnWizardNext());
  EXPECT_EQ(sheet_->m_strAgentServer, "agent-b");
  Fill("AGENT-B", "CORP\\svc", "pw");
  EXPECT_TRUE(page_->OnWizardNext());
  // Resolves to itself and matches neither way. The refusal names the server in the sheet, and the
  // sheet keeps it.
  Fill("agent-c", "CORP\\svc", "pw");
  ScopedMessageBoxAnswers answers;
  EXPECT_FALSE(page_->OnWizardNext());
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Agent already successfully installed on AGENT-B.Please uninstall then install.");
  EXPECT_EQ(sheet_->m_strAgentServer, "AGENT-B");
}

// This machine as agent system with the box ticked: the template is copied,
// GpoSettings runs as "VarnelZyrLocalSett", Yes applies, the service is gone.
TEST_F(NetAgentPageTest, TickedBoxPreparesThisMachineThroughTheLocalSettingsService) {
  ::setenv("VARNEL_SERVICE_MANAGER", "supervisor", 1);
  auto supervisor = std::make_unique<svc::SupervisorProcess>();
  ASSERT_TRUE(supervisor->ok()) << supervisor->error();
  CNetAgentPage::Services& s = CNetAgentPage::DefaultServices();
  s.agentSystemServices = [] {
    AgentSystemServiceTimings timings;
    timings.stopPollPause = milliseconds(50);
    timings.afterStop = milliseconds(10);
    return std::make_unique<CAgentSystemServices>(timings);
  };
  // Only the pauses are shortened. The 20 seconds below are an upper limit, and polling every 50
  // ms ends the wait as soon as the report is there.
  s.timings.reportPoll = milliseconds(50);
  s.timings.afterReport = milliseconds(10);
  s.timings.reportLimit = milliseconds(20000);
  const std::string folder = FilerAgentTemplateFolder() + "/QvrAgent";
  ASSERT_TRUE(svc::CopyProgram(svc::BinDir() + "/GpoSettings", folder + "/GpoSettings"));
  ASSERT_TRUE(platform::text::WriteInt32File(folder + "/" + kLocalSettingsFlagFile, 1).ok());
  const passwd* pw = ::getpwuid(::geteuid());
  // The temporary string lives until the call returns, so the pointer from c_str() stays valid
  // while Fill copies the text. The empty password passes because validateAgentServer is still the
  // fixture's lambda.
  Fill("localhost", ("WORKGROUP\\" + std::string(pw != nullptr ? pw->pw_name : "root")).c_str(), "");
  page_->resize(520, 360);
  page_->show();
  QTest::qWait(20);
  guitest::SaveScreenshot(page_, kShots, "filer-agent-page");
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    EXPECT_TRUE(page_->OnWizardNext());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kQuestion);
    EXPECT_EQ(answers.shown()[0].text.left(40), QString("Following settings need to be changed on"));
  }
  EXPECT_EQ(page_->m_strAgentServerUnc, "\\\\localhost");
  EXPECT_TRUE(fs::exists(platform::paths::AgentRoot() + "/GpoSettings"));
  // The template's flag was 1, so 0 shows that Yes reached the copy in the agent folder; -1 would
  // mean the file could not be read.
  EXPECT_EQ(platform::text::ReadInt32File(platform::paths::AgentRoot() + "/" + kLocalSettingsFlagFile).value_or(-1), 0);
  EXPECT_FALSE(OpenRemoteHost("localhost")->ServiceExists(kLocalSettingsService));
  EXPECT_EQ(sheet_->m_strAgentServer, "localhost");
  // Ended before the variable that selects it is removed, the same order the supervisor-based
  // fixture for the local-settings run keeps.
  supervisor.reset();
  ::unsetenv("VARNEL_SERVICE_MANAGER");
}

}  // namespace
