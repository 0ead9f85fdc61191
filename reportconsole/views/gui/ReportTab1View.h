#pragma once
// CTovikReportTab1View: the "First View" result tab. The current report page
// as a flat list, one grid row per event under one fixed heading row; it
// answers the panes' generate, record, find, clear and print messages and
// opens the event viewer on a double-clicked row.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "reportconsole/views/FlatReportRun.h"

class CGridCtrl;
class CMainFrame;
class QLabel;
class QPrinter;

class CTovikReportTab1View : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikReportTab1View(CMainFrame& frame, QWidget* parent = nullptr);

  CGridCtrl* Grid() const { return m_pGrid; }
  int CurrentRecord() const { return m_nCurrentRecord; }
  // The text shown over an emptied view ("No file server is configured.").
  QString NoticeText() const;

  // Message handlers; each returns the message's result.
  intptr_t OnGenerateReport(int reportType);
  intptr_t OnMoveRecord(int move);
  intptr_t OnGoToRecord(int record);
  intptr_t OnFindText(const std::string& text);
  intptr_t OnClearReport();
  intptr_t OnPrintPreview();
  intptr_t OnPrintReport();
  // The pages of the current report (cover page first) on printer.
  bool PrintTo(QPrinter& printer);
  void OnGridDblClick(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetupColumns(int reportType);
  void FillRows(ReportColumns& rows, int reportType);
  void RemoveDataRows();
  void SelectRow(int row, int column);
  int SelectedRow() const;
  void ShowRecordPosition(int record);
  void ShowNotice(const QString& text);
  std::vector<std::string> EventFields(int row, std::string& security) const;

  CMainFrame& frame_;
  CGridCtrl* m_pGrid = nullptr;
  QLabel* notice_ = nullptr;
  int m_nCurrentRecord = -1;
};
