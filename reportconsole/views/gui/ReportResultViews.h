#pragma once
// Puts the first and second result views in the result tab pane of the main
// frame and routes the panes' messages for the active view to them. Call
// once, after the panes are in place.
class CMainFrame;
class CTovikReportTab1View;
class CTovikReportTab2View;

struct ReportResultViews {
  CTovikReportTab1View* first = nullptr;
  CTovikReportTab2View* second = nullptr;
};

// The frame owns the views afterwards; both null without the result tab
// pane.
ReportResultViews InstallReportResultViews(CMainFrame& frame);
