// The frame's custom report and view settings handling.
#include <cctype>

#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportFilterBarText.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportSettingsStore.h"

// Builds the record from what is on screen: the filter texts are read from the bar's boxes, not
// from m_filters, so the bar must be up to date before this runs. The record is written by the
// free function of the same name, and the catalogue hears of it only after that succeeded.
bool ReportFrameLogic::SaveCustomReport(const ReportDialogConfirmation& dialog, std::string& error) {
  CustomReportRecord record;
  // Types 33 to 35 are not stored as a custom report's type; they are saved as type 0, and the
  // frame itself moves to type 0 as well.
  if (m_reportType >= 33 && m_reportType <= 35) m_reportType = 0;
  record.reportType = m_reportType;
  m_groupColumns.clear();
  std::vector<std::string> columns;
  // Without an active grid the columns stay cleared, so the record gets none rather than those of
  // an earlier report.
  if (window_.ActiveGridGroupColumns(columns)) m_groupColumns = columns;
  record.groupColumns = m_groupColumns;
  record.description = dialog.description;
  record.timeSpan = window_.FilterBoxText(kFilterBoxTimeSpan);
  record.user = window_.FilterBoxText(kFilterBoxUsers);
  record.host = window_.FilterBoxText(kFilterBoxFileServers);
  record.event = window_.FilterBoxText(kFilterBoxEvents);
  record.directory = window_.FilterBoxText(kFilterBoxDirectories);
  record.fileName = window_.FilterBoxText(kFilterBoxFileNames);
  record.process = window_.FilterBoxText(kFilterBoxProcesses);
  if (!::SaveCustomReport(dialog.reportName, record, error)) {
    Message(error.empty() ? kMsgUnableToSaveReport : error, kReportConsoleTitle, FrameIcon::Error);
    return false;
  }
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, m_reportType, 0, m_reportHeader.title);
  // For these two selection kinds the view moves to the new name; for the others the header and
  // the focus stay where they are.
  if (m_selectionKind == 0 || m_selectionKind == 1) {
    BuildReportHeader(dialog.reportName);
    dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, dialog.reportName);
  }
  return true;
}

std::string ReportFrameLogic::GetCustomReportDescription(const std::string& name) {
  return CustomReportDescription(name, m_reportType, m_groupColumns);
}

// The stored filters go into m_filters and the stored type becomes the frame's type. Nothing is
// drawn or queried here, so the caller must follow with UpdateFilterBar and Generate, as
// kCmdShowCustom does. The loaded flag lets OnDeleteReport act and closes the event filter dialog
// and the "remove filters" link.
void ReportFrameLogic::LoadCustomReport(const std::string& name) {
  m_reportType = LoadCustomReportFilters(name, m_filters);
  m_customReportLoaded = 1;
  window_.SetDeleteReportEnabled(true);
}

void ReportFrameLogic::OnCreateCustomReport() { window_.RunDialog(DialogRequest(FrameDialog::AddReport)); }

