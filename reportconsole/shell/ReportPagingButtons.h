#pragma once
// The paging bar's rules without widgets: the enabled states of the four
// page buttons, the page text and the record count text. current is the
// frame's 1-based page, total the report's page count (g_nPageCount).
#include <string>

inline constexpr int kCmdFirstPage = 1134;
inline constexpr int kCmdLastPage = 1135;
inline constexpr int kCmdNextPage = 1136;
inline constexpr int kCmdPrePage = 1137;

struct ReportPagingButtons {
  bool first = false;
  bool last = false;
  bool next = false;
  bool pre = false;
  std::string pageText;
  friend bool operator==(const ReportPagingButtons&, const ReportPagingButtons&) = default;
};

// 1059: after a report or a page was generated. A negative total changes
// nothing.
void ReportPagingRefresh(ReportPagingButtons& state, int current, int total);
// After a page button's move (the refresh of the move has run already).
void ReportPagingAfterCommand(ReportPagingButtons& state, int command, int current, int total);
// 1064: a monitoring page has no pages.
void ReportPagingDisable(ReportPagingButtons& state);
// "%d" of the second view's rows (group rows not counted); empty otherwise.
std::string ReportPagingRecordCountText(int activeView, int rows);
// The frame's page step of a page button (111 first, 222 last, 0 next,
// 1 previous); -1 for other commands.
int ReportPagingStep(int command);
