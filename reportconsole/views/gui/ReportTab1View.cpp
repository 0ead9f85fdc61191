/*
 * Shows a flat report in a grid whose row 0 is the heading, so record n on show sits in row n.
 * Generating runs the queries on a worker and then, by outcome, fills the grid, shows a notice or
 * only reports an error. Record moves, go-to and the steps of the event viewer select their row
 * through SelectRow and keep m_nCurrentRecord and the record-position box in step with it.
 * Printing passes the current report header to the grid first.
 */
#include "reportconsole/views/gui/ReportTab1View.h"

#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardItemModel>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/grids/EventViewerDialog.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/FlatReportWorker.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Decides whether a double click on a record opens the event viewer: type 24 does, type 23 does
// not.
bool HasEventViewer(int type) { return type == 0 || (type >= 24 && type <= 31); }

}  // namespace

CTovikReportTab1View::CTovikReportTab1View(CMainFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  setObjectName(QStringLiteral("CTovikReportTab1View"));
  m_pGrid = new CGridCtrl(this);
  m_pGrid->setObjectName(QStringLiteral("id100"));
  m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pGrid->setDragEnabled(false);
  m_pGrid->SetRowCount(1);
  m_pGrid->SetColumnCount(11);
  m_pGrid->SetFixedRowCount(1);
  m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pGrid->setShowGrid(true);
  m_pGrid->SetPrintLayout(1);
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("NoFileServerNotice"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->hide();

  // Reacts to keyboard moves and to SelectRow as well as to clicks. The connection belongs to this
  // selection model, so giving the grid another model would silence it.
  connect(m_pGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // A click on the heading row is no record.
            if (!current.isValid() || current.row() < 1) return;
            m_nCurrentRecord = current.row();
            ShowRecordPosition(m_nCurrentRecord);
          });
  connect(m_pGrid, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OnGridDblClick(index.row()); });
}

// Asks isHidden, not isVisible, so the text is also returned while the view itself is not on
// screen.
QString CTovikReportTab1View::NoticeText() const { return notice_->isHidden() ? QString() : notice_->text(); }

void CTovikReportTab1View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_pGrid->setGeometry(rect());
  notice_->setGeometry(0, 40, width(), 30);
}

void CTovikReportTab1View::ShowNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  // The notice and the grid are siblings that overlap, so the notice has to be raised to be seen
  // over the grid.
  if (!text.isEmpty()) notice_->raise();
}

// A failed connection, failed views or missing settings leave the grid as it was and only show a
// message. A failed query goes on to the common end of the function: the new report's columns
// appear without rows, followed by the message.
intptr_t CTovikReportTab1View::OnGenerateReport(int reportType) {
  FlatReportResult run = RunFlatReportOnWorker(frame_, FlatReportView::First, reportType);
  switch (run.outcome) {
    case FlatReportOutcome::Cancelled:
      // The callback runs only when there is no page move to undo; after a stopped page move the
      // grid keeps its rows.
      ShowStoppedLoad(frame_, [this] {
        SetupColumns(-1);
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
      SetupColumns(-1);
      ShowNotice(Q(run.error));
      // This branch returns before the common end, so it has to update the paging bar itself.
      frame_.Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING, 0, 0);
      return 1;
    case FlatReportOutcome::QueryFailed:
    case FlatReportOutcome::Done: break;
  }
  ShowNotice({});
  SetupColumns(reportType);
  RemoveDataRows();
  if (run.outcome == FlatReportOutcome::Done) {
    FillRows(run.rows, reportType);
  } else {
    frame_.ShowMessage(run.error, kReportConsoleTitle, FrameIcon::Error);
  }
  m_pGrid->viewport()->update();
  frame_.Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING, 0, 0);
  return run.result;
}

// Row 0, the heading, stays. m_nCurrentRecord is not reset here; FillRows sets it once there are
// rows.
void CTovikReportTab1View::RemoveDataRows() {
  m_pGrid->SetRowCount(1);
  m_pGrid->clearSelection();
}

