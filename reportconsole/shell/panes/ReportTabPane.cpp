/*
 * Hosts the three result views above a paging bar and turns button clicks into calls to the frame
 * or messages to the active view. Page clicks run through OnPageCommand, record clicks through
 * OnRecordCommand. paging_ holds the state of the page buttons and page text: a ReportPaging call
 * changes it first, ApplyPaging then copies it to the widgets, and RefreshRecordCount asks for the
 * rows of the view on show. Page counts come from g_nPageCount, which is read after the frame's
 * database has been told to update it.
 */
#include "reportconsole/shell/panes/ReportTabPane.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/panes/PanePictures.h"

namespace reportpanes {

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, bool bold, Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

CTovikReportHandlerTabView::CTovikReportHandlerTabView(ReportPaneDispatcher& dispatcher, ReportFrameLogic& frame,
                                                       QWidget* parent)
    : QWidget(parent), dispatcher_(dispatcher), frame_(frame) {
  setObjectName("CTovikReportHandlerTabView");
  setMinimumWidth(625);
  // The paging bar is laid out for the small dialog font.
  QFont small = font();
  // Set before any child is made, because MakeLabel starts from the font a new label inherits from
  // this pane and changes just its weight.
  small.setPointSize(8);
  setFont(small);
  tabs_ = new QStackedWidget(this);
  tabs_->setObjectName("id101");
  const char* names[] = {"CTovikReportTab1View", "CTovikReportTab2View", "CTovikReportTab3View"};
  const char* labels[] = {"First View", "Second View", "Third View"};
  // These hold stack places 0 to 2, so SetResultView finds a widget to replace and the count stays
  // at three.
  for (int i = 0; i < 3; ++i) {
    auto* view = new QWidget(tabs_);
    view->setObjectName(names[i]);
    view->setWindowTitle(labels[i]);
    tabs_->addWidget(view);
  }
  firstPage_ = MakeButton(kCmdFirstPage, "First Page", 384);
  lastPage_ = MakeButton(kCmdLastPage, "Last Page", 385);
  nextPage_ = MakeButton(kCmdNextPage, "Next Page", 386);
  prePage_ = MakeButton(kCmdPrePage, "Pre Page", 387);
  pageText_ = MakeLabel(this, QString(), false);
  pageText_->setObjectName("PageText");
  countText_ = MakeLabel(this, QString(), false);
  countText_->setObjectName("RecordCountText");
  countLabel_ = MakeLabel(this, "No of records : ", true);
  countLabel_->setObjectName("RecordCountLabel");
  firstRecord_ = MakeButton(32772, "Go to the first record", 384);
  lastRecord_ = MakeButton(32776, "Go to the last record", 385);
  nextRecord_ = MakeButton(32775, "Go to the next record", 386);
  previousRecord_ = MakeButton(32773, "Go to the previous record", 387);
  recordBox_ = new QLineEdit(this);
  recordBox_->setObjectName("id32774");
  recordBox_->setAlignment(Qt::AlignCenter);
  for (QWidget*& separator : separators_) {
    auto* line = new QFrame(this);
    line->setObjectName("id1160");
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    separator = line;
  }
  recordLabel_ = MakeLabel(this, "Record No : ", true);
  pageLabel_ = MakeLabel(this, "Page : ", true, Qt::AlignRight);
  // Needs the four page buttons and the page text to exist; it shows paging_'s starting state
  // before a message arrives.
  ApplyPaging();

  using R = RpmReceiver;
  dispatcher_.Register(R::ResultTabPane, RPM_SHOW_RESULT_TAB, [this](const RpmParams& p) {
    // wParam counts from 1: 2 shows stack place 1. With 0 or 4 the view stays, but the count is
    // still refreshed and the answer is still 1.
    if (p.wParam >= 1 && p.wParam <= tabs_->count()) tabs_->setCurrentIndex(static_cast<int>(p.wParam) - 1);
    // The count belongs to the view on show: never the previous view's, nor
    // one kept when the report that follows fails before it is generated.
    RefreshRecordCount();
    return intptr_t{1};
  });
  dispatcher_.Register(R::ResultTabPane, RPM_UPDATE_PAGING, [this](const RpmParams&) {
    // A count that finished while the report was generated is taken now.
    frame_.Database().UpdatePageCount(false);
    // Reads g_nPageCount, so it has to follow UpdatePageCount, which may change it.
    ReportPagingRefresh(paging_, frame_.m_currentPage, g_nPageCount);
    ApplyPaging();
    RefreshRecordCount();
    return intptr_t{1};
  });
  dispatcher_.Register(R::ResultTabPane, RPM_DISABLE_PAGING, [this](const RpmParams&) {
    ReportPagingDisable(paging_);
    ApplyPaging();
    RefreshRecordCount();
    return intptr_t{1};
  });
  // The page count of a long report arrives from its counting thread after
  // the first page is on show; it reaches the bar on this thread.
  frame_.Database().SetPageCountNotifier([this] {
    // Widgets may be used on their own thread only, so the notifier just queues the call. With
    // this as context, Qt drops a queued call whose pane has been destroyed.
    QMetaObject::invokeMethod(this, [this] { OnPageCountReady(); }, Qt::QueuedConnection);
  });
}

void CTovikReportHandlerTabView::OnPageCountReady() {
  // While a report or an export uses the connection on a worker the frame is
  // disabled: the count is taken once it is free again.
  if (!window()->isEnabled() || !isEnabled()) {
    // Tries again every 200 ms for as long as the window or the pane stays disabled.
    QTimer::singleShot(200, this, [this] { OnPageCountReady(); });
    return;
  }
  const int before = g_nPageCount;
  frame_.Database().UpdatePageCount(false);
  // The count may have been taken already by RPM_UPDATE_PAGING; then the bar stays as it is.
  if (g_nPageCount == before) return;
  ReportPagingRefresh(paging_, frame_.m_currentPage, g_nPageCount);
  ApplyPaging();
  RefreshRecordCount();
}


QToolButton* CTovikReportHandlerTabView::MakeButton(int command, const char* tip, int bitmap) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString("id%1").arg(command));
  button->setToolTip(tip);
  button->setIcon(PagingArrow(bitmap));
  button->setAutoRaise(true);
  // Decides where a click goes, so the page commands must lie within this range and the record
  // commands outside it.
  const bool page = command >= kCmdFirstPage && command <= kCmdPrePage;
  connect(button, &QToolButton::clicked, this, [this, command, page] {
    if (page) {
      OnPageCommand(command);
    } else {
      OnRecordCommand(command);
    }
  });
  return button;
}

