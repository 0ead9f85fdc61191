#include "settingsstore/SettingsBackupFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "agent/FilerSettings.h"
#include "common/IniFile.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveWriter.h"
#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using platform::paths::Join;
using platform::text::AppendCountedUtf16;
using platform::text::AppendInt32;
using platform::text::ByteReader;
using platform::text::DecodeUtf16Le;
using platform::text::EncodeUtf16Le;
using platform::text::FormatErrno;
using platform::text::ReadAll;
using platform::text::SyncFolder;
using platform::text::UniqueFd;
using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;
using platform::text::WriteAll;

// ------------------------------------------------------------------ format

constexpr std::int32_t kSignature = 140519812;
constexpr std::string_view kSignatureMark = "14051981";
constexpr std::string_view kSeparator = "VARNEL_INDICATOR";

constexpr size_t kHeaderBytes = 1048;
constexpr size_t kHeaderTextUnits = 260;  // name, creation time
constexpr size_t kTableCountOffset = 1040;
constexpr size_t kSignatureOffset = 1044;

constexpr size_t kTableHeaderBytes = 236;
constexpr size_t kTableNameUnits = 100;
constexpr size_t kKindsOffset = 200;
constexpr size_t kKindUnits = 14;
constexpr size_t kColumnCountOffset = 228;
constexpr size_t kRowCountOffset = 232;

constexpr size_t kSectionUnits = 200;
constexpr size_t kAuditRecordBytes = 2124;
constexpr size_t kFilerRecordBytes = 3510;
constexpr size_t kAlertRecordBytes = 404;
constexpr size_t kAlertAddressUnits = 200;

struct KeyField {
  const char* key;
  size_t units;
};

// AuditDbInfoFile keys, in record order after the section name.
constexpr std::array<KeyField, 4> kAuditTextFields{{
    {"AUDIT_ServerName", 200},
    {"AUDIT_DbName", 256},
    {"AUDIT_UserName", 200},
    {"AUDIT_Password", 200},  // scrambled, kept as stored
}};
constexpr const char* kAuditAuthentication = "AUDIT_Authentication";
constexpr const char* kConnectionTimeout = "Connection Timeout";
constexpr const char* kQueryTimeout = "Query Timeout";

// The console's own keys of a filer's agent file; the keys the filer
// coordinator writes back are its results and are not kept.
constexpr std::array<KeyField, 9> kFilerFields{{
    {"{SERVERNAME} ", 200},
    {"{SERVERIP} ", 200},
    {"{SERVERDOMAIN} ", 200},
    {"{USERNAME} ", 200},
    {"{PASSWORD} ", 200},  // scrambled, kept as stored
    {"{POLICYNAME} ", 250},
    {"{POLICYOPERATION} ", 5},
    {"{OPERATIONS} ", 250},
    {"{ASYNC} ", 50},
}};

// Files that hold scrambled passwords are for their owner only.
constexpr mode_t kPasswordFileMode = 0600;
constexpr mode_t kBackupFileMode = 0400;

// ----------------------------------------------------------- byte helpers

// A fixed-width field: the text cut to width - 1 units (never between the
// halves of a surrogate pair), then zero units up to the width.
void AppendFixedText(std::string& out, std::string_view utf8, size_t units) {
  std::u16string text = Utf8ToUtf16(utf8);
  if (text.size() > units - 1) {
    text.resize(units - 1);
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  }
  text.resize(units, u'\0');
  out += EncodeUtf16Le(text);
}

// The text of a fixed-width field: up to its first zero unit.
std::string FixedText(std::string_view bytes) {
  std::u16string text = DecodeUtf16Le(bytes);
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return Utf16ToUtf8(text);
}

std::int32_t Int32At(std::string_view bytes, size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// The integer value of a text as the settings files are read: leading
// blanks, an optional sign, the digits that follow; anything else gives 0.
std::int32_t TextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The value of a text that is exactly an integer's decimal form.
std::optional<std::int64_t> ExactInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || std::to_string(value) != text) return std::nullopt;
  return value;
}

std::vector<std::string> SplitRow(std::u16string_view units) {
  std::vector<std::string> values;
  const std::string text = Utf16ToUtf8(units);
  if (text.empty()) return values;
  size_t start = 0;
  for (size_t at = text.find(kSeparator); at != std::string::npos; at = text.find(kSeparator, start)) {
    values.push_back(text.substr(start, at - start));
    start = at + kSeparator.size();
  }
  values.push_back(text.substr(start));
  return values;
}

