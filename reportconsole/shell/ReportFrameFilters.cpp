// The frame's filters: defaults, the filter bar's texts, the filter
// dialogs and their confirmations, and the filter bar's links.
#include <cstdlib>

#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/shell/ReportFilterBarText.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

// An empty filter text means no mode and no values to show, so the box gets its "All ..." wording
// instead.
std::string Or(const std::string& text, const char* fallback) { return text.empty() ? fallback : text; }

}  // namespace

// With keep false the filters become the last 24 hours and six empty lists, and the bar is not
// touched, so callers that show it call UpdateFilterBar afterwards. With keep true the lists stay
// and only a relative time span is moved up to the present.
void ReportFrameLogic::PrepareFilters(bool keep) {
  // The clock is read once, so both ends of a span are measured from the same moment.
  const ReportDateTime now = ReportNow();
  if (!keep) {
    ST_TIME_SPAN span;
    span.kind = 0;
    span.hours = "24";
    span.to = now;
    span.from = now;
    span.from.value -= std::chrono::hours(24);
    m_filters.SetTimeSpan(span);
    const ST_FILTER_LIST none;
    m_filters.SetUserFilter(none);
    m_filters.SetFileServerFilter(none);
    m_filters.SetEventFilter(none);
    m_filters.SetDirectoryFilter(none);
    m_filters.SetProcessFilter(none);
    m_filters.SetFileMaskFilter(none);
    return;
  }
  ST_TIME_SPAN span;
  m_filters.GetTimeSpan(span);
  // A fixed span keeps its two dates, however late the report is run again.
  if (span.kind != 0) return;
  // A relative span is re-anchored at now.
  const long hours = std::strtol(span.hours.c_str(), nullptr, 10);
  // With hours "168" the span runs from exactly seven days before now up to now. Text that is no
  // number parses as 0, which makes both ends equal.
  span.to = now;
  span.from = now;
  span.from.value -= std::chrono::hours(hours);
  m_filters.SetTimeSpan(span);
  // Just this box is rewritten, as no other filter changed.
  window_.SetFilterBoxText(kFilterBoxTimeSpan, FormatRelativeSpanText(span.hours));
}

// Writes the seven boxes from m_filters, the direction opposite to SaveCustomReport, which reads
// the boxes. Call it after a change to m_filters, or the bar and a report saved from it will show
// the old filters.
void ReportFrameLogic::UpdateFilterBar() {
  ST_TIME_SPAN span;
  m_filters.GetTimeSpan(span);
  window_.SetFilterBoxText(kFilterBoxTimeSpan, FormatTimeSpanText(span));
  ST_FILTER_LIST list;
  m_filters.GetUserFilter(list);
  window_.SetFilterBoxText(kFilterBoxUsers, Or(FormatFilterText(list), kAllUsersText));
  m_filters.GetFileServerFilter(list);
  window_.SetFilterBoxText(kFilterBoxFileServers, Or(FormatFilterText(list), kAllFileServersText));
  m_filters.GetEventFilter(list);
  window_.SetFilterBoxText(kFilterBoxEvents, Or(FormatFilterText(list), kAllEventsText));
  m_filters.GetDirectoryFilter(list);
  window_.SetFilterBoxText(kFilterBoxDirectories, Or(FormatFilterText(list), kAllPathsText));
  m_filters.GetProcessFilter(list);
  window_.SetFilterBoxText(kFilterBoxProcesses, Or(FormatFilterText(list), kAllProcessesText));
  m_filters.GetFileMaskFilter(list);
  window_.SetFilterBoxText(kFilterBoxFileNames, Or(FormatFilterText(list), kAllFileNamesText));
}

// True for types 0, 2, 4 to 32 and 36 to 38. Type 3, for example, fails each test and gives false,
// as do 1, 33 to 35, negative numbers and those above 38.
bool ReportHasEventFilter(int reportType) {
  return reportType == 0 || reportType == 2 || (reportType >= 4 && reportType <= 32) ||
         (reportType >= 36 && reportType <= 38);
}

