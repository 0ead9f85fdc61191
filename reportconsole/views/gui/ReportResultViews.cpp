/*
 * Creates the two result views, places them in the tab pane and wraps the frame's active-view
 * messages so that each one reaches the view in front. Every handler asks the tab pane for the
 * active view when a message arrives, not when it is registered. Tab slots count from 0 but active
 * views from 1, so the view in slot 0 answers to number 1. Messages for other views go on to the
 * handler that was registered before.
 */
#include "reportconsole/views/gui/ReportResultViews.h"

#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/gui/ReportTab1View.h"
#include "reportconsole/views/gui/ReportTab2View.h"

ReportResultViews InstallReportResultViews(CMainFrame& frame) {
  ReportResultViews views;
  auto* tabs = frame.findChild<reportpanes::CTovikReportHandlerTabView*>();
  // Without the tab pane nothing is created and no hook or handler is changed.
  if (tabs == nullptr) return views;
  views.first = new CTovikReportTab1View(frame);
  views.second = new CTovikReportTab2View(frame);
  tabs->SetResultView(0, views.first);
  tabs->SetResultView(1, views.second);
  CTovikReportTab1View* first = views.first;
  CTovikReportTab2View* second = views.second;

  const auto activeView = [tabs] { return tabs->ActiveView(); };
  // The first grid's row count includes its heading: 11 rows are 10 records, and the lower bound
  // keeps a grid without rows at 0 instead of -1.
  tabs->SetRowCountHook([first, second](int view) {
    if (view == 1) return std::max(first->Grid()->GetRowCount() - 1, 0);
    if (view == 2) return second->RecordCount();
    return 0;
  });
  frame.SetGroupColumnsHook([tabs, second](std::vector<std::string>& out) {
    // Only the second view has a grouping grid; for the others the list is left untouched and
    // false says so.
    if (tabs->ActiveView() != 2) return false;
    GetGroupColumnNames(second->Grid(), out);
    return true;
  });

  ReportPaneDispatcher& dispatcher = frame.Dispatcher();
  auto route = [&dispatcher, activeView, first, second](ReportPaneMessage id,
                                                          std::function<intptr_t(CTovikReportTab1View*, const RpmParams&)> one,
                                                          std::function<intptr_t(CTovikReportTab2View*, const RpmParams&)> two) {
    // The other views' handlers keep their messages, whichever came first.
    ReportPaneDispatcher::Handler others = dispatcher.Registered(RpmReceiver::ActiveView, id);
    // Captures by value because the handler outlives this function, and with it the route helper
    // and its arguments. If no earlier handler exists, other views answer 0.
    dispatcher.Register(RpmReceiver::ActiveView, id, [=](const RpmParams& p) -> intptr_t {
      switch (activeView()) {
        case 1: return one(first, p);
        case 2: return two(second, p);
        default: return others ? others(p) : 0;
      }
    });
  };
  // The same parameter carries the report type, the move code or the record number, depending on
  // the message.
  const auto type = [](const RpmParams& p) { return static_cast<int>(p.wParam); };
  route(RPM_GENERATE, [=](CTovikReportTab1View* v, const RpmParams& p) { return v->OnGenerateReport(type(p)); },
        [=](CTovikReportTab2View* v, const RpmParams& p) { return v->OnGenerateReport(type(p)); });
  route(RPM_MOVE_RECORD, [=](CTovikReportTab1View* v, const RpmParams& p) { return v->OnMoveRecord(type(p)); },
        [=](CTovikReportTab2View* v, const RpmParams& p) { return v->OnMoveRecord(type(p)); });
  route(RPM_GO_TO_RECORD, [=](CTovikReportTab1View* v, const RpmParams& p) { return v->OnGoToRecord(type(p)); },
        [=](CTovikReportTab2View* v, const RpmParams& p) { return v->OnGoToRecord(type(p)); });
  route(RPM_FIND, [](CTovikReportTab1View* v, const RpmParams& p) { return v->OnFindText(p.text); },
        [](CTovikReportTab2View* v, const RpmParams& p) { return v->OnFindText(p.text); });
  route(RPM_CLEAR_VIEW, [](CTovikReportTab1View* v, const RpmParams&) { return v->OnClearReport(); },
        [](CTovikReportTab2View* v, const RpmParams&) { return v->OnClearReport(); });
  route(RPM_PRINT_PREVIEW, [](CTovikReportTab1View* v, const RpmParams&) { return v->OnPrintPreview(); },
        [](CTovikReportTab2View* v, const RpmParams&) { return v->OnPrintPreview(); });
  route(RPM_PRINT, [](CTovikReportTab1View* v, const RpmParams&) { return v->OnPrintReport(); },
        [](CTovikReportTab2View* v, const RpmParams&) { return v->OnPrintReport(); });
  return views;
}
