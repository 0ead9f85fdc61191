/*
 * Shows a report page as groups in a plain grid, each with a caption row, a row of column headings
 * and its records. Generating runs the database part on a worker while a local event loop keeps
 * the window alive, and a Stop from the loading window cancels the running statement through a
 * second connection. Back on the window's thread, the result's outcome decides between a message,
 * a notice, an emptied grid and a filled one. The worker part touches no widget, and the filling
 * part starts only after the worker has ended. The install function puts the view into the result
 * tabs and passes messages to it only while it is the active view.
 */
#include "reportconsole/views/gui/ReportTab3View.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardItemModel>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "auditdb/OdbcConnection.h"

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportFrameWorkers.h"
#include "reportconsole/shell/ReportGridRules.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/FlatReportRun.h"
#include "reportconsole/views/GroupedReportFill.h"
#include "reportconsole/views/gui/FlatReportWorker.h"

namespace {

constexpr int kGridColumns = 11;
// Rows written between two turns of the event loop.
constexpr int kRowsPerTurn = 500;

QString Q(const std::string& text) { return QString::fromStdString(text); }

enum class ThirdRunOutcome { NoSettings, ConnectFailed, NoFileServer, NoFiller, Page };

struct ThirdRunResult {
  ThirdRunOutcome outcome = ThirdRunOutcome::Page;
  std::string error;
  GroupedPage page;
};

// Gives the user a general connection message where the database layer left no text of its own.
std::string ErrorOr(const std::string& text) { return text.empty() ? kMsgDatabaseConnectionError : text; }

// Stop of the loading window: the run ends at its next step, and the
// statement running on the report connection is cancelled by the server at
// the request of a second connection.
class ThirdViewStop {
 public:
  // Waits for the cancel request to finish, since a std::thread that is still joinable when
  // destroyed ends the program.
  ~ThirdViewStop() {
    if (canceller_.joinable()) canceller_.join();
  }
  // Worker: the server process of the report connection, once connected.
  void SetBackend(const std::string& connect, long backend) {
    // The connection text is written before the atomic store, and Cancel loads the number before
    // reading the text. A non-zero number therefore guarantees that the text is complete, without
    // a lock.
    connect_ = connect;
    backend_.store(backend);
  }
  void Cancel() {
    // Only the first call goes on, so the thread is started at most once however often Stop is
    // pressed.
    if (cancelled_.exchange(true)) return;
    const long backend = backend_.load();
    // Zero means the server process is not known yet. The flag is already set by then, and the
    // worker tests it right after SetBackend, so a Stop is noticed in either order.
    if (backend == 0) return;
    // Opening a connection can take long, so it happens on its own thread and the window does not
    // freeze. The text and number are copied in, so the thread needs nothing from this object.
    canceller_ = std::thread([connect = connect_, backend] {
      OdbcConnection connection;
      if (connection.Open(connect)) {
        connection.Execute("SELECT pg_cancel_backend(?)", {SqlParam::Int(static_cast<int32_t>(backend))});
      }
    });
  }
  const std::atomic<bool>& Flag() const { return cancelled_; }
  bool Cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<long> backend_{0};
  std::string connect_;
  std::thread canceller_;
};

// Settings, connection, paging state, the file servers and the filler's
// database part; touches no widget.
ThirdRunResult RunThirdView(ReportFrameLogic& logic, int type, bool pageRequest, int page, ThirdViewStop& stop) {
  ThirdRunResult out;
  DBManupulation& db = logic.Database();
  std::vector<std::string> settings;
  // All five entries are used below, so a shorter list counts as not configured.
  if (!ReadReportDbSettings(settings) || settings.size() < 5) {
    out.outcome = ThirdRunOutcome::NoSettings;
    out.error = "Please configure database.";
    return out;
  }
  if (db.CheckConnection(settings[0], settings[1], std::atoi(settings[2].c_str()), settings[3], settings[4]) != 1) {
    out.outcome = ThirdRunOutcome::ConnectFailed;
    out.error = ErrorOr(db.GetLastErrorText());
    return out;
  }
  std::vector<std::string> pid;
  // If this query fails, the run goes on without a known server process: a Stop then only sets the
  // flag, and no statement is cancelled on the server.
  if (db.QueryFirstColumn(pid, "SELECT pg_backend_pid()") == 1 && !pid.empty()) {
    stop.SetBackend(db.ReportConnectionString(), std::atol(pid.front().c_str()));
  }
  // A Stop before the server process was known had nothing to cancel yet.
  if (stop.Cancelled()) return out;
  if (!pageRequest) {
    // A new report drops the old page map and asks for a fresh one, while a page move keeps the
    // map it needs to find its page. The flag is lowered again on the window's thread once the run
    // is over.
    db.m_bBuildPageMap = 1;
    db.ClearRecordMap();
  }
  std::vector<std::string> hosts, domains;
  if (CDbSQLite* settingsDb = logic.SettingsDatabase()) {
    CReportSettingDBManagement reader(settingsDb);
    reader.ReadHostNamesAndDomains(hosts, domains);
  }
  // Cleared before the test, so a run without servers does not leave the previous run's hosts in
  // place. Without a settings database the host list is also empty and the run ends the same way.
  db.SetHostClause({});
  if (hosts.empty()) {
    db.DropReportViews();
    out.outcome = ThirdRunOutcome::NoFileServer;
    out.error = kMsgNoFileServer;
    return out;
  }
  // Names and addresses alike; the view builder binds them as values.
  db.SetHostClause(hosts);
  // Tested here, so an outcome of Page means the layout exists and the caller can use its pointer
  // without another test.
  if (FindGroupedReportLayout(type) == nullptr) {
    out.outcome = ThirdRunOutcome::NoFiller;
    return out;
  }
  out.page = FetchGroupedPage(db, logic.Filters(), type, page, &stop.Flag());
  return out;
}

CTovikDlgRefreshReport* VisibleLoadingWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* loading = qobject_cast<CTovikDlgRefreshReport*>(widget); loading != nullptr && loading->isVisible()) {
      return loading;
    }
  }
  return nullptr;
}

