// The main road seen from the report console: the filer's kept operations
// are stored by the running installation, then the console's real main
// window, offscreen in this process over the installation's system root (so
// with the database settings the configuration wrote for it), starts up
// through the program's own start-up and shows "All Changes" when it is
// clicked: every stored event, read from the audit database directly, is a
// row of the view it shows exactly once.
#include <QApplication>
#include <QTest>
#include <QTreeWidget>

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
#include "reportconsole/shell/app/ReportConsoleProgram.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/ReportTab2View.h"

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

  // The console over the installation's root, started as the program starts
  // it for an interactive run; with the configuration's settings the
  // start-up connects without asking.
  guitest::App();
  UseProgramsFolder();
  ScopedMessageBoxAnswers boxes;
  std::unique_ptr<ReportConsoleWindow> window =
      BuildReportConsoleWindow(ReportCommandLine(std::vector<std::string>{"ReportConsole"}));
  CMainFrame* frame = &window->frame;
  frame->resize(1280, 800);
  StartReportConsoleWindow(*window);
  ASSERT_TRUE(guitest::WaitUntil([&] { return frame->isVisible(); }));

  // "All Changes", clicked in the report tree, with its default filters.
  QWidget* catalogue = frame->findChild<QWidget*>("CTovikReportLeftTreeView");
  ASSERT_NE(catalogue, nullptr);
  auto* tree = catalogue->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  const QList<QTreeWidgetItem*> found = tree->findItems("All Changes", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_FALSE(found.isEmpty());
  tree->scrollToItem(found.front());
  const QRect rect = tree->visualItemRect(found.front());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    QPoint(rect.left() + tree->iconSize().width() + 12, rect.center().y()));
  // The report shows in the grouping view, as the user sees it.
  auto* view = frame->findChild<CTovikReportTab2View*>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(guitest::WaitUntil([&] { return view->isVisible() && view->Grid()->GetRowCount() > 0; }));
  guitest::SaveScreenshot(frame, QStringLiteral(VARNEL_SCREENSHOT_DIR), "main-road-all-changes");
  for (const auto& box : boxes.shown()) ADD_FAILURE() << "message box: " << box.text.toStdString();

  CReportGridCtrl* grid = view->Grid();
  std::map<std::string, int> headings;
  for (int c = 0; c < grid->Columns().size(); ++c) headings[grid->Columns()[c].toStdString()] = c;
  for (const char* heading : {"File Server", "Who Changed", "Path", "File Name", "Rename Path"}) {
    ASSERT_TRUE(headings.count(heading)) << heading;
  }
  std::map<std::string, int> shown;
  std::string rows;
  for (int r = 0; r < grid->GetRowCount(); ++r) {
    auto cell = [&](const char* heading) { return grid->ItemText(r, headings.at(heading)).toStdString(); };
    // The view shows a path as its folder and its name.
    const std::string path = cell("Path") + "\\" + cell("File Name");
    const std::string key = RowKey(cell("File Server"), cell("Who Changed"), path, cell("Rename Path"));
    ++shown[key];
    rows += "\n  " + key;
  }
  std::vector<std::string> expected;
  std::string error;
  ASSERT_TRUE(StoredKeys(system, expected, error)) << error;
  ASSERT_EQ(expected.size(), stored.size());
  for (const std::string& key : expected) EXPECT_EQ(shown[key], 1) << key << "\nrows shown:" << rows;
  EXPECT_EQ(grid->GetRowCount(), static_cast<int>(expected.size())) << "rows shown:" << rows << Describe(stored);
  window.reset();
}

}  // namespace
