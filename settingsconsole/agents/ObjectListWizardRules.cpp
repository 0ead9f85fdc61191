/*
 * Turns the object-list wizard's answers into list names, texts and stored rows, working on a
 * settings store the caller passes in and keeping no state between calls. Kind ties the steps
 * together: it picks a row of kInfos, and with the object list's name it gives the member list
 * name under which reading, copying and clean-up find the same list. Results gather in a
 * WizardTexts array whose name entry must be filled before TakeMemberResults runs. The
 * monitoring-time and name checks answer through result structs, where a refusal or error text
 * means the step did not go through.
 */
#include "settingsconsole/agents/ObjectListWizardRules.h"

#include "platform/text/Text.h"
#include "settingsconsole/lists/ObjectLists.h"
#include "settingsstore/SettingDBManagement.h"

namespace objectlist {
namespace {

using platform::text::EqualsNoCaseAscii;

// InfoOf indexes this table with the enum value, so the rows must stay in the order of Kind. File
// Type has no all-text; HasOwnItems returns before it would compare with it.
constexpr KindInfo kInfos[] = {
    {"Drives", "DriveList", "Default Drive List", "All Drives"},
    {"Directories", "DirectoryList", "Default Directory List", "All Directories"},
    {"File Masks", "FileNameList", "Default File Name List", "All Files"},
    {"File Type", "FileTypeList", "Default File Type List", ""},
    {"Processes", "ProcessList", "Default Process List", "All Processes"},
    {"Events", "EventList", "Default Event List", "All Events"},
};

// Changes A to Z only; other bytes, such as those of UTF-8 letters, stay as they are, whatever the
// locale.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool StartsWithAllEvents(const StringArray& list) {
  return !list.empty() && EqualsNoCaseAscii(list.front(), "All Events");
}

}  // namespace

const KindInfo& InfoOf(Kind kind) { return kInfos[static_cast<std::size_t>(kind)]; }

// The comparison is exact, case included, and kind is left untouched when no row matches.
bool KindOfRowText(const std::string& rowText, Kind& kind) {
  for (Kind k : kKinds) {
    if (rowText == InfoOf(k).rowText) {
      kind = k;
      return true;
    }
  }
  return false;
}

// "Sales" with Kind::Drives gives "salesdrivelist". Since case is dropped, object lists named
// "Sales" and "SALES" would share their member lists.
std::string MemberListName(const std::string& objectList, Kind kind) {
  return LowerAscii(objectList + InfoOf(kind).suffix);
}

std::string MonitoringTimeListName(const std::string& objectList) {
  return LowerAscii(objectList + "MonitoringTimeList");
}

MemberItems ReadMemberList(CSettingDBManagement& store, const std::string& list, Kind kind) {
  MemberItems out;
  switch (kind) {
    case Kind::Drives: out.read = store.GetDriveListItems(list, out.items); break;
    case Kind::Directories: out.read = store.GetDirectoryListItems(list, out.items); break;
    case Kind::FileMasks: out.read = store.GetFileNameListItems(list, out.items); break;
    case Kind::FileType: out.read = store.GetFileTypeListItems(list, out.items); break;
    case Kind::Processes: out.read = store.GetProcessListItems(list, out.items); break;
    case Kind::Events: out.read = store.GetEventListItems(list, out.items, out.folderEvents); break;
  }
  return out;
}

// Only the first item is looked at, so the all-text counts only when it leads the list. For events
// one differing side is enough: file events starting with "All Events" beside empty folder events
// still count as own items.
bool HasOwnItems(const MemberItems& items, Kind kind) {
  if (kind == Kind::FileType) return false;
  if (kind == Kind::Events) {
    if (items.items.empty() && items.folderEvents.empty()) return false;
    return !(StartsWithAllEvents(items.items) && StartsWithAllEvents(items.folderEvents));
  }
  return !items.items.empty() && !EqualsNoCaseAscii(items.items.front(), InfoOf(kind).allText);
}

// The slots follow another order than Kind, so the mapping is spelled out instead of computed. The
// final return is reached only by a value outside the enum.
std::size_t ListSlot(Kind kind) {
  switch (kind) {
    case Kind::Drives: return kDriveList;
    case Kind::Directories: return kDirectoryList;
    case Kind::FileMasks: return kFileNameList;
    case Kind::FileType: return kFileTypeList;
    case Kind::Processes: return kProcessList;
    case Kind::Events: return kEventList;
  }
  return kName;
}

// Works because the six list slots and the six status slots stand in the same order: for drives 4
// - 1 + 8 = 11, which is kDriveStatus. A slot added to or moved in one group needs the same change
// in the other.
std::size_t StatusSlot(Kind kind) { return ListSlot(kind) - kFileNameList + kFileNameStatus; }