void CTovikReportTab1View::SetupColumns(int reportType) {
  RemoveDataRows();
  m_pGrid->SetColumnCount(0);
  // The widths start from a seventh of the view's present width, 150 for a view 1050 wide. A later
  // resize does not work them out again.
  const std::vector<ViewColumn> columns = FirstViewColumns(reportType, width() / 7);
  m_pGrid->SetColumnCount(static_cast<int>(columns.size()));
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    m_pGrid->setColumnHidden(c, false);
    m_pGrid->SetItemText(0, c, Q(columns[c].heading));
    // A negative width means that the grid's own column width stays.
    if (columns[c].width >= 0) m_pGrid->SetColumnWidth(c, columns[c].width);
  }
  m_pGrid->SetFixedRowCount(1);
  // Columns dragged to zero width stay hidden.
  m_pGrid->horizontalHeader()->setMinimumSectionSize(0);
}

void CTovikReportTab1View::FillRows(ReportColumns& rows, int reportType) {
  ST_FILTER_LIST masks;
  frame_.Logic().Filters().GetFileMaskFilter(masks);
  ReportFrameLogic& logic = frame_.Logic();
  // Has to come before the loop, since the rows drawn and the count tested at the end are those
  // left after the file masks.
  ApplyFileMaskFilter(rows, masks, [&logic](const std::string& path) { return logic.MatchFileMaskFilter(path); });

  const DateDisplay dates = FrameDateDisplay(frame_);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  QStandardItemModel* model = m_pGrid->Model();
  const int columns = m_pGrid->GetColumnCount();
  // One model append per row; the view lays out once the batch is in.
  m_pGrid->setUpdatesEnabled(false);
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const std::vector<std::string> cells = FirstViewCells(rows, i, reportType, dates);
    QList<QStandardItem*> items;
    for (int c = 0; c < columns; ++c) {
      // The grid decides the number of columns: with 11 columns and 9 cells the last two stay
      // blank, and surplus cells are dropped.
      auto* item = new QStandardItem(c < static_cast<int>(cells.size()) ? Q(cells[c]) : QString());
      item->setFont(font);
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      items.append(item);
    }
    model->appendRow(items);
  }
  m_pGrid->setUpdatesEnabled(true);
  // An empty result leaves the current record and the find box as they were.
  if (rows.RowCount() > 0) {
    m_nCurrentRecord = 1;
    ShowRecordPosition(1);
    SelectFirstFindEntry(frame_);
  }
}

// Gives -1 without a selection and can give 0 for the heading, so callers test for less than 1 to
// cover both.
int CTovikReportTab1View::SelectedRow() const {
  const QModelIndexList selected = m_pGrid->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

// Ignores the heading and rows out of range. Setting the current index runs the currentRowChanged
// handler, but not when the row is already current, which is why callers also set the record and
// its position themselves.
void CTovikReportTab1View::SelectRow(int row, int column) {
  if (row < 1 || row >= m_pGrid->GetRowCount()) return;
  const QModelIndex index = m_pGrid->Model()->index(row, column);
  m_pGrid->setCurrentIndex(index);
  m_pGrid->selectRow(row);
  m_pGrid->scrollTo(index);
}

void CTovikReportTab1View::ShowRecordPosition(int record) {
  ShowRecordPositionText(frame_, QString::number(record));
}

intptr_t CTovikReportTab1View::OnMoveRecord(int move) {
  const int rows = m_pGrid->GetRowCount();
  // Without records there is nothing to move to, and the answer is 1.
  if (rows <= 1) return 1;
  const int last = rows - 1;
  const int selected = SelectedRow();
  switch (move) {
    case 0: SelectRow(1, 0); m_nCurrentRecord = 1; break;
    case 1:
      if (selected < 1) {
        m_nCurrentRecord = 1;
      } else {
        // Stops at the end: with 5 records, the step from 5 is min(6, 5) and stays at 5.
        m_nCurrentRecord = std::min(selected + 1, last);
        SelectRow(m_nCurrentRecord, 0);
      }
      break;
    case 2:
      // With 5 records and no selection this goes to 5; from 3 it goes to 2, and from 1 it stays
      // at 1.
      m_nCurrentRecord = selected < 1 ? last : std::max(selected - 1, 1);
      SelectRow(m_nCurrentRecord, 0);
      break;
    case 3: SelectRow(last, 0); m_nCurrentRecord = last; break;
    default: break;
  }
  ShowRecordPosition(m_nCurrentRecord);
  m_pGrid->setFocus();
  return m_nCurrentRecord;
}

intptr_t CTovikReportTab1View::OnGoToRecord(int record) {
  const int rows = m_pGrid->GetRowCount();
  if (rows <= 1) return 1;
  // The check above guarantees an upper bound of at least 1, which clamp needs. With 5 records, 0
  // becomes 1 and 9 becomes 5.
  record = std::clamp(record, 1, rows - 1);
  SelectRow(record, 0);
  m_nCurrentRecord = record;
  ShowRecordPosition(record);
  m_pGrid->setFocus();
  return record;
}

intptr_t CTovikReportTab1View::OnFindText(const std::string& text) {
  // If the search makes another row current, the currentRowChanged handler has already updated the
  // record returned below.
  if (!text.empty()) m_pGrid->FindText(Q(text));
  return m_nCurrentRecord;
}

intptr_t CTovikReportTab1View::OnClearReport() {
  RemoveDataRows();
  // Paints at once instead of waiting for the event loop, as update would.
  m_pGrid->viewport()->repaint();
  return 1;
}

bool CTovikReportTab1View::PrintTo(QPrinter& printer) {
  ST_REPORT_HEADER header;
  // Fetched at each print, so the header belongs to the report as it is now.
  frame_.Logic().GetReportHeader(header);
  m_pGrid->SetReportHeader(header);
  return m_pGrid->PrintTo(printer);
}

intptr_t CTovikReportTab1View::OnPrintPreview() {
  ST_REPORT_HEADER header;
  frame_.Logic().GetReportHeader(header);
  m_pGrid->SetReportHeader(header);
  m_pGrid->PrintPreview(this);
  return 1;
}

intptr_t CTovikReportTab1View::OnPrintReport() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  // The dialog writes the user's choices into the printer; Cancel prints nothing, yet the command
  // still counts as handled.
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
  return 1;
}

