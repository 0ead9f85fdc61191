// CIniFile load and save round trip. The input is a file's bytes, then edits
// after the first 0xF5 byte (never part of UTF-8 text), their texts separated
// by further 0xF5 bytes. Whatever loads must save, load back to the same
// sections and keys in the same order, and save again to the same bytes; an
// edited file must either save and read back exactly as it is in memory, or
// be refused, as CheckSectionName and CheckKey predict, with its file
// unchanged. Built as a libFuzzer target where the compiler has one, and run
// over the fixed corpus by the ordinary tests.
//
// Long run by hand (after building the target "common_ini_fuzz"):
//   mkdir -p /tmp/ini-corpus && build/fuzz/common_ini_fuzz -max_len=4096 /tmp/ini-corpus common/fuzz/corpus
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/IniFile.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "INI round trip broken: %s\n", what);
    std::abort();
  }
}

// Files go to a private folder, in memory where the system offers one (each
// save syncs its file), removed when the process ends.
struct Folder {
  Folder() {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    path = (base / "ini_fuzz_XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& WorkFolder() {
  static const Folder folder;
  return folder.path;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0, "cannot create the input file");
  Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "cannot write the input file");
  ::close(fd);
}

std::string ReadBytes(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// Sections and keys in order, names as stored; unambiguous for any text.
std::string Dump(const CIniFile& ini) {
  std::string out;
  auto put = [&](char tag, const std::string& text) {
    out += tag;
    out += std::to_string(text.size());
    out += ':';
    out += text;
  };
  std::vector<CIniFile::CIniSection*> sections;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  ini.GetSectionList(sections);
  for (const auto* s : sections) {
    put('S', s->GetName());
    s->GetKeyList(keys);
    for (const auto* k : keys) {
      put('K', k->GetName());
      put('V', k->GetValue());
    }
  }
  return out;
}

// The lookups find what the lists hold: the first section of a name, each
// key by its own name in any letter case.
void CheckIndex(const CIniFile& ini) {
  std::vector<CIniFile::CIniSection*> sections;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  ini.GetSectionList(sections);
  for (size_t i = 0; i < sections.size(); ++i) {
    const CIniFile::CIniSection* s = sections[i];
    const CIniFile::CIniSection* first = s;
    for (size_t j = 0; j < i; ++j)
      if (platform::text::EqualsNoCaseAscii(sections[j]->GetName(), s->GetName())) {
        first = sections[j];
        break;
      }
    Check(ini.FindSection(s->GetName()) == first, "section lookup");
    s->GetKeyList(keys);
    for (auto* k : keys) {
      Check(s->FindKey(k->GetName()) == k, "key lookup");
      Check(s->FindKey(" " + k->GetName() + "\t") == k, "key lookup of a padded name");
    }
  }
}

bool Writable(const CIniFile& ini) {
  std::vector<CIniFile::CIniSection*> sections;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  ini.GetSectionList(sections);
  for (const auto* s : sections) {
    if (!CIniFile::CheckSectionName(s->GetName()).empty()) return false;
    s->GetKeyList(keys);
    for (const auto* k : keys)
      if (!CIniFile::CheckKey(k->GetName(), k->GetValue()).empty()) return false;
  }
  return true;
}

bool HasSectionsOfOneName(const CIniFile& ini) {
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  for (const auto* s : sections)
    if (ini.FindSection(s->GetName()) != s) return true;
  return false;
}

// What a reader finds in these bytes (the writer still holds its own file).
std::string DumpOf(std::string_view bytes) {
  const std::string path = WorkFolder() + "/reread.ini";
  WriteBytes(path, bytes);
  CIniFile again(path, true);
  Check(again.IsOpen(), "a saved file does not open");
  return Dump(again);
}

void Edit(CIniFile& ini, char op, std::string_view section, std::string_view key, std::string_view value) {
  switch (static_cast<unsigned char>(op) % 5) {
    case 0:
      ini.SetKeyValue(section, key, std::string(value));
      break;
    case 1:
      ini.RenameKey(section, key, value);
      break;
    case 2:
      // Two sections of one name merge when read back; callers never make them.
      if (CIniFile::CIniSection* taken = ini.FindSection(value); taken == nullptr || taken == ini.FindSection(section))
        ini.RenameSection(section, value);
      break;
    case 3:
      if (key.empty())
        ini.RemoveSection(section);
      else if (CIniFile::CIniSection* s = ini.FindSection(section))
        s->RemoveKey(key);
      break;
    default:
      ini.GetOrAddSection(section)->GetOrAddKey(key);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t at = input.find('\xF5', start);
    pieces.push_back(input.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  const std::string path = WorkFolder() + "/settings.ini";
  const std::string other = WorkFolder() + "/export.ini";
  WriteBytes(path, pieces[0]);

  CIniFile ini(path, false);
  Check(ini.IsOpen(), "the input file does not open");
  CheckIndex(ini);
  const std::string loaded = Dump(ini);

  // Whatever was read can be written, and reads back the same.
  Check(Writable(ini), "a loaded name or value is refused");
  Check(ini.Save().ok(), "a loaded file does not save");
  Check(Dump(ini) == loaded, "saving changed the memory");
  const std::string saved = ReadBytes(path);
  Check(DumpOf(saved) == loaded, "a loaded file reads back differently");
  Check(ini.Save().ok(), "a second save fails");
  Check(ReadBytes(path) == saved, "a second save gives other bytes");
  Check(ini.Save(other).ok(), "the narrow copy is not written");
  const std::string narrow = ReadBytes(other);
  Check(DumpOf(narrow) == loaded, "the narrow copy reads back differently");

  if (pieces.size() < 2) return 0;
  for (size_t i = 1; i < pieces.size(); i += 3) {
    const std::string_view head = pieces[i];
    const std::string_view key = i + 1 < pieces.size() ? pieces[i + 1] : std::string_view();
    const std::string_view value = i + 2 < pieces.size() ? pieces[i + 2] : std::string_view();
    Edit(ini, head.empty() ? 0 : head[0], head.empty() ? head : head.substr(1), key, value);
  }
  CheckIndex(ini);
  Check(!HasSectionsOfOneName(ini), "edits made two sections of one name");
  const std::string edited = Dump(ini);
  const bool writable = Writable(ini);
  const platform::Result result = ini.Save();
  Check(result.ok() == writable, "the save's verdict differs from the checks");
  Check(Dump(ini) == edited, "saving changed the memory");
  if (result.ok()) {
    Check(DumpOf(ReadBytes(path)) == edited, "an accepted edit reads back differently");
  } else {
    Check(!result.error().empty(), "a refusal without a text");
    Check(ReadBytes(path) == saved, "a refused save changed the file");
    Check(!ini.Save(other).ok() && ReadBytes(other) == narrow, "the narrow copy was not refused");
  }
  return 0;
}