// The stack takes over view and the widget it replaces is deleted, so a pointer got earlier from
// ResultView for this index must not be used afterwards. A bad index or a null view changes
// nothing.
void CTovikReportHandlerTabView::SetResultView(int index, QWidget* view) {
  if (index < 0 || index >= tabs_->count() || view == nullptr) return;
  QWidget* old = tabs_->widget(index);
  const bool current = tabs_->currentIndex() == index;
  // For index 1 the stack goes from a, b, c to a, view, b, c and then to a, view, c. removeWidget
  // does not delete, hence the delete that follows.
  tabs_->insertWidget(index, view);
  tabs_->removeWidget(old);
  delete old;
  // The insertion keeps the old widget current, and its removal makes another one current, so the
  // choice is put back by hand.
  if (current) tabs_->setCurrentIndex(index);
}

QWidget* CTovikReportHandlerTabView::ResultView(int index) const { return tabs_->widget(index); }

// Counts from 1, while SetResultView and ResultView count from 0.
int CTovikReportHandlerTabView::ActiveView() const { return tabs_->currentIndex() + 1; }

int CTovikReportHandlerTabView::ActiveRows() const { return rowCount_ ? rowCount_(ActiveView()) : 0; }

void CTovikReportHandlerTabView::SetRecordPositionText(const QString& text) { recordBox_->setText(text); }