// The folder of a filer's agent file under VarnelZyrNettApps: its name with
// every "." removed. Only a plain name is used, so no name can reach a folder
// outside VarnelZyrNettApps or one below another filer's.
std::optional<std::string> FilerFolderName(std::string_view name) {
  std::string folder;
  for (char c : name)
    if (c != '.') folder += c;
  if (folder.empty() || folder.find_first_of("/\\") != std::string::npos) return std::nullopt;
  return folder;
}

std::string FilerInfoPath(const std::string& folder) {
  return Join(Join(platform::paths::NetAppsFolder(), folder), kFilerAgentInfoFileName);
}
std::string AuditInfoPath() { return Join(platform::paths::SettingsConsoleFolder(), kAuditDbInfoFileName); }
std::string AlertFilePath() { return Join(platform::paths::SystemRoot(), kAlertNotifyFileName); }

// ------------------------------------------------------------ file helpers

std::string FileError(int code, const std::string& path) { return FormatErrno(code) + ": " + path; }

// False without an error for a missing file; an error when it cannot be told.
bool FileExists(const std::string& path, std::string& failure) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR) failure = FileError(errno, path);
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& failure) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid() || !ReadAll(file.get(), bytes)) {
    failure = FileError(errno, path);
    return false;
  }
  return true;
}

std::string StoreFailure(const CSettingDBManagement& store) {
  const std::string text = store.GetErrorText();
  return text.empty() ? CSettingDBManagement::kReadErrorText : text;
}

// ------------------------------------------------------------ the writer

// Header and table blocks; runs inside one transaction of the store so that
// the counts and rows written are one state of the database.
bool AppendHeaderAndTables(CSettingDBManagement& store, const std::string& name, const std::string& time,
                           std::string& out, std::string& failure) {
  StringArray tables;
  store.GetTableNames(tables);
  AppendFixedText(out, name, kHeaderTextUnits);
  AppendFixedText(out, time, kHeaderTextUnits);
  AppendInt32(out, static_cast<std::int32_t>(tables.size()));
  AppendInt32(out, kSignature);

  for (const std::string& table : tables) {
    if (Utf8ToUtf16(table).size() >= kTableNameUnits) {
      failure = "The table name is too long for a settings backup: " + table;
      return false;
    }
    const int rows = store.GetTableRowCount(table);
    const int columns = store.GetTableColumnCount(table);
    // A table of more than 14 columns keeps the kinds of its first 14; the
    // others are restored as text, which the column's type converts back.
    std::u16string kinds(kKindUnits, u'\0');
    if (rows > 0 && !store.GetTableColumnKinds(table, kinds)) {
      failure = CSettingDBManagement::kReadErrorText;
      return false;
    }
    kinds.resize(kKindUnits);

    std::vector<StringArray> values(static_cast<size_t>(std::max(columns, 0)));
    if (!store.ReadColumns("SELECT * FROM " + QuoteSqlIdentifier(table), values)) {
      failure = CSettingDBManagement::kReadErrorText;
      return false;
    }
    // The counts in the block must describe the rows that follow it.
    const bool consistent =
        columns > 0 ? std::all_of(values.begin(), values.end(),
                                  [&](const StringArray& c) { return c.size() == static_cast<size_t>(rows); })
                    : rows == 0;
    if (!consistent) {
      failure = CSettingDBManagement::kReadErrorText;
      return false;
    }

    AppendFixedText(out, table, kTableNameUnits);
    out += EncodeUtf16Le(kinds);
    AppendInt32(out, columns);
    AppendInt32(out, rows);
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
      std::string row;
      for (size_t c = 0; c < values.size(); ++c) {
        if (c > 0) row += kSeparator;
        row += values[c][r];
      }
      AppendCountedUtf16(out, Utf8ToUtf16(row));
    }
  }
  return true;
}

// The file servers whose filer is served by an agent computer (host type 1),
// in the order of HostsList.
bool FilerHosts(CSettingDBManagement& store, StringArray& hosts, std::string& failure) {
  StringArray names, domains;
  if (!store.GetHostNamesAndDomains(names, domains)) {
    failure = StoreFailure(store);
    return false;
  }
  for (const std::string& host : names) {
    int hostType = -1;
    if (!store.GetHostType(host, hostType)) {
      failure = StoreFailure(store);
      return false;
    }
    if (hostType == 1) hosts.push_back(host);
  }
  return true;
}

