#pragma once
// Users and user groups without widgets: the member rows of the group
// dialog and how batches merge into them, and the checks of the group
// dialog and of the "Add Manually" entry.
#include <string>
#include <vector>

namespace lists {

inline constexpr const char* kDomainUser = "Domain User";
inline constexpr const char* kLocalUser = "Local User";
inline constexpr const char* kDefaultUserGroup = "Default User Group";
inline constexpr const char* kSelectKeyword = "-Select-";

// One row of the group dialog's member list.
struct MemberRow {
  std::string account;  // DOMAIN\name
  std::string domain;   // domain, workgroup or file server
  std::string type;     // kDomainUser or kLocalUser
  bool operator==(const MemberRow&) const = default;
};

// Adds a batch from one source: an entry whose account name a row present
// before the batch already has (ignoring case) is skipped; entry i of the
// batch goes to row index i (the end when the list is shorter), so the
// batch lands at the top in its own order.
void MergeMemberBatch(std::vector<MemberRow>& rows, const std::vector<MemberRow>& batch);
// Inserts one row at `index` (the end when the list is shorter) unless a row
// present now has its account name (ignoring case); true when inserted.
bool InsertMemberUnlisted(std::vector<MemberRow>& rows, std::size_t index, const MemberRow& row);

// The characters a group name may not hold, in the order the message lists
// them, and the message itself.
inline constexpr const char* kNameForbiddenCharacters = "\\/:*?\"<>|;'";
std::string ForbiddenNameCharactersMessage();
// Removes every forbidden character; true when one was removed.
bool RemoveForbiddenNameCharacters(std::string& name);

// The group dialog's OK checks on the trimmed name, the policy text and the
// number of members, in order; the refusal's text, empty when OK may go on.
std::string CheckGroupOk(const std::string& name, const std::string& policy, std::size_t members);

// "Add Manually": trims both texts; the refusal's text and caption, or an
// empty text and the account name DOMAIN\name.
struct ManualEntry {
  std::string refusal;
  std::string caption;
  std::string account;
  std::string domain;
};
ManualEntry CheckManualEntry(const std::string& name, const std::string& domain);

// "Local User": the refusal of OK for the combo text and the accounts taken
// (empty when OK may close the dialog).
std::string CheckLocalUsersOk(const std::string& domainText, std::size_t accounts);

// The text without white space at either end.
std::string TrimBlanks(const std::string& text);

}  // namespace lists
