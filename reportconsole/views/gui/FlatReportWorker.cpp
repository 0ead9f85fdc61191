/*
 * Runs the database part of a flat report on a worker while a nested event loop keeps the window
 * answering, and holds small steps a result view needs around a load. The run, its result and the
 * worker live on the caller's stack, so the call returns only after the worker has ended. A
 * stopped load either goes back to the page on show or resets the paging globals and the current
 * page together.
 */
#include "reportconsole/views/gui/FlatReportWorker.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>

#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/shell/ReportFrameWorkers.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"
#include "reportconsole/shell/panes/ReportTabPane.h"

namespace {

// The loading window on show, if the console's own is in place.
CTovikDlgRefreshReport* VisibleLoadingWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* loading = qobject_cast<CTovikDlgRefreshReport*>(widget); loading != nullptr && loading->isVisible()) {
      return loading;
    }
  }
  return nullptr;
}

}  // namespace

FlatReportResult RunFlatReportOnWorker(CMainFrame& frame, FlatReportView view, int reportType) {
  ReportFrameLogic& logic = frame.Logic();
  FlatReportRun run(logic.Database(), logic.Filters(), logic.SettingsDatabase());
  FlatReportResult result;

  QMetaObject::Connection stop;
  if (CTovikDlgRefreshReport* loading = VisibleLoadingWindow()) {
    // The slot refers to the local run, so it is disconnected before this function returns; a
    // later Stop would otherwise reach a dead object.
    stop = QObject::connect(loading, &CTovikDlgRefreshReport::stopRequested, loading, [&run] { run.Cancel(); });
  }
  FrameWorker worker;
  QEventLoop loop;
  // Queued, so that a worker finishing before exec starts still ends the loop; a direct quit at
  // that point would be lost.
  QObject::connect(&worker, &FrameWorker::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker.Start([&] { result = run.Run(view, reportType); });
  loop.exec();
  // The result is written on the worker thread and is read only after this wait.
  worker.Wait();
  QObject::disconnect(stop);
  return result;
}

void ShowStoppedLoad(CMainFrame& frame, const std::function<void()>& clearView) {
  ReportFrameLogic& logic = frame.Logic();
  if (!logic.UndoPageMove()) {
    // Whatever the stopped load had counted is no report's any more.
    logic.Database().DropPageCount();
    g_nPageCount = 0;
    g_nPageRowOffset = 0;
    logic.m_currentPage = 1;
    clearView();
  }
  frame.Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING, 0, 0);
}

DateDisplay FrameDateDisplay(CMainFrame& frame) {
  return {frame.Logic().m_dateOrder, frame.Logic().m_dateSeparator};
}

void SelectFirstFindEntry(CMainFrame& frame) {
  auto* filterBar = frame.findChild<reportpanes::CTovikReportTopFilterView*>();
  QComboBox* box = filterBar != nullptr ? filterBar->FindBox() : nullptr;
  // An index below 0 means no choice yet; an entry the user has chosen stays.
  if (box != nullptr && box->count() > 0 && box->currentIndex() < 0) box->setCurrentIndex(0);
}

void ShowRecordPositionText(CMainFrame& frame, const QString& text) {
  if (auto* tabs = frame.findChild<reportpanes::CTovikReportHandlerTabView*>()) tabs->SetRecordPositionText(text);
}