// An existing settings file that cannot be read fails the backup rather than
// leave its settings out of it.
bool AppendAuditBlock(std::string& out, std::string& failure) {
  const std::string path = AuditInfoPath();
  if (!FileExists(path, failure)) {
    if (!failure.empty()) return false;
    AppendInt32(out, 0);
    return true;
  }
  CIniFile ini(path, true);
  if (!ini.IsOpen()) {
    failure = ini.GetErrorText() + ": " + path;
    return false;
  }
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  AppendInt32(out, static_cast<std::int32_t>(sections.size()));
  for (const CIniFile::CIniSection* section : sections) {
    AppendFixedText(out, section->GetName(), kSectionUnits);
    for (const KeyField& field : kAuditTextFields) AppendFixedText(out, section->GetKeyValue(field.key), field.units);
    AppendInt32(out, TextToInt(section->GetKeyValue(kAuditAuthentication)));
    AppendInt32(out, TextToInt(section->GetKeyValue(kConnectionTimeout)));
    AppendInt32(out, TextToInt(section->GetKeyValue(kQueryTimeout)));
  }
  return true;
}

bool AppendFilerBlock(const StringArray& hosts, std::string& out, std::string& failure) {
  std::string records;
  std::int32_t count = 0;
  for (const std::string& host : hosts) {
    const std::optional<std::string> folder = FilerFolderName(host);
    if (!folder) continue;
    const std::string path = FilerInfoPath(*folder);
    if (!FileExists(path, failure)) {
      if (!failure.empty()) return false;
      continue;
    }
    CIniFile ini(path, true);
    if (!ini.IsOpen()) {
      failure = ini.GetErrorText() + ": " + path;
      return false;
    }
    std::vector<CIniFile::CIniSection*> sections;
    ini.GetSectionList(sections);
    for (const CIniFile::CIniSection* section : sections) {
      AppendFixedText(records, section->GetName(), kSectionUnits);
      for (const KeyField& field : kFilerFields) AppendFixedText(records, section->GetKeyValue(field.key), field.units);
      ++count;
    }
  }
  AppendInt32(out, count);
  out += records;
  return true;
}