void TakeMemberResults(CSettingDBManagement& store, WizardTexts& texts) {
  // A reference into texts is fine here: the loop writes list and status slots, never kName.
  const std::string& name = texts[kName];
  for (Kind kind : kKinds) {
    const MemberItems items = ReadMemberList(store, MemberListName(name, kind), kind);
    if (!items.read) continue;
    texts[ListSlot(kind)] = HasOwnItems(items, kind) ? MemberListName(name, kind) : InfoOf(kind).defaultList;
    texts[StatusSlot(kind)] = "Include";
  }
}

bool ExcludedDriveConflict(const StringArray& drives, const StringArray& directories) {
  if (drives.empty() || directories.empty()) return false;
  for (const std::string& directory : directories) {
    // The part before the backslash must equal the drive item apart from case: "C:\Data" gives
    // "C:", which matches the item "c:" but not "C:\". A path starting with a backslash, such as a
    // UNC path, has its first one at position 0 and is passed over.
    const std::size_t slash = directory.find('\\');
    if (slash == std::string::npos || slash < 2) continue;
    const std::string drive = directory.substr(0, slash);
    for (const std::string& item : drives) {
      if (EqualsNoCaseAscii(drive, item)) return true;
    }
  }
  return false;
}

// Looks for a fixed sentence for the exact combination first, and otherwise builds one from parts.
// States 1, 1, 0, 0, 0 are not in the table and give "All type of access to Selected drive's,
// selected directories, all files, by all processes will be audited."
std::string SummarySentence(int d, int r, int f, int p, int e) {
  struct Fixed {
    std::array<int, 5> states;
    const char* text;
  };
  static constexpr const char* kExcludingAll =
      "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
      "audited.";
  // States in the order drives, directories, file masks, processes, events. All five must match,
  // and no combination appears twice, so the order of the rows does not matter.
  static constexpr Fixed kFixed[] = {
      {{1, 0, 0, 0, 0},
       "All type of access to \"Selected drive's all directories and files\" by all processes will be audited."},
      {{1, 1, 1, 1, 1}, "Selected type of access to \"Selected drives, directories and files\" by selected processes."},
      {{1, 1, 1, 0, 0},
       "All type of access to \"Selected Files, Drives and Directories\" by all Process will be audited."},
      {{2, 2, 2, 2, 2},
       "Selected type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process "
       "excluding selected ones will be audited."},
      {{2, 0, 0, 0, 0}, kExcludingAll},
      {{0, 2, 0, 0, 0}, kExcludingAll},
      {{0, 0, 2, 0, 0}, kExcludingAll},
      {{0, 1, 0, 0, 0},
       "All type of access to \"All Files, Drives and selected directories\" by all Process will be audited."},
      {{0, 0, 1, 0, 0},
       "All type of access to \"Selected files in all drives and directories\" by all Process will be audited."},
      {{0, 0, 0, 1, 0},
       "All type of access to \"All Files, Drives and Directories\" by selected Process will be audited."},
      {{0, 0, 0, 1, 1},
       "Selected type of access to \"All Files, Drives, Directories\" by selected Process will be audited."},
      {{0, 0, 0, 2, 0},
       "All type of access to \"All Files, Drives, Directories\" by all Process excluding selected will be "
       "audited."},
      {{0, 0, 0, 0, 1},
       "Selected type of access to \"All Files, Drives, Directories\" by all Process ones will be audited."},
      {{0, 0, 0, 0, 2},
       "All type of access excluding selected ones to \"All Files, Drives, Directories\" by all Process ones will "
       "be audited."},
  };
  const std::array<int, 5> states{d, r, f, p, e};
  for (const Fixed& fixed : kFixed) {
    if (fixed.states == states) return fixed.text;
  }
  std::string text = e == 0 ? "All type of access to " : "Selected type of access to ";
  text += d == 0 ? "All drive, " : "Selected drive's, ";
  text += r == 0 ? "all Directories, " : "selected directories, ";
  if (f == 0) text += "all files, ";
  if (f == 1) text += "Selected files, ";
  if (f == 2) text += "Selected files, excluding the selected ones ";
  // Excluded file masks have already added this phrase, so it is added here only for excluded
  // drives or directories, and once even when both are excluded.
  if (f != 2 && (r == 2 || d == 2)) text += "excluding the selected ones ";
  if (p == 0) text += "by all processes will be audited.";
  if (p == 1) text += "by selected processes.";
  if (p == 2) text += "by all Process excluding selected ones will be audited.";
  return text;
}

