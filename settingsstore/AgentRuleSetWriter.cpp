/*
 * Loads the rule set for one server from the store and hands it to the rule set file writer,
 * turning a failed load into a result with the store's error text.
 */
#include "settingsstore/AgentRuleSetWriter.h"

#include "agent/RuleSetFile.h"
#include "settingsstore/SettingDBManagement.h"

platform::Result WriteAgentRuleSetFile(CSettingDBManagement& store, const std::string& serverName,
                                       const std::string& serverAddress, const std::string& thirdText,
                                       const std::string& path) {
  CRulesSet set;
  if (!store.LoadRulesSetForHost(serverName, serverAddress, thirdText, set))
    return platform::Result::Fail(store.GetErrorText());
  return StoreRuleSetFile(path, set);
}