// Fills a request with the box's current filter and opens the matching dialog. The box number
// travels along as filterKind, the value ApplyListFilterText uses to find the box to write.
intptr_t ReportFrameLogic::OnOpenFilterDialog(int box) {
  FrameDialogRequest request;
  request.filterKind = box;
  switch (box) {
    case kFilterBoxTimeSpan:
      request.dialog = FrameDialog::TimeSpanFilter;
      m_filters.GetTimeSpan(request.timeSpan);
      break;
    case kFilterBoxUsers: request.dialog = FrameDialog::ListFilter; m_filters.GetUserFilter(request.list); break;
    case kFilterBoxFileServers:
      request.dialog = FrameDialog::ListFilter;
      m_filters.GetFileServerFilter(request.list);
      break;
    case kFilterBoxDirectories:
      request.dialog = FrameDialog::ListFilter;
      m_filters.GetDirectoryFilter(request.list);
      break;
    case kFilterBoxProcesses:
      request.dialog = FrameDialog::ListFilter;
      m_filters.GetProcessFilter(request.list);
      break;
    case kFilterBoxFileNames:
      request.dialog = FrameDialog::ListFilter;
      m_filters.GetFileMaskFilter(request.list);
      break;
    case kFilterBoxEvents:
      // A custom report, or a type without an event filter, gets a message and returns before
      // RunDialog.
      if (m_customReportLoaded || !ReportHasEventFilter(m_reportType)) {
        Message(kMsgEventFilterNotAvailable, kReportConsoleTitle, FrameIcon::None);
        return 1;
      }
      request.dialog = FrameDialog::ListFilter;
      m_filters.GetEventFilter(request.list);
      break;
    // An unknown box number opens no dialog.
    default: return 1;
  }
  window_.RunDialog(request);
  return 1;
}

// Changes the bar's text, the header and the catalogue only; m_filters is not written here. A
// dialog text of "The last 720 hours" appears in the box as "The last 30 days".
intptr_t ReportFrameLogic::ApplyTimeSpanText(const ReportDialogConfirmation& dialog) {
  window_.SetFilterBoxText(kFilterBoxTimeSpan, MapTimeSpanDialogText(dialog.spanText));
  if (m_reportHeader.title.empty()) m_reportHeader.title = kAllChangesTitle;
  // The copy keeps the title steady for both messages, whatever BuildReportHeader does to
  // m_reportHeader.
  const std::string title = m_reportHeader.title;
  BuildReportHeader(title);
  // The rebuild goes first, so the focus message finds the renewed catalogue.
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, 0, 0, title);
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, title);
  return 1;
}

// Like ApplyTimeSpanText it touches the bar's text and not m_filters. The mode word INCLUDE with
// the values a, b, a gives "INCLUDE a, b".
intptr_t ReportFrameLogic::ApplyListFilterText(const ReportDialogConfirmation& dialog) {
  std::string text = JoinWithCommas(DistinctValues(dialog.values));
  if (!dialog.modeText.empty()) text = dialog.modeText + " " + text;
  switch (dialog.filterKind) {
    case kFilterBoxUsers:
    case kFilterBoxFileServers:
    case kFilterBoxDirectories:
    case kFilterBoxProcesses:
    case kFilterBoxFileNames:
    case kFilterBoxEvents: window_.SetFilterBoxText(dialog.filterKind, text); break;
    default: break;
  }
  if (m_reportHeader.title.empty()) m_reportHeader.title = kAllChangesTitle;
  const std::string title = m_reportHeader.title;
  BuildReportHeader(title);
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, 0, 0, title);
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, title);
  return 1;
}

