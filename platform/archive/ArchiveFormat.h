#pragma once
// Tags of the framework's binary archive, shared by ArchiveWriter and
// ArchiveReader. All values are little-endian on disk.
#include <cstdint>

namespace platform::archive {

// Object tags (16-bit words, optionally followed by a 32-bit tag).
constexpr uint16_t kNullTag = 0x0000;      // a null object pointer
constexpr uint16_t kNewClassTag = 0xFFFF;  // a class record follows
constexpr uint16_t kClassTag = 0x8000;     // 0x8000 + index: a known class
constexpr uint16_t kBigObjectTag = 0x7FFF; // a 32-bit tag follows
constexpr uint32_t kBigClassTag = 0x80000000u;
// Indices start at 1 (0 is the null tag); the framework refuses to grow the
// map beyond this count.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFEu;
// Class names are ASCII and shorter than the framework's 64-byte buffer.
constexpr uint16_t kMaxClassNameLength = 63;

// String records: FF FE FF marks UTF-16 text; lengths are 1, 3, 7 or 15
// bytes (0xFF escapes to the next wider form).
constexpr uint8_t kStringEscape8 = 0xFF;
constexpr uint16_t kUnicodeMarker = 0xFFFE;
constexpr uint16_t kStringEscape16 = 0xFFFF;
constexpr uint32_t kStringEscape32 = 0xFFFFFFFFu;

}  // namespace platform::archive
