#pragma once
// "Monitoring Time List" (view 4): every monitoring-time list in a flat grid
// (name, type, description) with Add New, Modify, Remove and Save List. Add
// asks the main frame to start the time wizard program, Modify to open the
// selected row's list in dialog 318, Remove to remove it; a double click or
// Enter on a row other than the default list modifies it. The frame fills the
// grid.
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class CBGGPExButton;
class CTovikNonExpPlainGrid;
class QPushButton;

class CTovikMonitoringTimeListView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 4;
  static constexpr int kGridId = 181;
  static constexpr int kAdd = 182;
  static constexpr int kModify = 183;
  static constexpr int kRemove = 184;
  static constexpr int kSave = 185;

  explicit CTovikMonitoringTimeListView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override { return banner_; }
  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpPlainGrid* Grid() const { return grid_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* RemoveButton() const { return remove_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* MakeButton(int id, const QString& text, const QString& tip);
  void SendCommand(int command);

  CBGGPExButton* header_;
  CTovikNonExpPlainGrid* grid_;
  QWidget* banner_;
  QPushButton* save_;
  QPushButton* add_;
  QPushButton* modify_;
  QPushButton* remove_;
  QFont buttonFont_;
};

// Registers view 4 in the view registry.
void RegisterMonitoringTimeListView();
