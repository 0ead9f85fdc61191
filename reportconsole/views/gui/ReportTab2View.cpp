/*
 * Shows one report page as a flat table in a grid that can group rows, and prints it. Generating
 * runs the query on a worker, sets up the columns, filters and adds the rows, then tells the
 * result pane to refresh its paging. The column setup for a report type is kept in columnsType_,
 * so the widths and hidden columns can be applied again after each layout pass. Moving, finding
 * and printing all work on the grid's current rows. The preview adds a hand-drawn summary page
 * after the grid's pages, while the direct print command does not.
 */
#include "reportconsole/views/gui/ReportTab2View.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTreeView>

#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/ReportGridGroupBar.h"
#include "reportconsole/shell/grids/PrintedPdfText.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/FlatReportWorker.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CTovikReportTab2View::CTovikReportTab2View(CMainFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  setObjectName(QStringLiteral("CTovikReportTab2View"));
  m_wndGrid = new CReportGridCtrl(this);
  m_wndGrid->setObjectName(QStringLiteral("id1139"));
  // The grid reports its position as one-based text; "5" is stored as 4. Text that is not a number
  // converts to 0 and so is stored as -1.
  m_wndGrid->SetRecordPositionSink([this](const QString& text) {
    m_nCurrentRecord = text.toInt() - 1;
    ShowRecordPositionText(frame_, text);
  });
  m_wndGrid->SetReportTypeSource([this] { return frame_.Logic().m_reportType; });
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("NoFileServerNotice"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->hide();
}

// Tests the label's own hidden flag, not whether it is on screen, so the text is still returned
// while another tab covers this view.
QString CTovikReportTab2View::NoticeText() const { return notice_->isHidden() ? QString() : notice_->text(); }

void CTovikReportTab2View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_wndGrid->setGeometry(rect());
  notice_->setGeometry(0, 60, width(), 30);
}

void CTovikReportTab2View::ShowNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  if (!text.isEmpty()) notice_->raise();
}

// A failure before the query (settings, connection, views) only shows a message and leaves the
// earlier report in the grid. From QueryFailed on, the grid is rebuilt for reportType.
intptr_t CTovikReportTab2View::OnGenerateReport(int reportType) {
  FlatReportResult run = RunFlatReportOnWorker(frame_, FlatReportView::Second, reportType);
  switch (run.outcome) {
    case FlatReportOutcome::Cancelled:
      ShowStoppedLoad(frame_, [this] {
        OnClearReport();
        ShowNotice(Q(kMsgLoadStopped));
      });
      return 1;
    case FlatReportOutcome::NoSettings:
      frame_.ShowMessage(run.error, kReportConsoleTitle, FrameIcon::Information);
      return 1;
    case FlatReportOutcome::ConnectFailed:
    case FlatReportOutcome::ViewsFailed:
      frame_.ShowMessage(run.error, kReportConsoleTitle, FrameIcon::Error);
      return run.result;
    case FlatReportOutcome::NoFileServer:
      // The last report must not stay on show as if it were this one.
      OnClearReport();
      ShowNotice(Q(run.error));
      frame_.Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING, 0, 0);
      return 1;
    // Both go on to set up the columns: a failed query leaves the new headings without rows,
    // followed by its error message.
    case FlatReportOutcome::QueryFailed:
    case FlatReportOutcome::Done: break;
  }
  ShowNotice({});
  SetupColumns(reportType);
  if (run.outcome == FlatReportOutcome::Done) {
    FillRows(run.rows, reportType);
  } else {
    frame_.ShowMessage(run.error, kReportConsoleTitle, FrameIcon::Error);
  }
  frame_.Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING, 0, 0);
  return run.result;
}

// Drops the old rows' count and headings, then chooses the grouping. A type with its own group
// column hides the group bar and groups by that column; a negative result shows the bar and
// applies the frame's grouping. columnsType_ must be set before ApplyColumnLook, which reads it. A
// type without columns ends with an empty heading list.
void CTovikReportTab2View::SetupColumns(int reportType) {
  const std::vector<ViewColumn> columns = SecondViewColumns(reportType);
  QStringList headings;
  for (const ViewColumn& column : columns) headings << Q(column.heading);
  columnsType_ = reportType;
  records_ = 0;
  m_wndGrid->SetColumns(headings);
  if (columns.empty()) return;
  const int groupColumn = SecondViewGroupColumn(reportType);
  if (groupColumn >= 0) {
    m_wndGrid->GroupBar()->setVisible(false);
    m_wndGrid->GroupByColumn(groupColumn);
  } else {
    m_wndGrid->GroupBar()->setVisible(true);
    m_wndGrid->ApplyGroupColumns(frame_.Logic().m_groupColumns);
  }
  m_wndGrid->AdjustLayout();
  ApplyColumnLook();
}

