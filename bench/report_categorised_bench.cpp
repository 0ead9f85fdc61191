// The categorised reports of View > View Report (by event, user, computer
// and date) in the report console's real window, offscreen, as its program
// starts it: the time from the menu command to the first page on show, and
// the longest the window went without answering meanwhile (the gap between
// two turns of a 5 ms timer on the window's thread). Per size a fresh audit
// database of the last day's events (AddLastDayEvents: 200 users, two audited
// file servers and an unlisted one, eight event codes, 10,000 paths).
//
//   VARNEL_PG_ENV=<build>/pg-local/env build/bench/bench_report_categorised
//   ... --events=12000,1000000 --commands=32876,32877,32878,32881 --repeat=1
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "auditdb/tests/PgTestCluster.h"
#include "bench/BenchSupport.h"
#include "common/DbSQLite.h"
#include "gui/MessageBoxHelper.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ExeFolder.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/shell/app/ReportConsoleProgram.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/ReportTab3View.h"

namespace {

namespace fs = std::filesystem;

std::vector<long> Numbers(const std::string& text) {
  std::vector<long> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) out.push_back(std::atol(item.c_str()));
  }
  return out;
}

// The menus from the bar down to the item about to show, then the item, as
// a user opens them.
bool RunMenuItem(CMainFrame& frame, const QString& name) {
  std::function<bool(QMenu*)> walk = [&](QMenu* menu) -> bool {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (action->objectName() == name) {
        if (!action->isEnabled()) return false;
        action->trigger();
        return true;
      }
      if (action->menu() != nullptr && walk(action->menu())) return true;
    }
    return false;
  };
  for (QAction* top : frame.menuBar()->actions()) {
    if (top->menu() != nullptr && walk(top->menu())) return true;
  }
  return false;
}

struct Run {
  double seconds = 0;
  double longestGapMs = 0;
  int rows = 0;
};

// Times fn on the window's thread with a 5 ms timer turning beside it.
Run Timed(const std::function<void()>& fn) {
  QElapsedTimer sinceTick;
  double longest = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  ticker.start();
  sinceTick.start();
  const auto start = bench::Clock::now();
  fn();
  Run r;
  r.seconds = bench::SecondsSince(start);
  // The stretch from the last turn to the end counts too.
  r.longestGapMs = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
  return r;
}

int RunSize(long events, const std::vector<long>& commands, long repeat) {
  reporttest::AuditTestDatabase db(reporttest::Schema::Current, "vbcat");
  if (!db.ok()) {
    bench::Say("database: " + db.error());
    return 1;
  }
  auto start = bench::Clock::now();
  std::string error;
  if (!db.AddLastDayEvents(events)) {
    bench::Say("load: " + db.Admin().GetErrorText());
    return 1;
  }
  bench::Say("loaded " + std::to_string(events) + " events in " + std::to_string(bench::SecondsSince(start)) + " s");

  platform::paths::TestSysRoot root;
  if (!WriteReportDbChoice({reporttest::AuditTestDatabase::Server(), db.name(), "", "", 0, 0}, error)) {
    bench::Say("settings: " + error);
    return 1;
  }
  fs::create_directories(platform::paths::DbSettingFolder());
  {
    CDbSQLite settings;
    if (!settings.Open(platform::paths::DbSettingFolder() + "/FSDB.db") ||
        !settings.ExecuteDirect("CREATE TABLE HostsList (Host_Name TEXT, Doamain_Name TEXT)") ||
        !settings.ExecuteDirect("INSERT INTO HostsList VALUES ('FAS01', 'CORP'), ('FAS02', 'CORP')")) {
      bench::Say("settings database cannot be written");
      return 1;
    }
  }
  ScopedMessageBoxAnswers answers;
  std::unique_ptr<ReportConsoleWindow> window =
      BuildReportConsoleWindow(ReportCommandLine(std::vector<std::string>{"ReportConsole"}));
  CMainFrame& frame = window->frame;
  frame.resize(1280, 860);
  StartReportConsoleWindow(*window);
  // All Changes first, as a user picks it in the catalogue.
  QTreeWidget* tree = nullptr;
  if (QWidget* pane = frame.findChild<QWidget*>("CTovikReportLeftTreeView")) tree = pane->findChild<QTreeWidget*>();
  const QList<QTreeWidgetItem*> found =
      tree != nullptr ? tree->findItems("All Changes", Qt::MatchExactly | Qt::MatchRecursive) : QList<QTreeWidgetItem*>();
  if (found.isEmpty()) {
    bench::Say("no All Changes in the catalogue");
    return 1;
  }
  tree->scrollToItem(found.first());
  const QRect rect = tree->visualItemRect(found.first());
  const Run flat = Timed([&] {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + tree->iconSize().width() + 12, rect.center().y()));
  });
  char line[256];
  std::snprintf(line, sizeof line, "RESULT %8ld events  All Changes first page      %7.2f s  longest freeze %7.0f ms",
                events, flat.seconds, flat.longestGapMs);
  bench::Say(line);
  auto* third = frame.findChild<CTovikReportTab3View*>();
  int failures = 0;
  for (long command : commands) {
    for (long i = 0; i < repeat; ++i) {
      bool ran = false;
      Run r = Timed([&] { ran = RunMenuItem(frame, QString("id%1").arg(command)); });
      r.rows = third != nullptr ? third->Grid()->GetRowCount() : 0;
      if (!ran) ++failures;
      std::snprintf(line, sizeof line,
                    "RESULT %8ld events  View Report %-6ld first page %7.2f s  longest freeze %7.0f ms  grid rows %d%s",
                    events, command, r.seconds, r.longestGapMs, r.rows, ran ? "" : "  (command not offered)");
      bench::Say(line);
    }
  }
  window.reset();
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"events", "12000,1000000"}, {"commands", "32876,32877,32878,32881"}, {"repeat", "1"}});
  if (flags.HelpAsked()) {
    std::printf("bench_report_categorised [flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  bench::Say("Categorised reports in the report console's window, on PostgreSQL 15");
  bench::Say(bench::MachineLine());
  bench::Say("flags: " + flags.Describe());
  if (!pgtest::GetCluster().available) {
    bench::Say("no PostgreSQL cluster: start one with scripts/pg-local start and set VARNEL_PG_ENV");
    return 1;
  }
  // The schema script and the console's own files lie with the programs.
  ::setenv("VARNEL_BIN_DIR", bench::BinFolder().c_str(), 0);
  SetExeFolder(bench::BinFolder());
  int failures = 0;
  for (long events : Numbers(flags.Text("events"))) {
    failures += RunSize(events, Numbers(flags.Text("commands")), flags.Integer("repeat"));
  }
  return failures == 0 ? 0 : 1;
}
