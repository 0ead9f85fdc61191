/*
 * Splits, joins and lower-cases key paths, and turns a lower-cased path into a file name and back.
 * A path whose escaped form is short enough gets a name that decodes fully; a longer one is cut
 * and closed with a hash, so only its start can be recovered. Callers lower-case the path first,
 * because KeyFileName escapes capitals instead of folding them.
 */
#include "platform/registry/KeyPath.h"

#include <algorithm>
#include <cstdint>

namespace platform::registry {

namespace {

constexpr const char* kSuffix = ".key";
constexpr size_t kSuffixLen = 4;
constexpr size_t kMaxPlainName = 200;  // well below NAME_MAX (255)
constexpr size_t kHashedPrefix = 150;
constexpr char kHashMark = '~';  // never left plain by the escaping

bool IsPlain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    if (end > start) parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string JoinKey(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

// Bytes outside A-Z stay as they are, so UTF-8 text is not broken, but accented capitals remain
// distinct from their small forms.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string KeyFileName(const std::string& lowerPath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (unsigned char c : lowerPath) {
    if (IsPlain(c)) {
      name += static_cast<char>(c);
    } else {
      // A backslash is byte 5C, so the path "a\b" becomes "a%5Cb.key".
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 0xF];
    }
  }
  if (name.size() > kMaxPlainName) {
    // The hash covers the whole path, so long paths with the same start still get names of their
    // own unless the hashes collide. The numbers used here and the cut length fix the names of
    // stored files; changing them would make existing long keys unfindable.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : lowerPath) {
      h ^= c;
      h *= 1099511628211ull;
    }
    name.resize(kHashedPrefix);
    name += kHashMark;
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(h >> shift) & 0xF];
  }
  return name + kSuffix;
}

bool IsKeyFileName(const std::string& fileName) {
  return fileName.size() > kSuffixLen && fileName.compare(fileName.size() - kSuffixLen, kSuffixLen, kSuffix) == 0 &&
         fileName[0] != '.';
}

namespace {

// Decodes name[0, end) into out up to the first byte that is neither plain
// nor a whole escape; true when it reached the end.
bool DecodeName(const std::string& fileName, size_t end, std::string& out) {
  for (size_t i = 0; i < end; ++i) {
    char c = fileName[i];
    if (c == '%') {
      // Both hex digits must lie before `end`: in "a%5" with end 3, i is 1 and 1 + 2 >= 3 stops
      // the decoding.
      if (i + 2 >= end) return false;
      int hi = HexValue(fileName[i + 1]);
      int lo = HexValue(fileName[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (IsPlain(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      return false;  // hashed name or not ours
    }
  }
  return true;
}

}  // namespace

bool DecodeKeyFileName(const std::string& fileName, std::string& lowerPath) {
  if (!IsKeyFileName(fileName)) return false;
  std::string out;
  if (!DecodeName(fileName, fileName.size() - kSuffixLen, out)) return false;
  lowerPath = out;
  return true;
}

std::string HashedNamePrefix(const std::string& fileName) {
  std::string out;
  // Without a mark, find gives npos and min turns it into the whole length. The result is ignored
  // because a partly decoded path is just what is wanted.
  DecodeName(fileName, std::min(fileName.find(kHashMark), fileName.size()), out);
  return out;
}

}  // namespace platform::registry
