/*
 * Fills the second result view's grid with one of three read-only pages, chosen by a report id.
 * InstallActivityPages registers a handler with the frame's dispatcher; on a message it lets
 * OnShowActivityPage clear the grid and build the page, then updates the view's record count. Two
 * pages read the activity log database, which is opened anew for each showing, and the monitoring
 * page adds the jobs still due; the archive page takes its rows from the job lists alone. A source
 * that cannot be read leaves its rows out but keeps the headings.
 */
#include "reportconsole/views/gui/ActivityPages.h"

#include <QStringList>
#include <QTreeView>

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/DbSQLite.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/ReportGridGroupBar.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/gui/ReportTab2View.h"

namespace {

// Opens the activity log read-only in effect: a missing file is not made.
bool OpenActivityLog(CDbSQLite& db) {
  const std::string path = ActivityLogDatabasePath();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return db.Open(path);
}

// Without a blank, find returns npos and the whole text comes back, so a bare date still compares
// correctly.
std::string DatePart(const std::string& time) { return time.substr(0, time.find(' ')); }

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::string ActivityLogDatabasePath() {
  return platform::paths::Join(platform::paths::DbSettingFolder(), "FSActDB.db");
}

// Widths come after AdjustLayout so that the fixed ones have the last word. The pages repeat both
// steps once their rows are in.
void CTovikActivityPages::SetPageColumns(const char* const* headings, int count, int width) {
  QStringList list;
  for (int c = 0; c < count; ++c) list << QString::fromUtf8(headings[c]);
  grid_->SetColumns(list);
  grid_->AdjustLayout();
  for (int c = 0; c < count; ++c) grid_->View()->setColumnWidth(c, width);
}

intptr_t CTovikActivityPages::OnShowActivityPage(int id) {
  if (grid_ == nullptr) return 1;
  grid_->GroupBar()->setVisible(false);
  grid_->SetColumns({});
  grid_->RemoveAll();
  switch (id) {
    case kActivityDetailsPage: ShowActivityLogs(); break;
    case kDailyReportMonitoringPage: ShowScheduleMonitor(); break;
    case kArchiveDetailsPage: ShowArchiveJobs(); break;
    default: break;
  }
  return 1;
}

void CTovikActivityPages::ShowActivityLogs() {
  static const char* const kHeadings[] = {"Who", "When", "What", "Apply to"};
  SetPageColumns(kHeadings, 4, 300);
  {
    // The inner block closes the log before the layout work. The statement is declared after the
    // database and therefore goes first, as it must.
    CDbSQLite db;
    if (OpenActivityLog(db)) {
      // Cells are taken by position, so they depend on the table's column order. A statement that
      // could not be made ends the loop before its first turn.
      std::unique_ptr<CSqlStatement> rows = db.Statement("Select * From ActivityLogs");
      while (rows && rows->NextRow()) {
        grid_->AddTextRow({rows->GetColumnText(0), rows->GetColumnText(1), rows->GetColumnText(2),
                           rows->GetColumnText(3)});
      }
    }
  }
  grid_->AdjustLayout();
  for (int c = 0; c < 4; ++c) grid_->View()->setColumnWidth(c, 300);
}

void CTovikActivityPages::ShowScheduleMonitor() {
  static const char* const kHeadings[] = {" ", "Report Name", "Schedule Name", "Time"};
  SetPageColumns(kHeadings, 4, 250);
  {
    CDbSQLite db;
    if (OpenActivityLog(db)) {
      const std::unique_ptr<platform::scheduler::ZoneClock> zone = platform::scheduler::ZoneClock::Local();
      // Worked out once, in the local zone, so that every row is measured against the same day
      // even if midnight passes during the loop.
      const std::string today = FormatJobDate(static_cast<std::int64_t>(std::time(nullptr)), *zone);
      std::unique_ptr<CSqlStatement> rows = db.Statement("Select * From ScheduleLogs");
      while (rows && rows->NextRow()) {
        // Holds what WriteScheduleLog stored: date, blank, time, AM or PM. Only the date part
        // decides whether the row is shown.
        const std::string time = rows->GetColumnText(2);
        if (!EqualsNoCase(DatePart(time), today)) continue;
        grid_->AddTextRow({kSentTodayText, rows->GetColumnText(0), rows->GetColumnText(1), time});
      }
    }
  }
  std::vector<std::string> reports, schedules, states, lastRuns, nextRuns;
  if (GetScheduleTaskStates(reports, schedules, states, lastRuns, nextRuns)) {
    // The lists run in parallel, one index per job. The Time column holds the next run here, but
    // the sending time in the rows above.
    for (size_t i = 0; i < reports.size(); ++i) grid_->AddTextRow({kDueTodayText, reports[i], schedules[i], nextRuns[i]});
  }
  grid_->AdjustLayout();
  // Starts at 1 because column 0 is about to be hidden.
  for (int c = 1; c < 4; ++c) grid_->View()->setColumnWidth(c, 250);
  // The kind of a row says nothing the "Time" column does not: kept hidden.
  grid_->View()->setColumnHidden(0, true);
}

void CTovikActivityPages::ShowArchiveJobs() {
  static const char* const kHeadings[] = {"Archive name",     "Source server", "Source database", "Archive server",
                                          "Archive database", "Last run",      "Next run"};
  SetPageColumns(kHeadings, 7, 150);
  std::vector<std::string> names, sourceServers, sourceDbs, archiveServers, archiveDbs, lastRuns, nextRuns;
  if (ListArchiveJobs(names, sourceServers, sourceDbs, archiveServers, archiveDbs, lastRuns, nextRuns)) {
    // Seven parallel lists, with names giving the number of rows; the cell order must follow the
    // headings.
    for (size_t i = 0; i < names.size(); ++i) {
      grid_->AddTextRow(
          {names[i], sourceServers[i], sourceDbs[i], archiveServers[i], archiveDbs[i], lastRuns[i], nextRuns[i]});
    }
  }
  grid_->AdjustLayout();
  for (int c = 0; c < 7; ++c) grid_->View()->setColumnWidth(c, 150);
}

void InstallActivityPages(CMainFrame& frame) {
  auto* tabs = frame.findChild<reportpanes::CTovikReportHandlerTabView*>();
  if (tabs == nullptr) return;
  // The view is fetched with index 1, while the handler below compares ActiveView() with 2. A view
  // of another class gives null, and then no handler is registered.
  auto* second = qobject_cast<CTovikReportTab2View*>(tabs->ResultView(1));
  if (second == nullptr) return;
  // The handler's copy of the shared pointer keeps the pages alive after this function returns.
  // The tabs and the view are held as plain pointers, so they must outlive the registration.
  auto pages = std::make_shared<CTovikActivityPages>(second->Grid());
  frame.Dispatcher().Register(RpmReceiver::ActiveView, RPM_SHOW_MONITORING_PAGE,
                              [tabs, pages, second](const RpmParams& p) -> intptr_t {
                                if (tabs->ActiveView() != 2) return 0;
                                const intptr_t result = pages->OnShowActivityPage(static_cast<int>(p.wParam));
                                // The page's own rows, not the last report's.
                                second->SetRecordCount(second->Grid()->GetRowCount());
                                // 1 for a handled message, against the 0 returned above while
                                // another view is active.
                                return result;
                              });
}
