#pragma once
// CReportGridCtrl: the second result view's read-only grid of one report
// page. A QTreeView over a grouping model (group rows as parents, up to four
// grouping columns) under a group-by bar that takes dragged headers; a text
// search from hit to hit; the record position; the event viewer on a
// double-click; printing of its rows with the owner's summary page last.
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class CTovikDlgEventViewer;
class ReportGridGroupBar;
class ReportGridView;

inline constexpr int kMaxGroupColumns = 4;
inline constexpr const char* kMsgGroupLimit = "You can not group more than four columns.";
inline constexpr const char* kMsgItemNotFound = "Item not found.";
inline constexpr const char* kReportGridStateName = "ReportGrid";

class CReportGridCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CReportGridCtrl(QWidget* parent = nullptr);
  ~CReportGridCtrl() override;

  // Columns of the page (report headings); drops rows and grouping.
  void SetColumns(const QStringList& headings);
  QStringList Columns() const { return headings_; }
  // Appends a row without a layout pass; AdjustLayout once after a batch.
  bool AddTextRow(const std::vector<std::string>& texts);
  void RemoveAll();
  void AdjustLayout();

  // Grouping: the column joins the grouping columns and is hidden; false
  // (with the message) for a fifth.
  bool GroupByColumn(int column);
  void UngroupColumn(int column);
  const std::vector<int>& GroupColumns() const { return groupColumns_; }
  // Columns the view never shows, whatever the grouping does.
  void SetHiddenColumns(std::vector<int> columns) { hiddenColumns_ = std::move(columns); }
  void ApplyGroupColumns(const std::vector<std::string>& names);

  // Rows as the kit counts them: group rows and records, in display order.
  int GetRowCount() const;
  bool IsGroupRow(int row) const;
  int GetCurrentRow() const;
  void SelectRow(int row);
  QString ItemText(int row, int column) const;

  void FindNext(const QString& text);
  int FindRow() const { return findRow_; }
  int FindColumn() const { return findColumn_; }

  // Where the record position ("%d", row + 1) goes; unset, the main
  // window's filter bar.
  void SetRecordPositionSink(std::function<void(const QString&)> sink) { recordPosition_ = std::move(sink); }
  // The frame's current report id; unset, the main frame's.
  void SetReportTypeSource(std::function<int()> source) { reportType_ = std::move(source); }

  // Opens the event viewer for a row (as a double-click does); false when
  // the row has none.
  bool OpenEventViewer(int row);
  // Previous (1072) or Next (1025) in an open viewer.
  void StepViewer(int buttonId, CTovikDlgEventViewer* dialog);

  // Printing: row pages, then one more page that the owner prints
  // (summary); PrintTo calls summaryPage for it.
  int PrintPageCount(QPrinter& printer);
  bool PrintTo(QPrinter& printer, const std::function<void(QPainter&, const QRect&)>& summaryPage);

  QTreeView* View() const;
  ReportGridGroupBar* GroupBar() const { return bar_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class ReportGridView;
  friend class ReportGridGroupBar;
  struct FlatRow {
    QStandardItem* first;  // the row's first item (group row: its only one)
    bool group;
    int record;  // index in records_, -1 for group rows
  };
  void Rebuild();
  std::vector<FlatRow> Flatten() const;
  void OnRowHit(int row);
  void ShowMessage(const QString& text);
  void SaveState();
  void LoadState();
  int ReportType() const;
  std::vector<std::string> RecordCells(int row) const;
  // The one layout that both counts and prints the pages.
  struct PrintLayout {
    QRect page;
    QFont font;
    int line = 0;
    std::vector<FlatRow> rows;
    std::vector<int> columns, lefts, widths, heights;
    std::vector<int> firsts;  // first row of each row page
  };
  PrintLayout LayOutPrint(QPrinter& printer) const;

  QStringList headings_;
  std::vector<std::vector<QString>> records_;
  std::vector<int> groupColumns_;
  std::vector<int> hiddenColumns_;
  QString lastFind_;
  int findRow_ = 0;
  int findColumn_ = 0;
  bool stateLoaded_ = false;

  ReportGridGroupBar* bar_ = nullptr;
  ReportGridView* view_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  std::function<void(const QString&)> recordPosition_;
  std::function<int()> reportType_;
};

// The names of the grouping columns in grouping order; nothing when the grid
// counts at most one row or groups by more than four columns.
void GetGroupColumnNames(const CReportGridCtrl* grid, std::vector<std::string>& names);
