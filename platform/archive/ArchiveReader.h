#pragma once
// Loading side of the framework's binary archive over bytes held in memory.
// Every read checks the bytes that remain: on truncated or corrupted input it
// returns false and keeps an error text; it never reads past the end. The
// first failure is sticky, so a caller may read a whole record and test once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::archive {

// One object tag as read from the archive.
struct ObjectTag {
  enum class Kind {
    kNull,       // tag 0: a null object pointer
    kNew,        // a new object of className (class record or class reference)
    kReference,  // an object read before, by its index
  };
  Kind kind = Kind::kNull;
  std::string className;  // kNew
  uint16_t schema = 0;    // kNew
  uint32_t index = 0;     // kNew: the index the new object took; kReference: the object's index
};

class ArchiveReader {
 public:
  explicit ArchiveReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ReadUInt8(uint8_t& v);
  bool ReadInt16(int16_t& v);
  bool ReadUInt16(uint16_t& v);
  bool ReadInt32(int32_t& v);
  bool ReadUInt32(uint32_t& v);
  bool ReadDouble(double& v);

  // A string in either form: UTF-16 behind the FF FE FF marker, or narrow
  // text (the ANSI code page, which is UTF-8 here; invalid bytes become
  // U+FFFD). Lengths of 1, 3, 7 or 15 bytes.
  bool ReadString(std::string& utf8);
  bool ReadStringUtf16(std::u16string& text);

  // The next object tag. A new class record registers its class; a class
  // reference or object reference must name an index read before.
  bool ReadObjectTag(ObjectTag& tag);
  // The header of a new object of exactly this class and schema; a null
  // pointer, an object reference, another class or another schema fail.
  bool ReadObjectHeader(std::string_view className, uint16_t schema);

  // Marks the archive as failed (for checks the caller makes on values it
  // read); the text gets the current offset. Always returns false.
  bool Fail(std::string_view what);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  // Index 0 stands for the null tag; a class entry has its name, an object
  // entry the index of its class.
  struct MapEntry {
    bool isClass = false;
    std::string className;
    uint16_t schema = 0;
    uint32_t classIndex = 0;
  };

  bool Take(size_t n, const uint8_t*& p);
  // Returns the unit count and whether the text is UTF-16.
  bool ReadStringLength(uint64_t& units, bool& wide);
  bool AddMapEntry(MapEntry entry, uint32_t& index);
  bool NewObject(uint32_t classIndex, ObjectTag& tag);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string error_;
  std::vector<MapEntry> map_{MapEntry{}};  // index 0: the null tag
};

}  // namespace platform::archive
