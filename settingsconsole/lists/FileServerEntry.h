#pragma once
// Rules of the file-server entry dialogs, without widgets: server names and
// addresses, IP ranges, the import file, the merge of picked servers into a
// list, and the names a folder browser may show.
#include <string>
#include <string_view>
#include <vector>

#include "settingsstore/SettingsRecords.h"

namespace lists {

// The name rule: an IPv4 address (all of the text) becomes its normal form
// (the console's NormalizeIpAddress);
// any other name needs a letter A-Z or a-z and none of the 29 characters
// ~!@#$^&*()=+[]{}|;:'",<>/.?\ and blank. False for a bad name.
bool ApplyServerNameRule(const std::string& name, std::string& normalized);

// The IP-range dialog's steps 3 to 6 for two dotted addresses: the addresses
// of the range in ascending order, or the refusal text.
std::string ExpandIpRange(const std::string& start, const std::string& end, StringArray& addresses);

// The import file of servers (UTF-8, one server and its domain a line): lines
// whose first field has at most 15 characters and passes the name rule, in
// file order. False when the file cannot be opened or holds no line.
bool ReadServerImportFile(const std::string& path, StringArray& names, StringArray& domains);

// Merges picked (server, domain) pairs into a list's rows: a server not yet
// listed (names ignore case) or listed with another domain (exact) is
// inserted at the pair's index; a server with the same domain is skipped.
// `rows` hold the names and domains top to bottom; returns the inserted count.
int MergeServerPairs(StringArray& rowNames, StringArray& rowDomains, const StringArray& names,
                     const StringArray& domains);

// A folder entry a share browser may show: not empty, not "." or "..", and
// without "\", which the browser's node paths use as separator.
bool IsBrowsableEntryName(std::string_view name);

}  // namespace lists
