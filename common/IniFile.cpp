/*
 * Turns the bytes of one locked file into sections and keys in memory, and back into lines when
 * saving. Open takes the lock and hands over to Load, which decodes the text, classifies its lines
 * with ReadLine and fills the same lists that callers edit. Both Save calls first run the stored
 * names and values through ReadLine again, so what may be written is decided by the code that will
 * read it. The lists own the objects while the indexes hold plain pointers under folded names, so
 * a rename or removal has to keep both in step. fd_ stands for the file and its lock together, and
 * Close drops them along with everything in memory.
 */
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

// Reads by explicit position, so Load can run again on the same descriptor wherever its file
// offset stands. On false, errno is still that of the failed read.
bool ReadWhole(int fd, std::string& out) {
  char buf[65536];
  for (off_t pos = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, pos);
    // pos has not moved, so an interrupted read is simply repeated for the same range.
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

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The index key of a trimmed name: A-Z lowered, as names compare.
std::string Folded(std::string_view name) {
  // Bytes from 0x80 up are left alone, which keeps UTF-8 sequences whole; accented letters
  // therefore still differ by case.
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Plain ASCII passes without conversion. At the first high byte the whole text makes the trip to
// UTF-16 and back, which changes it exactly when an invalid sequence was replaced.
bool IsUtf8(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(text)) == text;
  return true;
}

// One trimmed line as the reader takes it; a section's name is still to be
// trimmed.
struct LineRead {
  enum Kind { kNothing, kSection, kKey } kind = kNothing;
  std::string_view name;
  std::string_view value;
};

// Expects a line already trimmed. The views returned point into that line, so it must outlive
// them.
LineRead ReadLine(std::string_view line) {
  if (line.empty()) return {};
  // Tested before "=", so "[a=b]" is a section. One character cannot be both brackets, so size() -
  // 2 cannot wrap; "[]" gives an empty name.
  if (line.front() == '[' && line.back() == ']') return {LineRead::kSection, line.substr(1, line.size() - 2), {}};
  // A line without "=" or starting with it is no key.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return {};
  // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
  return {LineRead::kKey, line.substr(0, eq), line.substr(eq + 1)};
}

// Why a stored (trimmed) section name would not read back; empty when it would.
std::string SectionNameFault(std::string_view name) {
  if (name.find('\n') != std::string_view::npos) return "it holds a line break";
  if (!IsUtf8(name)) return "it holds bytes that are not UTF-8 text";
  // Builds the line as FormatLines does and reads it as Load does.
  const std::string line = TrimWhite("[" + std::string(name) + "]");
  const LineRead read = ReadLine(line);
  if (read.kind != LineRead::kSection || TrimWhite(read.name) != name) return "it would read back differently";
  return {};
}

// Why a stored (trimmed) key name with this value would not read back.
std::string KeyFault(std::string_view name, std::string_view value) {
  if (name.empty()) return "its name is empty";
  if (name.find('\n') != std::string_view::npos) return "its name holds a line break";
  if (name.find('=') != std::string_view::npos) return "its name holds \"=\"";
  if (!IsUtf8(name)) return "its name holds bytes that are not UTF-8 text";
  if (value.find('\n') != std::string_view::npos) return "its value holds a line break";
  if (!IsUtf8(value)) return "its value holds bytes that are not UTF-8 text";
  // Load trims the whole line, so "k=v " would come back as "v". White space at the start of a
  // value is shielded by the "=" and survives.
  if (!value.empty() && IsWhite(value.back())) return "its value ends in white space";
  std::string line(name);
  line += '=';
  line += value;
  line = TrimWhite(line);
  const LineRead read = ReadLine(line);
  // For example, the name "[a" with the value "b]" makes the line "[a=b]", which ReadLine takes as
  // a section.
  if (read.kind == LineRead::kSection)
    return "its line would read as a section header (\"[\" at the name's start, \"]\" at the value's end)";
  if (read.kind != LineRead::kKey || TrimWhite(read.name) != name || read.value != value)
    return "it would read back differently";
  return {};
}

// A name as an error text shows it: quoted, control characters escaped, long
// names cut.
std::string Shown(std::string_view name) {
  // Replaces invalid sequences first, so the error text itself is valid UTF-8.
  const std::string valid = platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(name));
  std::string out = "\"";
  size_t characters = 0;
  for (char c : valid) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut thus falls just
    // before the 65th character, never inside one.
    if ((byte & 0xC0) != 0x80 && ++characters > 64) {
      out += "...";
      break;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// ---- keys and sections

bool CIniFile::CIniSection::CIniKey::SetName(std::string_view name) {
  std::string trimmed = TrimWhite(name);
  if (owner_->FindKey(trimmed)) return false;
  auto& index = owner_->keyIndex_;
  // The entry is filed under the old name, so it must go before name_ changes; otherwise the index
  // would keep leading from the old name to this key.
  if (auto it = index.find(Folded(name_)); it != index.end() && it->second == this) index.erase(it);
  name_ = std::move(trimmed);
  index.emplace(Folded(name_), this);
  return true;
}

bool CIniFile::CIniSection::SetName(std::string_view name) {
  // Unindexing looks the section up by its current name, so it comes before the change and
  // indexing after it. order_ stays, and with it the section's place in the file.
  owner_->UnindexSection(this);
  name_ = TrimWhite(name);
  owner_->IndexSection(this);
  return true;
}

CIniFile::CIniSection::CIniKey* CIniFile::CIniSection::FindKey(std::string_view name) const {
  const auto it = keyIndex_.find(Folded(TrimWhite(name)));
  return it == keyIndex_.end() ? nullptr : it->second;
}

CIniFile::CIniSection::CIniKey* CIniFile::CIniSection::GetOrAddKey(std::string_view name) {
  std::string trimmed = TrimWhite(name);
  std::string folded = Folded(trimmed);
  // An existing key keeps its place and spelling: after "Name", asking for "NAME" returns the key
  // still written as "Name".
  if (const auto it = keyIndex_.find(folded); it != keyIndex_.end()) return it->second;
  // std::make_unique could not reach the private constructor.
  std::unique_ptr<CIniKey> key(new CIniKey(this));
  key->name_ = std::move(trimmed);
  keyIndex_.emplace(std::move(folded), key.get());
  // Growing the list moves only the owning pointers, so key pointers held by the index and by
  // callers stay valid until the key is removed.
  keys_.push_back(std::move(key));
  return keys_.back().get();
}

// A missing key and an empty value look alike here; FindKey tells them apart.
std::string CIniFile::CIniSection::GetKeyValue(std::string_view name) const {
  const CIniKey* key = FindKey(name);
  return key ? key->value_ : std::string();
}

// Takes any value without checking it; one that cannot be stored is refused only by Save, or
// beforehand by CheckKey.
void CIniFile::CIniSection::SetKeyValue(std::string_view name, std::string value) {
  GetOrAddKey(name)->SetValue(std::move(value));
}

void CIniFile::CIniSection::GetKeyList(std::vector<CIniKey*>& out) const {
  out.clear();
  for (const auto& key : keys_) out.push_back(key.get());
}

void CIniFile::CIniSection::RemoveKey(std::string_view name) { RemoveKey(FindKey(name)); }

// Searches by address, so null (from a name not found) or a key of another section matches nothing
// and is ignored.
void CIniFile::CIniSection::RemoveKey(CIniKey* key) {
  const auto it = std::find_if(keys_.begin(), keys_.end(), [&](const auto& p) { return p.get() == key; });
  if (it == keys_.end()) return;
  // Must precede the erase below, which destroys the key and the name read here.
  keyIndex_.erase(Folded(key->name_));
  keys_.erase(it);
}

void CIniFile::CIniSection::RemoveAllKeys() {
  keyIndex_.clear();
  keys_.clear();
}

// ---- the file

CIniFile::CIniFile(const std::string& path, bool readOnly, unsigned createMode)
    : readOnly_(readOnly), createMode_(createMode) {
  // The result is dropped because a constructor cannot return it; callers learn of a failure
  // through IsOpen and GetErrorText.
  Open(path);
}

CIniFile::~CIniFile() { Close(); }

std::string CIniFile::FormatError(int errnoCode) { return platform::text::FormatErrno(errnoCode); }

// Trims as GetOrAddSection does, so the answer agrees with what Save would decide about the stored
// name.
std::string CIniFile::CheckSectionName(std::string_view name) {
  const std::string stored = TrimWhite(name);
  const std::string fault = SectionNameFault(stored);
  return fault.empty() ? fault : "Section name " + Shown(stored) + " cannot be stored: " + fault;
}

std::string CIniFile::CheckKey(std::string_view name, std::string_view value) {
  const std::string stored = TrimWhite(name);
  const std::string fault = KeyFault(stored, value);
  return fault.empty() ? fault : "Key " + Shown(stored) + " cannot be stored: " + fault;
}

// Stops at the first fault in file order, looking at a section's name before its keys.
std::string CIniFile::CheckContents(const std::string& path) const {
  for (const auto& section : sections_) {
    if (std::string fault = SectionNameFault(section->name_); !fault.empty())
      return "Section name " + Shown(section->name_) + " cannot be stored in " + path + ": " + fault;
    for (const auto& key : section->keys_)
      if (std::string fault = KeyFault(key->name_, key->value_); !fault.empty())
        return "Key " + Shown(key->name_) + " of section " + Shown(section->name_) + " cannot be stored in " + path +
               ": " + fault;
  }
  return {};
}

bool CIniFile::Open(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  // O_CLOEXEC keeps the descriptor from programs started later: a flock belongs to the open file,
  // so an inherited copy would hold the lock even after Close.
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
      // Taken before the close below, which may change errno.
      error_ = FormatError(errno);
      ::close(fd);
      return false;
    }
    struct stat held {}, named {};
    // Device and inode together identify a file. If they differ, or the path has vanished, the
    // lock guards a file that others no longer reach by this name.
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return Load();
    }
    ::close(fd);
  }
  // Each attempt lost the race with a replacement, so this is reported like a lock held by someone
  // else.
  error_ = FormatError(EWOULDBLOCK);
  return false;
}

