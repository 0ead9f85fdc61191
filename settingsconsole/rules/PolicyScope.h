#pragma once
// The one-sentence summary under the policy editor's list grid: what the
// policy being edited audits, worked out from the grid's groups alone.
#include <string>
#include <vector>

namespace rules {

// One group row of the list grid: its caption, the text of its first entry
// and its Include/Exclude choice (none for "Monitoring Time").
struct ScopeGroup {
  std::string caption;
  std::string firstEntry;
  bool hasChoice = true;
  bool include = true;
  bool exclude = false;
};

// The sentence for these groups; an empty list stands for an empty grid.
std::string PolicyScopeSummary(const std::vector<ScopeGroup>& groups);

}  // namespace rules
