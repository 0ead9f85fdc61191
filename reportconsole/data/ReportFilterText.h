#pragma once
// Texts of the report filters and queries that need no database: the event
// codes behind an event filter name, the LIKE patterns of the user, path and
// file-mask filters, the event-code sets of the report types, and the small
// path and status helpers of the import.
#include <string>
#include <string_view>
#include <vector>

// The EVENT_INFO codes an event filter item names ("File Read",
// "Folder Security Change (Owner)"), in the order the filter has always
// listed them. The name is split at its first blank into the object word
// and the operation; the operation is compared without regard to case, the
// object word must contain "Folder" (exactly so) for the folder codes. An
// operation that names no event gives itself, which matches no stored code.
std::vector<std::string> EventNameToCodeList(std::string_view eventName);
// The codes joined by "','" without the outer quotes: CR','CRZ','!CRZ','!CR.
std::string JoinCodeList(const std::vector<std::string>& codes);

// A filter value as a LIKE pattern with the escape character of
// sqldialect::kLikeEscape: only "*" (any text) and "?" (one character) are
// wildcards; "%", "_" and the escape character match themselves.
std::string WildcardToLikePattern(std::string_view value);
// A user filter value: matches names that end with it (any domain prefix).
std::string UserFilterPattern(std::string_view value);
// A directory or file-mask value: matches paths that contain it.
std::string PathFilterPattern(std::string_view value);

// The text before the last backslash; empty when there is none or the only
// one is the first character.
std::string GetParentPath(std::string_view path);
// "0" for a denied operation (code beginning with "!"), else "1".
std::string GetEventStatus(std::string_view eventCode);

// The event-code sets of the report queries, in the order the statements
// list them (repeats kept: they change nothing but are part of the text).
namespace reportcodes {
extern const std::vector<std::string> kCreate;
extern const std::vector<std::string> kFailedCreate;
extern const std::vector<std::string> kFailedRead;
extern const std::vector<std::string> kModify;
extern const std::vector<std::string> kRead;
extern const std::vector<std::string> kDelete;
extern const std::vector<std::string> kRename;
extern const std::vector<std::string> kMove;
extern const std::vector<std::string> kCopy;

// "'CR','CRZ',…": a set written into a statement (the program's own
// constants, never user input).
std::string SqlList(const std::vector<std::string>& codes);
// The code prefixes a security-change report matches (types 28 to 31 and
// 38); empty for any other type.
std::vector<std::string> SecurityChangePrefixes(int reportType);
}  // namespace reportcodes
