#pragma once
// Storing side of the framework's binary archive: fixed-size integers and
// doubles, length-prefixed strings and object records, appended to a byte
// buffer that the caller writes to a file in one go.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::archive {

class ArchiveWriter {
 public:
  void WriteUInt8(uint8_t v);
  void WriteInt16(int16_t v);
  void WriteUInt16(uint16_t v);
  void WriteInt32(int32_t v);
  void WriteUInt32(uint32_t v);
  void WriteDouble(double v);

  // Strings are always written in the UTF-16 form: FF FE FF, the length in
  // UTF-16 units (1, 3 or 7 bytes), the units without terminator.
  void WriteString(std::string_view utf8);
  void WriteStringUtf16(std::u16string_view text);

  // Header of an object about to be written: a class record (FFFF, schema,
  // name length, ASCII name) on the class's first use in this archive, a class
  // reference afterwards. The class record and the object each take the next
  // index. False (nothing written) for a name that is empty, not ASCII or too
  // long, or when the archive's index map is full.
  bool WriteObjectHeader(std::string_view className, uint16_t schema);
  // A null object pointer.
  void WriteNullObject();

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  void WriteStringLength(uint64_t units);

  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t, std::less<>> classIndex_;
  uint32_t mapCount_ = 1;  // next index; 0 is the null tag
};

}  // namespace platform::archive