// Keeps the rows whose path passes the frame's file-mask test.
void ApplyMask(ReportColumns& rows, int pathArray, const ST_FILTER_LIST& masks, const ReportFrameLogic& logic) {
  if (masks.mode == 0 || rows.RowCount() == 0) return;
  const std::vector<std::string>& paths = rows.Column(static_cast<size_t>(pathArray));
  ReportColumns kept;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    if (i < paths.size() && !logic.MatchFileMaskFilter(paths[i])) continue;
    std::vector<std::string> values;
    for (size_t c = 0; c < rows.ColumnCount(); ++c) values.push_back(rows.Column(c)[i]);
    kept.AppendRow(values);
  }
  rows = std::move(kept);
}

// The font weight of a column heading: "Where" and "Where(IP)" stand out.
int ColumnHeadingWeight(const std::string& heading, int reportType) {
  if (heading == "Where") return reportType == 100 ? 750 : 650;
  if (heading == "Where(IP)") return 750;
  return 600;
}

}  // namespace

CTovikReportTab3View::CTovikReportTab3View(CMainFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  setObjectName(QStringLiteral("CTovikReportTab3View"));
  m_pGrid = new CGridCtrl(this);
  m_pGrid->setObjectName(QStringLiteral("id100"));
  m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pGrid->setDragEnabled(false);
  // Row 0 and column 0 are given no height or width, so they do not show. The visible headings are
  // ordinary cells, repeated for each group.
  m_pGrid->SetRowCount(10);
  m_pGrid->SetColumnCount(kGridColumns);
  m_pGrid->SetFixedRowCount(1);
  m_pGrid->setShowGrid(false);
  m_pGrid->SetColumnWidth(0, 0);
  m_pGrid->SetRowHeight(0, 0);
  m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("NoFileServerNotice"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->hide();
  // A double-click only focuses the grid: this view has no event viewer.
  connect(m_pGrid, &QAbstractItemView::doubleClicked, this, [this] { m_pGrid->setFocus(); });
}

// Asks whether the label is really on screen, so the result is empty while this tab is not the one
// on show, even with a notice set.
QString CTovikReportTab3View::NoticeText() const { return notice_->isVisible() ? notice_->text() : QString(); }

void CTovikReportTab3View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_pGrid->setGeometry(rect());
  notice_->setGeometry(0, 40, width(), 30);
}

