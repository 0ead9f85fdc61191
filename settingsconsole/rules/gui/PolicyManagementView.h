#pragma once
// "Audit Policies" (view 11): every policy in one grid and, beside it, the
// object lists of the selected policy and the details of its first one. Add,
// Modify and Remove go to the main frame (WM_USER+14 with view 11 and 204,
// 205, 206), which opens the policy editor or removes the policy and refills
// the policy grid; Modify and Remove refuse the three built-in policies.
// "Modify Object List" (559) changes the selected object list of the policy
// through the object-list wizard and stores the policy.
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class QToolButton;
class CBGGPExButton;
class CTovikExpPlainGrid;
class CTovikNonExpPlainGrid;
class CTovikNonExpIconicBtnGrid;

class CTovikPolicyManagementView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 11;
  static constexpr int kAdd = 204;
  static constexpr int kModify = 205;
  static constexpr int kRemove = 206;
  static constexpr int kSaveList = 207;
  static constexpr int kPrint = 208;
  static constexpr int kModifyObjectList = 559;
  static constexpr int kMenuModify = 32853;
  static constexpr int kMenuRemove = 32857;

  explicit CTovikPolicyManagementView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpPlainGrid* PolicyGrid() const { return policies_; }
  CTovikNonExpPlainGrid* ObjectListGrid() const { return objectLists_; }
  CTovikExpPlainGrid* DetailsGrid() const { return details_; }

  void OnModify();
  void OnRemove();
  // WM_USER+21: the object lists of the selected policy, the first selected.
  void ShowObjectLists();
  // WM_USER+26: the details of the selected object list.
  void ShowDetails();
  void OnModifyObjectList();
  // Menu 611 at a point of the screen.
  void ShowPolicyMenu(const QPoint& at);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QToolButton* MakeButton(int id, const QString& glyph, const QString& tip);
  void SendCommand(int command);
  QString SelectedPolicy() const;

  CBGGPExButton* header_;
  CTovikNonExpPlainGrid* policies_;
  CTovikExpPlainGrid* details_;
  CTovikNonExpPlainGrid* objectLists_;
  CTovikNonExpIconicBtnGrid* rules_;
  QToolButton* add_;
  QToolButton* modify_;
  QToolButton* remove_;
  QToolButton* saveList_;
  QToolButton* modifyObjectList_;
  QToolButton* help_;
  QWidget* banner_;
  QFont textFont_;
  QFont boldFont_;
};
