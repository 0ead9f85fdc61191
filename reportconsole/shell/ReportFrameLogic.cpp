// The frame's start-up, report loading and commands.
#include "reportconsole/shell/ReportFrameLogic.h"

#include <algorithm>
#include <cctype>

#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportFilterBarText.h"
#include "reportconsole/shell/ReportSettingsStore.h"

namespace {

// Pages 33 to 35 are drawn by the active view on its own message; LoadReport and OnRefreshReport
// leave early for them, so no header is built, no filters are prepared and RPM_GENERATE is not
// sent.
bool IsMonitoringPage(int id) { return id >= 33 && id <= 35; }

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for a negative char, which a
  // letter outside ASCII can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The built-in reports whose filters follow the "All Changes" rules. A
// custom report (ids 1 and 2) is never one of them, whatever its name.
bool IsAllChangesReport(int id, const std::string& titleKey) {
  if (id == 1 || id == 2) return false;
  return titleKey == "All Changes" || titleKey == "All Changes(Shares)" || titleKey == "All Changes(Long File Path)";
}

// Each suffix starts with a blank and "<", the mark at which ReportTitleKey cuts, so a suffixed
// title still compares equal to its plain name. A type outside 99 to 102, such as 0 for no
// regrouping, adds nothing.
const char* RegroupSuffix(int regroupType) {
  switch (regroupType) {
    case 100: return " <Event Based Report>";
    case 101: return " <User Based Report>";
    case 102: return " <Host Based Report>";
    case 99: return " <Date Based Report>";
    default: return "";
  }
}

}  // namespace

ReportFrameLogic::ReportFrameLogic(ReportFrameWindow& window, ReportPaneDispatcher& dispatcher)
    : window_(window), dispatcher_(dispatcher), m_reportDb(std::make_unique<DBManupulation>()) {}

ReportFrameLogic::~ReportFrameLogic() = default;

// A silent run shows no window: the text goes to the report log, and caption and icon are dropped.
// Otherwise an empty caption becomes the console's title.
void ReportFrameLogic::Message(const std::string& text, const std::string& caption, FrameIcon icon) {
  if (m_silentRun) {
    AppendReportLog(text);
    return;
  }
  window_.ShowMessage(text, caption.empty() ? kReportConsoleTitle : caption, icon);
}

// A silent run gets No without a question. A caller for whom No would block the run has to test
// m_silentRun first, as OnClose does.
bool ReportFrameLogic::Ask(const std::string& text, const std::string& caption) {
  if (m_silentRun) return false;
  return window_.AskYesNo(text, caption.empty() ? kReportConsoleTitle : caption);
}

void ReportFrameLogic::Generate(int wParam, int lParam) {
  dispatcher_.Send(RpmReceiver::ActiveView, RPM_GENERATE, wParam, lParam);
}

// Puts the page number, row offset and page count back together, as they describe one position. It
// has to run before Generate, otherwise the new report would start at the row offset of the old
// one.
void ReportFrameLogic::ResetPaging() {
  // The count of the report shown before is not this report's.
  m_reportDb->DropPageCount();
  m_currentPage = 1;
  g_nPageCount = 0;
  g_nPageRowOffset = 0;
}

std::string ReportFrameLogic::ShownTitle() const { return ReportTitleKey(m_reportHeader.title); }

// ---- Start-up ----

void ReportFrameLogic::PrepareStartup() {
  PrepareFilters(false);
  UpdateFilterBar();
  LoadReportViewSettings();
}

ReportFrameLogic::ConnectOutcome ReportFrameLogic::ConnectReportDatabase(std::string& error) {
  std::string connection, query;
  ReadConnectionTimeouts(connection, query);
  // An empty connection time-out replaces both values, even a query time-out that was read: "" and
  // "60" become 30 and 300, while "15" and "" stay as they are.
  if (connection.empty()) {
    connection = "30";
    query = "300";
  }
  // The members keep the texts as read, so an empty query time-out stays empty here and only the
  // database is given "0".
  m_connectionTimeout = connection;
  m_queryTimeout = query;
  // A non-empty connection time-out with an empty query time-out means none.
  m_reportDb->SetTimeouts(connection, query.empty() ? "0" : query);

  std::vector<std::string> settings;
  // Entry 2 is the authentication number and entry 5 the flag that asks for the settings dialog.
  // Fewer than six entries count as no settings, which keeps the indexes below in range.
  if (!::ReadReportDbSettings(settings) || settings.size() < 6) return ConnectOutcome::NoSettings;
  const int authentication = std::atoi(settings[2].c_str());
  if (!m_reportDb->Connect(authentication, settings[0], settings[1], settings[3], settings[4])) {
    error = m_reportDb->GetLastErrorText();
    if (error.empty()) error = "Database Connection Error.";
    return ConnectOutcome::Failed;
  }
  // This function opens no window itself; the outcome and the error text are handed to
  // FinishStartup, which shows them.
  if (settings[5] != "0" && !m_silentRun) return ConnectOutcome::ConnectedShowSettings;
  return ConnectOutcome::Connected;
}