// Clears memory before reading, so a reload discards unsaved changes and invalidates every section
// and key pointer callers hold.
bool CIniFile::Load() {
  RemoveAllSections();
  if (fd_ < 0) return false;
  std::string bytes;
  if (!ReadWhole(fd_, bytes)) {
    // Saved because Close may overwrite errno.
    const int code = errno;
    Close();
    error_ = FormatError(code);
    return false;
  }
  const std::string text = DecodeText(bytes);
  CIniSection* current = nullptr;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack its LF; start then passes the end of the text and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimWhite(std::string_view(text).substr(start, end - start));  // drops CR too
    start = end + 1;
    const LineRead read = ReadLine(line);
    if (read.kind == LineRead::kSection) {
      // A repeated header, in any case, continues the earlier section: "[A]", "x=1", "[a]", "y=2"
      // gives one section with two keys. For a key repeated within a section the last value wins.
      // Lines that are neither header nor key leave nothing in memory, so the next Save drops
      // them.
      current = GetOrAddSection(read.name);
    } else if (read.kind == LineRead::kKey && current) {
      // A key before the first header has no section to go into and is skipped.
      current->GetOrAddKey(read.name)->SetValue(std::string(read.value));
    }
  }
  return true;
}

// Writes names and values without any escaping, which is why both Save calls run CheckContents
// first.
std::string CIniFile::FormatLines(std::string_view lineEnd) const {
  std::string out;
  for (const auto& section : sections_) {
    out += '[';
    out += section->name_;
    out += ']';
    out += lineEnd;
    for (const auto& key : section->keys_) {
      out += key->name_;
      out += '=';
      out += key->value_;
      out += lineEnd;
    }
  }
  return out;
}

