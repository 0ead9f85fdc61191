/*
 * Turns one key's path and values into escaped lines of text and back. Serialize writes the magic
 * line, the key line, one line for each value and the end mark. Parse splits the text at line
 * breaks, then each line at its unescaped separators, and unescapes the pieces last; in another
 * order an escaped separator inside a name would split it. Parse fills a KeyFile of its own and
 * hands it over only on success, so a failed parse leaves the caller's object as it was.
 */
#include "platform/registry/KeyFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/registry/KeyPath.h"

namespace platform::registry {

namespace {

// Version 1 files have no end mark; every write makes a version 2 file,
// whose last line "end" tells a whole file from one cut after any line.
constexpr const char* kMagicV1 = "VarnelRegistry 1";
constexpr const char* kMagic = "VarnelRegistry 2";
constexpr const char* kEndMark = "end";
// Its length stands as a plain 4 in Parse and ParseKeyPath, so a change here must be made there
// too.
constexpr const char* kKeyPrefix = "key=";

}  // namespace

std::string EscapeText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '=': out += "\\="; break;
      case '|': out += "\\|"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Reverses EscapeText. A backslash at the very end or before an unlisted character fails, and
// `out` then holds the part decoded so far.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case '\\': case '=': case '|': out += s[i]; break;
      default: return false;
    }
  }
  return true;
}

// Splits at every `sep` that is not escaped.
std::vector<std::string_view> SplitUnescaped(std::string_view s, char sep) {
  // The parts are views into the text behind `s`, which must outlive them. There is at least one
  // part, because the tail is added even when empty: "2|a|" gives "2", "a" and "".
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

// Takes decimal digits alone: from_chars accepts no sign for an unsigned type and no leading
// space, and the check of `end` refuses trailing text. A number too large for 64 bits gives an
// error, not a wrapped value.
bool ParseDecimal(std::string_view s, uint64_t max, uint64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out <= max;
}

bool ParseValueLine(std::string_view line, Value& v) {
  // Only the first colon ends the type, so names may hold colons unescaped: "sz:a:b=1" has the
  // name "a:b".
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view type = line.substr(0, colon);
  std::string_view rest = line.substr(colon + 1);

  // The name ends at the first '=' that is not escaped.
  size_t eq = std::string_view::npos;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\') {
      ++i;
    } else if (rest[i] == '=') {
      eq = i;
      break;
    }
  }
  if (eq == std::string_view::npos || !Unescape(rest.substr(0, eq), v.name)) return false;
  std::string_view data = rest.substr(eq + 1);

  if (type == "sz") {
    v.type = ValueType::kString;
    return Unescape(data, v.text);
  }
  if (type == "dword") {
    uint64_t n = 0;
    if (!ParseDecimal(data, 0xFFFFFFFFull, n)) return false;
    v.type = ValueType::kDword;
    v.dword = static_cast<uint32_t>(n);
    return true;
  }
  if (type == "multi") {
    std::vector<std::string_view> parts = SplitUnescaped(data, '|');
    uint64_t count = 0;
    // parts[0] is the count itself, so "2|a|b" splits into three parts and must say 2. The match
    // also limits the resize below to entries the line really holds.
    if (!ParseDecimal(parts[0], parts.size() - 1, count) || count != parts.size() - 1) return false;
    v.type = ValueType::kMultiString;
    v.multi.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (!Unescape(parts[i + 1], v.multi[i])) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

// The pointer goes into values_, so a later Set or Remove can leave it dangling.
const Value* KeyFile::Find(const std::string& name) const {
  const std::string lower = LowerAscii(name);
  for (const Value& v : values_) {
    if (LowerAscii(v.name) == lower) return &v;
  }
  return nullptr;
}

void KeyFile::Set(Value value) {
  const std::string lower = LowerAscii(value.name);
  for (Value& v : values_) {
    if (LowerAscii(v.name) == lower) {
      // The rest of the value is replaced, its type included, so a dword can become a string under
      // the same name.
      value.name = v.name;
      v = std::move(value);
      return;
    }
  }
  values_.push_back(std::move(value));
}

bool KeyFile::Remove(const std::string& name) {
  const std::string lower = LowerAscii(name);
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const Value& v) { return LowerAscii(v.name) == lower; });
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

std::string KeyFile::Serialize() const {
  std::string out = std::string(kMagic) + "\n" + kKeyPrefix + EscapeText(path_) + "\n";
  for (const Value& v : values_) {
    switch (v.type) {
      case ValueType::kString:
        out += "sz:" + EscapeText(v.name) + "=" + EscapeText(v.text);
        break;
      case ValueType::kDword:
        out += "dword:" + EscapeText(v.name) + "=" + std::to_string(v.dword);
        break;
      case ValueType::kMultiString:
        // The count keeps an empty list ("0") apart from a list of one empty text ("1|").
        out += "multi:" + EscapeText(v.name) + "=" + std::to_string(v.multi.size());
        for (const std::string& e : v.multi) out += "|" + EscapeText(e);
        break;
    }
    out += "\n";
  }
  return out + kEndMark + "\n";
}

namespace {

// The lines of a text whose every line, the last included, ends with '\n';
// a missing end means a file cut short by something other than this store.
bool SplitLines(const std::string& text, std::vector<std::string_view>& lines) {
  if (text.empty() || text.back() != '\n') return false;
  std::string_view all(text);
  // Without this the split would give an extra empty line at the end; "a\nb\n" must give two
  // lines, not three.
  all.remove_suffix(1);
  size_t start = 0;
  while (true) {
    size_t nl = all.find('\n', start);
    lines.push_back(all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return true;
    start = nl + 1;
  }
}

}  // namespace

bool KeyFile::Parse(const std::string& text, KeyFile& out) {
  std::vector<std::string_view> lines;
  if (!SplitLines(text, lines) || lines.size() < 2 || lines[1].substr(0, 4) != kKeyPrefix) return false;
  size_t valuesEnd = lines.size();
  if (lines[0] == kMagic) {
    if (lines.size() < 3 || lines.back() != kEndMark) return false;
    // Keeps the end mark out of the loop below, where it would fail as a value line for want of a
    // colon.
    --valuesEnd;
  } else if (lines[0] != kMagicV1) {
    return false;
  }

  KeyFile result;
  if (!Unescape(lines[1].substr(4), result.path_)) return false;
  for (size_t i = 2; i < valuesEnd; ++i) {
    Value v;
    if (!ParseValueLine(lines[i], v)) return false;
    // Going through Set keeps names unique without case: of two lines for one name, the later
    // value wins under the earlier spelling.
    result.Set(std::move(v));
  }
  out = std::move(result);
  return true;
}

bool KeyFile::ParseKeyPath(const std::string& text, std::string& path) {
  const size_t first = text.find('\n');
  if (first == std::string::npos) return false;
  const std::string_view magic = std::string_view(text).substr(0, first);
  if (magic != kMagic && magic != kMagicV1) return false;
  // The key line counts only with its line break, since one cut short could pass for the path of a
  // parent key.
  const size_t second = text.find('\n', first + 1);
  if (second == std::string::npos) return false;
  const std::string_view line = std::string_view(text).substr(first + 1, second - first - 1);
  return line.substr(0, 4) == kKeyPrefix && Unescape(line.substr(4), path);
}

}  // namespace platform::registry
