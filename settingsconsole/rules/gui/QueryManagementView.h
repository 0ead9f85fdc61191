#pragma once
// "Query Management" (view 17): the stored alert queries and the buttons
// that ask the main frame to add, modify or remove one (WM_USER+14 with view
// 17 and 570, 571, 572). The frame fills the grid.
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class QToolButton;
class CTovikNonExpPlainGrid;

class CTovikQueryManagementView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 17;
  static constexpr int kAdd = 570;
  static constexpr int kModify = 571;
  static constexpr int kRemove = 572;
  static constexpr int kSave = 573;

  explicit CTovikQueryManagementView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpPlainGrid* QueryGrid() const { return grid_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* MakeButton(int id, const QString& glyph, const QString& tip);
  void SendCommand(int command);

  CTovikNonExpPlainGrid* grid_;
  QToolButton* add_;
  QToolButton* modify_;
  QToolButton* remove_;
  QToolButton* save_;
  QToolButton* help_;
  QWidget* banner_;
  QFont textFont_;
};
