/*
 * Stores custom reports as sections of one INI file and judges the names that become those
 * sections. Each call opens the file anew, so nothing is held between calls. Reading, renaming and
 * deleting go through OpenExisting and fail when the file is absent; only SaveCustomReport can
 * start without it. SaveCustomReport and RenameCustomReport check no name themselves, so a name
 * has to pass CheckAddReportName or CheckRenameReportName beforehand.
 */
#include "reportconsole/shell/CustomReports.h"

#include <cctype>
#include <filesystem>
#include <memory>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/shell/ReportTexts.h"

namespace fs = std::filesystem;

namespace {

// HasForbiddenChar and CleanReportName both read this set. ForbiddenReportNameCharsMessage spells
// the same eleven characters out again, so a change here needs one there.
constexpr std::string_view kForbiddenNameChars = "\\/:*?<>\"|;'";

std::string Trim(std::string_view text) {
  // The kept text is the half-open range from b to e; text of blanks alone ends with b == e and
  // gives an empty string. The casts matter because isspace is undefined for negative values,
  // which UTF-8 bytes can be as plain char.
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// Used only for comparing, through EqualsNoCase, so stored names keep the case they were typed in.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

bool FileExists(const std::string& path) {
  // With an error_code, a folder that is missing or cannot be read counts as "no file" instead of
  // throwing.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The file when it exists and opens; readOnly lets other readers in.
std::unique_ptr<CIniFile> OpenExisting(bool readOnly) {
  const std::string path = CustomReportsFilePath();
  if (!FileExists(path)) return nullptr;
  auto ini = std::make_unique<CIniFile>(path, readOnly);
  // Null stands for both "no file" and "would not open"; callers cannot tell the two apart.
  if (!ini->IsOpen()) return nullptr;
  return ini;
}

// stoi reads a leading number, so "12abc" gives 12. Empty text, text without a number and values
// beyond int throw, and all of them give 0, which is also the type of "All Changes".
int NumberOr0(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

bool HasForbiddenChar(std::string_view name) {
  return name.find_first_of(kForbiddenNameChars) != std::string_view::npos;
}

// What the name must pass to become a section of the file: no forbidden
// character, and the one name check of schedules (the report's schedules
// are filed under it too).
bool IsStorableReportName(const std::string& name) {
  // The length test counts bytes: 80 * 4 = 320, enough for 80 characters of the longest UTF-8
  // form. CheckSectionName answers with an empty text when it accepts the name.
  return !HasForbiddenChar(name) && IsValidScheduleName(name) && CIniFile::CheckSectionName(name).empty() &&
         name.size() <= static_cast<size_t>(kMaxReportNameLength) * 4;
}

}  // namespace

std::string ForbiddenReportNameCharsMessage() {
  return "Report name cannot contain following characters:\n \\/:*?\"<>|;'";
}

std::string CustomReportsFilePath() { return platform::paths::Join(ReportSettingsFolder(), kCustomReportsFileName); }

bool ListCustomReports(std::vector<std::string>& names) {
  // Added before the file is opened, so the built-in title is there even when false is returned.
  // The vector is not cleared; the title is at index 0 only if the caller passes an empty one.
  names.push_back(kAllChangesTitle);
  auto ini = OpenExisting(true);
  if (!ini) return false;
  std::vector<CIniFile::CIniSection*> sections;
  ini->GetSectionList(sections);
  for (const CIniFile::CIniSection* section : sections) names.push_back(section->GetName());
  return true;
}

bool ReadCustomReportTypes(std::vector<std::pair<std::string, int>>& out) {
  auto ini = OpenExisting(true);
  if (!ini) return false;
  std::vector<CIniFile::CIniSection*> sections;
  ini->GetSectionList(sections);
  for (const CIniFile::CIniSection* section : sections)
    out.emplace_back(section->GetName(), NumberOr0(section->GetKeyValue("Report Type")));
  return true;
}

bool DeleteCustomReport(const std::string& name) {
  auto ini = OpenExisting(false);
  if (!ini) return false;
  // Whether a section was there is not looked at, so only the outcome of Save decides the result.
  ini->RemoveSection(name);
  return static_cast<bool>(ini->Save());
}

bool RenameCustomReport(const std::string& oldName, const std::string& newName, const std::string& description) {
  auto ini = OpenExisting(false);
  if (!ini) return false;
  // The rename has to come first, because the description is then set under the new name.
  ini->RenameSection(oldName, newName);
  ini->SetKeyValue(newName, "Description", description);
  return static_cast<bool>(ini->Save());
}

bool SaveCustomReport(const std::string& name, const CustomReportRecord& record, std::string& error) {
  error.clear();
  // The folder may not exist before the first save. For the same reason the file is opened
  // directly below: OpenExisting would return null until a first report is stored.
  if (!platform::paths::EnsureFolder(ReportSettingsFolder())) {
    error = kMsgUnableToSaveReport;
    return false;
  }
  CIniFile ini(CustomReportsFilePath(), false);
  if (!ini.IsOpen()) {
    error = ini.GetErrorText().empty() ? std::string(kMsgUnableToSaveReport) : ini.GetErrorText();
    return false;
  }
  // Starting from an empty section drops keys the new record does not write. Otherwise a report
  // saved with three columns and then with none would keep its old ColCount and Col0 to Col2.
  ini.RemoveSection(name);
  CIniFile::CIniSection* section = ini.GetOrAddSection(name);
  // For example 34 is stored as 0, while 32 and 36 are stored unchanged.
  const int type = record.reportType >= 33 && record.reportType <= 35 ? 0 : record.reportType;
  section->SetKeyValue("Report Type", std::to_string(type));
  const size_t columns = record.groupColumns.size();
  // Two columns give ColCount=2, Col0 and Col1. With none, or with five, neither ColCount nor a
  // Col key is written.
  if (columns > 0 && columns <= static_cast<size_t>(kMaxSavedGroupColumns)) {
    section->SetKeyValue("ColCount", std::to_string(columns));
    for (size_t i = 0; i < columns; ++i) section->SetKeyValue("Col" + std::to_string(i), record.groupColumns[i]);
  }
  section->SetKeyValue("Description", record.description);
  section->SetKeyValue("Time Span", record.timeSpan);
  section->SetKeyValue("User", record.user);
  section->SetKeyValue("Host", EqualsNoCase(record.host, "File Server(s)") ? "All File Server(s)" : record.host);
  section->SetKeyValue("Event", record.event);
  section->SetKeyValue("Directory", record.directory);
  section->SetKeyValue("File Name", record.fileName);
  section->SetKeyValue("Process", record.process);
  if (auto saved = ini.Save(); !saved) {
    error = saved.error().empty() ? std::string(kMsgUnableToSaveReport) : saved.error();
    return false;
  }
  return true;
}

bool ReadCustomReport(const std::string& name, CustomReportRecord& out) {
  auto ini = OpenExisting(true);
  if (!ini) return false;
  const CIniFile::CIniSection* section = ini->FindSection(name);
  if (section == nullptr) return false;
  // Filled apart and moved to out only at the end, so an early return leaves the caller's record
  // as it was.
  CustomReportRecord record;
  record.reportType = NumberOr0(section->GetKeyValue("Report Type"));
  const int columns = NumberOr0(section->GetKeyValue("ColCount"));
  for (int i = 0; i < columns; ++i) record.groupColumns.push_back(section->GetKeyValue("Col" + std::to_string(i)));
  record.description = section->GetKeyValue("Description");
  record.timeSpan = section->GetKeyValue("Time Span");
  record.user = section->GetKeyValue("User");
  record.host = section->GetKeyValue("Host");
  record.event = section->GetKeyValue("Event");
  record.directory = section->GetKeyValue("Directory");
  record.fileName = section->GetKeyValue("File Name");
  record.process = section->GetKeyValue("Process");
  out = std::move(record);
  return true;
}

// groupColumns is both input and output: the caller's columns stay unless the report has stored
// ones.
std::string CustomReportDescription(const std::string& name, int reportType, std::vector<std::string>& groupColumns) {
  std::string description;
  CustomReportRecord record;
  if (ReadCustomReport(name, record)) {
    description = record.description;
    if (!record.groupColumns.empty()) groupColumns = record.groupColumns;
  }
  if (!description.empty()) return description;
  if (reportType == 0 || reportType == 1) return kAllChangesTitle;
  // Types 2, 3 and 33 to 35 match neither line and end with an empty description.
  if ((reportType >= 4 && reportType <= 32) || (reportType >= 36 && reportType <= 38)) return ReportTitle(reportType);
  return {};
}

int LoadCustomReportFilters(const std::string& name, CTovikFilterMain& filters) {
  CustomReportRecord record;
  // The result is ignored on purpose: after a failed read the record still has type 0 and empty
  // texts, and setting those replaces whatever filters held before.
  ReadCustomReport(name, record);
  auto parsed = [](const std::string& text) {
    ST_FILTER_LIST list;
    ParseFilterText(text, list);
    return list;
  };
  filters.SetUserFilter(parsed(record.user));
  filters.SetFileServerFilter(parsed(record.host));
  filters.SetEventFilter(parsed(record.event));
  filters.SetDirectoryFilter(parsed(record.directory));
  filters.SetProcessFilter(parsed(record.process));
  filters.SetFileMaskFilter(parsed(record.fileName));
  ST_TIME_SPAN span;
  ParseTimeSpanText(record.timeSpan, span);
  filters.SetTimeSpan(span);
  return record.reportType;
}

std::string CleanReportName(std::string_view typed, bool& removed) {
  std::string name = Trim(typed);
  removed = false;
  std::string out;
  for (char c : name) {
    if (kForbiddenNameChars.find(c) != std::string_view::npos) {
      removed = true;
      continue;
    }
    out += c;
  }
  // Removing characters can bare new blanks: "a ?" becomes "a " and needs the second trim to give
  // "a".
  return removed ? Trim(out) : name;
}

bool IsNewReportName(const std::string& name) {
  std::vector<std::string> names;
  ListCustomReports(names);
  // Index 0 is the built-in title and is skipped, so "All Changes" counts as new here;
  // CommonRefusal is what turns it away. Without the file the loop finds nothing and every name is
  // new.
  for (size_t i = 1; i < names.size(); ++i)
    if (EqualsNoCase(names[i], name)) return false;
  return true;
}

namespace {

// Only the list entries are trimmed here; name must come in trimmed.
bool InList(const std::string& name, const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (EqualsNoCase(Trim(n), name)) return true;
  return false;
}

// Checks shared by Add and Rename: the built-in name, an empty name, a name
// that cannot be stored. Empty when none refuses.
std::string CommonRefusal(const std::string& name, const char* emptyText) {
  if (EqualsNoCase(name, kAllChangesTitle)) return kMsgReportNameExists;
  if (name.empty()) return emptyText;
  // Tested ahead of IsStorableReportName, which would refuse the same name but with the general
  // message instead of the one listing the characters.
  if (HasForbiddenChar(name)) return ForbiddenReportNameCharsMessage();
  if (!IsStorableReportName(name)) return kMsgInvalidReportName;
  return {};
}

}  // namespace

// Typing " Weekly " when "weekly" exists gives askReplace. The trimmed name is not handed back, so
// the caller has to trim before storing. On ok, message is empty.
ReportNameVerdict CheckAddReportName(const std::string& typed, const std::vector<std::string>& existing,
                                     std::string& message) {
  const std::string name = Trim(typed);
  message = CommonRefusal(name, kMsgEnterReportName);
  if (!message.empty()) return ReportNameVerdict::refused;
  if (InList(name, existing)) {
    message = kMsgReplaceReport;
    return ReportNameVerdict::askReplace;
  }
  return ReportNameVerdict::ok;
}

ReportNameVerdict CheckRenameReportName(const std::string& typed, const std::string& currentName,
                                        const std::vector<std::string>& existing, std::string& message) {
  const std::string name = Trim(typed);
  message = CommonRefusal(name, kMsgEnterReportNameRename);
  if (!message.empty()) return ReportNameVerdict::refused;
  // Must precede the list search, since existing may contain the current name; this lets "weekly"
  // be renamed to "Weekly".
  if (EqualsNoCase(name, Trim(currentName))) return ReportNameVerdict::ok;
  if (InList(name, existing)) {
    message = kMsgReportNameExists;
    return ReportNameVerdict::refused;
  }
  return ReportNameVerdict::ok;
}
