#pragma once
// CTovikReportTab3View: the "Third View" result tab. A report grouped by
// day, file server, user or event code in a grid: per group a heading row
// with the key, a grey row of column headings, one row per event and a
// blank row. The database part of a generation runs on a worker while the
// loading window offers Stop; the rows are written on the GUI thread.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class CGridCtrl;
class CMainFrame;
class QLabel;
class QPrinter;
struct GroupedReportLayout;
struct GroupedPage;

inline constexpr int kGroupHeadingColour[3] = {17, 102, 235};

class CTovikReportTab3View : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikReportTab3View(CMainFrame& frame, QWidget* parent = nullptr);

  CGridCtrl* Grid() const { return m_pGrid; }
  QString NoticeText() const;

  // wParam: the report type; lParam 1: another page of the counted report.
  intptr_t OnGenerateReport(int reportType, intptr_t pageRequest);
  intptr_t OnFindText(const std::string& text);
  intptr_t OnClearReport();
  intptr_t OnPrintPreview();
  intptr_t OnPrintReport();
  bool PrintTo(QPrinter& printer);

  // The grid operations the grouped reports write with.
  void ResetGrid();
  void SetCellText(int row, int column, const QString& text, int height, int weight, bool grey);
  int FitRowHeight(int length, int row);
  void WriteColumnHeadings(int row, int reportType);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillPage(const GroupedReportLayout& layout, int reportType, GroupedPage& page);
  void SetColumnWidths(const GroupedReportLayout& layout);
  void ShowNotice(const QString& text);
  void FinishGenerate();

  CMainFrame& frame_;
  CGridCtrl* m_pGrid = nullptr;
  QLabel* notice_ = nullptr;
};

// Puts the view in the third place of the result tab pane and routes the
// messages for the active view to it when it is the third; other views'
// messages go on to the handlers already in place. Null without the pane.
CTovikReportTab3View* InstallThirdResultView(CMainFrame& frame);
