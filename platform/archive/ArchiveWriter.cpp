/*
 * Appends each value to bytes_, low byte first, in the forms ArchiveReader decodes. For objects it
 * keeps no map, only the index of each class name and mapCount_, the next free index. That count
 * must advance exactly as the reader's map grows, or later class references would name the wrong
 * entry.
 */
#include "platform/archive/ArchiveWriter.h"

#include <bit>
#include <cstring>

#include "platform/archive/ArchiveFormat.h"
#include "platform/text/Text.h"

namespace platform::archive {

void ArchiveWriter::WriteUInt8(uint8_t v) { bytes_.push_back(v); }

void ArchiveWriter::WriteInt16(int16_t v) { WriteUInt16(static_cast<uint16_t>(v)); }

void ArchiveWriter::WriteUInt16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ArchiveWriter::WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }

void ArchiveWriter::WriteUInt32(uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
}

void ArchiveWriter::WriteDouble(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
}

void ArchiveWriter::WriteString(std::string_view utf8) { WriteStringUtf16(platform::text::Utf8ToUtf16(utf8)); }

void ArchiveWriter::WriteStringUtf16(std::u16string_view text) {
  // The escape byte and the little-endian marker word together give FF FE FF.
  WriteUInt8(kStringEscape8);
  WriteUInt16(kUnicodeMarker);
  WriteStringLength(text.size());
  bytes_.reserve(bytes_.size() + text.size() * 2);
  for (char16_t unit : text) WriteUInt16(static_cast<uint16_t>(unit));
}

// Picks the narrowest form that can hold the count: 254 is FE, 255 is FF FF 00, and 65536 is FF FF
// FF 00 00 01 00.
void ArchiveWriter::WriteStringLength(uint64_t units) {
  if (units < 0xFF) {
    WriteUInt8(static_cast<uint8_t>(units));
    return;
  }
  WriteUInt8(kStringEscape8);
  // 0xFFFE would read as the UTF-16 marker, so it takes the wider form.
  if (units < kUnicodeMarker) {
    WriteUInt16(static_cast<uint16_t>(units));
    return;
  }
  WriteUInt16(kStringEscape16);
  if (units < kStringEscape32) {
    WriteUInt32(static_cast<uint32_t>(units));
    return;
  }
  WriteUInt32(kStringEscape32);
  WriteUInt32(static_cast<uint32_t>(units));
  WriteUInt32(static_cast<uint32_t>(units >> 32));
}

// All checks come before the first write, so a refusal leaves bytes_ and the indices as they were.
// The schema is stored only in the class record, so later calls for that class must pass the same
// one.
bool ArchiveWriter::WriteObjectHeader(std::string_view className, uint16_t schema) {
  if (className.empty() || className.size() > kMaxClassNameLength) return false;
  for (char c : className)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;

  auto known = classIndex_.find(className);
  if (known == classIndex_.end()) {
    // Class record and object: two new indices.
    if (mapCount_ + 1 >= kMaxMapCount) return false;
    WriteUInt16(kNewClassTag);
    WriteUInt16(schema);
    WriteUInt16(static_cast<uint16_t>(className.size()));
    bytes_.insert(bytes_.end(), className.begin(), className.end());
    // The class takes this index; the increment at the end then accounts for its object.
    classIndex_.emplace(std::string(className), mapCount_++);
  } else {
    if (mapCount_ >= kMaxMapCount) return false;
    const uint32_t index = known->second;
    // 0x7FFE is the last index for the short form: 0x8000 | 0x7FFF would be 0xFFFF, the tag of a
    // new class.
    if (index < kBigObjectTag) {
      WriteUInt16(static_cast<uint16_t>(kClassTag | index));
    } else {
      WriteUInt16(kBigObjectTag);
      WriteUInt32(kBigClassTag | index);
    }
  }
  ++mapCount_;  // the object itself
  return true;
}

void ArchiveWriter::WriteNullObject() { WriteUInt16(kNullTag); }

}  // namespace platform::archive
