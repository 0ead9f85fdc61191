/*
 * Shows report records in a tree, grouped under caption rows by up to kMaxGroupColumns columns,
 * and lets the user search, step through and print them. The records are the one source: adding a
 * record or changing the grouping alters only the lists, and Rebuild then makes the whole model
 * anew from them. Row numbers come from Flatten, which walks the model in display order and counts
 * captions too; clicks, search, the event viewer and printing all use these numbers. Headers
 * dragged to the bar end in GroupByColumn, and captions dragged off it in UngroupColumn, both of
 * which rebuild.
 */
#include "reportconsole/shell/grids/ReportGridCtrl.h"

#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/shell/ReportGridRules.h"
#include "reportconsole/shell/ReportViewerRows.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/grids/EventViewerDialog.h"
#include "reportconsole/shell/grids/PrintedPdfText.h"
#include "reportconsole/shell/grids/ReportGridGroupBar.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"

namespace {

constexpr int kRecordRole = Qt::UserRole + 1;  // index in the records; -1 on group rows
constexpr double kPrintMarginMm = 12.7;  // half an inch on each side

}  // namespace

// The tree: row numbers are the display order; clicks and key releases move
// the record position, a header dragged above the grid goes to the bar.
class ReportGridView : public QTreeView {
 public:
  ReportGridView(CReportGridCtrl* grid) : QTreeView(grid), grid_(grid) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) return;  // hit test only: no selection, no menu
    // The base class runs first because it moves the current index, which GetCurrentRow reads
    // below. A press on empty space moves no record position.
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
      grid_->OnRowHit(grid_->GetCurrentRow());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid()) return;
    grid_->OpenEventViewer(grid_->GetCurrentRow());
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    // The key press has already moved the current index by the time the key is released, so the
    // position follows arrow and page keys too.
    grid_->OnRowHit(grid_->GetCurrentRow());
    QTreeView::keyReleaseEvent(event);
  }

 private:
  CReportGridCtrl* grid_;
};

// Header that starts a column drag when a section is pulled above it (onto
// the group-by bar); moves within the header stay the header's own.
class ReportGridHeader : public QHeaderView {
 public:
  explicit ReportGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The logical column is noted, so the drag names the right column even after the user has
    // reordered the header. Outside all sections this is -1 and no drag can start.
    pressed_ = logicalIndexAt(event->position().toPoint());
    QHeaderView::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // While the button is held the header keeps getting the moves, so a negative y means the
    // pointer has gone above it, where the bar lies.
    if ((event->buttons() & Qt::LeftButton) && pressed_ >= 0 && event->position().y() < 0) {
      const int column = pressed_;
      // Cleared before the drag so that later moves of the same press cannot start a second one.
      pressed_ = -1;
      // Leave the header's own move before the drag takes over.
      QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(), Qt::LeftButton,
                          Qt::NoButton, event->modifiers());
      QHeaderView::mouseReleaseEvent(&release);
      auto* drag = new QDrag(this);
      auto* mime = new QMimeData;
      mime->setData(ReportGridGroupBar::kColumnMime, QByteArray::number(column));
      drag->setMimeData(mime);
      // Blocks until the drop. A drop on the bar groups the column and rebuilds the model inside
      // this call, so nothing after it may rely on the old items.
      drag->exec(Qt::MoveAction);
      return;
    }
    QHeaderView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    pressed_ = -1;
    QHeaderView::mouseReleaseEvent(event);
  }

 private:
  int pressed_ = -1;
};

ReportGridGroupBar::ReportGridGroupBar(CReportGridCtrl* grid) : QFrame(grid), grid_(grid) {
  setObjectName(QStringLiteral("ReportGridGroupBar"));
  setAcceptDrops(true);
  setFrameShape(QFrame::StyledPanel);
  setMinimumHeight(28);
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(4, 2, 4, 2);
  hint_ = new QLabel(QStringLiteral("Drag a column header here to group by that column."), this);
  layout_->addWidget(hint_);
  layout_->addStretch();
}

