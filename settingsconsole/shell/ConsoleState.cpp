/*
 * Keeps the id of the view shown and the back/forward history. SelectView updates both, while
 * ApplyRefresh and ApplySubView may change the current id without recording it. Back and Forward
 * move only the history position and return the id to show, so the caller has to act on it.
 */
#include "settingsconsole/shell/ConsoleState.h"

#include "common/StringListNoCase.h"

namespace console {

CViewHistory::CViewHistory() { Reset(); }

void CViewHistory::Reset() {
  entries_.assign(1, kViewSettings);
  position_ = 0;
}

void CViewHistory::Record(int viewId) {
  if (entries_.empty()) return;
  if (entries_.back() != viewId) {
    // Showing a new view after going back discards the forward entries: {0, 4, 7} at position 1
    // becomes {0, 4, 9} when 9 is recorded.
    if (position_ >= 0 && position_ + 1 < static_cast<int>(entries_.size())) {
      entries_.resize(static_cast<std::size_t>(position_) + 1);
    }
    entries_.push_back(viewId);
  }
  position_ = static_cast<int>(entries_.size()) - 1;
}

int CViewHistory::Back() {
  if (position_ - 1 < 0) return -1;
  --position_;
  return entries_[static_cast<std::size_t>(position_)];
}

int CViewHistory::Forward() {
  if (!CanGoForward()) return -1;
  ++position_;
  return entries_[static_cast<std::size_t>(position_)];
}

int CViewHistory::CurrentEntry() const {
  if (position_ < 0 || position_ >= static_cast<int>(entries_.size())) return -1;
  return entries_[static_cast<std::size_t>(position_)];
}

SelectViewFollowUp CConsoleState::SelectView(int viewId) {
  currentViewId_ = viewId;
  history_.Record(viewId);
  return FollowUpForView(viewId);
}

ViewRefill CConsoleState::ApplyRefresh(int viewId) {
  const RefreshRoute route = RouteForRefresh(viewId);
  // A route that names no view leaves the current id as it was.
  if (route.currentViewAfter) currentViewId_ = *route.currentViewAfter;
  return route.refill;
}

SubViewRefill CConsoleState::ApplySubView(int subViewId) {
  const SubViewRoute route = RouteForSubView(subViewId);
  if (route.becomesCurrent) currentViewId_ = subViewId;
  return route.refill;
}

int FindEntryByName(const std::vector<std::string>& entries, const std::string& name) {
  return FindStringNoCase(name, entries);
}

}  // namespace console
