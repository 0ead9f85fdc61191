#pragma once
// The software activity pages (report ids 33 to 35) in the second result
// view's report grid: the console's activity log, the scheduled reports sent
// and still due today, and the archive jobs. Read only; no message box.
#include <cstdint>
#include <string>

class CMainFrame;
class CReportGridCtrl;

inline constexpr int kActivityDetailsPage = 33;
inline constexpr int kDailyReportMonitoringPage = 34;
inline constexpr int kArchiveDetailsPage = 35;
inline constexpr const char* kSentTodayText = "Reports sent today";
inline constexpr const char* kDueTodayText = "Reports to be sent today";

class CTovikActivityPages {
 public:
  explicit CTovikActivityPages(CReportGridCtrl* grid) : grid_(grid) {}

  // Clears the grid (columns, rows, grouping; group-by box off) and builds
  // the page of id; any other id leaves it empty. Returns 1.
  intptr_t OnShowActivityPage(int id);
  void ShowActivityLogs();
  void ShowScheduleMonitor();
  void ShowArchiveJobs();

 private:
  void SetPageColumns(const char* const* headings, int count, int width);

  CReportGridCtrl* grid_;
};

// <root>/DBSetting/FSActDB.db
std::string ActivityLogDatabasePath();

// Routes message 1063 for the second view to the pages. Call after the
// result views are in place.
void InstallActivityPages(CMainFrame& frame);