void CTovikReportTab3View::ShowNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  if (!text.isEmpty()) notice_->raise();
}

// Brings the grid back to its empty state, which FillPage relies on because it only appends. Spans
// are cleared as well, since those of old captions would otherwise merge cells of the new page.
void CTovikReportTab3View::ResetGrid() {
  m_pGrid->clearSelection();
  m_pGrid->clearSpans();
  // Going down to one row first throws away the old second row, so the one added next starts
  // blank.
  m_pGrid->SetRowCount(1);
  m_pGrid->SetRowCount(2);
  m_pGrid->SetColumnWidth(0, 0);
  m_pGrid->SetRowHeight(0, 0);
  m_pGrid->viewport()->repaint();
}

void CTovikReportTab3View::SetCellText(int row, int column, const QString& text, int height, int weight, bool grey) {
  m_pGrid->SetItemText(row, column, text);
  if (QStandardItem* item = m_pGrid->Model()->item(row, column)) {
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(height);
  font.setWeight(static_cast<QFont::Weight>(weight));
  m_pGrid->SetItemFont(row, column, font);
  if (grey) m_pGrid->SetItemBkColour(row, column, QColor(224, 224, 224));
}

// Raises a row to 16 pixels per text line, 48 for three lines, and never lowers it. One line needs
// no change, and more than 15 lines leave the height alone. The line count is returned in all
// cases.
int CTovikReportTab3View::FitRowHeight(int length, int row) {
  const int lines = GroupedTextLines(length);
  if (lines == 1 || lines > 15) return lines;
  if (row < m_pGrid->GetRowCount() && m_pGrid->rowHeight(row) < lines * 16) m_pGrid->SetRowHeight(row, lines * 16);
  return lines;
}

void CTovikReportTab3View::WriteColumnHeadings(int row, int reportType) {
  const std::vector<std::string> headings = GroupedColumnHeadings(reportType);
  for (size_t i = 0; i < headings.size(); ++i) {
    SetCellText(row, 2 + static_cast<int>(i), Q(headings[i]), 13, ColumnHeadingWeight(headings[i], reportType), true);
  }
}

// Widths start at grid column 1, as column 0 stays hidden: widths[0] goes to column 1. A negative
// entry keeps the column's present width, and entries beyond the grid are ignored.
void CTovikReportTab3View::SetColumnWidths(const GroupedReportLayout& layout) {
  for (size_t i = 0; i < layout.widths.size(); ++i) {
    const int column = 1 + static_cast<int>(i);
    if (column >= m_pGrid->GetColumnCount() || layout.widths[i] < 0) continue;
    m_pGrid->SetColumnWidth(column, layout.widths[i]);
  }
}

// Appends the groups to a grid that ResetGrid has just emptied. The mask is applied to each group
// first, so a group with no rows left gets no caption, headings or gap.
void CTovikReportTab3View::FillPage(const GroupedReportLayout& layout, int type, GroupedPage& page) {
  ReportFrameLogic& logic = frame_.Logic();
  ST_FILTER_LIST masks;
  logic.Filters().GetFileMaskFilter(masks);
  const DateDisplay dates = FrameDateDisplay(frame_);
  const QColor headingColour(kGroupHeadingColour[0], kGroupHeadingColour[1], kGroupHeadingColour[2]);
  const QColor grey(224, 224, 224);
  const int columns = m_pGrid->GetColumnCount();
  // Cells are made whole and go in a row at a time: an item set into a row
  // already in the model costs a layout change of the whole grid.
  const auto font = [](int height, int weight) {
    QFont made(QStringLiteral("Tahoma"));
    made.setPixelSize(height);
    made.setWeight(static_cast<QFont::Weight>(weight));
    return made;
  };
  const QFont headingFont = font(17, 600);
  const QFont cellFont = font(13, 500);
  const auto cell = [](const QString& text, const QFont& with) {
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    item->setFont(with);
    return item;
  };
  // One set of heading cells serves as a pattern for all groups. The model owns the items put into
  // it, so each group gets clones and the patterns are deleted at the end.
  QList<QStandardItem*> headings;
  const std::vector<std::string> headingTexts = GroupedColumnHeadings(type);
  for (size_t i = 0; i < headingTexts.size(); ++i) {
    QStandardItem* item = cell(Q(headingTexts[i]), font(13, ColumnHeadingWeight(headingTexts[i], type)));
    item->setBackground(grey);
    headings.append(item);
  }
  QStandardItemModel* model = m_pGrid->Model();
  // The cells of columns first .. first + items.size() - 1, the rest blank.
  const auto append = [&](int first, const QList<QStandardItem*>& items) {
    QList<QStandardItem*> row;
    for (int c = 0; c < columns; ++c) {
      const int at = c - first;
      row.append(at >= 0 && at < items.size() ? items[at] : new QStandardItem);
    }
    model->appendRow(row);
    return model->rowCount() - 1;
  };
  const auto blank = [&] { return append(0, {}); };

  // Stops the grid from painting while it grows, also during the event turns below; it must be
  // switched on again before returning.
  m_pGrid->setUpdatesEnabled(false);
  bool any = false;
  int sinceTurn = 0;
  for (GroupedWindow& window : page.windows) {
    ApplyMask(window.rows, layout.pathArray, masks, logic);
    if (window.rows.RowCount() == 0) continue;
    // A blank row between groups, two after the last.
    if (any) blank();
    any = true;
    QStandardItem* title =
        cell(Q(GroupedHeadingText(layout, window.group, dates.dateOrder, dates.dateSeparator)), headingFont);
    title->setForeground(headingColour);
    const int titleRow = append(2, {title});
    m_pGrid->SetItemData(titleRow, 2, GroupCaptionMark);
    m_pGrid->MergeCells(titleRow, 2, 1, layout.mergeTo - 1);
    QList<QStandardItem*> headingRow;
    for (QStandardItem* item : headings) headingRow.append(item->clone());
    append(2, headingRow);
    for (size_t i = 0; i < window.rows.RowCount(); ++i) {
      QList<QStandardItem*> items;
      int height = 0;
      // Keeps the tallest need of the row's cells: cells of two and four lines give 64 pixels. A
      // cell of more than 15 lines adds nothing to the height, but its count is still returned for
      // the wrapping.
      const auto fit = [&height](size_t length) {
        const int lines = GroupedTextLines(static_cast<int>(length));
        if (lines > 1 && lines <= 15) height = std::max(height, lines * 16);
        return lines;
      };
      for (const GroupedCell& format : layout.cells) {
        std::string text = GroupedCellText(format, window.rows, i, dates.dateOrder, dates.dateSeparator);
        if (format.wrap > 0) {
          // The lines are counted on the text before wrapping. Where the format asks for it, the
          // wrapped text is measured again, and the larger height stays.
          text = WrapTextForPrint(text, format.wrap, fit(text.size()));
          if (format.refit) fit(text.size());
        }
        items.append(cell(Q(text), cellFont));
      }
      const int row = append(2, items);
      if (height > m_pGrid->rowHeight(row)) m_pGrid->SetRowHeight(row, height);
      // The window goes on answering (repaints, timers) while a page fills;
      // the user's input waits, as it does for the loading window.
      if (++sinceTurn == kRowsPerTurn) {
        sinceTurn = 0;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      }
    }
  }
  if (any) {
    blank();
    blank();
  }
  qDeleteAll(headings);
  m_pGrid->setUpdatesEnabled(true);
}

// Common end of a run that was not stopped and got past settings and connection. Branches with a
// new g_nPageCount set it before this call, so the count is in place when the paging message goes
// out.
void CTovikReportTab3View::FinishGenerate() {
  ShowRecordPositionText(frame_, QStringLiteral("0"));
  frame_.Logic().Database().m_bBuildPageMap = 0;
  frame_.Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING, 0, 0);
}