// Turns a grid row into the 11 fields the viewer takes and hands the security text back
// separately.
std::vector<std::string> CTovikReportTab1View::EventFields(int row, std::string& security) const {
  auto cell = [&](int c) { return m_pGrid->GetItemText(row, c).toStdString(); };
  const int type = frame_.Logic().m_reportType;
  // These types have fewer columns, so the text NULL fills positions 4, 6 and 10 to keep the
  // others in place: cell 4 becomes field 5, and cells 5 to 7 become fields 7 to 9.
  if (type == 24 || (type >= 28 && type <= 31)) {
    security = cell(8);
    return {cell(0), cell(1), cell(2), cell(3), "NULL", cell(4), "NULL", cell(5), cell(6), cell(7), "NULL"};
  }
  security = cell(10);
  std::vector<std::string> fields;
  for (int c = 0; c < 10; ++c) fields.push_back(cell(c));
  fields.push_back("NULL");
  return fields;
}

void CTovikReportTab1View::OnGridDblClick(int row) {
  if (!HasEventViewer(frame_.Logic().m_reportType) || row < 1 || row >= m_pGrid->GetRowCount()) return;
  std::string security;
  std::vector<std::string> fields = EventFields(row, security);
  // A row whose first two cells are both blank opens no viewer. Both layouts give 11 fields, so
  // these indexes exist.
  if (fields[0].empty() && fields[1].empty()) return;
  CTovikDlgEventViewer viewer(this);
  // The viewer counts records from 0; row 0 of the grid is its heading.
  viewer.SetEventRows(fields, row - 1, m_pGrid->GetRowCount() - 1, security);
  // Previous and Next in the viewer walk the grid's rows.
  int shown = row;
  // The handler changes the local row number by reference, which works because exec below returns
  // before that variable goes. Button 1025 steps forward, any other back, and a step past either
  // end changes nothing.
  viewer.SetStepHandler([this, &shown](int buttonId, CTovikDlgEventViewer* dialog) {
    const int next = buttonId == 1025 ? shown + 1 : shown - 1;
    if (next < 1 || next >= m_pGrid->GetRowCount()) return;
    shown = next;
    SelectRow(shown, 0);
    m_nCurrentRecord = shown;
    ShowRecordPosition(shown);
    std::string text;
    std::vector<std::string> values = EventFields(shown, text);
    // With 5 records the grid has 6 rows: at row 1 the first flag is false, and at row 5 the
    // second is, since 5 < 5 fails.
    dialog->SetStepStates(shown > 1, shown < m_pGrid->GetRowCount() - 1);
    dialog->ShowEventRow(text, values);
  });
  viewer.exec();
  m_pGrid->setFocus();
}