// Makes the buttons anew from the grid's group columns, so the bar keeps no grouping of its own.
// The hint shows only while nothing is grouped.
void ReportGridGroupBar::Refresh() {
  // Later: Refresh may run from inside a button's own drag.
  for (QPushButton* b : buttons_) {
    b->hide();
    layout_->removeWidget(b);
    b->deleteLater();
  }
  buttons_.clear();
  const auto& columns = grid_->GroupColumns();
  hint_->setVisible(columns.empty());
  int at = 0;
  for (int column : columns) {
    auto* b = new QPushButton(grid_->Columns().value(column), this);
    // eventFilter reads the column back from this property, since the caption alone need not be
    // unique.
    b->setProperty("column", column);
    b->installEventFilter(this);
    // Inserting at 0, 1, 2 puts the buttons ahead of the hint and the stretch, in the order of the
    // grouping levels.
    layout_->insertWidget(at++, b);
    b->show();
    buttons_.append(b);
  }
}

QStringList ReportGridGroupBar::Items() const {
  QStringList out;
  for (QPushButton* b : buttons_) out.append(b->text());
  return out;
}

void ReportGridGroupBar::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kColumnMime) || event->mimeData()->hasFormat(kGroupMime))
    event->acceptProposedAction();
}

void ReportGridGroupBar::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void ReportGridGroupBar::dropEvent(QDropEvent* event) {
  // Accepting the drop keeps exec in eventFilter from returning IgnoreAction, which would ungroup
  // the column.
  if (event->mimeData()->hasFormat(kGroupMime)) {
    // An item let go over the bar stays.
    event->acceptProposedAction();
    return;
  }
  bool ok = false;
  // The data is the logical column as decimal text, as the header's drag wrote it; anything that
  // is no number is dropped without an answer.
  const int column = event->mimeData()->data(kColumnMime).toInt(&ok);
  if (!ok) return;
  if (grid_->GroupByColumn(column)) event->acceptProposedAction();
  else event->ignore();
}

