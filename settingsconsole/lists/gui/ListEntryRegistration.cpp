/*
 * Gathers four registrations into one call; the schedule and file-server dialogs are put in this
 * frame's own dialog registry with the frame as owner, while the other two calls take no frame.
 */
#include "settingsconsole/lists/gui/ListEntryRegistration.h"

#include "settingsconsole/lists/gui/FileServerListDlg.h"
#include "settingsconsole/lists/gui/ListEntryDialogs.h"
#include "settingsconsole/lists/gui/MonitoringTimeListView.h"
#include "settingsconsole/lists/gui/ScheduleDialogs.h"
#include "settingsconsole/shell/gui/MainFrame.h"

void RegisterMonitoringTimePages(CMainFrame& frame) {
  RegisterMonitoringTimeListView();
  RegisterScheduleDialogs(frame.Dialogs(), &frame);
  RegisterFileServerListDialog(frame.Dialogs(), &frame);
  RegisterListEntryDialogs();
}
