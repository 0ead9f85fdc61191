/*
 * Reduces the groups of a policy's list grid to one sentence in two stages. First the groups are
 * folded into five small states, one per object kind, in an array indexed by Kind. Then that array
 * is looked up whole in a table of fixed sentences, and a combination the table lacks gets a
 * sentence put together from fragments. An empty group list is answered before either stage, and
 * nothing is kept between calls.
 */
#include "settingsconsole/rules/PolicyScope.h"

#include <array>

#include "platform/text/Text.h"

namespace rules {
namespace {

using platform::text::EqualsNoCaseAscii;

// 0 every object of the kind, 1 the selected ones included, 2 excluded.
enum Kind { kDrives, kDirectories, kFiles, kProcesses, kEvents, kKindCount };

struct KindGroup {
  const char* caption;
  const char* allEntry;
};
// Indexed by Kind, so the rows must stay in the order of that enum.
constexpr std::array<KindGroup, kKindCount> kGroups = {{
    {"Drives", "All Drives"},
    {"Directories", "All Directories"},
    {"File Masks", "All Files"},
    {"Processes", "All Processes"},
    {"Events", "All Events"},
}};

// The fixed sentences, tried in order before the composed one.
struct Sentence {
  // Same order as Kind, because the array is compared as a whole with the computed states.
  std::array<int, kKindCount> states;  // D, R, F, P, E
  const char* text;
};
// A row matches when all five states agree. {1, 1, 1, 1, 0} has no row here, for instance, and so
// gets the composed sentence.
constexpr Sentence kSentences[] = {
    {{1, 1, 1, 1, 1}, "Selected type of access to \"Selected drives, directories and files\" by selected processes."},
    {{1, 1, 1, 0, 0},
     "All type of access to \"Selected Files, Drives and Directories\" by all Process will be audited."},
    {{1, 0, 0, 0, 0},
     "All type of access to \"Selected drive's all directories and files\" by all processes will be audited."},
    {{2, 2, 2, 2, 2},
     "Selected type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process "
     "excluding selected ones will be audited."},
    {{2, 0, 0, 0, 0},
     "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
     "audited."},
    {{0, 1, 0, 0, 0},
     "All type of access to \"All Files, Drives and selected directories\" by all Process will be audited."},
    {{0, 2, 0, 0, 0},
     "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
     "audited."},
    {{0, 0, 1, 0, 0},
     "All type of access to \"Selected files in all drives and directories\" by all Process will be audited."},
    {{0, 0, 2, 0, 0},
     "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
     "audited."},
    {{0, 0, 0, 1, 0}, "All type of access to \"All Files, Drives and Directories\" by selected Process will be audited."},
    {{0, 0, 0, 1, 1},
     "Selected type of access to \"All Files, Drives, Directories\" by selected Process will be audited."},
    {{0, 0, 0, 2, 0},
     "All type of access to \"All Files, Drives, Directories\" by all Process excluding selected will be audited."},
    {{0, 0, 0, 0, 1}, "Selected type of access to \"All Files, Drives, Directories\" by all Process ones will be audited."},
    {{0, 0, 0, 0, 2},
     "All type of access excluding selected ones to \"All Files, Drives, Directories\" by all Process ones will be "
     "audited."},
};

}  // namespace

std::string PolicyScopeSummary(const std::vector<ScopeGroup>& groups) {
  if (groups.empty())
    return "All type of access to \"All drives, directories and files\" by all processes will be audited.";

  // Starts at zero, so a kind with no group in the grid counts as every object of that kind.
  std::array<int, kKindCount> state{};
  for (const ScopeGroup& group : groups) {
    if (!group.hasChoice) continue;
    for (int kind = 0; kind < kKindCount; ++kind) {
      if (group.caption != kGroups[kind].caption) continue;
      // The "All ..." entry is tested before the include flag: "All Files" with include set gives
      // 0, not 1, while "All Files" with exclude set gives 2.
      if (EqualsNoCaseAscii(group.firstEntry, kGroups[kind].allEntry)) {
        state[kind] = group.exclude ? 2 : 0;
      } else if (group.include) {
        state[kind] = 1;
      } else if (group.exclude) {
        // With neither flag set the state stays as it was. When two groups share a caption, the
        // later one that sets a state wins.
        state[kind] = 2;
      }
    }
  }
  for (const Sentence& sentence : kSentences) {
    if (sentence.states == state) return sentence.text;
  }

  // For {1, 1, 1, 1, 0} this builds: All type of access to Selected drive's, selected directories,
  // Selected files, by selected processes.
  std::string text = state[kEvents] == 0 ? "All type of access to " : "Selected type of access to ";
  text += state[kDrives] == 0 ? "All drive, " : "Selected drive's, ";
  text += state[kDirectories] == 0 ? "all Directories, " : "selected directories, ";
  text += state[kFiles] == 0 ? "all files, " : "Selected files, ";
  // Added once however many of the three kinds are excluded; excluded processes have their own
  // wording below.
  if (state[kFiles] == 2 || state[kDirectories] == 2 || state[kDrives] == 2) text += "excluding the selected ones ";
  switch (state[kProcesses]) {
    case 0: text += "by all processes will be audited."; break;
    case 1: text += "by selected processes."; break;
    default: text += "by all Process excluding selected ones will be audited."; break;
  }
  return text;
}

}  // namespace rules
