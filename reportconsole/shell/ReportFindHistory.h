#pragma once
// The find box's history: at most ten texts, newest first, kept as the
// console key's values "Find Value0" to "Find Value9".
#include <string>
#include <vector>

inline constexpr int kFindHistorySize = 10;

// The non-empty stored values, in index order.
std::vector<std::string> LoadFindHistory();
// A text not yet in the list (letter case ignored) goes first, the oldest
// dropping out past ten, and the whole list is stored again; true then.
// Empty texts and texts already there change nothing.
bool AddFindHistory(std::vector<std::string>& history, const std::string& text);
