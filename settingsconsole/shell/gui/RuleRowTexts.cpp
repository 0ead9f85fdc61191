/*
 * Turns a rule's stored text fields into the strings of one grid row. The mode fields are compared
 * as text, so an empty or unlisted value matches no case and gives an empty cell, not an error.
 */
#include "settingsconsole/shell/gui/RuleRowTexts.h"

QString RuleUsersText(const std::string& usersMode) {
  if (usersMode == "0") return "Include User";
  if (usersMode == "1") return "User Group";
  if (usersMode == "2") return "All users";
  if (usersMode == "3") return "Exclude User";
  return {};
}

QString RulePolicyText(const std::string& policyMode, const std::string& policyName) {
  if (policyMode == "0") return "Individual User Policy";
  if (policyMode == "1") return "Group Policy";
  if (policyMode == "2") return QString::fromStdString(policyName);
  return {};
}

QStringList RuleRowTexts(const std::string& name, const std::string& servers, const std::string& usersMode,
                         const std::string& policyMode, const std::string& policyName, const std::string& id) {
  QString shownServers = QString::fromStdString(servers);
  // The whole text has to match, ignoring letter case; a longer list that merely contains this
  // group name is shown as stored.
  if (shownServers.compare("Default File Server Group", Qt::CaseInsensitive) == 0) {
    shownServers = "All File Server Group";
  }
  return {"1", "2", "3", "4", QString::fromStdString(name), shownServers, RuleUsersText(usersMode),
          RulePolicyText(policyMode, policyName), QString::fromStdString(id)};
}