// A pageRequest of 1 moves within the current report; other values start a new one. The call
// returns only after the run has ended, but the window goes on handling events in the meantime.
intptr_t CTovikReportTab3View::OnGenerateReport(int type, intptr_t pageRequest) {
  ReportFrameLogic& logic = frame_.Logic();
  // Read before the worker starts, so the run keeps this page even if the frame's value changes
  // while events are handled.
  const int page = logic.m_currentPage;
  ThirdViewStop stop;
  ThirdRunResult run;

  QMetaObject::Connection stopped;
  if (CTovikDlgRefreshReport* loading = VisibleLoadingWindow()) {
    stopped = QObject::connect(loading, &CTovikDlgRefreshReport::stopRequested, loading, [&stop] { stop.Cancel(); });
  }
  FrameWorker worker;
  QEventLoop loop;
  // Queued, so that a worker which finishes before loop.exec() still ends the loop: the quit waits
  // in the event queue. A direct call at that point would be lost and the loop would never end.
  QObject::connect(&worker, &FrameWorker::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker.Start([&] { run = RunThirdView(logic, type, pageRequest == 1, page, stop); });
  loop.exec();
  // The worker's function refers to locals of this call, so it must have ended before run is read
  // or anything here is destroyed.
  worker.Wait();
  // The connected function holds a reference to stop, and the loading window can outlive this
  // call.
  QObject::disconnect(stopped);
  // Tested before the outcome: a Stop that arrives just as the worker finishes still counts, and
  // the fetched page is dropped.
  if (stop.Cancelled()) {
    // A stopped page move keeps the page on show and the page map; a
    // stopped new report leaves no pages to move through.
    if (pageRequest != 1) logic.Database().ClearRecordMap();
    // This path does not reach FinishGenerate, so the flag is lowered here.
    logic.Database().m_bBuildPageMap = 0;
    ShowStoppedLoad(frame_, [this] {
      ResetGrid();
      ShowNotice(Q(kMsgLoadStopped));
    });
    return 1;
  }

  switch (run.outcome) {
    // Settings and connection failures come before the page map is touched, so they return without
    // FinishGenerate and leave the earlier report on show.
    case ThirdRunOutcome::NoSettings:
      frame_.ShowMessage(run.error, kReportConsoleTitle, FrameIcon::Information);
      return 1;
    case ThirdRunOutcome::ConnectFailed:
      frame_.ShowMessage(run.error, kReportConsoleTitle, FrameIcon::Error);
      return 1;
    case ThirdRunOutcome::NoFileServer:
      // The last report must not stay on show as if it were this one.
      ResetGrid();
      g_nPageCount = 0;
      ShowNotice(Q(run.error));
      FinishGenerate();
      return 1;
    case ThirdRunOutcome::NoFiller:
      FinishGenerate();
      return 1;
    case ThirdRunOutcome::Page: break;
  }

  const GroupedReportLayout* layout = FindGroupedReportLayout(type);
  GroupedPage& result = run.page;
  switch (result.outcome) {
    case GroupedPageOutcome::Cancelled: break;
    case GroupedPageOutcome::ViewsFailed:
      frame_.ShowMessage(ErrorOr(result.error), kReportConsoleTitle, FrameIcon::Error);
      break;
    case GroupedPageOutcome::NoGroups:
      ShowNotice({});
      ResetGrid();
      break;
    // Nothing to show for this page, but the number of pages is known and is passed on to the
    // paging display.
    case GroupedPageOutcome::NoPage:
      ShowNotice({});
      ResetGrid();
      g_nPageCount = result.pageCount;
      break;
    case GroupedPageOutcome::Done:
      ShowNotice({});
      ResetGrid();
      g_nPageCount = result.pageCount;
      FillPage(*layout, type, result);
      SetColumnWidths(*layout);
      m_pGrid->viewport()->update();
      // Rows that arrived before the failure stay on show, and the error is reported after them.
      if (result.fetchFailed) frame_.ShowMessage(ErrorOr(result.error), kReportConsoleTitle, FrameIcon::Error);
      break;
  }
  FinishGenerate();
  return 1;
}

intptr_t CTovikReportTab3View::OnFindText(const std::string& text) {
  m_pGrid->FindText(Q(text));
  return 0;
}

intptr_t CTovikReportTab3View::OnClearReport() {
  ShowNotice({});
  ResetGrid();
  return 1;
}

bool CTovikReportTab3View::PrintTo(QPrinter& printer) {
  ST_REPORT_HEADER header;
  frame_.Logic().GetReportHeader(header);
  // Set anew for each printout, since the header describes the report the frame holds at that
  // moment.
  m_pGrid->SetReportHeader(header);
  return m_pGrid->PrintTo(printer);
}

intptr_t CTovikReportTab3View::OnPrintPreview() {
  ST_REPORT_HEADER header;
  frame_.Logic().GetReportHeader(header);
  m_pGrid->SetReportHeader(header);
  m_pGrid->PrintPreview(this);
  return 1;
}

intptr_t CTovikReportTab3View::OnPrintReport() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
  return 1;
}

