// The frame's file-mask test, schedule filters, page moves and the state of
// the grouped-report commands.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "common/IniFile.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ScheduleName.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool ReportFrameLogic::MatchFileMaskFilter(const std::string& path) const {
  // Only the part after the last backslash is tested, in small letters: "C:\Data\Plan.TXT" is
  // tested as "plan.txt". Mode 0 accepts everything, mode 1 needs one matching mask, mode 2 needs
  // that none matches, and another mode refuses. With an empty list mode 1 therefore refuses every
  // name and mode 2 accepts every name.
  ST_FILTER_LIST masks;
  m_filters.GetFileMaskFilter(masks);
  const size_t slash = path.rfind('\\');
  const std::string name = Lower(slash == std::string::npos ? path : path.substr(slash + 1));
  switch (masks.mode) {
    case 0: return true;
    case 1:
      for (const auto& mask : masks.values) {
        if (mask == "*.*" || MatchFileMask(mask, name)) return true;
      }
      return false;
    case 2:
      return std::none_of(masks.values.begin(), masks.values.end(),
                          [&](const std::string& mask) { return MatchFileMask(Lower(mask), name); });
    default: return false;
  }
}

bool ReportFrameLogic::LoadScheduleFilters(const std::string& scheduleName) {
  std::string name = scheduleName;
  // Backslashes are taken out before the check, and the cleaned name then serves both as the
  // file's name and as its section.
  name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
  // A refused name never names a file.
  if (!IsValidScheduleName(name)) return false;
  const std::string path = ScheduleFilePath(name);
  if (!FileExists(path)) return false;
  // All texts are collected before the first filter is set. A file that does not open, or a
  // schedule without type or time span, therefore returns with the filters in force unchanged.
  std::string spanText, user, host, event, directory, process, fileName;
  {
    CIniFile file(path, true);
    if (!file.IsOpen()) return false;
    if (CIniFile::CIniSection* section = file.FindSection(name)) {
      const std::string frequency = section->GetKeyValue("Schedular Type");
      const std::string period = section->GetKeyValue("Time Span");
      if (frequency.empty() || period.empty()) return false;
      spanText = BuildScheduleTimeSpan(frequency, period);
      user = section->GetKeyValue("User");
      host = section->GetKeyValue("Host");
      event = section->GetKeyValue("Event");
      directory = section->GetKeyValue("Directory");
      process = section->GetKeyValue("Process");
      fileName = section->GetKeyValue("File Name");
    }
  }
  auto parsed = [](const std::string& text) {
    ST_FILTER_LIST list;
    ParseFilterText(text, list);
    return list;
  };
  m_filters.SetUserFilter(parsed(user));
  m_filters.SetFileServerFilter(parsed(host));
  m_filters.SetEventFilter(parsed(event));
  m_filters.SetDirectoryFilter(parsed(directory));
  m_filters.SetProcessFilter(parsed(process));
  m_filters.SetFileMaskFilter(parsed(fileName));
  ST_TIME_SPAN span;
  ParseTimeSpanText(spanText, span);
  m_filters.SetTimeSpan(span);
  return true;
}

void ReportFrameLogic::ShowReportPage(int action) {
  // The position before the move is kept for as long as Generate runs, so that code reached from
  // it can take the move back through UndoPageMove. It is dropped right after, which ends that
  // chance.
  pageMove_ = PageMove{m_currentPage, g_nPageRowOffset};
  int request = 1;
  switch (action) {
    case 0:
      g_nPageRowOffset += kReportPageRows;
      m_currentPage += 1;
      break;
    case 1:
      g_nPageRowOffset -= kReportPageRows;
      m_currentPage -= 1;
      break;
    case 111:
      g_nPageRowOffset = 0;
      m_currentPage = 1;
      break;
    case 222:
      // The last page starts one page short of the whole: with 5 pages the offset is 4 times
      // kReportPageRows. With a page count of 0 the offset turns negative and the page 0, which
      // the limits below bring to offset 0 and page 1.
      g_nPageRowOffset = g_nPageCount * kReportPageRows - kReportPageRows;
      m_currentPage = g_nPageCount;
      break;
    // Any other action stays on the page and generates it again, told apart by request 0.
    default: request = 0; break;
  }
  // Never before the first page.
  if (g_nPageRowOffset < 0) g_nPageRowOffset = 0;
  if (m_currentPage < 1) m_currentPage = 1;
  window_.ShowLoadingWindow(true);
  Generate(m_reportType, request);
  pageMove_.reset();
  window_.ShowLoadingWindow(false);
}

bool ReportFrameLogic::UndoPageMove() {
  // There is a move to take back only while ShowReportPage is generating; at other times this
  // changes nothing and returns false. Page and offset are put back together, as they must name
  // the same place.
  if (!pageMove_) return false;
  m_currentPage = pageMove_->page;
  g_nPageRowOffset = pageMove_->offset;
  return true;
}

// Grouping is offered for types 0 and 1 and for a report already grouped (99 to 102). Type 2 is
// left out, although LoadReport treats it as a custom report too.
bool ReportFrameLogic::CategorisedReportEnabled() const {
  return m_reportType == 0 || m_reportType == 1 || (m_reportType >= 99 && m_reportType <= 102);
}
