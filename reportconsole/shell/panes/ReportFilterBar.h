#pragma once
// CTovikReportTopFilterView: the filter bar above the result views. The
// report database in use, the seven filter texts with their "..." buttons,
// the links that configure the database, generate the report or remove the
// filters, and two toolbars: commands (export, refresh, schedule, print,
// add report) and find, with a history of ten texts.
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reportconsole/shell/ReportPaneMessage.h"
#include "reportconsole/shell/ReportToolbarState.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class ReportFrameLogic;
namespace reportconsole {
class CHyperLink;
}

namespace reportpanes {

// A read-only filter box whose "..." button reports its id.
class CMyBrowseEdit : public QLineEdit {
  Q_OBJECT

 public:
  CMyBrowseEdit(int id, QWidget* parent);
  int Id() const { return id_; }
  QToolButton* BrowseButton() const { return button_; }

 signals:
  void browse(int id);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int id_;
  QToolButton* button_;
};

class CTovikReportTopFilterView : public QWidget {
  Q_OBJECT

 public:
  // Registers the pane's messages (1036, 1037, 1039, 1056, 1065); the pane
  // lives as long as the frame.
  CTovikReportTopFilterView(ReportPaneDispatcher& dispatcher, ReportFrameLogic& frame, QWidget* parent = nullptr);

  // The active result view (1 to 3) and its grid's rows; the paging bar's
  // record number box.
  void SetActiveViewHooks(std::function<int()> activeView, std::function<int()> rows) {
    activeView_ = std::move(activeView);
    rows_ = std::move(rows);
  }
  void SetRecordPositionHook(std::function<void(const QString&)> hook) { recordPosition_ = std::move(hook); }
  void SetRecordPositionText(const QString& text) {
    if (recordPosition_) recordPosition_(text);
  }

  std::string FilterText(int box) const;
  void SetFilterText(int box, const std::string& text);

  // Applies the enabled states of the toolbars' commands and the Schedule
  // tip now (a timer also does it while the pane is shown).
  void UpdateCommandStates();
  // Whether a command of the toolbars (or the regrouping) is enabled now.
  bool CommandEnabled(int command) const;
  void OnCommand(int command);
  void OnFind();
  void OnRegroup(int command);
  intptr_t OnOpenFilter(int box);

  QAction* Action(int command) const;
  QComboBox* FindBox() const { return findBox_; }
  QToolBar* CommandToolBar() const { return commandBar_; }
  QToolBar* FindToolBar() const { return findBar_; }

  // The width where the connection row and the two toolbars all fit.
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ReportToolbarInput CommandInput() const;
  void CreateConnectionRow();
  void CreateFilterGroup();
  void CreateToolBars();
  QAction* AddAction(QToolBar* bar, int command, const QString& text);
  void RefreshConnection();
  void ShowConnectionRow(bool show);
  void FillScheduleMenu();
  int ActiveView() const { return activeView_ ? activeView_() : 2; }
  int Rows() const { return rows_ ? rows_() : 0; }

  ReportPaneDispatcher& dispatcher_;
  ReportFrameLogic& frame_;
  std::function<int()> activeView_;
  std::function<int()> rows_;
  std::function<void(const QString&)> recordPosition_;

  std::vector<QWidget*> connectionRow_;
  QLineEdit* serverBox_ = nullptr;
  QLineEdit* databaseBox_ = nullptr;
  QLabel* authText_ = nullptr;
  reportconsole::CHyperLink* configureLink_ = nullptr;
  QLabel* labels_[5] = {};  // Server, Database, Authentication Mode
  QGroupBox* group_ = nullptr;
  std::map<int, CMyBrowseEdit*> boxes_;
  std::map<int, QLabel*> boxLabels_;
  reportconsole::CHyperLink* generateLink_ = nullptr;
  reportconsole::CHyperLink* removeLink_ = nullptr;
  QToolBar* commandBar_ = nullptr;
  QToolBar* findBar_ = nullptr;
  QComboBox* findBox_ = nullptr;
  QMenu* exportMenu_ = nullptr;
  QMenu* scheduleMenu_ = nullptr;
  QToolButton* exportButton_ = nullptr;
  std::map<int, QAction*> actions_;
  std::vector<std::string> findHistory_;
};

}  // namespace reportpanes
