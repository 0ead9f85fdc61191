#pragma once
// Removing a filer's folder from the agent root. Only a real folder directly
// under the agent root that holds an "AuditAgentInfo.ini" is ever removed,
// and the walk never follows a symbolic link: a link is removed as an entry,
// whatever it points at stays.
#include <string>

#include "platform/base/Result.h"

// True when folder is a directory (not a link) whose parent is agentRoot
// (both resolved) and which holds a regular file "AuditAgentInfo.ini".
bool IsFilerFolder(const std::string& agentRoot, const std::string& folder);

// Deletes the folder's entries, sub-folders as trees, then the folder itself.
// The first deletion that fails ends the walk (what is left stays). Refused
// without deleting anything when folder is not a filer folder of agentRoot.
platform::Result DeleteFilerFolderTree(const std::string& agentRoot, const std::string& folder);
