#pragma once
// Which commands of the filter bar's two toolbars are enabled, from the
// active result view and the report on show. Widget-free.
#include <string>

struct ReportToolbarInput {
  int activeView = 1;  // 1, 2 or 3
  // Rows of the active view's grid (the second view's without group rows;
  // 0 while a grid does not exist).
  int rows = 0;
  int reportType = 0;        // the frame's m_reportType
  std::string titleKey;      // the report title before "<", trimmed
  // The schedule list names the title, or cannot be opened.
  bool scheduleListHasTitle = true;
};

bool ReportToolbarCommandEnabled(int command, const ReportToolbarInput& input);
// The schedule list (ScheduleReport.ini beside the report settings) has a
// section for the title, or cannot be opened.
bool ScheduleListHasSection(const std::string& titleKey);
// "Edit Schedule" when <settings folder>/<title>.ini exists, else
// "Create Schedule".
std::string ScheduleButtonTip(const std::string& titleKey);
