#pragma once
// The save hub's handlers of audited users and user groups. A user that an
// audit rule names, directly or through its group, keeps its group: the user
// edit is refused and a group save leaves such users out once the
// administrator agrees to go on with the others.
#include <string>

#include "settingsconsole/shell/SaveHub.h"

namespace console {

int SaveNewUsers(ISaveFrame& frame, ISettingsDialog& dialog);     // 1288
int SaveEditedUsers(ISaveFrame& frame, ISettingsDialog& dialog);  // 1234
int SaveUserGroup(ISaveFrame& frame, ISettingsDialog& dialog);    // 1289

// The user names that some rule names: an identity of type "User Group"
// stands for its members, any other identity for its value. False (with the
// store's text) when a read fails.
bool RuleNamedUsers(CSettingDBManagement& store, StringArray& named);

// For every stored group other than `group` (ignoring case), each selected
// user that is a member there with the same domain is appended (that group,
// the user, the domain). True when at least one was found; a failed member
// read sets readFailed and gives false.
bool FindUsersInOtherGroups(CSettingDBManagement& store, const std::string& group, const StringArray& allGroups,
                            const StringArray& users, const StringArray& domains, StringArray& outGroups,
                            StringArray& outUsers, StringArray& outDomains, bool& readFailed);

}  // namespace console