Result CIniFile::Save() {
  // A closed object reports EBADF even if it is also read-only.
  if (fd_ < 0 || readOnly_)
    return Result::Fail(FormatError(fd_ < 0 ? EBADF : EACCES) + ": " + path_);
  if (std::string refused = CheckContents(path_); !refused.empty()) return Result::Fail(std::move(refused));
  using namespace platform::text;
  const std::string bytes = "\xFF\xFE" + EncodeUtf16Le(Utf8ToUtf16(FormatLines("\n")));
  int newFd = -1;
  // If this fails, fd_ is left as it was, so the object goes on holding its old descriptor.
  Result r = ReplaceFileContents(path_, bytes, {.newFileMode = createMode_, .keepLockedFd = &newFd});
  if (r) {
    // The new file is already locked; the old one, now unlinked, is let go.
    ::close(fd_);
    // Without this switch, a later Load would read the replaced file and the lock would no longer
    // cover the one at path_.
    fd_ = newFd;
  }
  return r;
}

Result CIniFile::Save(const std::string& otherPath) {
  // Unlike the other Save, this needs neither an open file nor a writable object, and it leaves
  // fd_ alone.
  if (std::string refused = CheckContents(otherPath); !refused.empty()) return Result::Fail(std::move(refused));
  return platform::text::ReplaceFileContents(otherPath, FormatLines("\r\n"), {.newFileMode = createMode_});
}

