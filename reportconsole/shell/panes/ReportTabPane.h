#pragma once
// CTovikReportHandlerTabView: the lower right pane. The three result views
// sit in a stack without visible tabs, above the 35-pixel paging bar with
// record moves, page moves, the page text and the record count.
#include <QWidget>

#include <functional>

#include "reportconsole/shell/ReportPagingButtons.h"
#include "reportconsole/shell/ReportPaneMessage.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class ReportFrameLogic;

namespace reportpanes {

inline constexpr int kPagingBarHeight = 35;

class CTovikReportHandlerTabView : public QWidget {
  Q_OBJECT

 public:
  // Registers the pane's messages (1034, 1059, 1064) with the frame's
  // dispatcher; the pane lives as long as the frame.
  CTovikReportHandlerTabView(ReportPaneDispatcher& dispatcher, ReportFrameLogic& frame, QWidget* parent = nullptr);

  // The result views: until the views put themselves in place, empty
  // widgets named CTovikReportTab1View to 3 hold their places.
  void SetResultView(int index, QWidget* view);
  QWidget* ResultView(int index) const;
  // 1, 2 or 3.
  int ActiveView() const;
  // Rows of a view's grid, as the record count and the toolbars count them
  // (the second view without group rows); 0 without a hook.
  void SetRowCountHook(std::function<int(int view)> hook) { rowCount_ = std::move(hook); }
  int ActiveRows() const;

  void SetRecordPositionText(const QString& text);
  QString RecordPositionText() const;
  const ReportPagingButtons& PagingState() const { return paging_; }

  void OnPageCommand(int command);
  void OnRecordCommand(int command);
  // The row count hook the views put in place (chained by later views).
  const std::function<int(int)>& RowCountHook() const { return rowCount_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 public:
  // Wide enough for the paging bar's last control.
  QSize minimumSizeHint() const override;

 private:
  QToolButton* MakeButton(int command, const char* tip, int bitmap);
  void ApplyPaging();
  void RefreshRecordCount();
  void OnPageCountReady();

  ReportPaneDispatcher& dispatcher_;
  ReportFrameLogic& frame_;
  QStackedWidget* tabs_ = nullptr;
  QToolButton* firstPage_ = nullptr;
  QToolButton* lastPage_ = nullptr;
  QToolButton* nextPage_ = nullptr;
  QToolButton* prePage_ = nullptr;
  QToolButton* firstRecord_ = nullptr;
  QToolButton* lastRecord_ = nullptr;
  QToolButton* nextRecord_ = nullptr;
  QToolButton* previousRecord_ = nullptr;
  QLineEdit* recordBox_ = nullptr;
  QLabel* pageText_ = nullptr;
  QLabel* countText_ = nullptr;
  QLabel* recordLabel_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QWidget* separators_[2] = {nullptr, nullptr};
  ReportPagingButtons paging_;
  std::function<int(int)> rowCount_;
};

}  // namespace reportpanes
