/*
 * Registers one hook in the frame for each kind of filter dialog. A hook builds its dialog, loads
 * it from the request and runs it modally, and returns true only when it was accepted.
 */
#include "reportconsole/views/gui/FilterDialogs.h"

#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/TovikFilerSelectUser.h"
#include "reportconsole/views/gui/TovikFilterTimeRange.h"

namespace {

// Built anew at each opening, so a dialog gets the report type and settings database of that
// moment.
FilterDialogContext ContextOf(CMainFrame& frame) {
  FilterDialogContext context;
  context.holder = &frame.Logic().Filters();
  context.dispatcher = &frame.Dispatcher();
  context.settingsDb = frame.Logic().SettingsDatabase();
  context.reportType = frame.Logic().m_reportType;
  return context;
}

}  // namespace

void InstallFilterDialogs(CMainFrame& frame) {
  // The hooks keep this pointer after the call returns, so the frame must outlive them.
  CMainFrame* owner = &frame;
  frame.SetDialogHook(FrameDialog::ListFilter, [owner](const FrameDialogRequest& request, QWidget* parent) {
    CTovikFilerSelectUser dialog(ContextOf(*owner), parent);
    dialog.FilterKind = request.filterKind;
    dialog.SetFilterList(request.list);
    return dialog.exec() == QDialog::Accepted;
  });
  frame.SetDialogHook(FrameDialog::TimeSpanFilter, [owner](const FrameDialogRequest& request, QWidget* parent) {
    CTovikFilterTimeRange dialog(ContextOf(*owner), parent);
    dialog.SetTimeSpan(request.timeSpan);
    return dialog.exec() == QDialog::Accepted;
  });
}
