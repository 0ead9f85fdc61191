#pragma once
// The lister's message to the server list dialog: WM_COPYDATA to the
// endpoint "SQL Server List", dwData 1, a 260-byte record holding one server
// name as zero-terminated text, zero-filled after it; the last record holds
// "FINISH". The text is UTF-8, the "ANSI code page" of this system. Header
// only: the lister program and the dialog both use it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kSqlServerListCaption = "SQL Server List";
inline constexpr size_t kSqlServerListRecordSize = 260;
inline constexpr unsigned kSqlServerListDataType = 1;
inline constexpr std::string_view kSqlServerListEnd = "FINISH";

// nullopt when the name does not fit with its terminator (259 bytes at most).
inline std::optional<std::string> EncodeServerListRecord(std::string_view name) {
  if (name.size() >= kSqlServerListRecordSize || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string record(kSqlServerListRecordSize, '\0');
  record.replace(0, name.size(), name);
  return record;
}

// The text up to the first zero byte (all of it when there is none).
inline std::string DecodeServerListRecord(std::string_view data) {
  return std::string(data.substr(0, data.find('\0')));
}

// "FINISH" in any case ends the list.
inline bool IsServerListEnd(std::string_view text) {
  if (text.size() != kSqlServerListEnd.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kSqlServerListEnd[i]) return false;
  }
  return true;
}
