#pragma once
// "User Group" (view 14): every user group as a caption row with its members
// below, and the buttons that ask the main frame to add, modify or remove a
// group, or to modify the selected member (WM_USER+14). The frame fills the
// grid (CMainFrame's group-view refill).
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class QToolButton;
class CBGGPExButton;
class CTovikExpComboBoxGrid;

class CTovikUserGroupView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 14;
  static constexpr int kAdd = 231;
  static constexpr int kModify = 232;
  static constexpr int kRemove = 233;
  static constexpr int kSaveList = 234;
  static constexpr int kUserViewId = 13;
  static constexpr int kModifyUser = 241;

  explicit CTovikUserGroupView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override { return banner_; }
  CTovikGridBase* ViewGrid() const override;
  CTovikExpComboBoxGrid* Grid() const { return grid_; }
  QToolButton* AddButton() const { return add_; }
  QToolButton* ModifyButton() const { return modify_; }
  QToolButton* RemoveButton() const { return remove_; }

  void OnModify();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* MakeButton(int id, const QString& glyph, const QString& tip);
  void SendCommand(int viewId, int command);
  // The buttons follow the selected row: a member row of "Default User
  // Group" cannot be removed and is modified as a user.
  void FollowSelection();

  CBGGPExButton* header_;
  CTovikExpComboBoxGrid* grid_;
  QToolButton* add_;
  QToolButton* modify_;
  QToolButton* remove_;
  QToolButton* save_;
  QToolButton* help_;
  QWidget* banner_;
  QFont titleFont_;
  QFont textFont_;
};

class CMainFrame;
// View 14, the group dialog (366) and "Modify User" (363) of every main frame.
void RegisterUserPages(CMainFrame& frame);
