/*
 * Turns the registered view ids into the tab order and finds a view's tab by its position in that
 * list.
 */
#include "settingsconsole/shell/ConsoleRegistry.h"

#include <algorithm>

namespace console {

int ViewTabs::TabOf(int viewId) const {
  const auto it = std::find(viewIds.begin(), viewIds.end(), viewId);
  return it == viewIds.end() ? -1 : static_cast<int>(it - viewIds.begin());
}

ViewTabs PlanViewTabs(const std::vector<int>& registeredViewIds) {
  ViewTabs tabs;
  tabs.viewIds = registeredViewIds;
  std::sort(tabs.viewIds.begin(), tabs.viewIds.end());
  // Drops only adjacent duplicates, so the sort must come first: {3, 0, 3, 25} ends as {0, 3}.
  tabs.viewIds.erase(std::unique(tabs.viewIds.begin(), tabs.viewIds.end()), tabs.viewIds.end());
  tabs.viewIds.erase(std::remove_if(tabs.viewIds.begin(), tabs.viewIds.end(), [](int id) { return id < 0 || id > 21; }),
                     tabs.viewIds.end());
  return tabs;
}

}  // namespace console