// Turns a pull on a group button into a drag and judges the outcome after exec returns.
// UngroupColumn makes the bar refresh while this button's event is still being handled, which is
// why Refresh only defers the deletion.
bool ReportGridGroupBar::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QPushButton*>(watched);
  if (button != nullptr && event->type() == QEvent::MouseMove &&
      (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
    const int column = button->property("column").toInt();
    auto* drag = new QDrag(button);
    auto* mime = new QMimeData;
    mime->setData(kGroupMime, QByteArray::number(column));
    drag->setMimeData(mime);
    // Dragged out of the box: the column stops grouping.
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction || !rect().contains(mapFromGlobal(QCursor::pos())))
      grid_->UngroupColumn(column);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

CReportGridCtrl::CReportGridCtrl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("id1139"));
  bar_ = new ReportGridGroupBar(this);
  view_ = new ReportGridView(this);
  model_ = new QStandardItemModel(this);
  auto* header = new ReportGridHeader(view_);
  view_->setHeader(header);
  view_->setModel(model_);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  view_->setSortingEnabled(true);
  view_->setUniformRowHeights(true);
  view_->setIndentation(12);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setAlternatingRowColors(false);
  view_->setStyleSheet(QStringLiteral(
      "QTreeView { color: rgb(50,50,50); }"
      "QTreeView::item:selected { background: rgb(175,194,217); color: rgb(52,77,108); }"
      "QHeaderView::section { background: rgb(241,242,245); border: 1px solid rgb(205,210,224); }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(view_, 1);
}

// The header can still be read here, because the child widgets are destroyed later, in the QWidget
// destructor.
CReportGridCtrl::~CReportGridCtrl() { SaveState(); }

QTreeView* CReportGridCtrl::View() const { return view_; }

void CReportGridCtrl::closeEvent(QCloseEvent* event) {
  SaveState();
  QWidget::closeEvent(event);
}

void CReportGridCtrl::SaveState() {
  // Until the stored state has been read, or while there are no columns, saving would replace the
  // user's stored header with a default one.
  if (!stateLoaded_ || headings_.isEmpty()) return;
  QSettings settings;
  settings.setValue(QStringLiteral("%1/0/Header").arg(QLatin1String(kReportGridStateName)),
                    view_->header()->saveState());
}

void CReportGridCtrl::LoadState() {
  // Set even when nothing is stored, so that the first layout the user makes can be saved.
  stateLoaded_ = true;
  QSettings settings;
  const QByteArray state =
      settings.value(QStringLiteral("%1/0/Header").arg(QLatin1String(kReportGridStateName))).toByteArray();
  if (!state.isEmpty()) view_->header()->restoreState(state);
}

// Starts a new report: records and grouping go, as both refer to the old columns. The state is
// loaded after Rebuild because the header needs its sections before it can restore them, and only
// on the first call.
void CReportGridCtrl::SetColumns(const QStringList& headings) {
  headings_ = headings;
  records_.clear();
  groupColumns_.clear();
  Rebuild();
  if (!stateLoaded_) LoadState();
}

// Only stores the record; it appears once AdjustLayout rebuilds the model, so many rows can be
// added for the cost of one rebuild. A row may be shorter than the headings: its missing cells
// read as empty.
bool CReportGridCtrl::AddTextRow(const std::vector<std::string>& texts) {
  std::vector<QString> row;
  row.reserve(texts.size());
  for (const auto& t : texts) row.push_back(QString::fromStdString(t));
  records_.push_back(std::move(row));
  return true;
}

void CReportGridCtrl::RemoveAll() {
  records_.clear();
  Rebuild();
}

void CReportGridCtrl::AdjustLayout() { Rebuild(); }

// Remakes the model from the records and puts back grouping, hidden columns and sorting. Every
// item pointer and FlatRow taken earlier is invalid afterwards. The sort column is read first,
// before clear() takes the columns away.
void CReportGridCtrl::Rebuild() {
  const int sortColumn = view_->header()->sortIndicatorSection();
  const Qt::SortOrder sortOrder = view_->header()->sortIndicatorOrder();
  model_->clear();
  model_->setColumnCount(static_cast<int>(headings_.size()));
  model_->setHorizontalHeaderLabels(headings_);
  const int columns = static_cast<int>(headings_.size());

  auto makeRow = [&](int record) {
    QList<QStandardItem*> items;
    const auto& texts = records_[static_cast<std::size_t>(record)];
    // At least one cell is made even without headings, because Flatten finds a row by its item in
    // column 0.
    for (int c = 0; c < std::max(columns, 1); ++c) {
      auto* item = new QStandardItem(c < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(c)] : QString());
      item->setData(record, kRecordRole);
      items.append(item);
    }
    return items;
  };

  if (groupColumns_.empty()) {
    for (int r = 0; r < static_cast<int>(records_.size()); ++r) model_->appendRow(makeRow(r));
  } else {
    // One parent per distinct value at each grouping level, in first-seen order.
    std::map<std::pair<QStandardItem*, QString>, QStandardItem*> groups;
    // The key holds the parent as well as the value, so equal values under different parents stay
    // apart. Records (A, x), (A, y), (B, x) grouped by both columns give A with x and y, and B
    // with an x of its own.
    for (int r = 0; r < static_cast<int>(records_.size()); ++r) {
      QStandardItem* parent = model_->invisibleRootItem();
      for (int column : groupColumns_) {
        const auto& texts = records_[static_cast<std::size_t>(r)];
        const QString value = column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)] : QString();
        auto key = std::make_pair(parent, value);
        auto it = groups.find(key);
        if (it == groups.end()) {
          auto* group = new QStandardItem(QStringLiteral("%1: %2").arg(headings_.value(column), value));
          // The negative record index is what Flatten tells a caption by, and what makes it go
          // down into the children.
          group->setData(-1, kRecordRole);
          group->setBackground(QColor(240, 244, 249));
          group->setForeground(QColor(72, 105, 148));
          QFont font = group->font();
          font.setBold(true);
          group->setFont(font);
          parent->appendRow(group);
          it = groups.emplace(key, group).first;
        }
        // The group found or made becomes the parent for the next level; after the last level the
        // record is hung under it.
        parent = it->second;
      }
      parent->appendRow(makeRow(r));
    }
  }
  // Group captions span the row.
  for (const FlatRow& row : Flatten())
    if (row.group) view_->setFirstColumnSpanned(row.first->row(), row.first->parent() ? row.first->parent()->index() : QModelIndex(), true);
  auto listed = [](const std::vector<int>& list, int c) { return std::find(list.begin(), list.end(), c) != list.end(); };
  // Grouped columns are hidden because their value stands in the caption. Each column is set
  // either way, so one that no longer groups shows again.
  for (int c = 0; c < columns; ++c) view_->setColumnHidden(c, listed(groupColumns_, c) || listed(hiddenColumns_, c));
  // The bounds matter after SetColumns, when the new report may have fewer columns than the old
  // sort position.
  if (sortColumn >= 0 && sortColumn < columns) model_->sort(sortColumn, sortOrder);
  view_->expandAll();
  bar_->Refresh();
}

