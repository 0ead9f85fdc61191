// The main road seen from the report console: the filer's kept operations
// are stored by the running installation, then the console's real main
// window, offscreen in this process over the installation's system root (so
// with the database settings the configuration wrote for it), starts up as
// the program does and shows "All Changes": every stored event, read from
// the audit database directly, is a row of the first view exactly once.
#include <QApplication>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auditdb/OdbcConnection.h"
#include "e2e/tests/E2eTestSupport.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportPaneMessage.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/views/gui/ReportResultViews.h"
#include "reportconsole/views/gui/ReportTab1View.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

// A row of "All Changes" and a stored event alike: server, user, path and
// rename path (each scripted path is used once, so this names one event).
// The view shows an empty rename path as "NULL".
std::string RowKey(const std::string& server, const std::string& user, const std::string& path,
                   const std::string& renamePath) {
  return server + "|" + user + "|" + path + "|" + (renamePath.empty() ? "NULL" : renamePath);
}

// The keys of the events in the audit database, read by a query of its own.
bool StoredKeys(const Installation& system, std::vector<std::string>& out, std::string& error) {
  OdbcConnection connection;
  connection.SetLoginTimeout(10);
  if (!connection.Open(system.ConnectionString())) {
    error = connection.GetErrorText();
    return false;
  }
  OdbcStatement statement(connection);
  if (!statement.Execute("SELECT h.HOST_NAME, u.USER_NAME, p.PATH_NAME, l.RENAME_PATH FROM tblVarnelReportLogs l "
                         "JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID "
                         "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID "
                         "JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID ORDER BY l.num")) {
    error = statement.GetErrorText();
    return false;
  }
  while (statement.Fetch() == 1) {
    std::optional<std::string> v[4];
    for (int c = 0; c < 4; ++c) statement.GetText(c + 1, v[c]);
    out.push_back(RowKey(v[0].value_or(""), v[1].value_or(""), v[2].value_or(""), v[3].value_or("")));
  }
  return true;
}

TEST(ReportConsoleEndToEndTest, AllChangesShowsEveryStoredEventOnce) {
  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("wait-register 1");
  script.Screen("create", "\\vol\\vol0\\projects\\plan.txt", kAnn, true);
  script.Screen("write", "\\vol\\vol0\\projects\\budget.xlsx", kBob, true);
  script.Screen("read", "\\vol\\vol0\\projects\\notes.txt", kBob, false);
  script.Screen("rename", "\\vol\\vol0\\projects\\draft.txt", kAnn, true, false,
                "rename=\\vol\\vol0\\projects\\final.txt");
  script.Screen("create-folder", "\\vol\\vol0\\finance\\2025", kAnn, true);
  script.Screen("delete-folder", "\\vol\\vol0\\finance\\archive", kBob, true);
  script.Screen("delete", "\\vol\\vol0\\projects\\old.txt", kBob, true);
  script.Line("wait-complete");

  Installation system({"", script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();
  std::vector<StoredEvent> stored;
  ASSERT_TRUE(WaitUntilQuiet(system, script, stored, 60s)) << Describe(stored) << system.Diagnostics();
  ASSERT_EQ(stored.size(), KeptCount(script)) << Describe(stored);

  // The console over the installation's root, set up as the program sets
  // itself up for an interactive start.
  guitest::App();
  UseProgramsFolder();
  ScopedMessageBoxAnswers boxes;
  ReportConsoleShell shell{ReportCommandLine()};
  auto frame = std::make_unique<CMainFrame>(false);
  shell.SetFrameDatabase(&frame->Logic().Database());
  reportpanes::InstallReportPanes(*frame);
  InstallReportSmallWindows(*frame);
  const ReportResultViews views = InstallReportResultViews(*frame);
  ASSERT_NE(views.first, nullptr);
  frame->resize(1280, 800);
  frame->show();
  ASSERT_TRUE(guitest::WaitUntil([&] { return frame->isVisible(); }));
  // With the configuration's settings the start-up connects without asking.
  frame->ConfigureAtStartup();

  // "All Changes" in the first view, as the report tree loads it, with its
  // default filters.
  frame->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 1);
  frame->Logic().LoadReport(0, "All Changes");
  guitest::SaveScreenshot(frame.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), "main-road-all-changes");
  for (const auto& box : boxes.shown()) ADD_FAILURE() << "message box: " << box.text.toStdString();

  CGridCtrl* grid = views.first->Grid();
  ASSERT_GE(grid->GetRowCount(), 1);
  std::map<std::string, int> headings;
  for (int c = 0; c < grid->GetColumnCount(); ++c) headings[grid->GetItemText(0, c).toStdString()] = c;
  for (const char* heading : {"File Server", "Who Changed", "File Name", "Rename Path"}) {
    ASSERT_TRUE(headings.count(heading)) << heading;
  }
  std::map<std::string, int> shown;
  std::string rows;
  for (int r = 1; r < grid->GetRowCount(); ++r) {
    auto cell = [&](const char* heading) { return grid->GetItemText(r, headings.at(heading)).toStdString(); };
    const std::string key = RowKey(cell("File Server"), cell("Who Changed"), cell("File Name"), cell("Rename Path"));
    ++shown[key];
    rows += "\n  " + key;
  }
  std::vector<std::string> expected;
  std::string error;
  ASSERT_TRUE(StoredKeys(system, expected, error)) << error;
  ASSERT_EQ(expected.size(), stored.size());
  for (const std::string& key : expected) EXPECT_EQ(shown[key], 1) << key << "\nrows shown:" << rows;
  EXPECT_EQ(grid->GetRowCount() - 1, static_cast<int>(expected.size())) << "rows shown:" << rows << Describe(stored);
  frame.reset();
}

}  // namespace
