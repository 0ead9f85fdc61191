#pragma once
// The policy editor without widgets. A policy owns one object list and that
// list's member lists, edited in place under names built from a working
// name ("TmpPRName" for a new policy, the stored name in modify mode) and
// given the policy's names when the policy is stored.
//
// The session decides what the dialog shows and stores:
//   * opening a new policy removes working lists that an editor left behind
//     and no policy uses;
//   * OK plans the save without writing; the save handler runs its name
//     checks first and then, in the policy's transaction, StoreLists: a list
//     that is not this policy's own is never overwritten (refused), the
//     renames and the object list go in with the policy or not at all;
//   * Cancel deletes the working lists no policy uses and, in modify mode,
//     keeps the policy's object list and writes back the lists' contents as
//     they were when the editor opened, in one transaction.
#include <optional>
#include <string>
#include <vector>

#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

namespace rules {

inline constexpr const char* kWorkingPolicyName = "TmpPRName";
inline constexpr const char* kObjectListSuffix = "ObjectList";

enum class PolicyListKind { MonitoringTime, Drive, Directory, FileName, FileType, Process, Event };

// "MonitoringTimeList", "DriveList", ... (the store's kind words).
const char* ListSuffix(PolicyListKind kind);
// The list grid's group caption: "Monitoring Time", "Drives", "Directories",
// "File Masks", "File Type", "Processes", "Events".
const char* GroupCaption(PolicyListKind kind);
std::optional<PolicyListKind> KindOfGroup(const std::string& caption);
// lower(base + suffix), A-Z only: the name of an object list's member list.
std::string MemberListName(const std::string& base, PolicyListKind kind);

// One entry row of the list grid.
struct PolicyGridRow {
  std::string group;
  std::string entry;
  bool operator==(const PolicyGridRow&) const = default;
};

// A group's Include/Exclude choice as the grid holds it.
struct PolicyGroupChoice {
  std::string group;
  bool include = true;
  bool exclude = false;
};

// The member-list editor an Add or Modify opens.
struct MemberListCommand {
  PolicyListKind kind;
  std::string listName;  // the main frame's current member-list name
  int viewId = 0;        // 0 for the monitoring time editor, which stores itself
  int commandId = 0;     // the view's add or modify command
  bool modify = false;   // the kind has entries of its own
};

// What OK stores: the policy record the save handler reads, the object list
// and the renames of the working lists to the policy's names.
struct PolicySavePlan {
  struct Rename {
    std::string from, to;
    PolicyListKind kind;
  };
  ST_POLICY_INFO policy;
  ST_OBJECT_LIST_INFO objectList;
  std::vector<Rename> renames;
};

// The object-list table's columns after the two buttons, in order.
inline constexpr int kObjectListTableTexts = 14;

class CPolicyEditorSession {
 public:
  explicit CPolicyEditorSession(CSettingDBManagement& store);

  // New policy: working lists no policy uses go, in one transaction. False
  // with the store's error text when that failed (nothing deleted).
  bool OpenNew();
  // Modify: the stored record (its LoadRules), and what Cancel writes back.
  void LoadPolicy(const ST_POLICY_INFO& policy);

  bool IsModify() const { return modify_; }
  const ST_POLICY_INFO& Policy() const { return policy_; }
  const std::string& WorkingName() const { return workingName_; }
  // Working name + "ObjectList".
  std::string Base() const;

  // The list grid for the object list `base`: directories, file masks,
  // processes, events and monitoring times as stored; in modify mode a kind
  // without entries shows its "all" entry ("All Directories", ..., "Always").
  std::vector<PolicyGridRow> GridRows(const std::string& base) const;
  // Element 0 of the status of the group's kind, empty when none.
  std::string GroupStatus(const std::string& group) const;

  // The editor that Add (kind chosen) or Modify (kind of the selected
  // group) opens for the working lists, given the grid's rows.
  MemberListCommand EditCommand(PolicyListKind kind, const std::vector<PolicyGridRow>& rows) const;

  // The base the Remove button works on: the object-list table's first
  // row, empty without one.
  std::string RemoveBase() const;
  bool RemoveList(const std::string& base, PolicyListKind kind);
  // An entry as the grid shows it (events with "File - " or "Folder - ").
  bool RemoveEntry(const std::string& base, PolicyListKind kind, const std::string& entry);

  // The object-list table (hidden; one row per object list the editor
  // touched). AddObjectListRow appends the row for `name`: an earlier row
  // of that name, else its stored lists with the grid's statuses.
  const std::vector<StringArray>& TableRows() const { return table_; }
  void AddObjectListRow(const std::string& name, const std::vector<PolicyGroupChoice>& choices);

  // OK's own refusals of the trimmed name; empty when it may go on.
  static std::string CheckName(const std::string& name);
  // What OK stores for the name and description as typed (trimmed).
  PolicySavePlan PlanSave(const std::string& name, const std::string& description,
                          const std::vector<PolicyGroupChoice>& choices) const;
  // Run by the save handler in the policy's transaction. False with
  // `refusal` when a target list exists and is not this policy's own
  // (nothing written); false with the store's error text when a write failed.
  bool StoreLists(const PolicySavePlan& plan, std::string& refusal);
  // After a stored OK: the table holds the stored object list only.
  void Saved(const PolicySavePlan& plan);

  // Cancel's store work, in one transaction; false (nothing changed) with
  // the store's error text.
  bool Cancel();

 private:
  bool RemoveUnusedWorkingLists();
  bool RestoreSnapshots();
  bool ListExists(PolicyListKind kind, const std::string& name, bool& exists) const;
  std::string OwnObjectList() const;

  CSettingDBManagement& store_;
  bool modify_ = false;
  std::string workingName_ = kWorkingPolicyName;
  ST_POLICY_INFO policy_;
  std::vector<StringArray> table_;

  // Cancel's snapshots (modify mode).
  StringArray directories_, fileNames_, processes_, fileEvents_, folderEvents_;
  std::optional<ST_MONITORING_TIME_INFO> monitoringTime_;
};

}  // namespace rules
