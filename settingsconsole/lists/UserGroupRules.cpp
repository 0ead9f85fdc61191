/*
 * Holds the rules for member rows and dialog entries, free of widgets and of state. Rows are added
 * either as a batch, compared with the list as it was before, or singly, compared with the list as
 * it is now. The checks stop at the first rule that fails and return its message; an empty text
 * means accepted.
 */
#include "settingsconsole/lists/UserGroupRules.h"

#include <algorithm>
#include <cstring>

#include "common/StringListNoCase.h"

namespace lists {

namespace {

std::vector<std::string> Accounts(const std::vector<MemberRow>& rows) {
  std::vector<std::string> accounts;
  accounts.reserve(rows.size());
  for (const MemberRow& row : rows) accounts.push_back(row.account);
  return accounts;
}

}  // namespace

void MergeMemberBatch(std::vector<MemberRow>& rows, const std::vector<MemberRow>& batch) {
  // Taken once before the loop, so entries of the batch aren't compared with each other. A skipped
  // entry still uses up its index: batch A, x, B into a list holding X gives A, X, B.
  const std::vector<std::string> before = Accounts(rows);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (FindStringNoCase(batch[i].account, before) >= 0) continue;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(i, rows.size())), batch[i]);
  }
}

bool InsertMemberUnlisted(std::vector<MemberRow>& rows, std::size_t index, const MemberRow& row) {
  // The account list is rebuilt on each call, so a row added by one call blocks the same account
  // in the next.
  if (FindStringNoCase(row.account, Accounts(rows)) >= 0) return false;
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows.size())), row);
  return true;
}

std::string ForbiddenNameCharactersMessage() {
  return std::string("List name cannot contain following characters:\r\n ") + kNameForbiddenCharacters;
}

bool RemoveForbiddenNameCharacters(std::string& name) {
  // The test for '\0' is needed because strchr also finds the terminator of the character set,
  // which would make a null character count as forbidden.
  const auto end = std::remove_if(name.begin(), name.end(),
                                  [](char c) { return c != '\0' && std::strchr(kNameForbiddenCharacters, c); });
  // Must be read before the erase, which invalidates the iterator.
  const bool removed = end != name.end();
  name.erase(end, name.end());
  return removed;
}

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  // Text of white space only ends here, so the search from the back below is sure to find
  // something. For " ab " that gives first 1, last 2 and length 2.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The order decides which message shows when several rules fail. The name is expected to be
// trimmed already, since a single blank would pass the test for empty.
std::string CheckGroupOk(const std::string& name, const std::string& policy, std::size_t members) {
  if (name.empty()) return "Please enter group name.";
  if (EqualsNoCase(name, kSelectKeyword))
    return "Please enter different group name as this name is used as keyword for the software.";
  if (EqualsNoCase(name, kDefaultUserGroup))
    return "Please enter different name as you cannot use Default user group as group name. ";
  if (policy.empty()) return "Please select a policy.";
  if (members == 0) return "Please add user or click cancel to exit.";
  return std::string();
}

// Either refusal or account is filled, never both. The domain is returned trimmed even when the
// entry is refused.
ManualEntry CheckManualEntry(const std::string& name, const std::string& domain) {
  ManualEntry entry;
  const std::string user = TrimBlanks(name);
  entry.domain = TrimBlanks(domain);
  if (user.empty()) {
    entry.refusal = "Please enter user name.";
    entry.caption = "Add Manually";
  } else if (entry.domain.empty()) {
    entry.refusal = "Please enter domain/computer name.";
    entry.caption = "Add Mnaually";
  } else {
    entry.account = entry.domain + "\\" + user;
  }
  return entry;
}

std::string CheckLocalUsersOk(const std::string& domainText, std::size_t accounts) {
  if (EqualsNoCase(domainText, kSelectKeyword)) return "Please select domain/workgroup.";
  if (accounts == 0) return "Please select user(s) you want to add.";
  return std::string();
}

}  // namespace lists
