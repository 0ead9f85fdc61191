#pragma once
// CTovikReportTab2View: the "Second View" result tab. The current report page
// in the report grid, file name and folder apart, grouped by date, server or
// user for those reports and by the frame's grouping columns otherwise. Its
// printout ends with a summary page: title, generation data, the filters and
// lines for the reviewer.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "reportconsole/views/FlatReportRun.h"

class CMainFrame;
class CReportGridCtrl;
class QLabel;
class QPainter;
class QPrinter;
class QRect;

inline constexpr const char* kSummaryTitle = "Varnel File Server";

class CTovikReportTab2View : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikReportTab2View(CMainFrame& frame, QWidget* parent = nullptr);

  CReportGridCtrl* Grid() const { return m_wndGrid; }
  int CurrentRecord() const { return m_nCurrentRecord; }
  QString NoticeText() const;
  // Records shown (group rows not counted).
  int RecordCount() const { return records_; }
  // A monitoring page in the grid: its rows are the count the bar shows.
  void SetRecordCount(int records) { records_ = records; }

  intptr_t OnGenerateReport(int reportType);
  intptr_t OnMoveRecord(int move);
  intptr_t OnGoToRecord(int record);
  intptr_t OnFindText(const std::string& text);
  intptr_t OnClearReport();
  intptr_t OnPrintPreview();
  intptr_t OnPrintReport();
  // The print job of the preview: the grid's pages, then the summary page.
  bool PrintWithSummary(QPrinter& printer);
  // The summary page in rect; page and pages number it.
  void PrintSummaryPage(QPainter& painter, const QRect& rect, int page, int pages);
  const QString& PrintDate() const { return m_strPrintDate; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetupColumns(int reportType);
  void FillRows(ReportColumns& rows, int reportType);
  void ApplyColumnLook();
  void ShowNotice(const QString& text);

  CMainFrame& frame_;
  CReportGridCtrl* m_wndGrid = nullptr;
  QLabel* notice_ = nullptr;
  int m_nCurrentRecord = 0;
  int records_ = 0;
  int columnsType_ = -1;
  // The date of the print job under way; taken anew for each job.
  QString m_strPrintDate;
};
