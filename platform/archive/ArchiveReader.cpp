/*
 * Decodes integers, doubles, strings and object tags from a span of bytes. Each read ends up in
 * Take, the one place that moves pos_, and which refuses further reads once error_ is set. Class
 * records and objects share map_, where each takes the next index as its tag is read. Tags must
 * therefore be read in the order they were written, because a later reference is resolved by index
 * alone.
 */
#include "platform/archive/ArchiveReader.h"

#include <bit>
#include <cstring>

#include "platform/archive/ArchiveFormat.h"
#include "platform/text/Text.h"

namespace platform::archive {

bool ArchiveReader::Fail(std::string_view what) {
  // Only the first text is kept. Take leaves pos_ alone when it refuses, so the offset is where
  // the item that did not fit begins.
  if (error_.empty()) error_ = "Archive error at offset " + std::to_string(pos_) + ": " + std::string(what);
  return false;
}

bool ArchiveReader::Take(size_t n, const uint8_t*& p) {
  if (!ok()) return false;
  // Comparing with remaining() rather than testing pos_ + n keeps a huge n from wrapping around.
  if (n > remaining()) return Fail("unexpected end of data");
  p = bytes_.data() + pos_;
  pos_ += n;
  return true;
}

bool ArchiveReader::ReadUInt8(uint8_t& v) {
  const uint8_t* p = nullptr;
  if (!Take(1, p)) return false;
  v = p[0];
  return true;
}

bool ArchiveReader::ReadUInt16(uint16_t& v) {
  const uint8_t* p = nullptr;
  if (!Take(2, p)) return false;
  v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return true;
}

bool ArchiveReader::ReadInt16(int16_t& v) {
  uint16_t u;
  if (!ReadUInt16(u)) return false;
  v = static_cast<int16_t>(u);
  return true;
}

bool ArchiveReader::ReadUInt32(uint32_t& v) {
  const uint8_t* p = nullptr;
  if (!Take(4, p)) return false;
  v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
      (static_cast<uint32_t>(p[3]) << 24);
  return true;
}

bool ArchiveReader::ReadInt32(int32_t& v) {
  uint32_t u;
  if (!ReadUInt32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool ArchiveReader::ReadDouble(double& v) {
  const uint8_t* p = nullptr;
  if (!Take(8, p)) return false;
  uint64_t bits = 0;
  // Going from the last byte down puts p[7] in the top bits: bytes 00 00 00 00 00 00 F8 3F give
  // 0x3FF8000000000000, which is 1.5.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  v = std::bit_cast<double>(bits);
  return true;
}

bool ArchiveReader::ReadStringLength(uint64_t& units, bool& wide) {
  wide = false;
  uint8_t b;
  if (!ReadUInt8(b)) return false;
  if (b < kStringEscape8) {
    units = b;
    return true;
  }
  uint16_t w;
  // After a first FF this word is the UTF-16 marker, a 16-bit length or the escape to 32 bits.
  if (!ReadUInt16(w)) return false;
  if (w == kUnicodeMarker) {
    // UTF-16 text: the length starts over in its one-byte form.
    wide = true;
    if (!ReadUInt8(b)) return false;
    if (b < kStringEscape8) {
      units = b;
      return true;
    }
    // The marker is tested only once, so FFFE at this point counts as a length of 65534 units.
    if (!ReadUInt16(w)) return false;
  }
  if (w < kStringEscape16) {
    units = w;
    return true;
  }
  uint32_t d;
  if (!ReadUInt32(d)) return false;
  if (d < kStringEscape32) {
    units = d;
    return true;
  }
  uint32_t low, high;
  if (!ReadUInt32(low) || !ReadUInt32(high)) return false;
  units = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool ArchiveReader::ReadStringUtf16(std::u16string& text) {
  uint64_t units;
  bool wide;
  if (!ReadStringLength(units, wide)) return false;
  // Dividing the bytes left avoids doubling a 64-bit count, which could overflow. With 3 bytes
  // left, 2 wide units fail because 3 / 2 is 1. Passing this test also makes the casts to size_t
  // below lossless.
  if (units > remaining() / (wide ? 2 : 1)) return Fail("string length " + std::to_string(units) + " past the end of data");
  const uint8_t* p = nullptr;
  if (!Take(static_cast<size_t>(units) * (wide ? 2 : 1), p)) return false;
  if (wide) {
    text.resize(static_cast<size_t>(units));
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  } else {
    text = platform::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(units)));
  }
  return true;
}

bool ArchiveReader::ReadString(std::string& utf8) {
  std::u16string text;
  if (!ReadStringUtf16(text)) return false;
  utf8 = platform::text::Utf16ToUtf8(text);
  return true;
}

// The index handed out is the entry's position in map_, so entries may only be appended.
bool ArchiveReader::AddMapEntry(MapEntry entry, uint32_t& index) {
  if (map_.size() >= kMaxMapCount) return Fail("too many objects");
  index = static_cast<uint32_t>(map_.size());
  map_.push_back(std::move(entry));
  return true;
}

// The caller must have checked that classIndex names a class entry. The class is looked up again
// after the append, which may have moved the entries of map_.
bool ArchiveReader::NewObject(uint32_t classIndex, ObjectTag& tag) {
  MapEntry object;
  object.classIndex = classIndex;
  uint32_t index;
  if (!AddMapEntry(std::move(object), index)) return false;
  tag.kind = ObjectTag::Kind::kNew;
  tag.className = map_[classIndex].className;
  tag.schema = map_[classIndex].schema;
  tag.index = index;
  return true;
}

bool ArchiveReader::ReadObjectTag(ObjectTag& tag) {
  // Clears what an earlier call left in the caller's tag; a null tag relies on these defaults.
  tag = ObjectTag{};
  uint16_t wTag;
  if (!ReadUInt16(wTag)) return false;

  if (wTag == kNewClassTag) {
    MapEntry cls;
    cls.isClass = true;
    uint16_t nameLength;
    if (!ReadUInt16(cls.schema) || !ReadUInt16(nameLength)) return false;
    if (nameLength == 0 || nameLength > kMaxClassNameLength) return Fail("bad class name length");
    const uint8_t* p = nullptr;
    if (!Take(nameLength, p)) return false;
    cls.className.assign(reinterpret_cast<const char*>(p), nameLength);
    for (unsigned char c : cls.className)
      if (c < 0x20 || c > 0x7E) return Fail("bad class name");
    uint32_t classIndex;
    // The class goes in before its object: in a fresh archive the class is 1 and the object 2.
    if (!AddMapEntry(std::move(cls), classIndex)) return false;
    return NewObject(classIndex, tag);
  }

  uint32_t obTag;
  if (wTag == kBigObjectTag) {
    if (!ReadUInt32(obTag)) return false;
  } else {
    // Moves the class bit to the top of the 32-bit layout so both forms share the checks below:
    // 0x8003 becomes 0x80000003, and 0x0002 stays 2.
    obTag = (static_cast<uint32_t>(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFFu);
  }

  if (obTag & kBigClassTag) {
    const uint32_t classIndex = obTag & ~kBigClassTag;
    // An index can be in range and still name an object, so the entry's kind is checked too.
    if (classIndex == 0 || classIndex >= map_.size() || !map_[classIndex].isClass)
      return Fail("bad class index " + std::to_string(classIndex));
    return NewObject(classIndex, tag);
  }
  if (obTag == 0) return true;  // null object
  if (obTag >= map_.size() || map_[obTag].isClass) return Fail("bad object index " + std::to_string(obTag));
  tag.kind = ObjectTag::Kind::kReference;
  // An object entry holds no name or schema of its own; both come from the class entry it points
  // to.
  tag.className = map_[map_[obTag].classIndex].className;
  tag.schema = map_[map_[obTag].classIndex].schema;
  tag.index = obTag;
  return true;
}

// A mismatch is recorded through Fail, so the whole archive counts as failed and the caller cannot
// try another class on the same tag.
bool ArchiveReader::ReadObjectHeader(std::string_view className, uint16_t schema) {
  ObjectTag tag;
  if (!ReadObjectTag(tag)) return false;
  const std::string expected(className);
  switch (tag.kind) {
    case ObjectTag::Kind::kNull:
      return Fail("null object where " + expected + " was expected");
    case ObjectTag::Kind::kReference:
      return Fail("object reference where a new " + expected + " was expected");
    case ObjectTag::Kind::kNew:
      break;
  }
  if (tag.className != className) return Fail("class " + tag.className + " where " + expected + " was expected");
  if (tag.schema != schema)
    return Fail("class " + expected + " has schema " + std::to_string(tag.schema) + ", expected " +
                std::to_string(schema));
  return true;
}

}  // namespace platform::archive
