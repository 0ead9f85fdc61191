#pragma once
// The report grid's group-by bar: takes column headers dragged onto it and
// shows the grouping columns in order; an item dragged out stops grouping.
#include <QFrame>
#include <QList>

class CReportGridCtrl;
class QHBoxLayout;
class QLabel;
class QPushButton;

class ReportGridGroupBar : public QFrame {
 public:
  static constexpr const char* kColumnMime = "application/x-varnel-report-grid-column";
  static constexpr const char* kGroupMime = "application/x-varnel-report-grid-group";

  explicit ReportGridGroupBar(CReportGridCtrl* grid);
  void Refresh();
  QStringList Items() const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CReportGridCtrl* grid_;
  QHBoxLayout* layout_ = nullptr;
  QLabel* hint_ = nullptr;
  QList<QPushButton*> buttons_;
};
