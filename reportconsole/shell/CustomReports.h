#pragma once
// Custom reports: ReportConsole.ini in the settings folder, one section per
// report (its name), keys "Report Type", "ColCount", "Col0".., "Description",
// "Time Span", "User", "Host", "Event", "Directory", "File Name", "Process".
// "All Changes" is the built-in report, never a section.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportconsole/data/TovikFilterMain.h"
#include "common/SettingsFolderFiles.h"

inline constexpr const char* kAllChangesTitle = "All Changes";
inline constexpr const char* kCustomReportsFileName = settings_folder::kCustomReports;
inline constexpr int kMaxReportNameLength = 80;
inline constexpr int kMaxSavedGroupColumns = 4;

inline constexpr const char* kMsgReportNameExists =
    "Report with this name already exists. Please enter different name.";
inline constexpr const char* kMsgEnterReportName = "Please enter report name.";
inline constexpr const char* kMsgEnterReportNameRename = "Please enter report name";
inline constexpr const char* kMsgReplaceReport =
    "Report with this name already exists. Do you want to replace old report?";
inline constexpr const char* kMsgInvalidReportName = "Please enter valid report name.";
inline constexpr const char* kMsgUnableToSaveReport = "Unable to save report.";
inline constexpr const char* kCaptionAddReport = "Add Report";
inline constexpr const char* kCaptionRenameReport = "Rename Report";
// Shown when a typed name loses forbidden characters.
std::string ForbiddenReportNameCharsMessage();

std::string CustomReportsFilePath();

// What a custom report keeps: the filter bar's texts as shown.
struct CustomReportRecord {
  int reportType = 0;
  std::vector<std::string> groupColumns;
  std::string description;
  std::string timeSpan;
  std::string user;
  std::string host;
  std::string event;
  std::string directory;
  std::string fileName;
  std::string process;
  friend bool operator==(const CustomReportRecord&, const CustomReportRecord&) = default;
};

// "All Changes", then the section names in file order; false (only "All
// Changes") without the file.
bool ListCustomReports(std::vector<std::string>& names);
// Every section name with its "Report Type" (the catalogue's list).
bool ReadCustomReportTypes(std::vector<std::pair<std::string, int>>& out);
// Removes the section (true also when it was not there); false without the
// file or when it cannot be written.
bool DeleteCustomReport(const std::string& name);
// Renames the section (when there) and sets its "Description"; false without
// the file or when it cannot be written.
bool RenameCustomReport(const std::string& oldName, const std::string& newName, const std::string& description);
// Removes and writes the section anew (keys in the order above): types 33 to
// 35 are stored as 0, the host placeholder "File Server(s)" as "All File
// Server(s)", columns only for 1 to 4 of them. False with the reason.
bool SaveCustomReport(const std::string& name, const CustomReportRecord& record, std::string& error);
// The stored record; false (record untouched) without the file or section.
bool ReadCustomReport(const std::string& name, CustomReportRecord& out);

// The header's description: the stored one, else the default of the type
// (its title for 4-32 and 36-38, "All Changes" for 0 and 1, else empty).
// Stored group columns (ColCount above 0) replace groupColumns.
std::string CustomReportDescription(const std::string& name, int reportType, std::vector<std::string>& groupColumns);
// Loads the stored filters into filters (groups emptied) and returns the
// stored type (0 when it does not read). A missing report loads empty
// filters and the last 24 hours.
int LoadCustomReportFilters(const std::string& name, CTovikFilterMain& filters);

// The name edit's cleaning: blanks trimmed, the characters \ / : * ? < > " |
// ; ' removed; `removed` tells whether any was.
std::string CleanReportName(std::string_view typed, bool& removed);
// True when name names no custom report yet (case ignored).
bool IsNewReportName(const std::string& name);

enum class ReportNameVerdict { ok, refused, askReplace };
// Add Report's OK: the trimmed name against "All Changes", empty, names
// that cannot be stored, existing reports (askReplace). message: what to show.
ReportNameVerdict CheckAddReportName(const std::string& name, const std::vector<std::string>& existing,
                                     std::string& message);
// Rename Report's OK: the same checks as Add (with the rename texts), the
// current name (any case) always accepted.
ReportNameVerdict CheckRenameReportName(const std::string& newName, const std::string& currentName,
                                        const std::vector<std::string>& existing, std::string& message);
