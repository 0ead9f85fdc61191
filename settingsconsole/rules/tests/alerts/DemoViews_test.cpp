// The console over the demo's settings shows its alert query and recipients.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "demo/DemoOptions.h"
#include "demo/DemoSettings.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/rules/gui/AccountViews.h"
#include "settingsconsole/rules/gui/QueryManagementView.h"
#include "settingsconsole/rules/tests/alerts/AlertsGuiFixture.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Writes the demo's settings under a private system root with a uniquely named PostgreSQL
// database, opens the console's main window over them and compares the first column of three grids
// with the demo's query and recipient names. The configuring must succeed before the window is
// built, and the window is destroyed before the database is dropped.
QStringList Column0(CTovikGridBase* grid) {
  QStringList names;
  for (int row = 0; row < grid->GetRowCount(); ++row) names << grid->GetRow(row)->text(0);
  return names;
}

TEST(DemoViewsTest, QueryAndRecipientViewsShowTheDemosItems) {
  VARNEL_REQUIRE_PG();
  const char* pgEnv = std::getenv("VARNEL_PG_ENV");
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  platform::paths::TestSysRoot root;
  const std::string database = pgtest::UniqueDatabaseName("vrules");
  DemoOptions options;
  options.pgEnvFile = pgEnv;
  options.database = database;
  options.serverPort = 3997;
  options.smtpPort = 2525;
  options.agentSystem = "agenthost";
  options.programFolder = bin;
  std::string error;
  std::FILE* sink = std::fopen("/dev/null", "w");
  const bool configured = ConfigureDemoSettings(options, error, sink);
  // Closed before the assertion below, because a failing ASSERT returns from the test at once and
  // would skip the fclose.
  std::fclose(sink);
  ASSERT_TRUE(configured) << error;

  {
    guitest::App();
    RegisterRulesViews();
    CMainFrame frame;
    RegisterRulesDialogs(frame.Dialogs());
    frame.show();
    // Message 11 with 17 asks the frame for view 17. The view is fetched on the next line without
    // waiting, so the send has to be handled synchronously.
    SendUserMessage(&frame, 11, 17, 0);
    auto* queries = qobject_cast<CTovikQueryManagementView*>(frame.HandlerView()->View(17));
    ASSERT_NE(queries, nullptr);
    EXPECT_EQ(Column0(queries->QueryGrid()), QStringList{kDemoQuery});
    SendUserMessage(&frame, 11, 19, 0);
    auto* recipients = qobject_cast<CTovikRecipientView*>(frame.HandlerView()->View(19));
    ASSERT_NE(recipients, nullptr);
    EXPECT_EQ(Column0(recipients->Tab(54)->Grid()), QStringList{kDemoEmailRecipient});
    EXPECT_EQ(Column0(recipients->Tab(56)->Grid()), QStringList{kDemoSmsRecipient});
    guitest::SaveScreenshot(&frame, kShots, "demo-recipients");
  }
  // PostgreSQL refuses to drop a database that still has sessions; FORCE ends them first.
  pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database) + " WITH (FORCE)");
}

}  // namespace