void ReportFrameLogic::FinishStartup(ConnectOutcome outcome, const std::string& error) {
  // A failed connection is only reported, while missing settings or a set flag open the
  // configuration dialog, though not in a silent run. Whatever the outcome, the filter bar is
  // refreshed and result tab 2 is shown.
  if (outcome == ConnectOutcome::Failed) {
    Message(error, kReportConsoleTitle, FrameIcon::Error);
  } else if (!m_silentRun &&
             (outcome == ConnectOutcome::ConnectedShowSettings || outcome == ConnectOutcome::NoSettings)) {
    FrameDialogRequest request;
    request.dialog = FrameDialog::ConfigureDatabase;
    ::ReadReportDbSettings(request.settings);
    window_.RunDialog(request);
  }
  dispatcher_.Send(RpmReceiver::FilterBar, RPM_REFRESH_CONNECTION);
  dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
}

// ---- Loading ----

void ReportFrameLogic::LoadReport(int id, const std::string& title) {
  // Set before the monitoring branch returns, because OnRefreshReport decides by this member
  // whether a monitoring page is on show.
  m_reportType = id;
  if (IsMonitoringPage(id)) {
    m_reportDb->DropPageCount();
    window_.SetFilterBarHeight(25);
    dispatcher_.Send(RpmReceiver::FilterBar, RPM_SHOW_CONNECTION_ROW, 0);
    dispatcher_.Send(RpmReceiver::ActiveView, RPM_SHOW_MONITORING_PAGE, id);
    dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_DISABLE_PAGING);
    return;
  }
  window_.SetFilterBarHeight(190);
  dispatcher_.Send(RpmReceiver::FilterBar, RPM_SHOW_CONNECTION_ROW, 1);
  // The old position is dropped before the Generate call below, so every newly loaded report
  // begins at its first row.
  ResetPaging();

  const std::string key = ReportTitleKey(title);
  m_reportType = id;
  m_customReportLoaded = 0;
  window_.SetDeleteReportEnabled(false);
  if (IsAllChangesReport(id, key)) {
    // The argument is true only when the header on show is exactly this key. The header's title is
    // compared with its suffix, so coming from "All Changes <Event Based Report>" to "All Changes"
    // passes false.
    PrepareFilters(EqualsNoCase(m_reportHeader.title, key));
  } else if (id >= 99 && id <= 102) {
    // A grouping of the report on show stays that grouping: a custom report
    // of the name brings its filters, any other keeps the filters in force.
    CustomReportRecord record;
    // The record serves only as a test that a custom report of this name exists; LoadCustomReport
    // is then given the name and does the loading.
    if (ReadCustomReport(key, record)) {
      LoadCustomReport(key);
    } else {
      PrepareFilters(true);
    }
    // Set again after the filters are loaded, so that Generate below runs the grouping asked for,
    // whatever type the custom report may have left in the member.
    m_reportType = id;
  } else if (id == 0 || id == 1 || id == 2) {
    LoadCustomReport(key);
  } else {
    PrepareFilters(true);
    ApplyPresetEventFilter(id);
  }
  UpdateFilterBar();
  window_.ShowLoadingWindow(true);
  // The header copies the texts of the filter boxes, so it can be built only after UpdateFilterBar
  // has brought them in line with the new filters.
  BuildReportHeader(key);
  Generate(m_reportType, 0);
  window_.ShowLoadingWindow(false);
  dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING);
}

// Only records the choice and loads nothing. OnRefreshReport reads both values: with kind 0 or 1
// it generates the type directly, with another kind it first looks at the title on show.
void ReportFrameLogic::SetReportSelection(int kind, int id) {
  m_selectionKind = kind;
  m_reportType = id;
}

