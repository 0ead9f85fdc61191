#pragma once
// The policy view without widgets: the built-in policy names its buttons
// refuse, the details of one object list of a policy (monitoring time,
// directories, file masks, processes and events, each included or
// excluded), and the change of one object list of a policy through the
// object-list wizard, stored with the policy in one transaction.
#include <string>
#include <vector>

#include "settingsconsole/lists/ObjectLists.h"
#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

// "Audit All", "Audit Shares Only", "Audit all but Shares" (ASCII case ignored).
bool IsBuiltInPolicy(const std::string& name);
// The policy the grid shows under `shownName`: the grid shows two built-ins
// with capitals that a console's save stores in lower case, so those are
// read under that name too when their shown name has no object list.
bool LoadShownPolicy(CSettingDBManagement& store, const std::string& shownName, ST_POLICY_INFO& policy);

struct PolicyDetailRow {
  std::string caption;  // the group: "Monitoring Time", "Included Directories", ... ("" for an odd state)
  std::string entry;
  int image = 0;
  bool operator==(const PolicyDetailRow&) const = default;
};

struct PolicyDetails {
  bool readFailed = false;  // the policies could not be read: errorText
  std::string errorText;
  std::vector<PolicyDetailRow> rows;
};

// The details of object list `objectList` of policy `policy`: its state and
// monitoring time from every stored policy of that name (ASCII case
// ignored; a later one wins), its members from the lists named after the
// object list.
PolicyDetails BuildPolicyDetails(CSettingDBManagement& store, const std::string& objectList, const std::string& policy);

enum class PolicyObjectListEdit {
  BuiltIn,      // "Default object list cannot be modified."
  NotRead,      // the policy or its object list could not be read: nothing happens
  NotFinished,  // the wizard was cancelled, or none is available
  Saved,
  SaveFailed,  // rolled back; errorText is the store's
};
struct PolicyObjectListEditResult {
  PolicyObjectListEdit outcome = PolicyObjectListEdit::NotRead;
  std::string errorText;
};

// Runs the wizard on object list `objectList` of policy `policy` with the
// values the policy holds for it and stores the policy with the wizard's
// result in that object list's place. The policy keeps its stored name and
// description.
PolicyObjectListEditResult ModifyPolicyObjectList(CSettingDBManagement& store, const std::string& policy,
                                                  const std::string& objectList, IObjectListWizard* wizard);
