#pragma once
// The report console's test of one e-mail address for a schedule's mailing
// list: exactly one "@" not at the start, a "." at least two places after
// it, letters or digits at both ends, and "_", "-", "@", "." only between
// two letters or digits. Letters and digits are ASCII only.
#include <string_view>

bool IsValidEmailAddress(std::string_view address);
