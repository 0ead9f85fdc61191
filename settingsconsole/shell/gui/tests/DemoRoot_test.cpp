// The console over a root set up as scripts/demo sets it up (the demo's own
// settings step on a private root and the private PostgreSQL cluster):
// "File Servers" shows the demo's filer with its agent status, audit
// database, time gap, pattern mode and rule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "demo/DemoOptions.h"
#include "demo/DemoSettings.h"
#include "settingsconsole/shell/gui/FileServerPanes.h"
#include "settingsconsole/shell/gui/LeftTreeView.h"
#include "settingsconsole/shell/gui/RuleManagementPane.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/ViewFileServer.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

// A separate fixture from ShellGuiTest, because the frame may only be built once the demo's
// settings step has filled the root. SetUp therefore creates no frame; the test body does it after
// ConfigureDemoSettings.
class DemoRootTest : public ::testing::Test {
 protected:
  // The frame goes first, so the console has let go of its windows and stores before the database
  // is dropped. The current file server outlives a frame and has to be cleared by hand for the
  // next test. An empty database_ means the test stopped before choosing a name, and nothing is
  // dropped. FORCE ends sessions still connected, which would otherwise make PostgreSQL refuse the
  // drop.
  void TearDown() override {
    frame_.reset();
    SetCurrentFileServer(QString());
    if (!database_.empty()) {
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
    }
  }
  // Declared before frame_, so it is destroyed after it even if TearDown did not reset the frame.
  platform::paths::TestSysRoot root_;
  std::string database_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace

TEST_F(DemoRootTest, FileServersShowsTheDemoFilerWithItsAgentDatabaseSettingsAndRule) {
  VARNEL_REQUIRE_PG();
  const char* pgEnv = std::getenv("VARNEL_PG_ENV");
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(pgEnv, nullptr);
  ASSERT_NE(bin, nullptr);
  // Kept in the member before the settings step runs, so that TearDown drops the database even
  // when a later assertion ends the test.
  database_ = pgtest::UniqueDatabaseName("vshell");
  DemoOptions options;
  options.pgEnvFile = pgEnv;
  options.database = database_;
  options.serverPort = 3998;
  options.smtpPort = 2525;
  options.agentSystem = "agenthost";
  options.programFolder = bin;
  std::string error;
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_TRUE(ConfigureDemoSettings(options, error, sink)) << error;
  std::fclose(sink);

  guitest::App();
  frame_ = std::make_unique<CMainFrame>();
  frame_->resize(1100, 800);
  frame_->show();
  frame_->CompleteStartup();
  auto* tree = frame_->findChild<QTreeWidget*>("id1");
  ASSERT_NE(tree, nullptr);
  const auto items = tree->findItems("File Servers", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(items.size(), 1);
  // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
  // the tree widget itself.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(items.front()).center());
  ASSERT_EQ(frame_->HandlerView()->ShownViewId(), 21);

  // The static_cast is unchecked; it relies on id 21 being the File Server view, as the assertion
  // above has just confirmed is shown.
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  EXPECT_EQ(view->SelectionPane()->ServerCombo()->currentText(), QString::fromStdString(options.filer));
  EXPECT_EQ(CurrentFileServer(), QString::fromStdString(options.filer));
  auto text = [](QWidget* pane, const char* id) { return pane->findChild<QLineEdit*>(id)->text(); };
  CDlgFileServerManagement* agent = view->AgentPane();
  EXPECT_EQ(text(agent, "id1481"), QString::fromStdString(options.filer));
  EXPECT_EQ(text(agent, "id1477"), "CORP");
  EXPECT_EQ(text(agent, "id1478"), "Not Installed");  // the agent is deployed by the demo's next step
  EXPECT_EQ(text(agent, "id1479"), "Auditing Stopped");
  CDlgDatabaseManagement* database = view->DatabasePane();
  EXPECT_FALSE(text(database, "id1419").isEmpty());
  EXPECT_NE(text(database, "id1419"), "Not Available");
  EXPECT_EQ(text(database, "id1420"), QString::fromStdString(database_));
  EXPECT_EQ(text(database, "id1421"), "Windows Authentication");
  EXPECT_FALSE(text(database, "id1422").isEmpty());
  // The mode depends on the database, so either word passes, but an empty or "Not Available" field
  // fails.
  EXPECT_TRUE(text(database, "id1423") == "ON" || text(database, "id1423") == "OFF");
  CDlgRuleManagement* rules = view->RulePane();
  ASSERT_EQ(rules->RuleCombo()->count(), 1);
  EXPECT_EQ(rules->RuleCombo()->currentText(), kDemoRule);
  EXPECT_EQ(text(rules, "id1482"), "All users");
  EXPECT_EQ(text(rules, "id1483"), kDemoPolicy);
  EXPECT_EQ(text(rules, "id1485"), "1");
  QCoreApplication::processEvents();
  guitest::SaveScreenshot(frame_.get(), kShots, "demo_file_servers");
}
