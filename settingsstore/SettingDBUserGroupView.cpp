// The user-group view's reader: a fixed number of statements for any number
// of groups and members, joined here by the keys the per-item readers use.
#include <unordered_map>
#include <unordered_set>

#include "settingsstore/SettingDBInternal.h"

using settingsstore_detail::Lock;

bool CSettingDBManagement::GetUserGroupMembers(std::vector<ST_USER_GROUP_MEMBERS>& groups) {
  Lock lock(m_mutex);
  Transaction tx(*this, Transaction::Mode::kRead);  // one snapshot for the four reads
  if (!tx.Begun()) return false;
  // A NULL id matches nothing, as a bound empty text matches nothing.
  Rows policyRows, groupRows, memberRows, userRows;
  const bool ok =
      Select("SELECT Policy_ID IS NULL, Policy_ID, Policy_Name FROM Settings_PolicyManagement ORDER BY rowid", {},
             policyRows) &&
      Select("SELECT Group_Name, Policy_ID IS NULL, Policy_ID, Description, Group_ID IS NULL, Group_ID "
             "FROM Settings_UserGroup ORDER BY rowid",
             {}, groupRows) &&
      Select("SELECT Group_ID, User_Name FROM Settings_UserNames WHERE Group_ID IS NOT NULL ORDER BY rowid", {},
             memberRows) &&
      Select("SELECT User_Name, Domain_Name, Policy_ID IS NULL, Policy_ID, User_Type FROM Settings_UsersList "
             "WHERE User_Name IS NOT NULL ORDER BY rowid",
             {}, userRows);
  tx.Finish(true);
  if (!ok) {
    SetDbError();
    return false;
  }

  // The per-item lookups take the last row of a key (GetColumnValues), the
  // user's details its first user-list row (GetUserDetails).
  std::unordered_map<std::string, std::string> policyNames;
  for (const StringArray& row : policyRows)
    if (row[0] == "0") policyNames[row[1]] = row[2];
  const auto policyOf = [&](const std::string& isNull, const std::string& id) {
    if (isNull != "0") return std::string();
    auto it = policyNames.find(id);
    return it == policyNames.end() ? std::string() : it->second;
  };
  std::unordered_map<std::string, std::string> groupIds;  // name -> id of its last row
  std::unordered_set<std::string> nullIdNames;
  for (const StringArray& row : groupRows) {
    if (row[4] == "0") {
      groupIds[row[0]] = row[5];
      nullIdNames.erase(row[0]);
    } else {
      groupIds.erase(row[0]);
      nullIdNames.insert(row[0]);
    }
  }
  std::unordered_map<std::string, std::vector<const std::string*>> membersOf;
  for (const StringArray& row : memberRows) membersOf[row[0]].push_back(&row[1]);
  std::unordered_map<std::string, const StringArray*> firstUserRow;
  for (const StringArray& row : userRows) firstUserRow.emplace(row[0], &row);

  groups.clear();
  groups.reserve(groupRows.size());
  for (const StringArray& row : groupRows) {
    ST_USER_GROUP_MEMBERS group;
    group.name = row[0];
    group.policy = policyOf(row[1], row[2]);
    group.description = row[3];
    auto id = groupIds.find(row[0]);
    auto members = id == groupIds.end() ? membersOf.end() : membersOf.find(id->second);
    if (members != membersOf.end()) {
      for (const std::string* user : members->second) {
        std::string domain, type, policy;
        auto details = firstUserRow.find(*user);
        if (details != firstUserRow.end()) {
          const StringArray& u = *details->second;
          domain = u[1];
          type = u[4];
          policy = policyOf(u[2], u[3]);
        }
        group.users.push_back(*user);
        group.domains.push_back(std::move(domain));
        group.userTypes.push_back(std::move(type));
        group.userPolicies.push_back(std::move(policy));
      }
    }
    groups.push_back(std::move(group));
  }
  return true;
}
