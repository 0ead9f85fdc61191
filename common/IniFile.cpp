#include "common/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

using platform::Result;
using platform::text::EqualsNoCaseAscii;
using platform::text::TrimWhite;

namespace {

bool ReadWhole(int fd, std::string& out) {
  char buf[65536];
  for (off_t pos = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    pos += n;
  }
}

// The file's text as UTF-8: UTF-16LE behind FF FE, else UTF-8 (its own mark
// skipped). Invalid sequences become U+FFFD either way.
std::string DecodeText(std::string_view bytes) {
  using namespace platform::text;
  if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(DecodeUtf16Le(bytes.substr(2)));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

template <class Owned, class T>
void EraseOwned(std::vector<std::unique_ptr<Owned>>& list, T* item) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- keys and sections

bool CIniFile::CIniSection::CIniKey::SetName(std::string_view name) {
  std::string trimmed = TrimWhite(name);
  if (owner_->FindKey(trimmed)) return false;
  name_ = std::move(trimmed);
  return true;
}

bool CIniFile::CIniSection::SetName(std::string_view name) {
  name_ = TrimWhite(name);
  return true;
}

CIniFile::CIniSection::CIniKey* CIniFile::CIniSection::FindKey(std::string_view name) const {
  const std::string trimmed = TrimWhite(name);
  for (const auto& key : keys_)
    if (EqualsNoCaseAscii(key->name_, trimmed)) return key.get();
  return nullptr;
}

CIniFile::CIniSection::CIniKey* CIniFile::CIniSection::GetOrAddKey(std::string_view name) {
  if (CIniKey* found = FindKey(name)) return found;
  std::unique_ptr<CIniKey> key(new CIniKey(this));
  key->SetName(name);
  keys_.push_back(std::move(key));
  return keys_.back().get();
}

std::string CIniFile::CIniSection::GetKeyValue(std::string_view name) const {
  const CIniKey* key = FindKey(name);
  return key ? key->value_ : std::string();
}

void CIniFile::CIniSection::SetKeyValue(std::string_view name, std::string value) {
  GetOrAddKey(name)->SetValue(std::move(value));
}

void CIniFile::CIniSection::GetKeyList(std::vector<CIniKey*>& out) const {
  out.clear();
  for (const auto& key : keys_) out.push_back(key.get());
}

void CIniFile::CIniSection::RemoveKey(std::string_view name) { RemoveKey(FindKey(name)); }

void CIniFile::CIniSection::RemoveKey(CIniKey* key) { EraseOwned(keys_, key); }

// ---- the file

CIniFile::CIniFile(const std::string& path, bool readOnly, unsigned createMode)
    : readOnly_(readOnly), createMode_(createMode) {
  Open(path);
}

CIniFile::~CIniFile() { Close(); }

std::string CIniFile::FormatError(int errnoCode) { return platform::text::FormatErrno(errnoCode); }

bool CIniFile::Open(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  const int flags = (readOnly_ ? O_RDONLY : O_RDWR | O_CREAT) | O_CLOEXEC | O_NOCTTY;
  // A writer's Save renames a new file over the path; when that happens between
  // our open and our lock, the lock is on the old file, so try again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = ::open(path.c_str(), flags, createMode_);
    if (fd < 0) {
      error_ = FormatError(errno);
      return false;
    }
    if (::flock(fd, (readOnly_ ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      error_ = FormatError(errno);
      ::close(fd);
      return false;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return Load();
    }
    ::close(fd);
  }
  error_ = FormatError(EWOULDBLOCK);
  return false;
}

bool CIniFile::Load() {
  RemoveAllSections();
  if (fd_ < 0) return false;
  std::string bytes;
  if (!ReadWhole(fd_, bytes)) {
    const int code = errno;
    Close();
    error_ = FormatError(code);
    return false;
  }
  const std::string text = DecodeText(bytes);
  CIniSection* current = nullptr;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimWhite(std::string_view(text).substr(start, end - start));  // drops CR too
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      current = GetOrAddSection(std::string_view(line).substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    // A line without "=" or starting with it is no key. A key before the
    // first header has no section to go into and is skipped.
    if (eq == std::string::npos || eq == 0 || !current) continue;
    current->GetOrAddKey(std::string_view(line).substr(0, eq))->SetValue(line.substr(eq + 1));
  }
  return true;
}

std::string CIniFile::FormatLines(std::string_view lineEnd) const {
  std::string out;
  for (const auto& section : sections_) {
    out += '[' + section->name_ + ']';
    out += lineEnd;
    for (const auto& key : section->keys_) {
      out += key->GetName() + "=" + key->GetValue();
      out += lineEnd;
    }
  }
  return out;
}

Result CIniFile::Save() {
  if (fd_ < 0 || readOnly_)
    return Result::Fail(FormatError(fd_ < 0 ? EBADF : EACCES) + ": " + path_);
  using namespace platform::text;
  const std::string bytes = "\xFF\xFE" + EncodeUtf16Le(Utf8ToUtf16(FormatLines("\n")));
  int newFd = -1;
  Result r = ReplaceFileContents(path_, bytes, {.newFileMode = createMode_, .keepLockedFd = &newFd});
  if (r) {
    // The new file is already locked; the old one, now unlinked, is let go.
    ::close(fd_);
    fd_ = newFd;
  }
  return r;
}

Result CIniFile::Save(const std::string& otherPath) {
  return platform::text::ReplaceFileContents(otherPath, FormatLines("\r\n"), {.newFileMode = createMode_});
}

void CIniFile::Close() {
  RemoveAllSections();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

CIniFile::CIniSection* CIniFile::FindSection(std::string_view name) const {
  const std::string trimmed = TrimWhite(name);
  for (const auto& section : sections_)
    if (EqualsNoCaseAscii(section->name_, trimmed)) return section.get();
  return nullptr;
}

CIniFile::CIniSection* CIniFile::GetOrAddSection(std::string_view name) {
  if (CIniSection* found = FindSection(name)) return found;
  std::unique_ptr<CIniSection> section(new CIniSection());
  section->SetName(name);
  sections_.push_back(std::move(section));
  return sections_.back().get();
}

void CIniFile::GetSectionList(std::vector<CIniSection*>& out) const {
  out.clear();
  for (const auto& section : sections_) out.push_back(section.get());
}

void CIniFile::RemoveSection(std::string_view name) { RemoveSection(FindSection(name)); }

void CIniFile::RemoveSection(CIniSection* section) { EraseOwned(sections_, section); }

bool CIniFile::RenameSection(std::string_view oldName, std::string_view newName) {
  CIniSection* section = FindSection(oldName);
  return section && section->SetName(newName);
}

void CIniFile::ReplaceSectionPrefix(std::string_view oldPrefix, std::string_view newPrefix) {
  for (const auto& section : sections_)
    if (platform::text::StartsWithNoCaseAscii(section->name_, oldPrefix))
      section->SetName(std::string(newPrefix) + section->name_.substr(oldPrefix.size()));
}

std::string CIniFile::GetKeyValue(std::string_view section, std::string_view key) const {
  const CIniSection* found = FindSection(section);
  return found ? found->GetKeyValue(key) : std::string();
}

void CIniFile::SetKeyValue(std::string_view section, std::string_view key, std::string value) {
  GetOrAddSection(section)->SetKeyValue(key, std::move(value));
}

bool CIniFile::RenameKey(std::string_view section, std::string_view oldKey, std::string_view newKey) {
  CIniSection* found = FindSection(section);
  CIniSection::CIniKey* key = found ? found->FindKey(oldKey) : nullptr;
  return key && key->SetName(newKey);
}

// ---- byte strings in values

std::string BytesToDecimalText(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", bytes[i]);
    if (i) out += ':';
    out += digits;
  }
  return out;
}

std::vector<uint8_t> DecimalTextToBytes(std::string_view text) {
  std::vector<uint8_t> out;
  while (!text.empty()) {
    const size_t colon = text.find(':');
    std::string_view piece = text.substr(0, colon);
    if (piece.empty()) break;
    // As atoi reads it: blanks, a sign, digits; unsigned arithmetic keeps the
    // low byte of any value without overflow.
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    const bool negative = i < piece.size() && piece[i] == '-';
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) ++i;
    uint32_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) value = value * 10 + (piece[i] - '0');
    out.push_back(static_cast<uint8_t>(negative ? 0u - value : value));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return out;
}