// Runs after each AdjustLayout here, so the column table has the last word on widths and
// visibility. A width of 0 leaves the column as the layout made it.
void CTovikReportTab2View::ApplyColumnLook() {
  const std::vector<ViewColumn> columns = SecondViewColumns(columnsType_);
  QTreeView* view = m_wndGrid->View();
  const std::vector<int>& grouped = m_wndGrid->GroupColumns();
  // A column grouped by dragging later keeps these hidden too.
  std::vector<int> hidden;
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    if (columns[c].hidden) hidden.push_back(c);
  }
  m_wndGrid->SetHiddenColumns(hidden);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    if (columns[c].width > 0) view->setColumnWidth(c, columns[c].width);
    const bool isGrouped = std::find(grouped.begin(), grouped.end(), c) != grouped.end();
    view->setColumnHidden(c, columns[c].hidden || isGrouped);
  }
}

// The mask filter shrinks rows in place before anything is added, so records_ counts only what
// passed: 200 fetched with 150 matching gives 150. With no rows left, the position display and the
// selection are not touched.
void CTovikReportTab2View::FillRows(ReportColumns& rows, int reportType) {
  ST_FILTER_LIST masks;
  frame_.Logic().Filters().GetFileMaskFilter(masks);
  ReportFrameLogic& logic = frame_.Logic();
  ApplyFileMaskFilter(rows, masks, [&logic](const std::string& path) { return logic.MatchFileMaskFilter(path); });
  const DateDisplay dates = FrameDateDisplay(frame_);
  // The rows go in as one batch; the grid builds its model once.
  for (size_t i = 0; i < rows.RowCount(); ++i) m_wndGrid->AddTextRow(SecondViewCells(rows, i, reportType, dates));
  records_ = static_cast<int>(rows.RowCount());
  m_wndGrid->AdjustLayout();
  ApplyColumnLook();
  if (records_ > 0) {
    m_nCurrentRecord = 1;
    ShowRecordPositionText(frame_, QStringLiteral("1"));
    SelectFirstFindEntry(frame_);
  }
}

// Codes 0 to 3 mean first, next, previous and last row; next and previous start from the grid's
// selection, or go to row 0 without one. The clamp stops at the ends: with 10 rows and row 9
// selected, "next" gives 10, is cut to 9 and shows "10". The early return for an empty grid also
// keeps the clamp's upper bound from being -1.
intptr_t CTovikReportTab2View::OnMoveRecord(int move) {
  const int rows = m_wndGrid->GetRowCount();
  if (rows == 0) return 1;
  const int selected = m_wndGrid->GetCurrentRow();
  int p = m_nCurrentRecord;
  switch (move) {
    case 0: p = 0; break;
    case 1: p = selected < 0 ? 0 : selected + 1; break;
    case 2: p = selected < 0 ? 0 : selected - 1; break;
    case 3: p = rows - 1; break;
    default: break;
  }
  p = std::clamp(p, 0, rows - 1);
  m_nCurrentRecord = p;
  ShowRecordPositionText(frame_, QString::number(p + 1));
  m_wndGrid->SelectRow(p);
  m_wndGrid->View()->setFocus();
  return p;
}

// Takes a one-based number and pulls it into range: with 20 rows, 0 goes to record 1 and 50 to
// record 20. The grid's row is one less.
intptr_t CTovikReportTab2View::OnGoToRecord(int n) {
  const int rows = m_wndGrid->GetRowCount();
  if (rows == 0) return 1;
  n = std::clamp(n, 1, rows);
  m_nCurrentRecord = n;
  ShowRecordPositionText(frame_, QString::number(n));
  m_wndGrid->SelectRow(n - 1);
  m_wndGrid->View()->setFocus();
  return n;
}

intptr_t CTovikReportTab2View::OnFindText(const std::string& text) {
  if (!text.empty()) m_wndGrid->FindNext(Q(text));
  return 0;
}

intptr_t CTovikReportTab2View::OnClearReport() {
  columnsType_ = -1;
  records_ = 0;
  m_wndGrid->SetColumns({});
  // Paints at once instead of waiting for the event loop, so the old rows are gone from the screen
  // on return.
  m_wndGrid->repaint();
  return 1;
}

bool CTovikReportTab2View::PrintWithSummary(QPrinter& printer) {
  // An activity page has no report header: the frame's is the last report's.
  const int type = frame_.Logic().m_reportType;
  if (type >= 33 && type <= 35) return m_wndGrid->PrintTo(printer, {});
  // One date per print job: a later preview or printout shows its own.
  m_strPrintDate.clear();
  const int pages = m_wndGrid->PrintPageCount(printer);
  return m_wndGrid->PrintTo(printer, [this, pages](QPainter& painter, const QRect& rect) {
    PrintSummaryPage(painter, rect, pages, pages);
  });
}