// Lists captions and records depth first, whether or not a branch is expanded. Group A with
// records 0 and 2 and group B with record 1 give rows 0 (A), 1, 2, 3 (B), 4. It is worked out on
// each call because a click on a header sorts the model without a Rebuild.
std::vector<CReportGridCtrl::FlatRow> CReportGridCtrl::Flatten() const {
  std::vector<FlatRow> out;
  std::function<void(QStandardItem*)> walk = [&](QStandardItem* parent) {
    for (int r = 0; r < parent->rowCount(); ++r) {
      QStandardItem* item = parent->child(r, 0);
      const int record = item->data(kRecordRole).toInt();
      out.push_back({item, record < 0, record});
      if (record < 0) walk(item);
    }
  };
  walk(model_->invisibleRootItem());
  return out;
}

bool CReportGridCtrl::GroupByColumn(int column) {
  // The limit is tested first, so a full grouping shows the message whichever column is dropped.
  // The other refusals are silent.
  if (static_cast<int>(groupColumns_.size()) >= kMaxGroupColumns) {
    ShowMessage(QString::fromLatin1(kMsgGroupLimit));
    return false;
  }
  if (column < 0 || column >= static_cast<int>(headings_.size())) return false;
  if (std::find(groupColumns_.begin(), groupColumns_.end(), column) != groupColumns_.end()) return false;
  groupColumns_.push_back(column);
  Rebuild();
  return true;
}

void CReportGridCtrl::UngroupColumn(int column) {
  auto it = std::find(groupColumns_.begin(), groupColumns_.end(), column);
  if (it == groupColumns_.end()) return;
  groupColumns_.erase(it);
  Rebuild();
}

// Replaces the whole grouping with one Rebuild at the end. Repeated names are skipped, and names
// past the limit are dropped without the message that GroupByColumn shows.
void CReportGridCtrl::ApplyGroupColumns(const std::vector<std::string>& names) {
  groupColumns_.clear();
  for (const std::string& name : names) {
    // A name outside the report columns groups nothing.
    const int column = GetReportColumnIndex(name);
    if (column < 0 || column >= static_cast<int>(headings_.size())) continue;
    if (static_cast<int>(groupColumns_.size()) >= kMaxGroupColumns) break;
    if (std::find(groupColumns_.begin(), groupColumns_.end(), column) == groupColumns_.end())
      groupColumns_.push_back(column);
  }
  Rebuild();
}

void GetGroupColumnNames(const CReportGridCtrl* grid, std::vector<std::string>& names) {
  // Captions count as rows here: one ungrouped record is 1 row and yields no names, while the same
  // record under one caption is 2 rows and does. Names are appended, so what the caller's list
  // already holds stays.
  if (grid == nullptr || grid->GetRowCount() <= 1) return;
  const auto& columns = grid->GroupColumns();
  if (static_cast<int>(columns.size()) > kMaxGroupColumns) return;
  for (int column : columns) names.push_back(grid->Columns().value(column).toStdString());
}

int CReportGridCtrl::GetRowCount() const { return static_cast<int>(Flatten().size()); }

bool CReportGridCtrl::IsGroupRow(int row) const {
  const auto rows = Flatten();
  return row >= 0 && row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)].group;
}

int CReportGridCtrl::GetCurrentRow() const {
  const QModelIndex current = view_->currentIndex();
  if (!current.isValid()) return -1;
  // Flatten lists the items of column 0, so the current cell is first traced to that column of its
  // row.
  QStandardItem* first = model_->itemFromIndex(current.siblingAtColumn(0));
  const auto rows = Flatten();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].first == first) return static_cast<int>(i);
  return -1;
}

