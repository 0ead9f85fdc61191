/*
 * Turns int32 values and counted UTF-16 text into little-endian bytes and back. Every read goes
 * through ReadBytes, which checks the bounds and moves pos_ forward.
 */
#include "platform/text/ByteReader.h"

#include "platform/text/Text.h"

namespace platform::text {

void AppendInt32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void AppendCountedUtf16(std::string& out, std::u16string_view text) {
  AppendInt32(out, static_cast<int32_t>(text.size()));
  out += EncodeUtf16Le(text);
}

std::optional<int32_t> ByteReader::ReadInt32() {
  auto raw = ReadBytes(4);
  if (!raw) return std::nullopt;
  uint32_t v = 0;
  // Goes from the last byte down, so 01 02 00 00 gives 0x0201 = 513; the unsigned char cast keeps
  // bytes from 0x80 up from sign-extending.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>((*raw)[i]);
  return static_cast<int32_t>(v);
}

std::optional<std::string_view> ByteReader::ReadBytes(size_t count) {
  if (count > Remaining()) return std::nullopt;
  auto out = bytes_.substr(pos_, count);
  pos_ += count;
  return out;
}

std::optional<std::u16string> ByteReader::ReadCountedUtf16(size_t maxUnits) {
  const size_t start = pos_;
  auto count = ReadInt32();
  if (count && *count >= 0 && static_cast<size_t>(*count) <= maxUnits) {
    if (auto units = ReadBytes(static_cast<size_t>(*count) * 2)) return DecodeUtf16Le(*units);
  }
  // ReadInt32 may already have consumed the count, so step back before it.
  pos_ = start;
  return std::nullopt;
}

}  // namespace platform::text
