#pragma once
// "Audit Rules" (view 15): one rule at a time. The rule chooser on top and a
// task pane with the chosen rule's summary, users and alerts work on the
// view's rule grid, which the main frame fills (in priority order) and which
// is never shown. Every change goes to the main frame as WM_USER+14 with
// view 15 and the command id.
#include "settingsconsole/shell/gui/SetViewIDView.h"

class QToolButton;
class CBGGPExButton;
class CTaskPaneCustomized;
class CTovikNonExpIconicBtnGrid;
class CDlgRuleSelection;
class CDlgRuleSummary;
class CDlgRuleUsers;
class CDlgRuleAlerts;

class CTovikRuleManagementView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 15;
  static constexpr int kAddRule = 576;
  static constexpr int kModifyRule = 577;
  static constexpr int kRemoveRule = 569;
  static constexpr int kSaveRule = 579;
  static constexpr int kPrint = 580;

  explicit CTovikRuleManagementView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpIconicBtnGrid* RuleGrid() const { return grid_; }
  CDlgRuleSelection* Chooser() const { return chooser_; }
  CDlgRuleSummary* SummaryPane() const { return summary_; }
  CDlgRuleUsers* UsersPane() const { return users_; }
  CDlgRuleAlerts* AlertsPane() const { return alerts_; }

  // WM_USER+118: the chooser from the grid, then as WM_USER+119.
  void RefillChooser();
  // WM_USER+119: the chooser's rule (row 0 when none or beyond the rows)
  // becomes the grid's current row and the panes show it.
  void ShowChosenRule();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* MakeButton(int id, const QString& glyph, const QString& tip);
  void SendCommand(int command);
  void OnButton(int id);

  CBGGPExButton* header_;
  CTovikNonExpIconicBtnGrid* grid_;
  QWidget* banner_;
  QToolButton* add_;
  QToolButton* modify_;
  QToolButton* remove_;
  QToolButton* help_;
  QToolButton* save_;
  CDlgRuleSelection* chooser_;
  CTaskPaneCustomized* tasks_;
  CDlgRuleSummary* summary_;
  CDlgRuleUsers* users_;
  CDlgRuleAlerts* alerts_;
};
