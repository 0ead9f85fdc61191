#pragma once
// The file-server text of a rule (Host_Name of Settings_RulesManagement):
// server names joined by ",". Shared by the settings store and the central
// server so both decide alike which servers a rule covers.
#include <string>
#include <string_view>
#include <vector>

// Splits as the rule pages store the text: while the rest holds a "," after
// its first character, the text before the first "," is one name; the final
// rest is the last name ("S1,,S2" gives "S1" and ",S2").
std::vector<std::string> SplitRuleHostList(std::string_view text);

// The names that stand for every file server: "Any File Server",
// "Default File Server Group", "All File Server", "Default Host Group"
// (compared without regard to case).
bool IsAllFileServersName(std::string_view name);

// True when an element of the host text equals the server's name or address
// (without regard to case) or names every server. Empty elements and an
// empty name or address match nothing.
bool RuleHostListCovers(std::string_view hostText, std::string_view serverName, std::string_view serverAddress);