// "Alt.ndr": an int32 flag and the address as an archive string.
bool AppendAlertRecord(std::string& out, std::string& failure) {
  const std::string path = AlertFilePath();
  if (!FileExists(path, failure)) return failure.empty();
  std::string bytes;
  if (!ReadWholeFile(path, bytes, failure)) return false;
  platform::archive::ArchiveReader archive(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::int32_t flag = 0;
  std::string address;
  if (!archive.ReadInt32(flag) || !archive.ReadString(address)) {
    failure = "The alert address file cannot be read (" + archive.error() + "): " + path;
    return false;
  }
  AppendInt32(out, flag);
  AppendFixedText(out, address, kAlertAddressUnits);
  return true;
}

// ------------------------------------------------------------ the reader

struct TableBlock {
  std::string name;
  std::u16string kinds;  // kKindUnits units as stored
  std::vector<std::vector<std::string>> rows;
};

struct AuditRecord {
  std::string section;
  std::array<std::string, kAuditTextFields.size()> texts;
  std::int32_t authentication = 0;
  std::int32_t connectionTimeout = 0;
  std::int32_t queryTimeout = 0;
};

struct FilerRecord {
  std::string section;
  std::array<std::string, kFilerFields.size()> values;
};

struct AlertRecord {
  std::int32_t flag = 0;
  std::string address;
};

struct BackupContents {
  std::vector<TableBlock> tables;
  std::vector<AuditRecord> audit;
  std::vector<FilerRecord> filers;
  std::optional<AlertRecord> alert;
};

// A block of records: an int32 count, then that many records of
// `recordBytes`, each handed to `take`. False (what set) when the count is
// missing or negative or a record is cut short.
bool ReadRecordBlock(ByteReader& in, const std::string& blockName, size_t recordBytes, std::string& what,
                     const std::function<void(std::string_view)>& take) {
  const auto count = in.ReadInt32();
  if (!count || *count < 0) {
    what = "the " + blockName + " block is missing or damaged";
    return false;
  }
  for (std::int32_t i = 0; i < *count; ++i) {
    const auto record = in.ReadBytes(recordBytes);
    if (!record) {
      what = "the " + blockName + " block is cut short";
      return false;
    }
    take(*record);
  }
  return true;
}

// The section name and the fixed-width texts after it at the start of a
// record; the offset that follows them.
template <size_t N>
size_t ReadTextFields(std::string_view record, const std::array<KeyField, N>& fields, std::string& section,
                      std::array<std::string, N>& texts) {
  section = FixedText(record.substr(0, kSectionUnits * 2));
  size_t offset = kSectionUnits * 2;
  for (size_t f = 0; f < N; ++f) {
    texts[f] = FixedText(record.substr(offset, fields[f].units * 2));
    offset += fields[f].units * 2;
  }
  return offset;
}

// Everything after the header; false (what set) when any part is cut short,
// holds a negative count or is followed by bytes the format does not have.
bool ParseBody(std::string_view body, std::int32_t tableCount, BackupContents& contents, std::string& what) {
  ByteReader in(body);
  if (tableCount < 0) {
    what = "negative number of tables";
    return false;
  }
  for (std::int32_t t = 0; t < tableCount; ++t) {
    const auto header = in.ReadBytes(kTableHeaderBytes);
    if (!header) {
      what = "table block " + std::to_string(t + 1) + " is cut short";
      return false;
    }
    TableBlock block;
    block.name = FixedText(header->substr(0, kTableNameUnits * 2));
    block.kinds = DecodeUtf16Le(header->substr(kKindsOffset, kKindUnits * 2));
    const std::int32_t columns = Int32At(*header, kColumnCountOffset);
    const std::int32_t rows = Int32At(*header, kRowCountOffset);
    if (columns < 0 || rows < 0) {
      what = "negative count in table " + block.name;
      return false;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      const auto text = in.ReadCountedUtf16(in.Remaining() / 2);
      if (!text) {
        what = "row " + std::to_string(r + 1) + " of table " + block.name + " is cut short";
        return false;
      }
      block.rows.push_back(SplitRow(*text));
    }
    contents.tables.push_back(std::move(block));
  }

  const bool auditRead = ReadRecordBlock(in, "audit-database", kAuditRecordBytes, what, [&](std::string_view record) {
    AuditRecord audit;
    const size_t offset = ReadTextFields(record, kAuditTextFields, audit.section, audit.texts);
    audit.authentication = Int32At(record, offset);
    audit.connectionTimeout = Int32At(record, offset + 4);
    audit.queryTimeout = Int32At(record, offset + 8);
    contents.audit.push_back(std::move(audit));
  });
  if (!auditRead) return false;

  const bool filersRead = ReadRecordBlock(in, "filer-agent", kFilerRecordBytes, what, [&](std::string_view record) {
    FilerRecord filer;
    ReadTextFields(record, kFilerFields, filer.section, filer.values);
    contents.filers.push_back(std::move(filer));
  });
  if (!filersRead) return false;

  // The alert record is there in full or not at all.
  if (in.AtEnd()) return true;
  if (in.Remaining() != kAlertRecordBytes) {
    what = "unexpected bytes after the filer-agent block";
    return false;
  }
  const auto record = in.ReadBytes(kAlertRecordBytes);
  contents.alert = AlertRecord{Int32At(*record, 0), FixedText(record->substr(4, kAlertAddressUnits * 2))};
  return true;
}

// Empties each backed-up table the database has and inserts its rows; a row
// the database refuses is skipped.
bool RestoreTables(CSettingDBManagement& store, const std::vector<TableBlock>& tables, std::string& failure) {
  StringArray known;
  store.GetTableNames(known);
  for (const TableBlock& block : tables) {
    const auto table = std::find(known.begin(), known.end(), block.name);
    if (table == known.end()) continue;
    if (!store.DeleteAllRows(*table)) {
      failure = "The table " + *table + " could not be emptied.";
      return false;
    }
    std::string sql;
    size_t sqlValues = 0;
    for (const std::vector<std::string>& row : block.rows) {
      if (row.empty()) continue;
      if (row.size() != sqlValues) {
        sqlValues = row.size();
        sql = "INSERT INTO " + QuoteSqlIdentifier(*table) + " VALUES (?";
        for (size_t i = 1; i < sqlValues; ++i) sql += ", ?";
        sql += ")";
      }
      std::vector<CSettingDBManagement::SqlValue> values;
      values.reserve(row.size());
      for (size_t i = 0; i < row.size(); ++i) {
        // An integer column holds integers; a text in it stays that text.
        const bool integerColumn = i < block.kinds.size() && block.kinds[i] == u'y';
        const std::optional<std::int64_t> number = integerColumn ? ExactInteger(row[i]) : std::nullopt;
        if (number)
          values.emplace_back(*number);
        else
          values.emplace_back(row[i]);
      }
      store.ExecuteSql(sql, values);
    }
  }
  return true;
}

// ------------------------------------------------------- staged restore

std::function<bool(int)>& FaultHook() {
  static std::function<bool(int)> hook;
  return hook;
}
int g_faultStep = 0;

// True when a test has asked this step of a restore to fail; errno is then
// EIO, as from a failing disk.
bool InjectedFault() {
  const std::function<bool(int)>& hook = FaultHook();
  if (!hook || !hook(++g_faultStep)) return false;
  errno = EIO;
  return true;
}

// A fresh name in folder for a file of ours alone; the name holds no part of
// the target's, as with every replacing write.
std::string FreshName(const std::string& folder) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  return Join(folder, std::string(".tmp-") + suffix);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Every file the restore rewrites is written beside its target first and
// only renamed over it once all of them are written; until the database has
// committed, each replaced file keeps a second name so that it can be put
// back. Whatever is not finished is undone when the stage goes away.
class RestoreStage {
 public:
  RestoreStage() = default;
  RestoreStage(const RestoreStage&) = delete;
  RestoreStage& operator=(const RestoreStage&) = delete;
  ~RestoreStage() { Abandon(); }

  // Creates the folders of path that are missing, remembering them.
  bool MakeFolder(const std::string& path, std::string& failure) {
    std::vector<std::string> missing;
    for (std::string at = path; !at.empty() && at != "/" && at != ".";) {
      struct stat st {};
      if (::stat(at.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) break;
        failure = FileError(ENOTDIR, at);
        return false;
      }
      if (errno != ENOENT) {
        failure = FileError(errno, at);
        return false;
      }
      missing.push_back(at);
      at = FolderOf(at);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
      if (InjectedFault() || ::mkdir(folder->c_str(), 0755) != 0) {
        failure = FileError(errno, *folder);
        return false;
      }
      m_folders.push_back(*folder);
    }
    return true;
  }

  // Stages the settings file at path with `edit` applied to what it holds
  // now (nothing when it is missing), written as CIniFile writes it, mode
  // 0600.
  bool StageIni(const std::string& path, const std::function<void(CIniFile&)>& edit, std::string& failure) {
    std::string current;
    int held = -1;
    if (!ReadCurrent(path, current, held, failure)) return false;
    StagedFile& file = Add(path, held);
    if (!CreateStaged(file, current, kPasswordFileMode, failure)) return false;
    CIniFile ini(file.staged, false, kPasswordFileMode);
    if (!ini.IsOpen()) {
      failure = ini.GetErrorText() + ": " + path;
      return false;
    }
    edit(ini);
    if (InjectedFault()) {
      failure = FileError(errno, path);
      return false;
    }
    if (const auto saved = ini.Save(); !saved) {
      failure = saved.error();
      return false;
    }
    if (InjectedFault() || ::chmod(file.staged.c_str(), kPasswordFileMode) != 0) {
      failure = FileError(errno, path);
      return false;
    }
    return KeepOriginal(file, failure);
  }

  // Stages bytes for path: an existing file keeps its mode, a new one gets
  // newMode less the umask.
  bool StageBytes(const std::string& path, std::string_view bytes, mode_t newMode, std::string& failure) {
    std::string current;
    int held = -1;
    if (!ReadCurrent(path, current, held, failure)) return false;
    StagedFile& file = Add(path, held);
    return CreateStaged(file, bytes, file.existed ? 0600 : newMode, failure) && KeepOriginal(file, failure);
  }

  // Renames every staged file over its target. On a failure the files
  // already renamed are put back.
  bool Publish(std::string& failure) {
    for (StagedFile& file : m_files) {
      if (InjectedFault() || ::rename(file.staged.c_str(), file.target.c_str()) != 0) {
        failure = FileError(errno, file.target);
        PutBack();
        return false;
      }
      file.staged.clear();
      file.replaced = true;
    }
    for (const StagedFile& file : m_files) SyncFolder(FolderOf(file.target));
    return true;
  }

  // The restore is complete: the replaced files' second names go.
  void Finish() {
    for (StagedFile& file : m_files) {
      if (!file.original.empty()) ::unlink(file.original.c_str());
      if (file.held >= 0) ::close(file.held);
    }
    m_files.clear();
    m_folders.clear();
  }

 private:
  struct StagedFile {
    std::string target;    // the file itself, links followed
    bool existed = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string staged;    // the new contents until renamed
    std::string original;  // a second name of the replaced file
    bool replaced = false;
    int held = -1;         // the replaced file, share-locked until the end
  };

  // Takes the file's current contents under a shared lock, kept (held) until
  // the restore ends: a file held by its writer is not replaced, and no
  // writer changes it between this read and the rename.
  static bool ReadCurrent(const std::string& path, std::string& bytes, int& held, std::string& failure) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) {
      if (errno == ENOENT) return true;
      failure = FileError(errno, path);
      return false;
    }
    if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0 || !ReadAll(file.get(), bytes)) {
      failure = FileError(errno, path);
      return false;
    }
    held = ::dup(file.get());
    if (held < 0) {
      failure = FileError(errno, path);
      return false;
    }
    return true;
  }

  StagedFile& Add(const std::string& path, int held) {
    const bool exists = held >= 0;
    StagedFile file;
    file.held = held;
    file.target = path;
    if (char resolved[PATH_MAX]; exists && ::realpath(path.c_str(), resolved)) file.target = resolved;
    struct stat st {};
    if (exists && ::stat(file.target.c_str(), &st) == 0) {
      file.existed = true;
      file.mode = st.st_mode & 07777;
      file.uid = st.st_uid;
      file.gid = st.st_gid;
    }
    m_files.push_back(std::move(file));
    return m_files.back();
  }

  bool CreateStaged(StagedFile& file, std::string_view bytes, mode_t mode, std::string& failure) {
    const std::string folder = FolderOf(file.target);
    int created = -1;
    for (int attempt = 0; attempt < 100 && created < 0; ++attempt) {
      file.staged = FreshName(folder);
      if (InjectedFault()) break;
      created = ::open(file.staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (created < 0 && errno != EEXIST) break;
    }
    UniqueFd fd(created);
    if (!fd.valid()) {
      failure = FileError(errno, file.target);
      file.staged.clear();
      return false;
    }
    // Keep the owner where we may (root writing a user's file), as a
    // replacing save does.
    if (file.existed && (file.uid != ::geteuid() || file.gid != ::getegid()) &&
        ::fchown(fd.get(), file.uid, file.gid) != 0) {
    }
    if (InjectedFault() || !WriteAll(fd.get(), bytes) || (file.existed && ::fchmod(fd.get(), file.mode) != 0) ||
        ::fsync(fd.get()) != 0 || !fd.Close()) {
      failure = FileError(errno, file.target);
      return false;
    }
    return true;
  }

  // A second name for the file about to be replaced, to put it back with.
  bool KeepOriginal(StagedFile& file, std::string& failure) {
    if (!file.existed) return true;
    const std::string folder = FolderOf(file.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.original = FreshName(folder);
      if (!InjectedFault() && ::link(file.target.c_str(), file.original.c_str()) == 0) return true;
      if (errno != EEXIST) break;
    }
    failure = FileError(errno, file.target);
    file.original.clear();
    return false;
  }

  // The replaced files back under their names, new ones removed.
  void PutBack() {
    for (StagedFile& file : m_files) {
      if (!file.replaced) continue;
      if (file.existed) {
        if (::rename(file.original.c_str(), file.target.c_str()) == 0) file.original.clear();
      } else {
        ::unlink(file.target.c_str());
      }
      file.replaced = false;
    }
  }

  void Abandon() {
    PutBack();
    for (const StagedFile& file : m_files) {
      if (!file.staged.empty()) ::unlink(file.staged.c_str());
      if (!file.original.empty()) ::unlink(file.original.c_str());
      if (file.held >= 0) ::close(file.held);
    }
    m_files.clear();
    for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder) ::rmdir(folder->c_str());
    m_folders.clear();
  }

  std::deque<StagedFile> m_files;  // stable addresses while adding
  std::vector<std::string> m_folders;
};