intptr_t CTovikReportTab2View::OnPrintPreview() {
  if (m_wndGrid->GetRowCount() == 0) return 1;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName(QStringLiteral("ReportPrintPreview"));
  // The dialog asks for the pages again whenever its settings change, so the whole job, date
  // included, is built anew each time.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintWithSummary(*p); });
  preview.exec();
  return 1;
}

intptr_t CTovikReportTab2View::OnPrintReport() {
  // The grid's own print command: its pages alone.
  if (m_wndGrid->GetRowCount() == 0) return 1;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) m_wndGrid->PrintTo(printer, {});
  return 1;
}

void CTovikReportTab2View::PrintSummaryPage(QPainter& painter, const QRect& rect, int page, int pages) {
  ST_REPORT_HEADER header;
  frame_.Logic().GetReportHeader(header);
  // Measures are in twips (1/1440 inch) from the top-left of rect, going
  // down the page.
  const double scale = painter.device()->logicalDpiY() / 1440.0;
  auto X = [&](int twips) { return rect.left() + static_cast<int>(twips * scale); };
  auto Y = [&](int twips) { return rect.top() + static_cast<int>(twips * scale); };
  const int right = static_cast<int>(rect.width() / scale);

  painter.save();
  QFont f1(QStringLiteral("Times New Roman"));
  f1.setPixelSize(std::max(1, static_cast<int>(250 * scale)));
  f1.setStyleHint(QFont::Serif);
  QFont f2 = f1;
  f2.setPixelSize(std::max(1, static_cast<int>(300 * scale)));
  painter.setPen(Qt::black);
  // The point is moved down by the ascent of the painter's current font, so the font must be set
  // before each run of calls.
  auto text = [&](int x, int y, const QString& s) {
    // Texts hang from their top-left corner.
    DrawPrintText(painter, QPoint(X(x), Y(y) + painter.fontMetrics().ascent()), s);
  };

  painter.setFont(f1);
  const int w1 = static_cast<int>(painter.fontMetrics().horizontalAdvance(QString::fromLatin1(kSummaryTitle)) / scale);
  const int lineEnd = std::min(w1 + right + 6400, right - 550);
  painter.drawLine(X(550), Y(530), X(lineEnd), Y(530));
  text(w1 + 1050, 225, QString::fromLatin1(kSummaryTitle));

  painter.setFont(f2);
  const QFontMetrics m2 = painter.fontMetrics();
  // The padded label sets the width of the label column, so all values line up whatever their own
  // label's length.
  const int lw = static_cast<int>(m2.horizontalAdvance(QStringLiteral("Report Title  :     ")) / scale);
  const int h = static_cast<int>(m2.height() / scale);
  const int value = 560 + lw;
  int y = h + 1050;
  text(550, y, QStringLiteral("Report Title: "));
  text(value, y, Q(header.title));
  y += h + 250;
  text(550, y, QStringLiteral("Generated on: "));
  text(value, y, Q(header.generatedOn));
  y += h + 250;
  text(550, y, QStringLiteral("Generated by: "));
  text(value, y, Q(header.generatedBy));
  y += h + 500;
  text(550, y, QStringLiteral("FILTERS"));
  if (header.timeSpan.empty() && header.user.empty()) {
    y += h + 250;
    text(value, y, QStringLiteral("Not available."));
  }
  if (!header.timeSpan.empty()) {
    y += h + 250;
    text(800, y, QStringLiteral("Date Time: "));
    text(810 + lw, y, Q(header.timeSpan));
  }
  // The user filter, under a label that names it.
  y += h + 250;
  if (!header.user.empty()) {
    text(800, y, QStringLiteral("Users: "));
    text(820 + lw, y, Q(header.user));
  }
  // Leaves a gap of 6250 twips below the filters for the reviewer's block. The step after it lands
  // h + 250 below this line, the same spacing as between the other lines.
  text(550, y + h + 6250, QStringLiteral("Reviewed by: "));
  y += 2 * h + 6500;
  text(550, y, QStringLiteral("Reviewed date: "));
  y += h + 250;
  text(550, y, QStringLiteral("Signature: "));

  painter.setFont(f1);
  // Filled on first use and kept, so painting the page again within a job prints the same time;
  // PrintWithSummary empties it for the next job.
  if (m_strPrintDate.isEmpty()) {
    m_strPrintDate = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  }
  const int y2 = y + h + 450;
  painter.drawLine(X(550), Y(y2), X(lineEnd), Y(y2));
  text(550, y2 + 250, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
  text(std::min(w1 + 5550, right - 3000), y2 + 250, m_strPrintDate);
  painter.restore();
}
