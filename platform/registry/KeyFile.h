#pragma once
// The contents of one key: its path as first spelt and its typed values, with
// the text form they are stored in.
//
//   VarnelRegistry 2
//   key=SOFTWARE\\Varnel\\Meltrix
//   sz:Agent Communication Port=3000
//   dword:AgentStatus=1
//   multi:NullSessionPipes=2|a|b      (entry count, then each entry)
//   end
//
// "end" closes every file written, so a file cut after any line is damaged,
// never read short. Files of version 1 (the same lines without "end") are
// still read; writing one makes it version 2.
//
// Names, texts and entries escape '\\' '\n' '\r' NUL '=' '|' with a backslash
// ("\\\\", "\\n", "\\r", "\\0", "\\=", "\\|"), so any bytes round-trip.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::registry {

// The escaped form above; its output holds no line break and no unescaped
// '=' or '|'.
std::string EscapeText(const std::string& s);

enum class ValueType { kString, kDword, kMultiString };

struct Value {
  std::string name;
  ValueType type = ValueType::kString;
  std::string text;                // kString
  uint32_t dword = 0;              // kDword
  std::vector<std::string> multi;  // kMultiString
};

class KeyFile {
 public:
  KeyFile() = default;
  explicit KeyFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  const std::vector<Value>& values() const { return values_; }

  // Value names compare without ASCII case.
  const Value* Find(const std::string& name) const;
  // Replaces the value of that name (keeping the stored spelling) or appends.
  void Set(Value value);
  bool Remove(const std::string& name);

  std::string Serialize() const;
  // False when the text is not a whole, well-formed key file.
  static bool Parse(const std::string& text, KeyFile& out);
  // The key path from the first two lines alone, which a damaged file may
  // still hold whole; false when they are not whole.
  static bool ParseKeyPath(const std::string& text, std::string& path);

 private:
  std::string path_;
  std::vector<Value> values_;
};

}  // namespace platform::registry
