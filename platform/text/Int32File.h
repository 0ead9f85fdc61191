#pragma once
// Flag files such as "<folder>.net": the first four bytes hold a
// little-endian int32.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Result.h"

namespace platform::text {

// nullopt when the file is missing, unreadable or shorter than four bytes;
// bytes after the first four are ignored.
std::optional<int32_t> ReadInt32File(const std::string& path);

// Replaces the file atomically (a reader sees the old or the new value, never
// an empty file), keeping the mode of an existing file; a new one gets 0644
// less the umask.
Result WriteInt32File(const std::string& path, int32_t value);

}  // namespace platform::text
