#pragma once
// Case-blind look-ups in lists of names (accounts, hosts, directory objects),
// as the consoles and the central server compare them. Letters compare by
// their Unicode lower case (C.UTF-8); invalid UTF-8 bytes compare exactly.
#include <string>
#include <string_view>
#include <vector>

// Whether the two texts are equal ignoring case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Index of the first element equal to `text` ignoring case; -1 when none.
int FindStringNoCase(std::string_view text, const std::vector<std::string>& list);

// Whether some element equals `text` ignoring case.
bool IsStringInArrayNoCase(std::string_view text, const std::vector<std::string>& list);
