/*
 * Loads and saves the console's settings in two stores: single values under one registry key, and
 * INI files for database and mail settings. The view settings pass through
 * WriteReportRegistryValue and ReadReportRegistryValue, which apply the length limits and deal
 * with text and number values. Database settings come from one of three files, chosen by the run
 * kind, and are handed back as a flat list of strings. Stored passwords are unscrambled on the way
 * out and scrambled on the way in.
 */
#include "reportconsole/shell/ReportSettingsStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/shell/ConsoleUtilities.h"

namespace fs = std::filesystem;

namespace {

// Both limits count bytes, so text with multi-byte characters reaches them sooner.
constexpr size_t kMaxWrittenValue = 259;
constexpr size_t kMaxReadValue = 129;

// Follows std::stol: "12abc" gives 12, while text that starts with no number or exceeds the range
// of long gives false and leaves out unchanged.
bool ReadNumber(const std::string& text, long& out) {
  try {
    size_t used = 0;
    out = std::stol(text, &used);
    return true;
  } catch (...) {
    return false;
  }
}

int NumberOr0(const std::string& text) {
  long value = 0;
  return ReadNumber(text, value) ? static_cast<int>(value) : 0;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A settings file of a scheduled run or of the console, read-only. False
// without the file; message set when it is there but does not open.
std::unique_ptr<CIniFile> OpenSettings(const std::string& path, bool reportCannotOpen, std::string* message) {
  if (!FileExists(path)) return nullptr;
  auto ini = std::make_unique<CIniFile>(path, true);
  if (ini->IsOpen()) return ini;
  if (reportCannotOpen && message != nullptr) *message = kMsgCannotOpenFile;
  return nullptr;
}

// The meaning of each entry is its position: server, database, authentication, login name,
// unscrambled password, startup. Entries are appended, so whatever out already holds stays in
// front of them.
void AppendDbSettings(const CIniFile::CIniSection& section, std::vector<std::string>& out, std::string startup) {
  out.push_back(section.GetKeyValue("REPORT Server Name"));
  out.push_back(section.GetKeyValue("REPORT Database Name"));
  out.push_back(section.GetKeyValue("REPORT Authentication"));
  out.push_back(section.GetKeyValue("REPORT Login Name"));
  out.push_back(UnscrambleStoredPassword(section.GetKeyValue("REPORT Password")));
  out.push_back(std::move(startup));
}

// The mask 07777 drops the file type from st_mode, so only permission bits are compared, and chmod
// runs only when they differ. A path that stat cannot read counts as done.
bool TightenMode(const std::string& path, unsigned mode, std::string& error) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0) {
    error = CIniFile::FormatError(errno) + ": " + path;
    return false;
  }
  return true;
}

}  // namespace

// Type 1 stores text, type 4 a DWORD; any other type writes nothing and returns true. A value of
// 259 bytes is accepted, one of 260 refused.
bool WriteReportRegistryValue(const std::string& name, const std::string& value, int type) {
  if (type != 1 && type != 4) return true;
  if (value.size() > kMaxWrittenValue) return false;
  if (type == 4) {
    long number = 0;
    // The result is not checked: text that is no number leaves number at 0, and 0 is stored.
    ReadNumber(value, number);
    return static_cast<bool>(
        platform::registry::WriteDword(kReportConsoleRegistryKey, name, static_cast<uint32_t>(number)));
  }
  return static_cast<bool>(platform::registry::WriteString(kReportConsoleRegistryKey, name, value));
}

// Tries the value as text first and then as a DWORD turned into decimal, so a stored "3" and a
// stored 3 both give "3". A value found in neither form gives an empty string.
std::string ReadReportRegistryValue(const std::string& name) {
  std::string value;
  if (!platform::registry::ReadString(kReportConsoleRegistryKey, name, value)) {
    uint32_t number = 0;
    if (!platform::registry::ReadDword(kReportConsoleRegistryKey, name, number)) return {};
    value = std::to_string(number);
  }
  // A value over the limit is dropped whole, not cut to 129 bytes.
  return value.size() > kMaxReadValue ? std::string() : value;
}

ReportViewSettings LoadReportViewSettings(ReportViewSettings current) {
  const std::string userType = ReadReportRegistryValue("USER_TYPEE");
  const std::string userName = ReadReportRegistryValue("USER_NAME");
  // Name and type are replaced together: without a stored type the caller's pair stays, even when
  // a name is stored.
  if (!userType.empty()) {
    current.userName = userName;
    current.userType = NumberOr0(userType);
  }
  // The date fields do not fall back on current; a missing or non-numeric value gives 0.
  current.dateOrder = NumberOr0(ReadReportRegistryValue("DateType"));
  current.dateSeparator = NumberOr0(ReadReportRegistryValue("DateSeperator"));
  return current;
}