// Acts on the report called name, which need not be the one on show; ShownTitle() tells the two
// cases apart. The result is 1 on each path, also when the user declines or a step fails, so it
// says nothing about success.
intptr_t ReportFrameLogic::OnCustomReportCommand(int command, const std::string& name) {
  switch (command) {
    case kCmdShowCustom:
      window_.ShowLoadingWindow(true);
      // Loading comes first because it sets the filters the bar displays and the type Generate is
      // given.
      LoadCustomReport(name);
      UpdateFilterBar();
      Generate(m_reportType, 0);
      window_.ShowLoadingWindow(false);
      BuildReportHeader(name);
      return 1;
    case kCmdDeleteCustom: {
      if (!Ask(kMsgDeleteReport, kDeleteReportCaption)) return 1;
      // The deleted report's own schedules go with it, whatever report is
      // on show.
      window_.RunBusy([this, title = ReportTitleKey(name)] { DeleteSchedulesOf(title); });
      // A failed delete ends here, leaving the catalogue and the report on show as they are.
      if (!DeleteCustomReport(name)) return 1;
      dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, 0, 0, m_reportHeader.title);
      // The deleted report was on show, so its filters and group columns must not carry over: the
      // filters go back to the last 24 hours without lists, and report type 0 is loaded in its
      // place.
      if (ShownTitle() == name) {
        PrepareFilters(false);
        UpdateFilterBar();
        m_groupColumns.clear();
        dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
        LoadReport(0, kAllChangesTitle);
        dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, kAllChangesTitle);
      } else if (m_selectionKind == 0 || m_selectionKind == 1) {
        // Another report was deleted, so the focus goes back to the one still on show.
        dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, m_reportHeader.title);
      }
      return 1;
    }
    case kCmdRenameCustom: {
      std::vector<std::string> names;
      // The existing names are needed by both the dialog and the name check, so without them the
      // rename is given up.
      if (!ListCustomReports(names)) return 1;
      std::string newName, newDescription;
      if (!window_.RunRenameDialog(name, names, newName, newDescription) || newName.empty()) return 1;
      // The new name passes the checks a new report's name passes.
      std::string message;
      if (CheckRenameReportName(newName, name, names, message) != ReportNameVerdict::ok) {
        Message(message, kCaptionRenameReport, FrameIcon::Information);
        return 1;
      }
      if (!RenameCustomReport(name, newName, newDescription)) return 1;
      dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, 0, 0, m_reportHeader.title);
      // The header is rebuilt before the focus message below, which takes its title from
      // m_reportHeader.
      if (ShownTitle() == name) BuildReportHeader(newName);
      if (m_selectionKind == 0 || m_selectionKind == 1) {
        dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, m_reportHeader.title);
      }
      return 1;
    }
    default: return 1;
  }
}

// Deletes the custom report on show; without a loaded one it does nothing, not even ask.
void ReportFrameLogic::OnDeleteReport() {
  if (!m_customReportLoaded) return;
  if (!Ask(kMsgDeleteReport, kDeleteReportCaption)) return;
  // A copy, since loading the replacement report further down may change the shown title. The
  // lambda below holds it by reference, so it must have run before this method returns.
  const std::string name = ShownTitle();
  window_.RunBusy([this, &name] { DeleteSchedulesOf(name); });
  if (!DeleteCustomReport(name)) return;
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD, 0, 0, m_reportHeader.title);
  dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 1);
  LoadReport(0, kAllChangesTitle);
  dispatcher_.Send(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS, 0, 0, kAllChangesTitle);
}

// Only the user type and name are handed in from the frame; the date order and separator start
// from the struct's own defaults. All four members are then taken from the result.
void ReportFrameLogic::LoadReportViewSettings() {
  ReportViewSettings current;
  current.userType = m_userType;
  current.userName = m_userName;
  const ReportViewSettings loaded = ::LoadReportViewSettings(current);
  m_userType = loaded.userType;
  m_userName = loaded.userName;
  m_dateOrder = loaded.dateOrder;
  m_dateSeparator = loaded.dateSeparator;
}

// The request carries copies, so opening the dialog changes no setting; the members are set in
// ApplyReportViewSettings.
void ReportFrameLogic::OnReportViewSettings() {
  FrameDialogRequest request;
  request.dialog = FrameDialog::ViewSettings;
  request.userType = m_userType;
  request.userName = m_userName;
  request.dateOrder = m_dateOrder;
  request.dateSeparator = m_dateSeparator;
  window_.RunDialog(request);
}

// The members are set before the save, so when storing fails the message appears but the new
// settings still hold for the running console. The header is then rebuilt under its present title.
intptr_t ReportFrameLogic::ApplyReportViewSettings(const ReportDialogConfirmation& dialog) {
  m_userName = dialog.userName;
  m_userType = dialog.userType;
  m_dateOrder = dialog.dateOrder;
  m_dateSeparator = dialog.dateSeparator;
  ReportViewSettings settings;
  settings.userType = m_userType;
  settings.userName = m_userName;
  settings.dateOrder = m_dateOrder;
  settings.dateSeparator = m_dateSeparator;
  if (!SaveReportViewSettings(settings)) Message(kMsgCannotInitialize, kReportConsoleTitle, FrameIcon::Information);
  BuildReportHeader(m_reportHeader.title);
  return 1;
}
