#include "reportconsole/shell/panes/ReportPanes.h"

#include <QSplitter>

#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportCatalogueView.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"
#include "reportconsole/shell/panes/ReportTabPane.h"

namespace reportpanes {

ReportPanes InstallReportPanes(CMainFrame& frame) {
  ReportPanes panes;
  ReportPaneDispatcher& dispatcher = frame.Dispatcher();
  ReportFrameLogic& logic = frame.Logic();
  panes.catalogue = new CTovikReportLeftTreeView(dispatcher, logic);
  panes.filterBar = new CTovikReportTopFilterView(dispatcher, logic);
  panes.resultTabs = new CTovikReportHandlerTabView(dispatcher, logic);

  // The texts the frame's stand-in boxes hold move to the filter bar.
  for (int box : {kFilterBoxTimeSpan, kFilterBoxUsers, kFilterBoxFileServers, kFilterBoxDirectories,
                  kFilterBoxProcesses, kFilterBoxFileNames, kFilterBoxEvents}) {
    panes.filterBar->SetFilterText(box, frame.FilterBoxText(box));
  }
  frame.SetPaneWidgets(panes.catalogue, panes.filterBar, panes.resultTabs);
  CTovikReportTopFilterView* filterBar = panes.filterBar;
  CTovikReportHandlerTabView* tabs = panes.resultTabs;
  frame.SetFilterBoxHooks([filterBar](int box) { return filterBar->FilterText(box); },
                          [filterBar](int box, const std::string& text) { filterBar->SetFilterText(box, text); });
  filterBar->SetActiveViewHooks([tabs] { return tabs->ActiveView(); }, [tabs] { return tabs->ActiveRows(); });
  frame.SetCommandStateHook([filterBar](int command) { return filterBar->CommandEnabled(command); });
  filterBar->SetRecordPositionHook([tabs](const QString& text) { tabs->SetRecordPositionText(text); });

  // The bar between the filter bar and the result views stays where the
  // frame puts it: no drag, no resize cursor.
  if (auto* splitter = frame.findChild<QSplitter*>("id59649"); splitter != nullptr && splitter->count() == 2) {
    splitter->setChildrenCollapsible(false);
    // A larger window grows the result views, not the filter bar.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    QSplitterHandle* handle = splitter->handle(1);
    handle->setEnabled(false);
    handle->setCursor(Qt::ArrowCursor);
  }
  return panes;
}

}  // namespace reportpanes