// Why the backup's settings-file records cannot all be restored; empty when
// they can. Every record is checked before anything is written.
std::string CheckRecords(const BackupContents& contents) {
  // Worded as a save of that file refuses it.
  auto refused = [](const std::string& section, std::string check, const std::string& path) {
    constexpr std::string_view kCannot = " cannot be stored: ";
    const size_t at = check.find(kCannot);
    if (at == std::string::npos) return check;
    const std::string of = check.starts_with("Key ") ? " of section \"" + section + "\"" : std::string();
    return check.substr(0, at) + of + " cannot be stored in " + path + ": " + check.substr(at + kCannot.size());
  };
  for (const AuditRecord& record : contents.audit) {
    std::string check = CIniFile::CheckSectionName(record.section);
    for (size_t f = 0; check.empty() && f < kAuditTextFields.size(); ++f)
      check = CIniFile::CheckKey(kAuditTextFields[f].key, record.texts[f]);
    if (!check.empty()) return refused(record.section, std::move(check), AuditInfoPath());
  }
  for (const FilerRecord& record : contents.filers) {
    const std::optional<std::string> folder = FilerFolderName(record.section);
    if (!folder) continue;  // never restored, see StageFilerInfo
    if (folder->size() > NAME_MAX) {
      size_t shown = std::min<size_t>(record.section.size(), 64);
      while (shown > 0 && (static_cast<unsigned char>(record.section[shown]) & 0xC0) == 0x80) --shown;
      return "The filer name is too long for a folder name: " + record.section.substr(0, shown) + "...";
    }
    std::string check = CIniFile::CheckSectionName(record.section);
    for (size_t f = 0; check.empty() && f < kFilerFields.size(); ++f)
      check = CIniFile::CheckKey(kFilerFields[f].key, record.values[f]);
    if (!check.empty()) return refused(record.section, std::move(check), FilerInfoPath(*folder));
  }
  return {};
}

