// The console as the program builds it (every registration of main), over
// the settings the demo configures: the policy, rule, query and recipient
// views show the demo's items.
#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "demo/DemoOptions.h"
#include "demo/DemoSettings.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/lists/gui/ListsRegistration.h"
#include "settingsconsole/rules/gui/AccountViews.h"
#include "settingsconsole/rules/gui/PolicyManagementView.h"
#include "settingsconsole/rules/gui/QueryManagementView.h"
#include "settingsconsole/rules/gui/RuleManagementView.h"
#include "settingsconsole/rules/gui/RulesRegistration.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Configures the demo's settings under a temporary root, builds the console's main window over
// them and looks for the demo's policy, rule, query and recipients in the grids. Registration must
// come before the window, and the window must be gone before the database is dropped. Each view is
// opened by a message to the frame, fetched from the handler view by its id, and its cells are
// flattened into one list for the search. Screenshots are saved along the way.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Every cell of every row.
QStringList Cells(CTovikGridBase* grid) {
  // The cells are gathered row by row into one flat list, so a caller can ask whether a text
  // appears without knowing its column. A match must be a whole cell, not a part of one.
  QStringList cells;
  // A missing grid gives an empty list, so the caller's expectation fails instead of the loop
  // using a null pointer.
  if (grid == nullptr) return cells;
  for (int row = 0; row < grid->GetRowCount(); ++row) {
    for (int column = 0; column < grid->GetColumnCount(); ++column) cells << grid->GetRow(row)->text(column);
  }
  return cells;
}

TEST(DemoConsoleTest, PolicyRuleQueryAndRecipientViewsShowTheDemosItems) {
  VARNEL_REQUIRE_PG();
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  platform::paths::TestSysRoot root;
  const std::string database = pgtest::UniqueDatabaseName("vroad");
  DemoOptions options;
  options.pgEnvFile = std::getenv("VARNEL_PG_ENV");
  options.database = database;
  // This test starts neither a server nor a mail peer; both ports are only values handed to the
  // demo's configuration.
  options.serverPort = 3996;
  options.smtpPort = 2525;
  options.agentSystem = "agenthost";
  options.programFolder = bin;
  std::string error;
  std::FILE* sink = std::fopen("/dev/null", "w");
  const bool configured = ConfigureDemoSettings(options, error, sink);
  // Closed before the assertion, because a failed ASSERT returns from the test at once and would
  // leave the file open.
  std::fclose(sink);
  ASSERT_TRUE(configured) << error;

  {
    // The frame lives only in this inner block, so it is destroyed before the clean-up that
    // follows the block.
    guitest::App();
    SetCurrentFileServer(QString());
    // What main registers before it builds the window.
    RegisterListsAndUsers();
    RegisterPoliciesRulesAndAlerts();
    CMainFrame frame;
    frame.resize(1100, 800);
    frame.show();
    frame.CompleteStartup();

    // The first 11 is the message that opens a view and is the same for each view here; the 11 in
    // View(11) is the policy view's own id.
    SendUserMessage(&frame, 11, CTovikPolicyManagementView::kViewId, 0);
    auto* policies = qobject_cast<CTovikPolicyManagementView*>(frame.HandlerView()->View(11));
    ASSERT_NE(policies, nullptr);
    EXPECT_TRUE(Cells(policies->PolicyGrid()).contains(kDemoPolicy))
        << Cells(policies->PolicyGrid()).join("|").toStdString();
    guitest::SaveScreenshot(&frame, kShots, "demo-policies");

    SendUserMessage(&frame, 11, CTovikRuleManagementView::kViewId, 0);
    auto* rules = qobject_cast<CTovikRuleManagementView*>(frame.HandlerView()->View(15));
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(Cells(rules->RuleGrid()).contains(kDemoRule)) << Cells(rules->RuleGrid()).join("|").toStdString();
    guitest::SaveScreenshot(&frame, kShots, "demo-rules");

    SendUserMessage(&frame, 11, CTovikQueryManagementView::kViewId, 0);
    auto* queries = qobject_cast<CTovikQueryManagementView*>(frame.HandlerView()->View(17));
    ASSERT_NE(queries, nullptr);
    EXPECT_TRUE(Cells(queries->QueryGrid()).contains(kDemoQuery))
        << Cells(queries->QueryGrid()).join("|").toStdString();

    SendUserMessage(&frame, 11, 19, 0);
    auto* recipients = qobject_cast<CTovikRecipientView*>(frame.HandlerView()->View(19));
    ASSERT_NE(recipients, nullptr);
    // Tab 54 holds the e-mail recipients and tab 56 the SMS ones; both grids are read without
    // switching tabs.
    EXPECT_TRUE(Cells(recipients->Tab(54)->Grid()).contains(kDemoEmailRecipient));
    EXPECT_TRUE(Cells(recipients->Tab(56)->Grid()).contains(kDemoSmsRecipient));
    guitest::SaveScreenshot(&frame, kShots, "demo-recipients-road");
  }
  // The current file server is state outside the frame, so it is put back to empty for whatever
  // test runs next.
  SetCurrentFileServer(QString());
  pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database) + " WITH (FORCE)");
}

}  // namespace
