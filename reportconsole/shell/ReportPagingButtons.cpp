/*
 * Works out which page buttons are enabled and what the bar shows, by changing a
 * ReportPagingButtons that the caller keeps. Some branches leave a flag as it was, so the result
 * depends on the calls before: ReportPagingRefresh sets the state for a page, then
 * ReportPagingAfterCommand adjusts it to the button pressed.
 */
#include "reportconsole/shell/ReportPagingButtons.h"

namespace {

std::string PageText(int current, int total) { return std::to_string(current) + "/" + std::to_string(total); }

void SetAll(ReportPagingButtons& state, bool on) { state.first = state.last = state.next = state.pre = on; }

}  // namespace

void ReportPagingRefresh(ReportPagingButtons& state, int current, int total) {
  // Equality is tested first, so page 0 of 0 shows "0/0", while page 1 of 0 falls to the last
  // branch and clears the text.
  if (current == total) {
    if (total > 1 && current > 1) {
      // Next and Last keep what they were.
      state.first = state.pre = true;
    } else {
      SetAll(state, false);
    }
    state.pageText = PageText(current, total);
  } else if (total > 0) {
    // On a middle page First and Previous keep their state here; ReportPagingAfterCommand turns
    // them on.
    if (current == 1) state.first = state.pre = false;
    state.next = state.last = true;
    state.pageText = PageText(current, total);
  } else if (total == 0) {
    SetAll(state, false);
    state.pageText.clear();
  }
}

void ReportPagingAfterCommand(ReportPagingButtons& state, int command, int current, int total) {
  // Both ends are excluded: of 5 pages, 2 to 4 are middle.
  const bool middle = current > 1 && current < total;
  switch (command) {
    case kCmdFirstPage:
      if (current == 1) {
        state.first = state.pre = false;
        state.next = state.last = true;
      }
      break;
    case kCmdLastPage:
      if (current == total) {
        state.first = state.pre = true;
        state.next = state.last = false;
      }
      break;
    case kCmdNextPage:
      if (current == total) {
        state.next = state.last = false;
      } else if (middle) {
        state.first = state.pre = true;
      }
      break;
    case kCmdPrePage:
      if (current == 1) {
        state.first = state.pre = false;
      } else if (middle) {
        SetAll(state, true);
      }
      break;
    // Returning here leaves the page text alone too.
    default: return;
  }
  state.pageText = PageText(current, total);
}

void ReportPagingDisable(ReportPagingButtons& state) {
  SetAll(state, false);
  state.pageText.clear();
}

std::string ReportPagingRecordCountText(int activeView, int rows) {
  return activeView == 2 && rows > 0 ? std::to_string(rows) : std::string();
}

int ReportPagingStep(int command) {
  switch (command) {
    case kCmdFirstPage: return 111;
    case kCmdLastPage: return 222;
    case kCmdNextPage: return 0;
    case kCmdPrePage: return 1;
    default: return -1;
  }
}