void ReportFrameLogic::BuildReportHeader(const std::string& title) {
  // A suffix already in the title is cut off before the one for m_regroupType is added, so
  // suffixes never pile up: "Weekly <User Based Report>" with type 100 becomes "Weekly <Event
  // Based Report>". Callers must therefore set m_regroupType before the call.
  const std::string full = ReportTitleKey(title) + RegroupSuffix(m_regroupType);
  m_reportHeader.title = full;
  m_reportHeader.description = GetCustomReportDescription(full);
  m_reportHeader.generatedOn = ComputerNameUpper();
  // A user type other than these three leaves the name from the previous header in place.
  switch (m_userType) {
    case 70: m_reportHeader.generatedBy = CurrentUserName(); break;
    case 71: m_reportHeader.generatedBy = m_userName; break;
    case 72: m_reportHeader.generatedBy.clear(); break;
    default: break;
  }
  m_reportHeader.timeSpan = window_.FilterBoxText(kFilterBoxTimeSpan);
  m_reportHeader.user = window_.FilterBoxText(kFilterBoxUsers);
  std::string servers = window_.FilterBoxText(kFilterBoxFileServers);
  // The box shows a placeholder when no server is chosen; the printed header needs the text for
  // all servers instead.
  if (EqualsNoCase(servers, kFileServersPlaceholder)) servers = kAllFileServersText;
  m_reportHeader.fileServer = servers;
  m_reportHeader.event = window_.FilterBoxText(kFilterBoxEvents);
  m_reportHeader.directory = window_.FilterBoxText(kFilterBoxDirectories);
  m_reportHeader.process = window_.FilterBoxText(kFilterBoxProcesses);
  m_reportHeader.fileName = window_.FilterBoxText(kFilterBoxFileNames);
}

// Takes over the given texts except for two: the computer and the user are those of this run, not
// those stored in the header passed in.
void ReportFrameLogic::SetReportHeader(const ST_REPORT_HEADER& header) {
  m_reportHeader = header;
  m_reportHeader.generatedOn = ComputerNameUpper();
  m_reportHeader.generatedBy = CurrentUserName();
}

void ReportFrameLogic::OnRefreshReport() {
  if (IsMonitoringPage(m_reportType)) {
    dispatcher_.Send(RpmReceiver::ActiveView, RPM_SHOW_MONITORING_PAGE, m_reportType);
    dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_DISABLE_PAGING);
    return;
  }
  // As in LoadReport, the paging is reset and the filters are prepared before Generate, so a
  // refresh goes back to page 1.
  ResetPaging();
  window_.ShowLoadingWindow(true);
  PrepareFilters(true);
  UpdateFilterBar();
  if (m_reportType >= 99 && m_reportType <= 102) {
    // A categorised report on show is refreshed as itself.
    Generate(m_reportType, 0);
  } else if (m_selectionKind != 0 && m_selectionKind != 1) {
    // The title is compared without its suffix, so "All Changes <Date Based Report>" also takes
    // the first branch and comes back as the plain, ungrouped report.
    const std::string shown = ShownTitle();
    if (shown.empty() || EqualsNoCase(shown, kAllChangesTitle)) {
      dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
      m_reportType = 0;
      PrepareFilters(true);
      // Cleared before the header is built, since BuildReportHeader would otherwise append the
      // suffix of the old grouping.
      m_regroupType = 0;
      BuildReportHeader(kAllChangesTitle);
      Generate(0, 0);
    } else if (m_regroupType >= 99 && m_regroupType <= 102) {
      Generate(m_regroupType, 0);
    } else {
      // A custom report on show: its own stored type, not "All Changes".
      Generate(m_reportType, 0);
    }
  } else {
    Generate(m_reportType, 0);
  }
  window_.ShowLoadingWindow(false);
  // The catalogue is rebuilt first, so that the focus is then set on an entry of the new list.
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, 0, 0, m_reportHeader.title);
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, m_reportHeader.title);
}

void ReportFrameLogic::OnGroupedReportCommand(int command, const std::string& menuText) {
  int grouped = 0;
  switch (command) {
    case kCmdByEvents: grouped = 100; break;
    case kCmdByUsers: grouped = 101; break;
    case kCmdByComputers: grouped = 102; break;
    case kCmdByDate: grouped = 99; break;
    default: return;
  }
  ShowGroupedReport(menuText, grouped, 3);
}

void ReportFrameLogic::ShowGroupedReport(const std::string& title, int groupedType, int viewNumber) {
  // The grouped type is passed to this one generation only; m_reportType and the filters are not
  // changed. The loading window is closed before the header is built and the catalogue focus
  // moves.
  window_.ShowLoadingWindow(true);
  UpdateFilterBar();
  dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, viewNumber);
  Generate(groupedType, 0);
  window_.ShowLoadingWindow(false);
  BuildReportHeader(title);
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, title);
}