QString CTovikReportHandlerTabView::RecordPositionText() const { return recordBox_->text(); }

void CTovikReportHandlerTabView::OnPageCommand(int command) {
  const int step = ReportPagingStep(command);
  if (step < 0) return;
  // Has to run before the paging is worked out, which uses the page and page count it leaves
  // behind.
  frame_.ShowReportPage(step);
  ReportPagingAfterCommand(paging_, command, frame_.m_currentPage, g_nPageCount);
  ApplyPaging();
  RefreshRecordCount();
}

void CTovikReportHandlerTabView::OnRecordCommand(int command) {
  // The move numbers do not follow the command ids: 32775 is move 1, 32773 is move 2.
  int move = -1;
  switch (command) {
    case 32772: move = 0; break;
    case 32775: move = 1; break;
    case 32773: move = 2; break;
    case 32776: move = 3; break;
    default: return;
  }
  dispatcher_.Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, move);
}

void CTovikReportHandlerTabView::ApplyPaging() {
  firstPage_->setEnabled(paging_.first);
  lastPage_->setEnabled(paging_.last);
  nextPage_->setEnabled(paging_.next);
  prePage_->setEnabled(paging_.pre);
  pageText_->setText(QString::fromStdString(paging_.pageText));
}

void CTovikReportHandlerTabView::RefreshRecordCount() {
  countText_->setText(QString::fromStdString(ReportPagingRecordCountText(ActiveView(), ActiveRows())));
}

void CTovikReportHandlerTabView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width();
  const int cy = height();
  // Heights are taken from the bottom edge: at a height of 500 the stack gets 465 and the buttons
  // start at 475.
  tabs_->setGeometry(0, 0, cx, cy - kPagingBarHeight);
  recordLabel_->setGeometry(20, cy - 23, 66, 19);
  firstRecord_->setGeometry(86, cy - 25, 24, 21);
  previousRecord_->setGeometry(110, cy - 25, 24, 21);
  recordBox_->setGeometry(138, cy - 24, 34, 19);
  nextRecord_->setGeometry(176, cy - 25, 24, 21);
  lastRecord_->setGeometry(200, cy - 25, 24, 21);
  separators_[0]->setGeometry(244, cy - 30, 1, 30);
  firstPage_->setGeometry(265, cy - 25, 24, 21);
  prePage_->setGeometry(289, cy - 25, 24, 21);
  pageLabel_->setGeometry(315, cy - 23, 54, 19);
  pageText_->setGeometry(371, cy - 23, 74, 19);
  nextPage_->setGeometry(447, cy - 25, 24, 21);
  lastPage_->setGeometry(471, cy - 25, 24, 21);
  separators_[1]->setGeometry(515, cy - 30, 1, 30);
  // The count starts where its bold label's text ends, so the two never overlap.
  const int labelWidth = std::max(84, countLabel_->fontMetrics().horizontalAdvance(countLabel_->text()) + 2);
  countLabel_->setGeometry(536, cy - 23, labelWidth, 19);
  countText_->setGeometry(536 + labelWidth, cy - 23, 74, 19);
}

void CTovikReportHandlerTabView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(0, height() - kPagingBarHeight, width(), kPagingBarHeight, palette().color(QPalette::Window));
}

QSize CTovikReportHandlerTabView::minimumSizeHint() const {
  // The paging bar's controls sit at fixed places from the left edge.
  int right = 625;
  for (QWidget* control : {static_cast<QWidget*>(countLabel_), static_cast<QWidget*>(countText_)}) {
    // Before the first resize the labels still lie at x 0 and are left out. With the 102 pixel
    // label the count ends at 711, which asks for a width of 722.
    if (control != nullptr && control->x() > 0) right = std::max(right, control->geometry().right() + 11);
  }
  // 620 is 536 + 84 from resizeEvent; change both together.
  return QSize(std::max(right, 620 + 74 + 11), kPagingBarHeight + 60);  // the record count's right edge
}

}  // namespace reportpanes