void CReportGridCtrl::SelectRow(int row) {
  const auto rows = Flatten();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  const QModelIndex index = rows[static_cast<std::size_t>(row)].first->index();
  view_->scrollTo(index);
  // Moves the current index as well as the selection, so GetCurrentRow returns this row
  // afterwards. The record position is not told; StepViewer calls OnRowHit for that.
  view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString CReportGridCtrl::ItemText(int row, int column) const {
  const auto rows = Flatten();
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  const FlatRow& r = rows[static_cast<std::size_t>(row)];
  // A caption has text in column 0 only. Record cells are read from the records by logical column,
  // so hidden and grouped columns still give their text.
  if (r.group) return column == 0 ? r.first->text() : QString();
  const auto& texts = records_[static_cast<std::size_t>(r.record)];
  return column >= 0 && column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)] : QString();
}

void CReportGridCtrl::ShowMessage(const QString& text) {
  ShowMessageBox(this, text, QString(), MsgButtons::kOk, MsgIcon::kNone);
}

void CReportGridCtrl::OnRowHit(int row) {
  // Search goes on from the row the user last hit. A hit of -1 is stored too, and FindNext then
  // begins at the top.
  findRow_ = row;
  if (row < 0) return;
  // Shown counting from 1, captions included: row 4 appears as 5.
  const QString text = QString::number(row + 1);
  if (recordPosition_) {
    recordPosition_(text);
  } else if (auto* filterBar = window()->findChild<reportpanes::CTovikReportTopFilterView*>()) {
    filterBar->SetRecordPositionText(text);
  }
}

// Searches without regard to case, from the cell after the last hit to the end, and does not wrap.
// After a hit at row 5, column 2, the same text goes on at row 5, column 3; a different text
// starts at row 0, column 0. Hidden columns are searched too, since the cells come from the
// records.
void CReportGridCtrl::FindNext(const QString& text) {
  const QString wanted = text.toLower();
  int startRow = findRow_;
  int startColumn = findColumn_ + 1;
  if (wanted != lastFind_) {
    findRow_ = 0;
    findColumn_ = 0;
    startRow = 0;
    startColumn = 0;
  }
  lastFind_ = wanted;
  const auto rows = Flatten();
  const int columns = static_cast<int>(headings_.size());
  for (int r = std::max(startRow, 0); r < static_cast<int>(rows.size()); ++r) {
    const FlatRow& row = rows[static_cast<std::size_t>(r)];
    if (row.group) continue;
    const auto& texts = records_[static_cast<std::size_t>(row.record)];
    for (int c = (r == startRow ? startColumn : 0); c < columns; ++c) {
      QString cell = c < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(c)] : QString();
      // Line breaks are taken out, so a word broken over two lines is still found.
      cell.remove(QLatin1Char('\n'));
      if (cell.toLower().contains(wanted)) {
        findRow_ = r;
        findColumn_ = c;
        SelectRow(r);
        return;
      }
    }
  }
  ShowMessage(QString::fromLatin1(kMsgItemNotFound));
}

int CReportGridCtrl::ReportType() const {
  // The handler, if set, goes before the main frame; -1 means that neither could tell the type.
  if (reportType_) return reportType_();
  if (auto* frame = qobject_cast<CMainFrame*>(window())) return frame->Logic().m_reportType;
  return -1;
}

std::vector<std::string> CReportGridCtrl::RecordCells(int row) const {
  const auto rows = Flatten();
  std::vector<std::string> cells;
  if (row < 0 || row >= static_cast<int>(rows.size()) || rows[static_cast<std::size_t>(row)].group) return cells;
  for (const QString& t : records_[static_cast<std::size_t>(rows[static_cast<std::size_t>(row)].record)])
    cells.push_back(t.toStdString());
  return cells;
}

