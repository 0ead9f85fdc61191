/*
 * Stores one int32 in a file, with the byte order left to AppendInt32 and ByteReader.
 */
#include "platform/text/Int32File.h"

#include <fstream>

#include "platform/text/ByteReader.h"
#include "platform/text/FileReplace.h"

namespace platform::text {

std::optional<int32_t> ReadInt32File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char raw[4];
  // Hitting the end before four bytes also fails the stream, so a short file gives nullopt.
  if (!in.read(raw, sizeof raw)) return std::nullopt;
  return ByteReader(std::string_view(raw, sizeof raw)).ReadInt32();
}

Result WriteInt32File(const std::string& path, int32_t value) {
  std::string bytes;
  AppendInt32(bytes, value);
  return ReplaceFileContents(path, bytes);
}

}  // namespace platform::text
