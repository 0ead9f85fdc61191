#pragma once
// The database part of a flat report generation on a worker: the GUI thread
// keeps taking events (the loading window paints, Stop is clickable) while
// the frame stays disabled; Stop of the loading window cancels the running
// statement. Returns when the worker is done.
#include <functional>

#include "reportconsole/views/FlatReportRun.h"

class CMainFrame;
class QString;

FlatReportResult RunFlatReportOnWorker(CMainFrame& frame, FlatReportView view, int reportType);

// After Stop: a page move goes back to the page on show, which stays with its
// pages; a new report gives way to clearView (the view empties and shows
// kMsgLoadStopped) and leaves nothing to page through. The paging bar then
// shows what is on show.
void ShowStoppedLoad(CMainFrame& frame, const std::function<void()>& clearView);

// The frame's shown-date settings.
DateDisplay FrameDateDisplay(CMainFrame& frame);

// After a fill with records: the find box shows its first entry when it has
// entries and none is chosen.
void SelectFirstFindEntry(CMainFrame& frame);
// The record-position box of the paging bar.
void ShowRecordPositionText(CMainFrame& frame, const QString& text);