bool CReportGridCtrl::OpenEventViewer(int row) {
  const int reportType = ReportType();
  if (row < 0 || IsGroupRow(row) || reportType == 33 || reportType == 34 || reportType == 35 || GetRowCount() == 0)
    return false;
  EventViewerRow fields;
  if (!SecondViewRowFields(reportType, RecordCells(row), fields)) return false;
  // A record whose first two fields are both empty has nothing to show, so no dialog opens.
  if (fields.fields[0].empty() && fields.fields[1].empty()) return false;
  CTovikDlgEventViewer viewer(this);
  viewer.SetEventRows(std::vector<std::string>(fields.fields.begin(), fields.fields.end()), row, GetRowCount(),
                      fields.permission);
  // Set before exec, which blocks until the dialog closes; the dialog lives only inside this
  // method, so the captured grid outlives it.
  viewer.SetStepHandler([this](int id, CTovikDlgEventViewer* dialog) { StepViewer(id, dialog); });
  viewer.exec();
  return true;
}

void CReportGridCtrl::StepViewer(int buttonId, CTovikDlgEventViewer* dialog) {
  const auto rows = Flatten();
  const int step = buttonId == CTovikDlgEventViewer::kPreviousId ? -1 : 1;
  // Finds the nearest record in one direction, passing over captions, or -1. With captions at rows
  // 0 and 3 and records at 1, 2 and 4, Next from 2 gives 4, and from 4 gives -1.
  auto nextRecord = [&](int from, int dir) {
    for (int r = from + dir; r >= 0 && r < static_cast<int>(rows.size()); r += dir)
      if (!rows[static_cast<std::size_t>(r)].group) return r;
    return -1;
  };
  const int target = nextRecord(GetCurrentRow(), step);
  if (target < 0) return;
  // The next step counts from the current row, so the selection must move along with the dialog.
  SelectRow(target);
  OnRowHit(target);
  EventViewerRow fields;
  SecondViewRowFields(ReportType(), RecordCells(target), fields);
  dialog->PreviousButton()->setEnabled(nextRecord(target, -1) >= 0);
  dialog->NextButton()->setEnabled(nextRecord(target, 1) >= 0);
  dialog->ShowEventRow(fields.permission, std::vector<std::string>(fields.fields.begin(), fields.fields.end()));
}

// Works out columns, row heights and page starts in printer pixels. PrintPageCount and PrintTo
// both use it, so the count and the pages agree. It sets the printer's margins and so has to run
// before a painter begins on the printer.
CReportGridCtrl::PrintLayout CReportGridCtrl::LayOutPrint(QPrinter& printer) const {
  printer.setPageMargins(QMarginsF(kPrintMarginMm, kPrintMarginMm, kPrintMarginMm, kPrintMarginMm),
                         QPageLayout::Millimeter);
  PrintLayout layout;
  // The origin is 0, 0 because the painter's own origin already lies inside the margins; only the
  // size of the printable area is needed.
  layout.page = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  layout.font = view_->font();
  layout.font.setPointSize(8);
  // Measured for the printer, not the screen, so that heights fit the text as it will be drawn.
  const QFontMetrics metrics(layout.font, &printer);
  layout.line = metrics.height() + metrics.height() / 4;
  layout.rows = Flatten();
  // Visible columns in header order share the page width as they share the grid's.
  int total = 0;
  for (int v = 0; v < view_->header()->count(); ++v) {
    const int c = view_->header()->logicalIndex(v);
    if (view_->isColumnHidden(c)) continue;
    layout.columns.push_back(c);
    total += std::max(view_->header()->sectionSize(c), 1);
  }
  int x = 0;
  for (int c : layout.columns) {
    // Sections of 100 and 300 on a page 2000 wide get 500 and 1500. The division rounds down, so
    // the columns never run past the page, and long long keeps the product from overflowing.
    const int w = total == 0 ? 0 : static_cast<int>(static_cast<long long>(layout.page.width()) *
                                                     std::max(view_->header()->sectionSize(c), 1) / total);
    layout.lefts.push_back(x);
    layout.widths.push_back(w);
    x += w;
  }
  // A row is as high as its longest cell wrapped in its column.
  std::vector<int> heights;
  for (const FlatRow& row : layout.rows) {
    int h = layout.line;
    if (!row.group) {
      const auto& texts = records_[static_cast<std::size_t>(row.record)];
      for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const int c = layout.columns[i];
        if (c >= static_cast<int>(texts.size())) continue;
        // The 4 pixels are the gap between columns. PrintTo draws with the same width and wrap
        // flag; if either differed, text would wrap otherwise than measured and be cut off or
        // overlap.
        const QRect need = metrics.boundingRect(QRect(0, 0, std::max(layout.widths[i] - 4, 1), 1 << 20),
                                                Qt::TextWrapAnywhere, texts[static_cast<std::size_t>(c)]);
        // Adds the spacing of a single line to the wrapped text: with a font height of 40 the line
        // is 50, and a text that needs 80 gets 90.
        h = std::max(h, need.height() + layout.line - metrics.height());
      }
    }
    heights.push_back(h);
  }
  layout.heights = heights;
  // The heading line and the 2 pixels below its rule are taken off, matching where PrintTo starts
  // the first row of each page.
  layout.firsts = LayoutPrintPages(heights, layout.page.height() - layout.line - 2);
  // An empty grid still gets one page with its headings.
  if (layout.firsts.empty()) layout.firsts.push_back(0);
  return layout;
}

