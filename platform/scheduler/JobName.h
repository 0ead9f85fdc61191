#pragma once
// The one check of a schedule or archive name. The name becomes a job file's
// name, an INI file's name and section, and a program argument, so it must be
// one plain piece of text: not empty, valid UTF-8, no "/", "\", "[", "]",
// "=", '"' and no control character, not starting with "." and neither
// starting nor ending with a blank (INI section names are kept trimmed).
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace platform::scheduler {

// Longest name in bytes: "<name>.ini" and "<name>.job" stay within the
// 255 bytes a file name may have.
inline constexpr std::size_t kMaxJobNameBytes = 250;

// Fails with the reason; the text never repeats the name.
platform::Result CheckJobName(std::string_view name);
inline bool IsValidJobName(std::string_view name) { return CheckJobName(name).ok(); }

}  // namespace platform::scheduler