bool StageAuditInfo(RestoreStage& stage, const std::vector<AuditRecord>& records, std::string& failure) {
  if (records.empty()) return true;  // the file is left as it is
  if (!stage.MakeFolder(platform::paths::SettingsConsoleFolder(), failure)) return false;
  return stage.StageIni(AuditInfoPath(), [&](CIniFile& ini) {
    for (const AuditRecord& record : records) {
      CIniFile::CIniSection* section = ini.GetOrAddSection(record.section);
      for (size_t f = 0; f < kAuditTextFields.size(); ++f) section->SetKeyValue(kAuditTextFields[f].key, record.texts[f]);
      section->SetKeyValue(kAuditAuthentication, record.authentication != 0 ? "1" : "0");
      section->SetKeyValue(kConnectionTimeout, std::to_string(record.connectionTimeout));
      section->SetKeyValue(kQueryTimeout, std::to_string(record.queryTimeout));
    }
  }, failure);
}

// A record whose section name is no plain folder name is skipped. Records
// that share a folder go into one file, in backup order.
bool StageFilerInfo(RestoreStage& stage, const std::vector<FilerRecord>& records, std::string& failure) {
  std::vector<std::pair<std::string, std::vector<const FilerRecord*>>> byFolder;
  for (const FilerRecord& record : records) {
    const std::optional<std::string> folder = FilerFolderName(record.section);
    if (!folder) continue;
    auto at = std::find_if(byFolder.begin(), byFolder.end(), [&](const auto& f) { return f.first == *folder; });
    if (at == byFolder.end()) at = byFolder.insert(byFolder.end(), {*folder, {}});
    at->second.push_back(&record);
  }
  for (const auto& folder : byFolder) {
    if (!stage.MakeFolder(Join(platform::paths::NetAppsFolder(), folder.first), failure)) return false;
    const bool staged = stage.StageIni(FilerInfoPath(folder.first), [&](CIniFile& ini) {
      for (const FilerRecord* record : folder.second) {
        CIniFile::CIniSection* section = ini.GetOrAddSection(record->section);
        for (size_t f = 0; f < kFilerFields.size(); ++f) section->SetKeyValue(kFilerFields[f].key, record->values[f]);
      }
    }, failure);
    if (!staged) return false;
  }
  return true;
}

