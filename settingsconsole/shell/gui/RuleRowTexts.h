#pragma once
// The nine cells of one rule row of the rule grids: "1".."4" under the
// button columns, name, file servers ("Default File Server Group" shown as
// "All File Server Group"), users text, policy text, Rules_ID.
#include <QStringList>

#include <string>

QString RuleUsersText(const std::string& usersMode);
QString RulePolicyText(const std::string& policyMode, const std::string& policyName);
QStringList RuleRowTexts(const std::string& name, const std::string& servers, const std::string& usersMode,
                         const std::string& policyMode, const std::string& policyName, const std::string& id);
