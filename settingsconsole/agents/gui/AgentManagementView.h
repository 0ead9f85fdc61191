#pragma once
// View 16 "Agent Configuration": every file server with its agent and
// auditing state, the agent tasks and the file-server buttons. Every command
// becomes a view command to the main frame, which fills the grid.
#include <QFont>
#include <QString>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class CBGGPExButton;
class QMenu;
class QPrinter;
class QPushButton;
class QToolButton;

class CTovikAgentManagementView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 16;
  explicit CTovikAgentManagementView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikExpPlainGrid* Grid() const { return grid_; }
  CGeneralTaskPane* TasksPane() const { return tasks_; }
  // The server of the row last right-clicked.
  QString ClickedServer() const { return clickedServer_; }
  // The text of the last task ("Audit Status: ON" or "Audit Status: OFF").
  QString AuditStatusTask() const { return auditStatusTask_; }

  // The audit-status task from "Alt.ndr" (WM_USER+21 does this too).
  void RenewAuditStatusTask();
  // Command 127: the grid printed after the print dialog; false when
  // cancelled.
  bool PrintGrid();
  // The grid's printing onto a printer set up by the caller.
  bool OnPrint(QPrinter& printer);
  // WM_USER+23: the agent menu of the selected row.
  void OnGridContextMenu();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildTasksPane(bool auditStatusOn);
  void SendFrame(int message, std::intptr_t wParam, std::intptr_t lParam);
  QPushButton* MakeButton(int command, const QString& text, const QString& tip, const QString& icon, int iconSize);

  CGeneralTaskPane* tasks_ = nullptr;
  CBGGPExButton* header_ = nullptr;
  CTovikExpPlainGrid* grid_ = nullptr;
  CUpdateBanner* banner_ = nullptr;
  QPushButton* save_ = nullptr;
  QToolButton* add_ = nullptr;
  QMenu* addMenu_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* modify_ = nullptr;
  QFont buttonFont_;
  QPushButton* help_ = nullptr;
  QString clickedServer_;
  QString auditStatusTask_;
};