// Can be called repeatedly, since fd_ is -1 afterwards. Section and key pointers obtained earlier
// are dead from here on.
void CIniFile::Close() {
  RemoveAllSections();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void CIniFile::IndexSection(CIniSection* section) {
  auto& list = sectionIndex_[Folded(section->name_)];
  // Keeps namesakes in file order: if those listed have orders 0 and 2, a renamed section of order
  // 1 goes between them, and FindSection still returns the first.
  const auto at = std::upper_bound(list.begin(), list.end(), section->order_,
                                   [](uint64_t order, const CIniSection* s) { return order < s->order_; });
  list.insert(at, section);
}

void CIniFile::UnindexSection(CIniSection* section) {
  const auto it = sectionIndex_.find(Folded(section->name_));
  if (it == sectionIndex_.end()) return;
  std::erase(it->second, section);
  // No empty list may stay behind, because FindSection calls front() on whatever list it finds.
  if (it->second.empty()) sectionIndex_.erase(it);
}

CIniFile::CIniSection* CIniFile::FindSection(std::string_view name) const {
  const auto it = sectionIndex_.find(Folded(TrimWhite(name)));
  return it == sectionIndex_.end() ? nullptr : it->second.front();
}

CIniFile::CIniSection* CIniFile::GetOrAddSection(std::string_view name) {
  if (CIniSection* found = FindSection(name)) return found;
  // Numbers only grow and new sections go to the end of the list, so comparing order_ compares
  // file positions. The counter need not restart when sections are removed.
  std::unique_ptr<CIniSection> section(new CIniSection(this, nextSectionOrder_++));
  section->name_ = TrimWhite(name);
  IndexSection(section.get());
  sections_.push_back(std::move(section));
  return sections_.back().get();
}

void CIniFile::GetSectionList(std::vector<CIniSection*>& out) const {
  out.clear();
  for (const auto& section : sections_) out.push_back(section.get());
}

void CIniFile::RemoveSection(std::string_view name) { RemoveSection(FindSection(name)); }

// As with keys, the search is by address and null is ignored. Once the first of several namesakes
// is gone, lookups find the next.
void CIniFile::RemoveSection(CIniSection* section) {
  const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const auto& p) { return p.get() == section; });
  if (it == sections_.end()) return;
  UnindexSection(section);
  sections_.erase(it);
}

void CIniFile::RemoveAllSections() {
  sectionIndex_.clear();
  sections_.clear();
}

// False only when oldName is not found.
bool CIniFile::RenameSection(std::string_view oldName, std::string_view newName) {
  CIniSection* section = FindSection(oldName);
  return section && section->SetName(newName);
}

// SetName changes the name and the index but not sections_, so the loop stays valid. The rest of
// the name keeps its case: replacing "old." by "New." turns "Old.Disk" into "New.Disk".
void CIniFile::ReplaceSectionPrefix(std::string_view oldPrefix, std::string_view newPrefix) {
  for (const auto& section : sections_)
    if (platform::text::StartsWithNoCaseAscii(section->name_, oldPrefix))
      section->SetName(std::string(newPrefix) + section->name_.substr(oldPrefix.size()));
}

std::string CIniFile::GetKeyValue(std::string_view section, std::string_view key) const {
  const CIniSection* found = FindSection(section);
  return found ? found->GetKeyValue(key) : std::string();
}

// Creates the section and the key when they are missing.
void CIniFile::SetKeyValue(std::string_view section, std::string_view key, std::string value) {
  GetOrAddSection(section)->SetKeyValue(key, std::move(value));
}

bool CIniFile::RenameKey(std::string_view section, std::string_view oldKey, std::string_view newKey) {
  CIniSection* found = FindSection(section);
  CIniSection::CIniKey* key = found ? found->FindKey(oldKey) : nullptr;
  // False when the section or old key is missing, or when SetName refuses the new name.
  return key && key->SetName(newKey);
}

// ---- byte strings in values

std::string BytesToDecimalText(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Room for three digits and the terminator, enough for the largest byte, 255.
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
    // So "1::2" gives only {1} and ":5" gives nothing, while "5:" gives {5} because the loop ends
    // on the empty rest.
    if (piece.empty()) break;
    // As atoi reads it: blanks, a sign, digits; unsigned arithmetic keeps the
    // low byte of any value without overflow.
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    const bool negative = i < piece.size() && piece[i] == '-';
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) ++i;
    uint32_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) value = value * 10 + (piece[i] - '0');
    // "300" gives 44 (300 - 256) and "-1" gives 255. Wrapping at 2^32 does not disturb the low
    // byte, since 256 divides 2^32.
    out.push_back(static_cast<uint8_t>(negative ? 0u - value : value));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return out;
}
