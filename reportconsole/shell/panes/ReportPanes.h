#pragma once
// Puts the catalogue, the filter bar and the result tab pane in the main
// frame's three places and ties them together: the filter boxes, the
// active view and its rows for the toolbars, the record number box.
class CMainFrame;

namespace reportpanes {

class CTovikReportLeftTreeView;
class CTovikReportTopFilterView;
class CTovikReportHandlerTabView;

struct ReportPanes {
  CTovikReportLeftTreeView* catalogue = nullptr;
  CTovikReportTopFilterView* filterBar = nullptr;
  CTovikReportHandlerTabView* resultTabs = nullptr;
};

// The frame owns the panes afterwards.
ReportPanes InstallReportPanes(CMainFrame& frame);

}  // namespace reportpanes