int CReportGridCtrl::PrintPageCount(QPrinter& printer) {
  // The extra page is the summary page, which PrintTo adds only when it is given a callback.
  return static_cast<int>(LayOutPrint(printer).firsts.size()) + 1;
}

bool CReportGridCtrl::PrintTo(QPrinter& printer, const std::function<void(QPainter&, const QRect&)>& summaryPage) {
  const PrintLayout layout = LayOutPrint(printer);
  const PrintedPdfText printedText(printer);  // outlives the painter
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  QFont bold = layout.font;
  bold.setBold(true);
  const auto& rows = layout.rows;
  for (std::size_t p = 0; p < layout.firsts.size(); ++p) {
    // The painter's begin already opened the first page, so a new one is asked for only between
    // pages.
    if (p > 0) printer.newPage();
    int y = 0;
    painter.setFont(bold);
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
      DrawPrintText(
          painter, QRect(layout.lefts[i], y, layout.widths[i] - 4, layout.line), Qt::AlignLeft | Qt::AlignVCenter,
          painter.fontMetrics().elidedText(headings_.value(layout.columns[i]), Qt::ElideRight, layout.widths[i] - 4));
    y += layout.line;
    painter.drawLine(0, y, layout.page.width(), y);
    y += 2;
    const int first = layout.firsts[p];
    // A page ends where the next begins: starts 0, 12, 25 with 30 rows print rows 0 to 11, 12 to
    // 24 and 25 to 29.
    const int end = p + 1 < layout.firsts.size() ? layout.firsts[p + 1] : static_cast<int>(rows.size());
    for (int r = first; r < end; ++r) {
      const FlatRow& row = rows[static_cast<std::size_t>(r)];
      const int h = layout.heights[static_cast<std::size_t>(r)];
      if (row.group) {
        int depth = 0;
        // A caption at the top level has no parent item and depth 0; each level below is indented
        // by one line height.
        for (QStandardItem* a = row.first->parent(); a != nullptr; a = a->parent()) ++depth;
        painter.setFont(bold);
        DrawPrintText(painter, QRect(depth * layout.line, y, layout.page.width() - depth * layout.line, h),
                      Qt::AlignLeft | Qt::AlignVCenter, row.first->text());
      } else {
        // Set again for each record, as a caption before it leaves the bold font, and the heights
        // were measured with the plain one.
        painter.setFont(layout.font);
        const auto& texts = records_[static_cast<std::size_t>(row.record)];
        for (std::size_t i = 0; i < layout.columns.size(); ++i) {
          const int c = layout.columns[i];
          if (c >= static_cast<int>(texts.size())) continue;
          DrawPrintText(painter, QRect(layout.lefts[i], y, layout.widths[i] - 4, h),
                        Qt::AlignLeft | Qt::TextWrapAnywhere, texts[static_cast<std::size_t>(c)]);
        }
      }
      y += h;
    }
  }
  // The summary page is the preview's; a print of the grid alone ends with
  // its last row.
  if (summaryPage) {
    printer.newPage();
    // The callback draws with the same painter, which still holds the last font set, so it has to
    // set its own.
    summaryPage(painter, layout.page);
  }
  painter.end();
  return true;
}