CTovikReportTab3View* InstallThirdResultView(CMainFrame& frame) {
  auto* tabs = frame.findChild<reportpanes::CTovikReportHandlerTabView*>();
  if (tabs == nullptr) return nullptr;
  auto* third = new CTovikReportTab3View(frame);
  // Slot 2 here is the view that ActiveView and the row count hook call 3: slots count from zero,
  // view numbers from one.
  tabs->SetResultView(2, third);
  // The toolbars and the record count read the rows of the grid on show.
  tabs->SetRowCountHook([third, others = tabs->RowCountHook()](int view) {
    if (view == 3) return third->Grid()->GetRowCount();
    return others ? others(view) : 0;
  });

  ReportPaneDispatcher& dispatcher = frame.Dispatcher();
  // Wraps the handler registered so far: the new one answers while view 3 is active and passes
  // everything else on, or returns 0 if there was none. Handlers for the other views must
  // therefore be registered before this runs, or they are not part of the chain.
  auto route = [&dispatcher, tabs](ReportPaneMessage id, std::function<intptr_t(const RpmParams&)> mine) {
    ReportPaneDispatcher::Handler others = dispatcher.Registered(RpmReceiver::ActiveView, id);
    dispatcher.Register(RpmReceiver::ActiveView, id, [tabs, mine, others](const RpmParams& p) -> intptr_t {
      if (tabs->ActiveView() == 3) return mine(p);
      return others ? others(p) : 0;
    });
  };
  // wParam carries the report type and lParam the page request, where 1 means a page move.
  route(RPM_GENERATE, [third](const RpmParams& p) {
    return third->OnGenerateReport(static_cast<int>(p.wParam), p.lParam);
  });
  route(RPM_FIND, [third](const RpmParams& p) { return third->OnFindText(p.text); });
  route(RPM_CLEAR_VIEW, [third](const RpmParams&) { return third->OnClearReport(); });
  route(RPM_PRINT_PREVIEW, [third](const RpmParams&) { return third->OnPrintPreview(); });
  route(RPM_PRINT, [third](const RpmParams&) { return third->OnPrintReport(); });
  return third;
}