bool SaveReportViewSettings(const ReportViewSettings& s) {
  bool all = WriteReportRegistryValue("USER_TYPEE", std::to_string(s.userType));
  // The write stands left of && so that it still runs after an earlier one has failed; the result
  // is true only when all four succeed.
  all = WriteReportRegistryValue("USER_NAME", s.userName) && all;
  all = WriteReportRegistryValue("DateType", std::to_string(s.dateOrder)) && all;
  all = WriteReportRegistryValue("DateSeperator", std::to_string(s.dateSeparator)) && all;
  return all;
}

std::string GeneratedByText(const ReportViewSettings& settings, const std::string& previous) {
  switch (settings.userType) {
    case kGeneratedByCurrent: return CurrentUserName();
    case kGeneratedByDefined: return settings.userName;
    case kGeneratedByBlank: return {};
    default: return previous;
  }
}

bool ReadReportDbSettingsFor(int runKind, const std::string& scheduleName, std::vector<std::string>& out,
                             std::string* message) {
  if (message != nullptr) message->clear();
  std::unique_ptr<CIniFile> ini;
  // Kind 2 finds its section, named after the schedule, in the shared archive list; kind 1 opens a
  // file of the schedule's own; other kinds read the console's settings and ignore the name.
  if (runKind == 2) {
    if (!IsValidScheduleName(scheduleName)) return false;
    if (!(ini = OpenSettings(ArchiveListFilePath(), true, message))) return false;
    const CIniFile::CIniSection* section = ini->FindSection(scheduleName);
    if (section == nullptr) return false;
    AppendDbSettings(*section, out, "0");
    return true;
  }
  if (runKind == 1) {
    if (!IsValidScheduleName(scheduleName)) return false;
    // Unlike the other two kinds, a schedule file that does not open gives false without a
    // message.
    if (!(ini = OpenSettings(ScheduleFilePath(scheduleName), false, message))) return false;
    const CIniFile::CIniSection* section = ini->FindSection(scheduleName);
    if (section == nullptr || section->GetKeyValue("REPORT Server Name").empty() ||
        section->GetKeyValue("REPORT Database Name").empty())
      return false;
    AppendDbSettings(*section, out, "0");
    return true;
  }
  if (!(ini = OpenSettings(ReportDbSettingsFilePath(), true, message))) return false;
  const CIniFile::CIniSection* section = ini->FindSection(kReportDbSection);
  if (section == nullptr || section->GetKeyValue("REPORT Server Name").empty() ||
      section->GetKeyValue("REPORT Database Name").empty())
    return false;
  AppendDbSettings(*section, out, section->GetKeyValue("REPORT Startup"));
  return true;
}

std::string MailSettingsCopyPath() { return platform::paths::Join(ReportSettingsFolder(), kMailSettingsCopyFileName); }

bool WriteMailSettingsCopy(const MailSettingsCopy& s, std::string& error) {
  error.clear();
  std::string scrambled;
  // Scrambling comes first, so a failure here returns before the folder or the file is touched.
  if (!ScrambleStoredPasswordChecked(s.password, scrambled, error)) return false;
  if (!platform::paths::EnsureFolder(ReportSettingsFolder())) {
    error = "Error while opening file.";
    return false;
  }
  const std::string path = MailSettingsCopyPath();
  CIniFile ini(path, false, 0600);
  if (!ini.IsOpen()) {
    error = ini.GetErrorText().empty() ? std::string("Error while opening file.") : ini.GetErrorText();
    return false;
  }
  // The mode is set before the password goes into the section and is saved, so an existing file
  // with wider permissions is narrowed first.
  if (!TightenMode(path, 0600, error)) return false;
  // Dropping the old section first means no key from an earlier copy survives beside the eight set
  // below.
  ini.RemoveSection("Email Settings");
  CIniFile::CIniSection* section = ini.GetOrAddSection("Email Settings");
  section->SetKeyValue("Host", s.host);
  section->SetKeyValue("Port", s.port);
  section->SetKeyValue("User", s.user);
  section->SetKeyValue("Password", scrambled);
  section->SetKeyValue("EMail", s.email);
  section->SetKeyValue("Subject", s.subject);
  section->SetKeyValue("Authentication", s.authentication);
  section->SetKeyValue("Enable SSL", s.enableSsl);
  if (auto saved = ini.Save(); !saved) {
    error = saved.error();
    return false;
  }
  return true;
}