// Without a record the file gets flag 0 and an empty address.
bool StageAlertAddress(RestoreStage& stage, const std::optional<AlertRecord>& alert, std::string& failure) {
  platform::archive::ArchiveWriter archive;
  archive.WriteInt32(alert ? alert->flag : 0);
  archive.WriteString(alert ? alert->address : std::string());
  const std::vector<std::uint8_t>& bytes = archive.bytes();
  return stage.StageBytes(AlertFilePath(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          0644, failure);
}

}  // namespace

// ---------------------------------------------------------------- create

CTovikCreateBackup::CTovikCreateBackup(CSettingDBManagement& store) : m_store(store) {}
CTovikCreateBackup::~CTovikCreateBackup() = default;

bool CTovikCreateBackup::CreateBackup(const std::string& name, const std::string& folder, const std::string& time) {
  m_errorText.clear();
  const std::string fileName = name + kSettingsBackupExtension;
  const std::string path = folder.empty() ? fileName : Join(folder, fileName);

  std::string bytes;
  StringArray filerHosts;
  std::string failure;
  const bool read = m_store.RunInTransaction([&] {
    return AppendHeaderAndTables(m_store, name, time, bytes, failure) && FilerHosts(m_store, filerHosts, failure);
  });
  if (!read) {
    m_errorText = failure.empty() ? StoreFailure(m_store) : failure;
    return false;
  }
  if (!AppendAuditBlock(bytes, failure) || !AppendFilerBlock(filerHosts, bytes, failure) ||
      !AppendAlertRecord(bytes, failure)) {
    m_errorText = failure;
    return false;
  }

  // A backup of the same name is replaced only by a complete new file.
  platform::text::ReplaceOptions options;
  options.newFileMode = kPasswordFileMode;
  if (const auto written = platform::text::ReplaceFileContents(path, bytes, options); !written) {
    m_errorText = written.error();
    return false;
  }
  if (::chmod(path.c_str(), kBackupFileMode) != 0) {
    m_errorText = FileError(errno, path);
    return false;
  }
  return true;
}