void ReportFrameLogic::OnRegroupCommand(int command) {
  const char* suffix = nullptr;
  int type = 0;
  switch (command) {
    case kCmdRegroupEvents: suffix = " <Event Based Report>"; type = 100; break;
    case kCmdRegroupUsers: suffix = " <User Based Report>"; type = 101; break;
    case kCmdRegroupComputers: suffix = " <Host Based Report>"; type = 102; break;
    case kCmdRegroupDate: suffix = " <Date Based Report>"; type = 99; break;
    default: return;
  }
  dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 3);
  // The suffix of an earlier regrouping is removed, so regrouping "Weekly <User Based Report>" by
  // date asks for "Weekly <Date Based Report>" and not for both.
  std::string title = m_reportHeader.title;
  if (title.find('<') != std::string::npos) title = ReportTitleKey(title);
  // Must be set before LoadReport: that call cuts the suffix off the title again, and
  // BuildReportHeader puts it back from this member.
  m_regroupType = type;
  LoadReport(type, title + suffix);
}

// True lets the console close. An open print preview and a silent run are not asked, the latter
// because Ask would answer No and keep the frame open.
bool ReportFrameLogic::OnClose(bool printPreviewOpen) {
  if (printPreviewOpen || m_silentRun) return true;
  return Ask(kMsgCloseConsole, kReportConsoleTitle);
}

ReportFrameLogic::DeleteRecordsPrep ReportFrameLogic::PrepareDeleteRecords() {
  // Shows nothing: a failure is carried as text and icon in prep, with ready left unset, until
  // FinishDeleteRecords reports it. The database work is thus kept apart from the windows.
  DeleteRecordsPrep prep;
  std::vector<std::string> settings;
  // Only a failed read that also left no entries is refused. A shorter list goes on and is padded
  // to six below, so that the indexes are valid.
  if (!::ReadReportDbSettings(settings) && settings.empty()) {
    prep.message = kMsgPleaseConfigureDatabase;
    return prep;
  }
  settings.resize(6);
  if (!m_reportDb->CheckConnection(settings[0], settings[1], std::atoi(settings[2].c_str()), settings[3],
                                   settings[4])) {
    prep.message = m_reportDb->GetLastErrorText();
    if (prep.message.empty()) prep.message = "Database Connection Error.";
    prep.icon = FrameIcon::Error;
    return prep;
  }
  m_reportDb->GetHostNames(prep.fileServers);
  // Without file servers the users are not asked for. The result is still ready, and the dialog
  // then opens with empty lists.
  if (!prep.fileServers.empty()) m_reportDb->GetUserNames(prep.users);
  prep.ready = true;
  return prep;
}

void ReportFrameLogic::FinishDeleteRecords(const DeleteRecordsPrep& prep) {
  if (!prep.ready) {
    Message(prep.message, kReportConsoleTitle, prep.icon);
    return;
  }
  FrameDialogRequest request = DialogRequest(FrameDialog::DeleteRecords);
  request.fileServers = prep.fileServers;
  request.users = prep.users;
  window_.RunDialog(request);
}

void ReportFrameLogic::OnDeleteRecords() { FinishDeleteRecords(PrepareDeleteRecords()); }

bool ReportFrameLogic::ReadDeletionSettings(std::vector<std::string>& settings) {
  // Emptied first, so that the test for an empty list speaks of this read and not of what the
  // caller had in it. On true the list has exactly six entries, padded or cut.
  settings.clear();
  if (!::ReadReportDbSettings(settings) && settings.empty()) {
    Message(kMsgPleaseConfigureDatabase, kReportConsoleTitle, FrameIcon::Information);
    return false;
  }
  settings.resize(6);
  return true;
}

void ReportFrameLogic::OnReportMonitor() { window_.RunDialog(DialogRequest(FrameDialog::ReportMonitor)); }
void ReportFrameLogic::OnArchiveData() { window_.RunDialog(DialogRequest(FrameDialog::ArchiveData)); }
void ReportFrameLogic::OnImportData() { window_.RunDialog(DialogRequest(FrameDialog::ImportData)); }

// ---- Confirmations ----

intptr_t ReportFrameLogic::OnDialogConfirm(int controlId, const ReportDialogConfirmation* dialog) {
  // The answer 1 also covers a missing dialog and an unknown control, for which there is nothing
  // to apply. For a saved report 0 means failure, and its error text goes no further than this
  // function.
  if (dialog == nullptr) return 1;
  switch (controlId) {
    case kConfirmTimeSpan: return ApplyTimeSpanText(*dialog);
    case kConfirmListFilter: return ApplyListFilterText(*dialog);
    case kConfirmViewSettings: return ApplyReportViewSettings(*dialog);
    case kConfirmSaveReport: {
      std::string error;
      return SaveCustomReport(*dialog, error) ? 1 : 0;
    }
    default: return 1;
  }
}