// Stops at the first failed save; the lists saved before it stay in the store under the new name.
bool CopyMemberLists(CSettingDBManagement& store, const std::string& from, const std::string& to) {
  constexpr const char* kDescription = "Desc";
  // File types are left out because an object list has no file-type list of its own:
  // TakeMemberResults always gives the default one.
  for (Kind kind : {Kind::Drives, Kind::Directories, Kind::FileMasks, Kind::Processes, Kind::Events}) {
    const MemberItems items = ReadMemberList(store, MemberListName(from, kind), kind);
    if (!items.read) continue;
    const std::string target = MemberListName(to, kind);
    bool saved = true;
    switch (kind) {
      case Kind::Drives: saved = store.SaveDriveList(target, kDescription, items.items); break;
      case Kind::Directories: saved = store.SaveDirectoryList(target, kDescription, items.items); break;
      case Kind::FileMasks: saved = store.SaveFileNameList(target, kDescription, items.items); break;
      case Kind::Processes: saved = store.SaveProcessList(target, kDescription, items.items); break;
      case Kind::Events:
        saved = store.SaveEventList(target, kDescription, items.items, items.folderEvents);
        break;
      // Not reached, as the loop does not visit file types; the case keeps the switch complete.
      case Kind::FileType: break;
    }
    if (!saved) return false;
  }
  return true;
}

// Each list is handled on its own and no result is looked at, so one that stays does not keep the
// others from going.
void RemoveUnusedMemberLists(CSettingDBManagement& store, const std::string& objectList, bool monitoringTime) {
  DeleteEventListIfUnused(store, MemberListName(objectList, Kind::Events));
  DeleteDirectoryListIfUnused(store, MemberListName(objectList, Kind::Directories));
  DeleteDriveListIfUnused(store, MemberListName(objectList, Kind::Drives));
  DeleteProcessListIfUnused(store, MemberListName(objectList, Kind::Processes));
  RemoveFileNameListIfUnused(store, MemberListName(objectList, Kind::FileMasks));
  if (monitoringTime) DeleteMonitoringTimeListIfUnused(store, MonitoringTimeListName(objectList));
}

std::string WizardMonthList(const std::array<bool, 12>& checked) {
  static constexpr const char* kTokens[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "oct", "Nov", "Dec"};
  std::string text;
  for (std::size_t i = 0; i < checked.size(); ++i) {
    if (checked[i]) text += std::string(",") + kTokens[i];
  }
  // Every month was added with a comma in front, so the first character is dropped: January and
  // October give ",Jan,oct" and then "Jan,oct". The empty text is returned as it is, because
  // substr(1) would throw on it.
  return text.empty() ? text : text.substr(1);
}

// The fields are filled in any case, but a row is stored only for a schedule other than Always,
// which points to the shared default list instead. After a refusal resultList is empty; after a
// failed save it already holds the name, so saveError has to be checked before it is used.
MonitoringTimeOutcome FinishMonitoringTime(CSettingDBManagement& store, const std::string& objectList,
                                           const lists::ScheduleChoice& choice, lists::ScheduleFields& fields) {
  MonitoringTimeOutcome outcome;
  lists::ResetScheduleFields(fields);
  const bool always = choice.type == lists::ScheduleType::Always;
  fields[kMtListName] = always ? lists::kDefaultMonitoringTimeList : MonitoringTimeListName(objectList);
  fields[kMtDescription] = "-";
  outcome.refusal = lists::BuildScheduleFields(choice, lists::kScheduleDialogMessages, fields);
  if (!outcome.refusal.empty()) return outcome;
  // Must follow BuildScheduleFields, so that the wizard's own month spelling is what ends up in
  // the field.
  if (choice.type == lists::ScheduleType::Monthly) fields[kMtMonthDetails] = WizardMonthList(choice.months);
  outcome.resultList = fields[kMtListName];
  if (always) return outcome;
  ST_MONITORING_TIME_INFO info;
  lists::CopyScheduleFields(fields, info);
  if (!info.Save(store)) {
    outcome.saveError = StoreErrorText(store);
    return outcome;
  }
  outcome.stored = true;
  return outcome;
}

// Each way out fills a different member: name on success, refusal for an unusable name, storeError
// when the policies cannot be read. An unreadable policy list ends the check, since the name could
// not be compared with the existing rules.
NewNameCheck CheckNewObjectListName(CSettingDBManagement& store, const std::string& typed) {
  NewNameCheck check;
  const std::string name = platform::text::TrimWhite(typed);
  if (name.empty()) {
    check.refusal = "Please enter a valid object list name.";
    return check;
  }
  StringArray policies, descriptions;
  if (!store.GetPolicies(policies, descriptions)) {
    check.storeError = StoreErrorText(store);
    return check;
  }
  for (const std::string& policyName : policies) {
    ST_POLICY_INFO policy;
    policy.name = policyName;
    policy.LoadRules(store);  // a policy without object lists has no rule names
    for (const std::string& rule : policy.arrays[ST_POLICY_INFO::kObjectLists]) {
      // Compared without case because member list names are lowercased: a rule "Sales" and a new
      // "sales" would otherwise work on the same member lists.
      if (EqualsNoCaseAscii(rule, name)) {
        check.refusal = "Policy Rule name already exists. Please enter different name.";
        return check;
      }
    }
  }
  check.name = name;
  return check;
}

}  // namespace objectlist