// --------------------------------------------------------------- restore

CTovikRestoreBackup::CTovikRestoreBackup(CSettingDBManagement& store) : m_store(store) {}
CTovikRestoreBackup::~CTovikRestoreBackup() = default;

bool CTovikRestoreBackup::RestoreBackup(const std::string& fileName, const std::string& folder) {
  // Cleared so that a refusal without a text never shows an earlier one.
  m_errorText.clear();
  const std::string path = folder.empty() ? fileName : Join(folder, fileName);

  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) {
    m_errorText = FileError(errno, path);
    return false;
  }
  std::string header;
  if (!ReadAll(file.get(), header, kHeaderBytes)) {
    m_errorText = FileError(errno, path);
    return false;
  }
  if (header.size() < kHeaderBytes) {
    m_errorText = "The backup file is damaged (the header is cut short): " + path;
    return false;
  }

  // "14051981" followed by the format version, read as decimal text.
  const std::string signature = std::to_string(Int32At(header, kSignatureOffset));
  const std::int32_t version = signature.size() > kSignatureMark.size()
                                   ? TextToInt(std::string_view(signature).substr(kSignatureMark.size()))
                                   : 0;
  if (version <= 1) {
    m_errorText = kOldVersionText;
    return false;
  }
  if (std::string_view(signature).substr(0, kSignatureMark.size()) != kSignatureMark) return false;

  // The whole file is read and checked before anything changes.
  std::string body;
  if (!ReadAll(file.get(), body)) {
    m_errorText = FileError(errno, path);
    return false;
  }
  BackupContents contents;
  std::string what;
  if (!ParseBody(body, Int32At(header, kTableCountOffset), contents, what)) {
    m_errorText = "The backup file is damaged (" + what + "): " + path;
    return false;
  }

  // Nothing changes unless every record can be restored.
  if (std::string refused = CheckRecords(contents); !refused.empty()) {
    m_errorText = std::move(refused);
    return false;
  }

  // The settings files are staged first; they replace the old ones as the
  // last step before the database commits, and a commit that fails puts the
  // old ones back. A failure anywhere leaves every file, folder and row as
  // it was.
  g_faultStep = 0;
  std::string failure;
  RestoreStage stage;
  if (!StageAuditInfo(stage, contents.audit, failure) || !StageFilerInfo(stage, contents.filers, failure) ||
      !StageAlertAddress(stage, contents.alert, failure)) {
    m_errorText = failure;
    return false;
  }
  const bool restored = m_store.RunInTransaction([&] {
    if (InjectedFault()) {
      failure = "The settings database cannot be changed: " + FormatErrno(errno);
      return false;
    }
    if (!RestoreTables(m_store, contents.tables, failure) || !stage.Publish(failure)) return false;
    if (!InjectedFault()) return true;
    failure = "The settings database cannot commit: " + FormatErrno(errno);  // as a commit that fails
    return false;
  });
  if (!restored) {
    m_errorText = failure.empty() ? StoreFailure(m_store) : failure;
    return false;  // the stage puts back and removes what it wrote
  }
  stage.Finish();
  return true;
}

void SetRestoreFaultHookForTesting(std::function<bool(int step)> hook) { FaultHook() = std::move(hook); }
