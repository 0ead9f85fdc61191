/*
 * Reads a stored policy for display and changes one of its object lists. A policy record holds
 * parallel arrays in which one index describes one object list, so both the details and the edit
 * first find the row by the object list's name and then read the other arrays at that index. The
 * members shown come from separate lists whose names are built from the object list's name. An
 * edit passes the row's texts to the wizard and writes the answer back to the same row before the
 * whole policy is saved.
 */
#include "settingsconsole/rules/PolicyViewDetails.h"

#include <array>
#include <utility>

#include "platform/text/Text.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

using platform::text::EqualsNoCaseAscii;
using P = ST_POLICY_INFO;

// Changes A to Z and leaves other bytes alone, so multi-byte UTF-8 characters pass through intact.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Images of the details grid (bitmap 433).
constexpr int kImageMonitoringTime = 17;
constexpr int kImageDirectory = 19;
constexpr int kImageFileMask = 8;
constexpr int kImageProcess = 20;
constexpr int kImageEvent = 12;

// "Included ..." / "Excluded ..." by the state; "" for any other state.
std::string Caption(const std::string& state, const char* included, const char* excluded) {
  if (EqualsNoCaseAscii(state, "Include")) return included;
  if (EqualsNoCaseAscii(state, "Exclude")) return excluded;
  return {};
}

// Adds one row per item under a shared caption and image. An empty list still adds one row,
// showing whenEmpty, so the group does not vanish from the grid.
void AddGroup(std::vector<PolicyDetailRow>& rows, const std::string& caption, int image, const StringArray& items,
              const std::string& whenEmpty) {
  if (items.empty()) {
    rows.push_back({caption, whenEmpty, image});
    return;
  }
  for (const std::string& item : items) rows.push_back({caption, item, image});
}

// The wizard's fourteen texts and where each lives in a policy's arrays.
constexpr std::array<std::size_t, kObjectListWizardTexts> kWizardArrays = {
    P::kObjectLists,    P::kFileNameLists, P::kFileTypeLists,       P::kProcessLists,   P::kDriveLists,
    P::kDirectoryLists, P::kEventLists,    P::kMonitoringTimeLists, P::kFileNameStatus, P::kFileTypeStatus,
    P::kProcessStatus,  P::kDriveStatus,   P::kDirectoryStatus,     P::kEventStatus};

}  // namespace

bool IsBuiltInPolicy(const std::string& name) {
  for (const char* builtIn : {"Audit All", "Audit Shares Only", "Audit all but Shares"}) {
    if (EqualsNoCaseAscii(name, builtIn)) return true;
  }
  return false;
}

bool LoadShownPolicy(CSettingDBManagement& store, const std::string& shownName, ST_POLICY_INFO& policy) {
  // The name is set before loading because it tells LoadRules which policy to read.
  policy = ST_POLICY_INFO();
  policy.name = shownName;
  if (policy.LoadRules(store)) return true;
  // This comparison is case-sensitive, unlike IsBuiltInPolicy: another spelling gets no second
  // attempt.
  if (shownName != "Audit Shares Only" && shownName != "Audit all but Shares") return false;
  // A fresh record keeps anything from the failed load out of the second one.
  policy = ST_POLICY_INFO();
  // After a successful second load the record carries the lower-case name, not the shown one.
  policy.name = LowerAscii(shownName);
  return policy.LoadRules(store);
}

