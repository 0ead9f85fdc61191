#pragma once
// The binary records of the agent and console files: little-endian int32
// values and counted UTF-16 strings (int32 count of UTF-16 units, then the
// units as UTF-16LE, no terminator).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

void AppendInt32(std::string& out, int32_t value);
void AppendCountedUtf16(std::string& out, std::u16string_view text);

// Reads values from a byte buffer it does not own. A read that fails (not
// enough bytes, a count out of range) returns nullopt and consumes nothing.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<int32_t> ReadInt32();
  std::optional<std::string_view> ReadBytes(size_t count);
  // Refuses a negative count, a count above maxUnits, or one past the end.
  std::optional<std::u16string> ReadCountedUtf16(size_t maxUnits);

  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace platform::text