intptr_t ReportFrameLogic::OnLinkCommand(int command) {
  switch (command) {
    case kCmdConfigureDatabase: {
      FrameDialogRequest request;
      request.dialog = FrameDialog::ConfigureDatabase;
      std::vector<std::string> settings;
      // The request's settings are filled only when reading succeeded; otherwise the dialog opens
      // with the request's default.
      if (::ReadReportDbSettings(settings)) request.settings = settings;
      window_.RunDialog(request);
      return 1;
    }
    case kCmdReportMonitor: {  // the link "remove filters"
      // Types 33 to 35 ignore this link, without a question or a message.
      if (m_reportType >= 33 && m_reportType <= 35) return 1;
      if (m_customReportLoaded) {
        Message(kMsgRemoveFilterNotAvailable, kReportConsoleTitle, FrameIcon::None);
        return 1;
      }
      if (!Ask(kMsgRemoveFilters, kReportConsoleTitle)) return 1;
      // Taken before the filters are reset, so the same report can be loaded again under its own
      // title.
      ST_REPORT_HEADER header = m_reportHeader;
      // The question asks to remove the filters: they are reset whatever
      // the report's title.
      PrepareFilters(false);
      UpdateFilterBar();
      // A selection kind of -1 has no report to reload, so type 0 is selected and its title
      // replaces the saved one.
      if (m_selectionKind == -1) {
        m_selectionKind = 0;
        m_reportType = 0;
        header.title = kAllChangesTitle;
        dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
      }
      LoadReport(m_reportType, header.title);
      return 1;
    }
    // Runs the current report again with the filters as they stand. Paging is reset first, so the
    // new result does not start from the position reached in the old one.
    case kCmdLoadReport: {
      if (m_reportType >= 33 && m_reportType <= 35) return 1;
      ResetPaging();
      if (m_selectionKind == -1) {
        m_selectionKind = 0;
        m_reportType = 0;
        dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
      }
      window_.ShowLoadingWindow(true);
      Generate(m_reportType, 0);
      window_.ShowLoadingWindow(false);
      return 1;
    }
    default: return 1;
  }
}

// Replaces only the event filter when the id has a preset text; the time span and the other lists
// stay.
void ReportFrameLogic::ApplyPresetEventFilter(int id) {
  bool reset = false;
  const char* text = PresetEventFilterText(id, reset);
  // This must be tested before the null check: the reset ids also return nullptr, and would
  // otherwise leave the old filters in place.
  if (reset) {
    PrepareFilters(false);
    return;
  }
  if (text == nullptr) return;
  ST_FILTER_LIST list;
  ParseFilterText(text, list);
  m_filters.SetEventFilter(list);
}

// Has three outcomes: a text to parse, nullptr with reset true (back to the default filters), or
// nullptr with reset false (leave the filters alone). The texts are string literals, so the caller
// must not free them.
const char* PresetEventFilterText(int id, bool& reset) {
  // Cleared on entry, so a true left over from an earlier call cannot cause a reset.
  reset = false;
  switch (id) {
    case 0: case 2: case 27: case 37: reset = true; return nullptr;
    case 4: case 5: case 6: case 7: return "INCLUDE File Read, File Content View";
    case 8: case 9: case 10: case 11: return "INCLUDE File Open/Modify (Fail), Folder Open (Fail)";
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
      return "INCLUDE File Create, Folder Create";
    case 20: case 21: case 22: case 23: return "INCLUDE File Modify";
    case 24: return "INCLUDE File Delete, Folder Delete";
    case 25: return "INCLUDE File Rename, Folder Rename";
    case 26: return "INCLUDE File Move, Folder Move";
    case 28:
      return "INCLUDE File Security Change (Permissions), File Security Change (Auditing), File Security Change "
             "(Owner), Folder Security Change (Permissions), Folder Security Change (Auditing), Folder Security "
             "Change (Owner)";
    case 29:
      return "INCLUDE File Security Change (Permissions), File Security Change (Auditing), File Security Change "
             "(Owner)";
    case 30:
      return "INCLUDE Folder Security Change (Permissions), Folder Security Change (Auditing), Folder Security "
             "Change (Owner)";
    case 31: return "File Security Change (Auditing), Folder Security Change (Auditing)";
    case 32: return "INCLUDE Folder Share Create, Folder Share Remove";
    case 36: return "INCLUDE File Copy";
    case 38: return "File Security Change (Owner), Folder Security Change (Owner)";
    // Ids without a preset, such as 1, 3 or 33 to 35, end here and keep the current filters.
    default: return nullptr;
  }
}