PolicyDetails BuildPolicyDetails(CSettingDBManagement& store, const std::string& objectList,
                                 const std::string& policy) {
  PolicyDetails details;
  StringArray names, descriptions;
  if (!store.GetPolicies(names, descriptions)) {
    details.readFailed = true;
    details.errorText = StoreErrorText(store);
    return details;
  }
  std::string monitoringTime, directories, fileNames, processes, events;
  for (const std::string& name : names) {
    // The loop does not stop at a match, which is what lets a later policy of the same name
    // override an earlier one. A policy that fails to load, or lacks the object list, leaves the
    // values found so far.
    if (!EqualsNoCaseAscii(name, policy)) continue;
    ST_POLICY_INFO record;
    record.name = name;
    if (!record.LoadRules(store)) continue;
    const auto& a = record.arrays;
    for (std::size_t i = 0; i < a[P::kObjectLists].size(); ++i) {
      if (!EqualsNoCaseAscii(a[P::kObjectLists][i], objectList)) continue;
      // The arrays can differ in length. A missing entry reads as an empty string, which Caption
      // turns into an empty caption.
      auto at = [&](std::size_t array) { return i < a[array].size() ? a[array][i] : std::string(); };
      monitoringTime = at(P::kMonitoringTimeLists);
      directories = at(P::kDirectoryStatus);
      fileNames = at(P::kFileNameStatus);
      processes = at(P::kProcessStatus);
      events = at(P::kEventStatus);
      // Within one policy the first row with this object list's name counts.
      break;
    }
  }

  auto& rows = details.rows;
  ST_MONITORING_TIME_ROWS times;
  // When no schedule is found, or it has no rows, the group shows a single "Always" entry.
  if (store.GetMonitoringTimeList(LowerAscii(monitoringTime), times) && !times.columns[kMtType].empty()) {
    // One entry per row of the list, each naming the schedule's type.
    for (std::size_t i = 0; i < times.columns[kMtType].size(); ++i)
      rows.push_back({"Monitoring Time", times.columns[kMtType][0], kImageMonitoringTime});
  } else {
    rows.push_back({"Monitoring Time", "Always", kImageMonitoringTime});
  }

  const bool sharedOnly = EqualsNoCaseAscii(objectList, "Shared Objects Only");
  const bool excludeShared = EqualsNoCaseAscii(objectList, "Exclude Shared Objects");
  StringArray items;
  // The list name is the object list's name plus a suffix, all in lower case: "Finance" gives
  // "financedirectorylist".
  store.GetDirectoryListItems(LowerAscii(objectList + "DirectoryList"), items);
  std::string caption = Caption(directories, "Included Directories", "Excluded Directories");
  // For this object list a stored "Include" is shown as excluded, in line with its "Exclude all
  // shares directories" entry.
  if (excludeShared && EqualsNoCaseAscii(directories, "Include")) caption = "Excluded Directories";
  AddGroup(rows, caption, kImageDirectory, items,
           sharedOnly      ? "All shares directories"
           : excludeShared ? "Exclude all shares directories"
                           : "All Directories");

  // The same array serves three lists, so it is emptied to keep entries of one kind from showing
  // under the next.
  items.clear();
  store.GetFileNameListItems(LowerAscii(objectList + "FileNameList"), items);
  AddGroup(rows, Caption(fileNames, "Included File Masks", "Excluded File Masks"), kImageFileMask, items, "All Files");

  items.clear();
  store.GetProcessListItems(LowerAscii(objectList + "ProcessList"), items);
  AddGroup(rows, Caption(processes, "Included Processes", "Excluded Processes"), kImageProcess, items, "All Processes");

  StringArray fileEvents, folderEvents;
  store.GetEventListItems(LowerAscii(objectList + "EventList"), fileEvents, folderEvents);
  const std::string eventCaption = Caption(events, "Included Events", "Excluded Events");
  // Collapses to one row when both lists are empty or both start with "All Events". If only the
  // file list does and the folder list holds "Folder Create", the rows are "File - All Events" and
  // "Folder - Folder Create".
  const bool allEvents = (fileEvents.empty() && folderEvents.empty()) ||
                         (!fileEvents.empty() && !folderEvents.empty() && fileEvents[0] == "All Events" &&
                          folderEvents[0] == "All Events");
  if (allEvents) {
    rows.push_back({eventCaption, "All Events", kImageEvent});
  } else {
    for (const std::string& e : fileEvents) rows.push_back({eventCaption, "File - " + e, kImageEvent});
    for (const std::string& e : folderEvents) rows.push_back({eventCaption, "Folder - " + e, kImageEvent});
  }
  return details;
}

// The early returns up to the wizard stage leave the outcome at its default, NotRead, except for
// built-in object lists. The store is written to once, at the end, after the wizard has delivered
// a complete result.
PolicyObjectListEditResult ModifyPolicyObjectList(CSettingDBManagement& store, const std::string& policy,
                                                  const std::string& objectList, IObjectListWizard* wizard) {
  PolicyObjectListEditResult result;
  if (IsBuiltInObjectList(objectList)) {
    result.outcome = PolicyObjectListEdit::BuiltIn;
    return result;
  }
  ST_POLICY_INFO record;
  record.name = policy;
  if (!record.LoadRules(store)) return result;
  auto& a = record.arrays;
  // The array's size serves as the "not found" mark, as no valid row can equal it.
  std::size_t row = a[P::kObjectLists].size();
  for (std::size_t i = 0; i < a[P::kObjectLists].size(); ++i) {
    if (EqualsNoCaseAscii(a[P::kObjectLists][i], objectList)) {
      row = i;
      break;
    }
  }
  if (row == a[P::kObjectLists].size()) return result;
  // The save replaces the whole policy: it keeps the description it has.
  StringArray names, descriptions;
  if (!store.GetPolicies(names, descriptions)) return result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == policy) record.description = i < descriptions.size() ? descriptions[i] : std::string();
  }

  // From here the policy has been read, so an early return means the wizard gave no usable result.
  result.outcome = PolicyObjectListEdit::NotFinished;
  if (wizard == nullptr) return result;
  StringArray texts;
  // The texts go out in the order of kWizardArrays. The loop that stores the result relies on the
  // same order, so a text goes back to the array it came from.
  for (std::size_t array : kWizardArrays) texts.push_back(row < a[array].size() ? a[array][row] : std::string());
  wizard->SetModify();
  wizard->SetInitialValues(texts);
  StringArray finished;
  // A result with too few texts is turned down before any array is touched, so the loop below can
  // index finished freely.
  if (!wizard->Run() || !wizard->GetResult(finished) || finished.size() < kObjectListWizardTexts) return result;
  for (std::size_t k = 0; k < kWizardArrays.size(); ++k) {
    StringArray& array = a[kWizardArrays[k]];
    // A shorter array is grown up to this row: one with 1 entry and row 3 becomes 4 long, with
    // empty entries at 1 and 2.
    if (array.size() <= row) array.resize(row + 1);
    // A kind the wizard left unchosen has no list.
    array[row] = EqualsNoCaseAscii(finished[k], "-Select-") ? std::string("-") : finished[k];
  }
  // Stored under the name it has: a save under another spelling would add a
  // second policy beside it.
  const bool saved = store.RunInTransaction([&] { return store.SavePolicy(record); });
  if (!saved) {
    result.outcome = PolicyObjectListEdit::SaveFailed;
    result.errorText = StoreErrorText(store);
    return result;
  }
  result.outcome = PolicyObjectListEdit::Saved;
  return result;
}
