// "Agent Properties" filled and confirmed offscreen over a real settings
// store: its refusals, the same agent system with a new account (record
// only, dialog closed without a message), a refused agent system (dialog
// stays, record kept), and no password in any box or screenshot.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/agents/gui/AgentHostInfo.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr const char* kFiler = "10.0.0.5";

// Each test starts from one filer whose record names localhost as agent system, with the dialog
// already filled from that record. The agent system check is replaced by a hook, so a test picks
// its outcome and then compares the stored record, the checked hosts and the notice count.
class AgentHostInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    const std::string folder = platform::paths::DbSettingFolder();
    fs::create_directories(folder);
    // A fatal assertion that fails here ends SetUp, and GoogleTest then skips the test body, so no
    // test dereferences an unset dialog_.
    ASSERT_TRUE(CreateSettingsDatabase(folder + "/FSDB.db").ok());
    ASSERT_TRUE(store_.OpenDatabase(folder + "/FSDB.db")) << store_.GetErrorText();
    ASSERT_TRUE(store_.AddHosts({kFiler}, {"CORP"})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(kFiler, "CORP", 1, 1, "CORP\\filer", "filer-secret", "")) << store_.GetErrorText();
    ASSERT_TRUE(store_.SaveAgentHostInfo(kFiler, 1, "localhost", 0, "CORP\\old", "old-secret", ""))
        << store_.GetErrorText();
    fs::create_directories(platform::paths::AgentRoot());
    AgentMoveConsole console = MoveConsoleFor(store_, [this] { ++notices_; });
    // The hook reads validateError_ when it is called, so a test can still set the refusal after
    // SetUp. Empty text means the check passes.
    console.validateAgentServer = [this](const std::string& host, const std::string&, const std::string&,
                                         const std::string&, std::string& error) {
      validated_.push_back(host);
      error = validateError_;
      return validateError_.empty();
    };
    dialog_ = std::make_unique<CAgentHostInfo>(nullptr, console);
    // These fields must be set before OnInitDialog, which puts them into the boxes.
    dialog_->m_filerName = kFiler;
    dialog_->m_initialAgentSystem = "localhost";
    dialog_->m_initialUser = "CORP\\old";
    dialog_->m_initialPassword = "old-secret";
    dialog_->OnInitDialog();
  }
  // The boxes are found by object name: id1419 is the computer, id1510 the user, id1404 the
  // password. An unknown name gives null, which the callers dereference.
  QLineEdit* Edit(const char* name) { return dialog_->findChild<QLineEdit*>(name); }
  void Fill(const char* computer, const char* user, const char* password) {
    Edit("id1419")->setText(computer);
    Edit("id1510")->setText(user);
    Edit("id1404")->setText(password);
  }
  void ClickOk() { QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton); }
  // Joins the stored values so that one comparison covers all three, for example
  // "localhost|CORP\old|old-secret" after SetUp.
  std::string RecordedAgent() {
    int type = 0, connection = 0;
    std::string agent, user, password, extra;
    EXPECT_TRUE(store_.GetAgentHostInfo(kFiler, type, agent, connection, user, password, extra));
    return agent + "|" + user + "|" + password;
  }

  // Declared first, so it is constructed before the store and the dialog and destroyed after them.
  platform::paths::TestSysRoot root_;
  CSettingDBManagement store_;
  std::unique_ptr<CAgentHostInfo> dialog_;
  std::vector<std::string> validated_;
  std::string validateError_;
  int notices_ = 0;
};

TEST_F(AgentHostInfoTest, OpensWithTheRecordAndRefusesBadInput) {
  EXPECT_EQ(dialog_->windowTitle(), "Agent Properties");
  EXPECT_EQ(Edit("id1419")->text(), "localhost");
  EXPECT_EQ(Edit("id1510")->text(), "CORP\\old");
  EXPECT_EQ(Edit("id1404")->echoMode(), QLineEdit::Password);
  dialog_->show();
  // QPixmap::save does not create missing folders.
  fs::create_directories(kShots.toStdString());
  dialog_->grab().save(kShots + "/AgentHostInfo.png");
  struct Case {
    const char* computer;
    const char* user;
    const char* shown;
  };
  // Each row breaks one rule only: "admin" has no domain part, and a computer of two spaces counts
  // as empty although its user is well formed.
  const Case cases[] = {
      {"agentsys", "admin", kMoveUserFormat},
      {"  ", "CORP\\admin", kMoveEnterComputer},
  };
  for (const Case& c : cases) {
    Fill(c.computer, c.user, "pw");
    // A new object for each case, so the count of one below covers this click alone.
    ScopedMessageBoxAnswers answers;
    ClickOk();
    ASSERT_EQ(answers.shown().size(), 1u) << c.shown;
    EXPECT_EQ(answers.shown()[0].text, c.shown);
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kInformation);
  }
  // Both refusals come before the agent system check.
  EXPECT_TRUE(validated_.empty());
  EXPECT_TRUE(dialog_->isVisible());
  // 0 is also QDialog::Rejected, so only the visibility check above shows that the dialog was not
  // closed.
  EXPECT_EQ(dialog_->result(), 0);
}

// The computer that serves the filer, typed in another case with this
// program's own account: the record takes the new account and the dialog
// closes without a message or an update notice.
TEST_F(AgentHostInfoTest, TheSameComputerRecordsTheAccountAndCloses) {
  dialog_->show();
  // The spaces around the name are dropped but its case is kept, so LOCALHOST is what gets checked
  // and recorded. A user with nothing after the backslash is accepted.
  Fill(" LOCALHOST ", "WORKGROUP\\", "new-secret");
  ScopedMessageBoxAnswers answers;
  ClickOk();
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(RecordedAgent(), "LOCALHOST|WORKGROUP\\|new-secret");
  // The check runs once even though the computer is unchanged.
  EXPECT_EQ(validated_, (std::vector<std::string>{"LOCALHOST"}));
  EXPECT_EQ(notices_, 0);
}

// A refused agent system: its text with the error icon, the dialog stays
// with what was typed, and the record is kept.
TEST_F(AgentHostInfoTest, ARefusedAgentSystemKeepsTheDialogAndTheRecord) {
  dialog_->show();
  validateError_ = "The agent server is not a member of the directory.";
  Fill("agent-b", "CORP\\svc", "typed-secret");
  ScopedMessageBoxAnswers answers;
  ClickOk();
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, QString::fromStdString(validateError_));
  EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(answers.shown()[0].caption, kMoveCaption);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Edit("id1419")->text(), "agent-b");
  EXPECT_EQ(RecordedAgent(), "localhost|CORP\\old|old-secret");
  // "secret" is part of every password used here, so one search covers the typed, the recorded and
  // the filer's.
  EXPECT_EQ(answers.shown()[0].text.indexOf("secret"), -1);
  dialog_->grab().save(kShots + "/AgentHostInfoRefused.png");
}

}  // namespace
