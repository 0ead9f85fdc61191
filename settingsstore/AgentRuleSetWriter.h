#pragma once
// Writes one file server's "Sett.ndr" from the settings store: the rule set
// is assembled and the file replaced as a whole (temporary file, renamed).
// When the store cannot be read nothing is written, so the agent keeps the
// rules it has instead of receiving an empty set.
#include <string>

#include "platform/base/Result.h"

class CSettingDBManagement;

platform::Result WriteAgentRuleSetFile(CSettingDBManagement& store, const std::string& serverName,
                                       const std::string& serverAddress, const std::string& thirdText,
                                       const std::string& path);
